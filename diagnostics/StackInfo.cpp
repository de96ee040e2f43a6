// Stack information for raised JSON member errors: the marker gate, the capture on a helper
// thread, and the executable path helpers.
//
// Invariant: the raising thread captures its register context in RunPreparedCapture's frame,
// which then waits for the helper; it is parked in the wait loop below that frame for as long
// as the helper walks the stack or writes the dump.
#include "diagnostics/StackInfo.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <chrono>
#include <new>
#include <thread>

#include "diagnostics/DumpFile.h"
#include "diagnostics/StackCapture.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/PathNames.h"
#include "platform/StatusCodes.h"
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

bool nyx_detail::PrepareCapture(std::wstring& stackInfo, CStackCapture& capture)
{
    std::wstring directory;
    std::wstring fileName;
    const std::wstring executable = NyxGetExecutablePath();
    if (executable.empty()) return false;
    NyxSplitPath(executable, directory, fileName);
    const std::wstring baseName = NyxGetBaseName(fileName);

    const std::wstring dumpMarker = directory + L"/" + baseName + L".dump";
    if (PathFileExistsW(dumpMarker.c_str())) {
        stackInfo = MakeDumpFilePath(baseName);
        if (!DuplicateRaisingThread(capture)) stackInfo.clear();
        capture.m_strDumpFile = stackInfo;
        return false;
    }
    const std::wstring symbolMarker = directory + L"/" + baseName + L".pdb";
    if (PathFileExistsW(symbolMarker.c_str())) return DuplicateRaisingThread(capture) != FALSE;
    return false;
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
    // Declared before the record, so that the record is destroyed while the lock is held.
    CSingleLock lock(&captureLock);
    CStackCapture capture;
    std::wstring stackInfo;
    const bool trace = PrepareCapture(stackInfo, capture);
    if (trace || !stackInfo.empty()) {
        lock.Lock();
        stackInfo = RunPreparedCapture(trace, capture);
    }
    return stackInfo;
}
