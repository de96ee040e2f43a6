// Stack information for raised JSON member errors: nothing, a stack trace of the raising
// thread or the path of a minidump of the process, as marker files next to the host
// executable ask for at the moment of the raise.
//
// Invariant: at most one capture runs at a time (the capture lock the caller passes, one per
// module); the gate (the
// marker tests, the thread handle, the dump path and folders) runs before the lock is taken,
// and the capture record is destroyed before the lock is released. No capture ever raises
// the JSON error's place: every failure yields empty text.
#pragma once

#include <string>

#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CStackCapture;

// Returns the stack information for this raise, possibly empty; never raises a JSON error.
// `captureLock` serialises the captures of the module (it is taken only when there is
// something to capture). Without a marker file it costs the executable path lookup and two
// file tests. Raises std::bad_alloc when memory runs out during the capture.
std::wstring CaptureStackInfo(CCriticalSection& captureLock);

// The steps of a capture, internal to the library: in nyx_detail, so that the symbols never
// carry generic global names. (CaptureStackInfo and RunPreparedCapture keep theirs: stack
// traces show them as the frames where a capture began.)
namespace nyx_detail {

// The gate. `stackInfo` is empty on entry and `capture` a fresh record. True when a stack
// trace is to be taken (symbol marker, thread handle duplicated). False otherwise, with
// `stackInfo` (and the record's m_strDumpFile) set to the dump file path when a dump is to
// be written (dump marker), and empty when nothing is to be captured.
bool PrepareCapture(std::wstring& stackInfo, CStackCapture& capture);

}  // namespace nyx_detail

using nyx_detail::PrepareCapture;

// Runs a capture that the gate prepared: with `trace` the walk, otherwise the dump of the
// record's m_strDumpFile, each on a helper thread while the calling thread waits. Returns
// the trace or the dump path, empty when the capture failed. The caller holds the capture
// lock and keeps it until `capture` is destroyed. Raises std::bad_alloc when memory runs
// out.
std::wstring RunPreparedCapture(bool trace, CStackCapture& capture);

// Duplicates the calling thread's pseudo-handle into the record's m_hThread (setting
// m_hProcess first if it is null). FALSE when the duplication fails.
namespace nyx_detail {
BOOL DuplicateRaisingThread(CStackCapture& capture);
}  // namespace nyx_detail

using nyx_detail::DuplicateRaisingThread;
