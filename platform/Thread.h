// Threads and handles: CreateThread over pthreads, polling waits, pseudo-handles and
// DuplicateHandle for the current thread and process.
//
// Linux cannot suspend another thread of its own process; SuspendThread/ResumeThread are
// therefore not offered, and code that must inspect a thread has it capture its own context.
#pragma once

#include "platform/WinTypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
struct SECURITY_ATTRIBUTES;

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
constexpr DWORD STILL_ACTIVE = 259;

// Starts a thread running `start(parameter)` at once. Flags other than 0 are refused
// (CREATE_SUSPENDED cannot be honoured). Null on failure, with the last error set.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);
// Zero time-out polls. WAIT_OBJECT_0 once the thread has ended, WAIT_TIMEOUT before,
// WAIT_FAILED for a handle that cannot be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Closes a real handle; closing a pseudo-handle does nothing. A thread whose handle is closed
// before it ends runs to its end detached.
BOOL CloseHandle(HANDLE handle);

HANDLE GetCurrentThread();   // pseudo-handle, valid on the calling thread only
HANDLE GetCurrentProcess();  // pseudo-handle, never closed
DWORD GetCurrentThreadId();  // the kernel thread id
DWORD GetCurrentProcessId();
// Duplicates the pseudo-handle of the current thread or process into a real handle that
// names the same thread (its kernel thread id and pthread) on any thread.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
// The kernel thread id named by a thread handle (real or pseudo), 0 for anything else.
DWORD GetThreadId(HANDLE thread);
void Sleep(DWORD milliseconds);
