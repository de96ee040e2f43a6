// CInputFiles: reads the JSON files that nyxui itself is given.
#include "tools/nyxui/InputFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "platform/StatusCodes.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/ToolError.h"

// Checks the files nyxui is given and turns every refusal into a CToolError that names the file's
// role and path. Read runs RequireReadable first, so a bad path is reported with the system's
// reason, and only then lets the host's reader parse the file. RequireObject and RequireArray look
// at the top-level value, so they are called after Read. Describe supplies the shared wording, as
// in "the body file 'b.json'".
std::string CInputFiles::Describe(const std::string& path, const char* role)
{
    return std::string("the ") + role + " '" + path + "'";
}

void CInputFiles::RequireReadable(const std::string& path, const char* role)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(path.c_str(), &info) != 0)
        throw CToolError("cannot read " + Describe(path, role) + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw CToolError("cannot read " + Describe(path, role) + ": it is a folder");
    if (!S_ISREG(info.st_mode)) throw CToolError("cannot read " + Describe(path, role) + ": not a regular file");
    // The type check says nothing about permissions, so only a trial open shows whether this
    // process may read the file.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw CToolError("cannot read " + Describe(path, role) + ": " + std::strerror(errno));
    std::fclose(probe);
}

void CInputFiles::RequireWritable(const std::string& path, const char* role)
{
    // Append mode creates a missing file and keeps the content of an existing one; "wb" would
    // empty it.
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (!probe) throw CToolError("cannot open " + Describe(path, role) + ": " + std::strerror(errno));
    std::fclose(probe);
}

void CInputFiles::Read(const std::string& path, const char* role, CJsonObject& target)
{
    // The host's reader reports a missing file only by its own code; a person wants the
    // system's reason, so the file is looked at first.
    RequireReadable(path, role);
    // Callers handle one exception type for bad input, so the reader's exception is rewritten here
    // with its code and message.
    try {
        target.CreateFromFile(CStringHelper::UTF8ToUnicode(path));
    } catch (const CNYXException& e) {
        throw CToolError(Describe(path, role) + " is not valid JSON (" + NyxStatusText(e.GetCode()) +
                         "): " + CJsonLine::Utf8(e.GetMessage()));
    }
}

void CInputFiles::RequireObject(const CJsonObject& target, const std::string& path, const char* role)
{
    if (!target.IsObject()) throw CToolError(Describe(path, role) + " must hold a JSON object");
}

void CInputFiles::RequireArray(const CJsonObject& target, const std::string& path, const char* role)
{
    // The pointer is tested first because it may be null.
    if (!target.GetValue() || !target.GetValue()->IsArray())
        throw CToolError(Describe(path, role) + " must hold a JSON array");
}
