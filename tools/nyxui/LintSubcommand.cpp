// nyxui lint: every finding of CRuleLinter as "FILE:LINE:COLUMN: SEVERITY [CODE] MESSAGE",
// or as one line of JSON, with a count of errors and warnings (and of notes, the findings at
// the information level, when there are any: they never fail a lint).
#include <cstdint>

#include "authoring/RuleLinter.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/JsonLine.h"

namespace {

// "FILE:LINE:COLUMN" as compilers write it, so that editors can jump there; "(host settings)"
// for a finding about no file.
std::string Place(const CLintFinding& finding)
{
    if (finding.file.empty()) return "(host settings)";
    std::string place = CJsonLine::Utf8(finding.file);
    if (finding.line > 0) place += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    return place;
}

}  // namespace

int RunLintSubcommand(const CGlobalOptions& options, bool werror, std::ostream& out, std::ostream& err)
{
    CHostSession session(options);
    std::vector<std::wstring> commandFiles;
    for (const std::string& file : options.commandFiles) commandFiles.push_back(Utf8ToWide(file));
    const std::vector<CLintFinding> findings = CRuleLinter::Lint(session.GetEngine(), commandFiles);

    std::size_t errors = 0, warnings = 0, notes = 0;
    for (const CLintFinding& finding : findings) {
        switch (finding.severity) {
        case ELintSeverity::Error: ++errors; break;
        case ELintSeverity::Warning: ++warnings; break;
        case ELintSeverity::Info: ++notes; break;
        }
    }

    if (options.json) {
        CJsonLine line;
        line.StartObject().Key("findings").StartArray();
        for (const CLintFinding& finding : findings) {
            line.StartObject().Key("severity").String(Utf8ToWide(CRuleLinter::SeverityText(finding.severity)));
            line.Key("code").String(Utf8ToWide(finding.code)).Key("file");
            if (finding.file.empty()) line.Null(); else line.String(finding.file);
            line.Key("pointer").String(Utf8ToWide(finding.pointer)).Key("line");
            if (finding.line > 0) line.Int(static_cast<std::int64_t>(finding.line)); else line.Null();
            line.Key("column");
            if (finding.line > 0) line.Int(static_cast<std::int64_t>(finding.column)); else line.Null();
            line.Key("message").String(finding.message).EndObject();
        }
        line.EndArray().Key("errors").Int(static_cast<std::int64_t>(errors));
        line.Key("warnings").Int(static_cast<std::int64_t>(warnings));
        if (notes > 0) line.Key("notes").Int(static_cast<std::int64_t>(notes));
        line.EndObject();
        out << line.Text() << '\n';
    } else {
        for (const CLintFinding& finding : findings) {
            out << Place(finding) << ": " << CRuleLinter::SeverityText(finding.severity) << " [" << finding.code
                << "] " << CJsonLine::Utf8(finding.message);
            if (!finding.pointer.empty()) out << " (at " << finding.pointer << ")";
            out << '\n';
        }
        out << errors << " error(s), " << warnings << " warning(s)";
        if (notes > 0) out << ", " << notes << " note(s)";
        out << '\n';
    }
    (void)err;
    return errors > 0 || (werror && warnings > 0) ? 1 : 0;
}
