// Threads and handles: CreateThread over pthreads, polling waits, pseudo-handles and
// DuplicateHandle for the current thread and process.
//
// A real handle is a small object in a process-wide handle table; every call checks a
// handle against the table, so a closed or made-up handle gives ERROR_INVALID_HANDLE, never
// a crash. A thread's state is shared by its handles and the thread itself and lives until
// the last of them lets it go.
//
// Linux cannot suspend another thread of its own process; SuspendThread/ResumeThread are
// therefore not offered, and code that must inspect a thread has it capture its own context.
#pragma once

#include "platform/Export.h"

#include <pthread.h>

#include "platform/WinTypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
struct SECURITY_ATTRIBUTES;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
constexpr DWORD STILL_ACTIVE = 259;

// Starts a thread running `start(parameter)` at once. Flags other than 0 are refused
// (CREATE_SUSPENDED cannot be honoured). Null on failure, with the last error set.
NYX_API HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);
// Zero time-out polls. WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT before,
// WAIT_FAILED for a handle that cannot be waited on. The process, and the calling thread
// itself, never end while the caller waits: a finite wait on them times out, an INFINITE
// one fails at once with ERROR_INVALID_PARAMETER instead of hanging.
NYX_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Exit code of a thread handle (real or pseudo): STILL_ACTIVE while it runs. FALSE with
// ERROR_INVALID_HANDLE for anything else, or ERROR_INVALID_PARAMETER for a null exitCode.
NYX_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Closes a real handle; closing a pseudo-handle does nothing. A thread whose handle is closed
// before it ends runs to its end detached. FALSE with ERROR_INVALID_HANDLE for a handle that
// is not open (closed already, or never made).
NYX_API BOOL CloseHandle(HANDLE handle);

NYX_API HANDLE GetCurrentThread();   // pseudo-handle, valid on the calling thread only
NYX_API HANDLE GetCurrentProcess();  // pseudo-handle, never closed
NYX_API DWORD GetCurrentThreadId();  // the kernel thread id
NYX_API DWORD GetCurrentProcessId();
// Duplicates the pseudo-handle of the current thread or process (or a real handle) into a
// new real handle that names the same thread (its kernel thread id and pthread) on any
// thread; the caller closes it with CloseHandle. Both process handles must name this
// process. DUPLICATE_CLOSE_SOURCE closes a real source handle. FALSE with
// ERROR_INVALID_HANDLE or ERROR_INVALID_PARAMETER (null target, other process).
NYX_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
// The kernel thread id named by a thread handle (real or pseudo), 0 for anything else.
NYX_API DWORD GetThreadId(HANDLE thread);
