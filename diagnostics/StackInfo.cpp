// Stack information for raised JSON member errors: the marker gate, the capture on a helper
// thread, and the executable path helpers.
//
// Invariant: the raising thread captures its register context in RunPreparedCapture's frame,
// which then waits for the helper; it is blocked in the wait below that frame (never inside an
// allocator lock or any lock the helper needs) for as long as the helper walks the stack or
// writes the dump.
#include "diagnostics/StackInfo.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A helper thread that runs one capture step (the walk or the dump) while the raising thread
// waits for it, and owns the thread's handle.
//
// The raising thread is held still for the whole step, blocked as a suspended thread would
// be: it sleeps on a condition that the helper signals when the step has returned, so it
// takes no CPU and no turn of the scheduler from the helper meanwhile. Only then does it poll
// for the end of the thread, which by then has nothing left to do but return. The object
// outlives the thread's use of it: WaitForEnd returns once the thread has ended.
class CHelperThread {
public:
    CHelperThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
        : m_procedure(procedure),
          m_parameter(parameter),
          m_hThread(CreateThread(nullptr, 0, &CHelperThread::Run, this, 0, nullptr))
    {
    }
    ~CHelperThread()
    {
        if (m_hThread) CloseHandle(m_hThread);
    }
    CHelperThread(const CHelperThread&) = delete;
    CHelperThread& operator=(const CHelperThread&) = delete;

    bool IsStarted() const noexcept { return m_hThread != nullptr; }

    // Blocks until the step has returned, then polls the thread until it has ended. Each poll
    // has a zero time-out; between polls the raising thread sleeps briefly rather than
    // spinning, so that the helper has the CPU for its last instructions.
    void WaitForEnd()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_stepEnded.wait(lock, [this] { return m_bStepEnded; });
        }
        while (WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    // The thread's procedure: the step, then the signal to the raising thread.
    static DWORD Run(void* self)
    {
        auto* helper = static_cast<CHelperThread*>(self);
        const DWORD code = helper->m_procedure(helper->m_parameter);
        std::lock_guard<std::mutex> lock(helper->m_mutex);
        helper->m_bStepEnded = true;
        helper->m_stepEnded.notify_one();
        return code;
    }

    LPTHREAD_START_ROUTINE m_procedure;
    void* m_parameter;
    std::mutex m_mutex;
    std::condition_variable m_stepEnded;
    bool m_bStepEnded = false;  // set by the helper when the step has returned
    HANDLE m_hThread;           // last: the thread starts in the constructor and uses the rest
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
