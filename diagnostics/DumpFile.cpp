// Exception dump files: the dump file path and folders, the dump thread, and the writing of
// the minidump by the helper process nyxdump.
//
// Invariant: a dump file is created readable and writable by its owner only (0600), whether
// or not a file of that name existed: it holds the memory of the process's stacks. Below the
// host's log folder no link is followed, and the folders made there are never writable by
// group or others.
#include "diagnostics/DumpFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <cwchar>
#include <new>

#include "diagnostics/StackCapture.h"
#include "diagnostics/DumpHelperProcess.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"

namespace {

// The folder above the dump folder. It and every folder above it are the host's: links in
// them are followed. The folders below it are the library's own.
std::wstring DumpParentFolder()
{
    wchar_t publicFolder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, publicFolder, CSIDL_COMMON_DOCUMENTS, FALSE);
    return std::wstring(publicFolder) + L"/../Norv/NORV NYX/1.0/Log";
}

// Mode of the folders the library creates: never writable by group or others, whatever the
// umask (which can only take bits away).
constexpr mode_t kDumpFolderMode = 0755;

// Opens the folder `relative` below the host's folder `parent`, one "/"-separated level at a
// time and without following a link in any of them, creating missing levels when `create` is
// set. Empty and "." levels are skipped; a ".." level is refused, since it would leave the
// library's folders. An invalid descriptor when a level is missing, is a link or is no folder.
CUniqueFd OpenLibraryFolders(const std::string& parent, const std::string& relative, bool create)
{
    CUniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = 0;
    while (folder.IsValid() && at <= relative.size()) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        const std::string level = relative.substr(at, end - at);
        at = end + 1;
        if (level.empty() || level == ".") continue;
        if (level == "..") return CUniqueFd();
        // A folder made by another thread or process meanwhile is as good as our own.
        if (create) (void)::mkdirat(folder.Get(), level.c_str(), kDumpFolderMode);
        folder.Reset(::openat(folder.Get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// Opens the dump file for writing, created or truncated, mode 0600. A path in the dump folder
// is opened below the host's folder without following a link in the library's folders or in
// the file's name; any other path (given by a caller) without following a link in its name.
CUniqueFd OpenDumpFile(const std::wstring& path)
{
    constexpr int kFileFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    const std::wstring parent = DumpParentFolder();
    const std::wstring prefix = parent + L"/Dump/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return CUniqueFd(::open(WideToUtf8(path).c_str(), kFileFlags, 0600));
    const std::wstring relative = path.substr(parent.size() + 1);
    const std::size_t slash = relative.rfind(L'/');
    const CUniqueFd folder = OpenLibraryFolders(WideToUtf8(parent), WideToUtf8(relative.substr(0, slash)), false);
    if (!folder.IsValid()) return CUniqueFd();
    return CUniqueFd(::openat(folder.Get(), WideToUtf8(relative.substr(slash + 1)).c_str(), kFileFlags, 0600));
}

std::wstring LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local)) return std::wstring();
    wchar_t buffer[128] = {};
    const std::size_t length = std::wcsftime(buffer, 128, L"%Y-%m-%d-%H-%M-%S", &local);
    return std::wstring(buffer, length);
}

std::wstring NewUuidText()
{
    UUID uuid{};
    UuidCreate(&uuid);
    wchar_t* text = nullptr;
    std::wstring result;
    if (UuidToStringW(&uuid, &text) == RPC_S_OK && text) result = text;
    if (text) RpcStringFreeW(&text);
    return result;
}

}  // namespace

std::wstring MakeDumpFilePath(const std::wstring& baseName)
{
    const std::wstring parent = DumpParentFolder();
    const std::wstring applicationFolder = parent + L"/Dump/" + baseName + L"/";
    // Failures show later, when the file cannot be made.
    (void)OpenLibraryFolders(WideToUtf8(parent), WideToUtf8(L"Dump/" + baseName), true);

    const std::wstring timeText = LocalTimeText();
    const std::wstring uuidText = NewUuidText();
    if (uuidText.empty()) return applicationFolder + L"Throw" + L"-" + timeText + L".dmp";
    return applicationFolder + L"Throw" + L"-" + timeText + L"-" + uuidText + L".dmp";
}

BOOL CStackCapture::WriteMiniDump()
{
    // Kept from the Windows form, where dumps need version 5.1; the platform reports 10.0.
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&version);
    if (version.dwMajorVersion < 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion == 0)) return FALSE;

    if (m_strDumpFile.empty()) return FALSE;
    // The dump folder may be shared: a link planted in it must not redirect the process's
    // memory into another file.
    CUniqueFd file = OpenDumpFile(m_strDumpFile);
    if (!file.IsValid()) return FALSE;
    // A file that existed keeps its old mode through O_TRUNC.
    if (::fchmod(file.Get(), 0600) != 0) return FALSE;

    nyxdump::CDumpHelperProcess helper;
    if (!helper.Start(nyxdump::CDumpHelperProcess::HelperPath(), file.Get(),
                      static_cast<pid_t>(GetThreadId(m_hThread))))
        return FALSE;
    return helper.Wait() ? TRUE : FALSE;
}

DWORD DumpThreadProc(void* parameter)
{
    auto* capture = static_cast<CStackCapture*>(parameter);
    try {
        if (!capture->WriteMiniDump()) capture->m_strDumpFile.clear();
    } catch (const std::bad_alloc&) {
        capture->m_strDumpFile.clear();
        capture->m_bOutOfMemory = true;
    }
    return 0;
}
