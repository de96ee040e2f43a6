// Exception dump files: the dump file path and folders, the dump thread, and the writing of
// the minidump by the helper process nyxdump.
//
// Invariant: a dump file is created readable and writable by its owner only (0600), whether
// or not a file of that name existed: it holds the memory of the process's stacks.
#include "diagnostics/DumpFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <cwchar>
#include <new>

#include "diagnostics/StackCapture.h"
#include "diagnostics/dumper/DumpHelperProcess.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"

namespace {

// Creates one folder level unless something of that name exists; a failure (its parent is
// missing, or another thread created it first) shows later, when the file cannot be made.
void EnsureFolder(const std::wstring& folder)
{
    if (!PathFileExistsW(folder.c_str())) CreateDirectoryW(folder.c_str(), nullptr);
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
    wchar_t publicFolder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, publicFolder, CSIDL_COMMON_DOCUMENTS, FALSE);

    const std::wstring dumpFolder = std::wstring(publicFolder) + L"/../Norv/NORV NYX/1.0/Log/Dump";
    EnsureFolder(dumpFolder);
    const std::wstring applicationFolder = dumpFolder + L"/" + baseName + L"/";
    EnsureFolder(applicationFolder);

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
    // O_NOFOLLOW: the dump folder may be shared, and a link planted in it must not redirect
    // the process's memory into another file.
    nyxdump::CUniqueFd file(::open(WideToUtf8(m_strDumpFile).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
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
