// CStackCapture: the record that carries one stack capture between the raising thread and
// the helper thread, and the stack walk that turns the raising thread's stack into text.
//
// Invariant: one record serves one raise. The raising thread fills it (context, thread
// handle, symbol engine) before the helper starts and reads it after the helper has ended;
// the helper writes only m_strStackTrace (walk) or m_strDumpFile (dump). Thread start and
// the observed end of the thread order these accesses. InitSymbolEngine, the walk and the
// destructor of a record used for a capture run under the capture lock.
#pragma once

#include <ucontext.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "platform/WinTypes.h"

struct Dwfl;

class CStackCapture {
public:
    // Both texts empty, both handles null, no symbol engine, empty stop list.
    CStackCapture();
    // Closes m_hThread if set and ends the symbol engine if this record started it.
    ~CStackCapture();
    CStackCapture(const CStackCapture&) = delete;
    CStackCapture& operator=(const CStackCapture&) = delete;

    // Starts the symbol engine (an elfutils session over the modules this process has loaded
    // now) and fills the stop list. Returns m_bSymInitialized: FALSE when no session could
    // be made, and then the stop list stays empty.
    BOOL InitSymbolEngine();

    // The buffer for the raising thread's registers, where the walk starts. The raising
    // thread fills it with unw_getcontext in the frame that then waits for the helper (the
    // walk reads the stack from that frame outwards, so a context taken in a function that
    // has returned would walk a stack that is gone) and then calls SetContextCaptured.
    ucontext_t* ContextBuffer() noexcept { return &m_context; }
    void SetContextCaptured(bool captured) noexcept { m_bHasContext = captured; }

    // Walks the stack from the captured context and stores the trace in m_strStackTrace:
    // innermost frame first, one line per frame, "\n" between lines. Empty when no context
    // was captured or no frame was found. Runs on the helper thread.
    void WalkStack();

    // Writes the lines of one frame for the instruction `address` (already moved back into
    // the call instruction for return addresses): one line per call the compiler inlined
    // there, innermost first, then the frame's own function, each
    // "module!function[ at file:line]", "\n" between them.
    // `process` is the process handle; lookups use this record's symbol engine. Returns
    // false when the walk must stop after this frame (the stop frame).
    bool FormatFrame(std::ostream& stream, HANDLE process, DWORD64 address);

    // True when (module, function), compared without regard to ASCII case, is in the stop
    // list; a module name whose leading "lib" is removed matches as well (shared objects
    // carry that prefix). An empty module name never matches.
    bool IsStopFrame(const std::string& module, const std::string& function);

    // Writes a minidump of this process to m_strDumpFile; TRUE on success. A file created
    // before a failure may remain. Defined with the dump file code.
    BOOL WriteMiniDump();

    std::wstring m_strDumpFile;    // the dump file of this capture; emptied when the dump fails
    std::wstring m_strStackTrace;  // the trace produced by the walk
    HANDLE m_hProcess;             // the process pseudo-handle, set when first needed
    HANDLE m_hThread;              // real handle of the raising thread, owned by the record
    BOOL m_bSymInitialized;        // this record has the symbol engine started
    // Stop list: (module, function) pairs, lower-case narrow text.
    std::set<std::pair<std::string, std::string>> m_setStopFrames;
    // Set by a helper thread that ran out of memory; the raising thread then raises
    // std::bad_alloc in place of the JSON error.
    bool m_bOutOfMemory;

private:
    HANDLE ProcessHandle();

    Dwfl* m_pDwfl;          // the symbol engine's session while m_bSymInitialized
    ucontext_t m_context;   // registers of the raising thread (libunwind's context type)
    bool m_bHasContext;
};

// Module name as a trace writes it: the file name without directory and extension; for a
// shared object everything from ".so" on is dropped (libc.so.6 gives libc).
std::string ModuleNameFromPath(const std::string& path);

// Thread procedure of the walk: the argument is the CStackCapture; calls WalkStack; returns 0.
DWORD WalkThreadProc(void* parameter);
