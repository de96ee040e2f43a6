// Stack information for raised JSON member errors: the marker gate, the capture on a helper
// thread, and the executable path helpers.
//
// Invariant: the raising thread captures its register context in RunPreparedCapture's frame,
// which then waits for the helper; it is parked in the wait loop below that frame for as long
// as the helper walks the stack or writes the dump.
#include "diagnostics/StackInfo.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <thread>

#include "diagnostics/DumpFile.h"
#include "diagnostics/StackCapture.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/PathNames.h"
#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "platform/Thread.h"

namespace {

// Owns the handle of a helper thread.
class CHelperThread {
public:
    CHelperThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
        : m_hThread(CreateThread(nullptr, 0, procedure, parameter, 0, nullptr))
    {
    }
    ~CHelperThread()
    {
        if (m_hThread) CloseHandle(m_hThread);
    }
    CHelperThread(const CHelperThread&) = delete;
    CHelperThread& operator=(const CHelperThread&) = delete;

    bool IsStarted() const noexcept { return m_hThread != nullptr; }

    // Polls the thread until it has ended. Each poll has a zero time-out; between polls the
    // raising thread sleeps briefly rather than spinning, so that the helper has the CPU.
    void WaitForEnd() const
    {
        while (WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    HANDLE m_hThread;
};

}  // namespace

BOOL nyx_detail::DuplicateRaisingThread(CStackCapture& capture)
{
    if (!capture.m_hProcess) capture.m_hProcess = GetCurrentProcess();
    HANDLE thread = nullptr;
    if (!DuplicateHandle(capture.m_hProcess, GetCurrentThread(), capture.m_hProcess, &thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return FALSE;
    if (capture.m_hThread) CloseHandle(capture.m_hThread);
    capture.m_hThread = thread;
    return TRUE;
}

namespace {

// The marker files beside the executable, which stays the same file for the life of the
// process: worked out at the first raise, tested at every raise. The executable's folder is
// held open, so that each test looks up one name in it rather than walking the whole path.
struct CMarkerFiles {
    CMarkerFiles()
    {
        const std::wstring executable = NyxGetExecutablePath();
        if (executable.empty()) return;
        std::wstring directory;
        std::wstring fileName;
        NyxSplitPath(executable, directory, fileName);
        baseName = NyxGetBaseName(fileName);
        dumpName = WideToUtf8(baseName + L".dump");
        symbolName = WideToUtf8(baseName + L".pdb");
        const std::string folder = WideToUtf8(directory);
        folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Without the folder open, the tests take the whole path.
        if (folderFd < 0) {
            dumpName = folder + "/" + dumpName;
            symbolName = folder + "/" + symbolName;
        }
        known = true;
    }
    ~CMarkerFiles()
    {
        if (folderFd >= 0) ::close(folderFd);
    }
    CMarkerFiles(const CMarkerFiles&) = delete;
    CMarkerFiles& operator=(const CMarkerFiles&) = delete;

    // Whether something of that name exists (the test PathFileExistsW makes).
    bool Exists(const std::string& name) const
    {
        struct stat info {};
        return ::fstatat(folderFd >= 0 ? folderFd : AT_FDCWD, name.c_str(), &info, 0) == 0;
    }

    bool known = false;  // false when the executable's path could not be read
    std::wstring baseName;
    std::string dumpName;    // base name + ".dump", inside the folder
    std::string symbolName;  // base name + ".pdb"
    int folderFd = -1;
};

const CMarkerFiles& MarkerFiles()
{
    static const CMarkerFiles files;
    return files;
}

}  // namespace

namespace {

// Which marker file lies beside the executable at this moment.
enum class CMarker { None, Dump, Symbol };

// Tests the markers afresh: the dump marker first, the symbol marker only when there is no
// dump marker.
CMarker FindMarker()
{
    const CMarkerFiles& markers = MarkerFiles();
    if (!markers.known) return CMarker::None;
    if (markers.Exists(markers.dumpName)) return CMarker::Dump;
    if (markers.Exists(markers.symbolName)) return CMarker::Symbol;
    return CMarker::None;
}

// The rest of the gate once `marker` was found: the dump path and the thread handle.
bool PrepareMarkedCapture(CMarker marker, std::wstring& stackInfo, CStackCapture& capture)
{
    if (marker == CMarker::Dump) {
        stackInfo = MakeDumpFilePath(MarkerFiles().baseName);
        if (!DuplicateRaisingThread(capture)) stackInfo.clear();
        capture.m_strDumpFile = stackInfo;
        return false;
    }
    if (marker == CMarker::Symbol) return DuplicateRaisingThread(capture) != FALSE;
    return false;
}

}  // namespace

bool nyx_detail::PrepareCapture(std::wstring& stackInfo, CStackCapture& capture)
{
    return PrepareMarkedCapture(FindMarker(), stackInfo, capture);
}

std::wstring RunPreparedCapture(bool trace, CStackCapture& capture)
{
    std::wstring stackInfo;
    if (trace) {
        if (!capture.InitSymbolEngine()) return stackInfo;
        // Taken here, in the frame that waits below, so that the frames the walk reads stay
        // as they are until the helper has ended.
        capture.SetContextCaptured(unw_getcontext(capture.ContextBuffer()) == 0);
        CHelperThread helper(WalkThreadProc, &capture);
        if (!helper.IsStarted()) return stackInfo;
        helper.WaitForEnd();
        stackInfo = capture.m_strStackTrace;
    } else if (!capture.m_strDumpFile.empty()) {
        CHelperThread helper(DumpThreadProc, &capture);
        if (!helper.IsStarted()) return stackInfo;
        helper.WaitForEnd();
        stackInfo = capture.m_strDumpFile;
    }
    if (capture.m_bOutOfMemory) throw std::bad_alloc();
    return stackInfo;
}

std::wstring CaptureStackInfo(CCriticalSection& captureLock)
{
    // Without a marker a raise pays for the two tests only: no record, no lock, no text.
    const CMarker marker = FindMarker();
    if (marker == CMarker::None) return std::wstring();
    // Declared before the record, so that the record is destroyed while the lock is held.
    CSingleLock lock(&captureLock);
    CStackCapture capture;
    std::wstring stackInfo;
    const bool trace = PrepareMarkedCapture(marker, stackInfo, capture);
    if (trace || !stackInfo.empty()) {
        lock.Lock();
        stackInfo = RunPreparedCapture(trace, capture);
    }
    return stackInfo;
}
