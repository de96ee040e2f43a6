// Threads and handles over pthreads.
//
// Invariant: every real HANDLE is a HandleObject registered in the handle table; a call
// copies what it needs (the shared thread state) out of the table under the table's lock and
// works on the copy, so a concurrent CloseHandle never frees anything in use. Threads are
// created detached: nobody joins them, and closing a handle early only drops one owner of
// the shared state.
#include "platform/Thread.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

#include "platform/Module.h"
#include "platform/StatusCodes.h"

namespace {

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

struct ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    pthread_t pthread{};
};

enum class Kind { Thread, Process };

struct HandleObject {
    Kind kind;
    std::shared_ptr<ThreadState> thread;  // set for Kind::Thread
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_set<HandleObject*> live;
};

// Never destroyed: threads may still close handles while static destruction runs.
HandleTable& Handles()
{
    static HandleTable* table = new HandleTable;
    return *table;
}

HANDLE Register(std::unique_ptr<HandleObject> object)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.live.insert(object.get());
    return object.release();
}

// What a handle names, copied out of the table; `found` false for a handle not open.
struct Resolved {
    bool found = false;
    Kind kind = Kind::Process;
    std::shared_ptr<ThreadState> thread;
};

std::shared_ptr<ThreadState> CurrentThreadState();

Resolved Resolve(HANDLE handle)
{
    Resolved r;
    if (handle == kCurrentProcess) {
        r.found = true;
        r.kind = Kind::Process;
        return r;
    }
    if (handle == kCurrentThread) {
        r.found = true;
        r.kind = Kind::Thread;
        r.thread = CurrentThreadState();
        return r;
    }
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto* object = static_cast<HandleObject*>(handle);
    if (!handle || !table.live.count(object)) return r;
    r.found = true;
    r.kind = object->kind;
    r.thread = object->thread;
    return r;
}

// The calling thread's state. Threads started by CreateThread share it with their handles;
// other threads get one on first use, which is marked finished when the thread exits.
struct CurrentThreadHolder {
    std::shared_ptr<ThreadState> state;
    bool createdHere = false;  // CreateThread's trampoline marks the end itself
    ~CurrentThreadHolder()
    {
        if (!state || createdHere) return;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            state->exitCode = 0;
        }
        state->changed.notify_all();
    }
};
thread_local CurrentThreadHolder t_current;

std::shared_ptr<ThreadState> CurrentThreadState()
{
    if (!t_current.state) {
        auto state = std::make_shared<ThreadState>();
        state->started = true;
        state->tid = static_cast<DWORD>(::gettid());
        state->pthread = ::pthread_self();
        t_current.state = std::move(state);
    }
    return t_current.state;
}

struct StartArgs {
    LPTHREAD_START_ROUTINE start;
    void* parameter;
    std::shared_ptr<ThreadState> state;
};

void* Trampoline(void* raw)
{
    std::unique_ptr<StartArgs> args(static_cast<StartArgs*>(raw));
    std::shared_ptr<ThreadState> state = args->state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->tid = static_cast<DWORD>(::gettid());
        state->pthread = ::pthread_self();
        state->started = true;
    }
    state->changed.notify_all();
    t_current.state = state;
    t_current.createdHere = true;
    const LPTHREAD_START_ROUTINE start = args->start;
    void* const parameter = args->parameter;
    args.reset();
    const DWORD code = start(parameter);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exitCode = code;
        state->finished = true;
    }
    // `state` is held by this frame, so the condition variable outlives the notification
    // even when every handle has been closed meanwhile.
    state->changed.notify_all();
    return nullptr;
}

bool IsCurrentThread(const ThreadState& state) { return state.tid == static_cast<DWORD>(::gettid()); }

// A wait on something that cannot end while the caller waits.
DWORD WaitForever(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (milliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return WAIT_TIMEOUT;
}

bool NamesThisProcess(HANDLE process)
{
    const Resolved r = Resolve(process);
    return r.found && r.kind == Kind::Process;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId)
{
    (void)security;
    if (!start || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    auto* args = new StartArgs{start, parameter, state};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t size = (stackSize + page - 1) / page * page;
        if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        ::pthread_attr_setstacksize(&attr, size);
    }
    pthread_t thread;
    const int rc = ::pthread_create(&thread, &attr, Trampoline, args);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete args;
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The kernel id is known only inside the thread; it reports it before running `start`.
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->started; });
    }
    if (threadId) *threadId = state->tid;
    return Register(std::unique_ptr<HandleObject>(new HandleObject{Kind::Thread, std::move(state)}));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    const Resolved r = Resolve(handle);
    if (!r.found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (r.kind == Kind::Process) return WaitForever(milliseconds);
    ThreadState& state = *r.thread;
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.finished) return WAIT_OBJECT_0;
    if (IsCurrentThread(state)) {
        lock.unlock();
        return WaitForever(milliseconds);
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
        state.changed.wait(lock, [&] { return state.finished; });
        return WAIT_OBJECT_0;
    }
    return state.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state.finished; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Resolved r = Resolve(thread);
    if (!r.found || r.kind != Kind::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(r.thread->mutex);
    *exitCode = r.thread->finished ? r.thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == kCurrentProcess || handle == kCurrentThread) return TRUE;
    HandleObject* object = static_cast<HandleObject*>(handle);
    {
        HandleTable& table = Handles();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (!handle || table.live.erase(object) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete object;
    return TRUE;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

HANDLE GetCurrentProcess() { return kCurrentProcess; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options)
{
    (void)access;
    (void)inherit;
    if (!target || !NamesThisProcess(sourceProcess) || !NamesThisProcess(targetProcess)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Resolved r = Resolve(source);
    if (!r.found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = Register(std::unique_ptr<HandleObject>(new HandleObject{r.kind, r.thread}));
    if ((options & DUPLICATE_CLOSE_SOURCE) && source != kCurrentProcess && source != kCurrentThread)
        CloseHandle(source);
    return TRUE;
}

DWORD GetThreadId(HANDLE thread)
{
    const Resolved r = Resolve(thread);
    if (!r.found || r.kind != Kind::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(r.thread->mutex);
    return r.thread->tid;
}
