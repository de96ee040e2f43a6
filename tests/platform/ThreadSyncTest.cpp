// Threads and handles (polling waits, exit codes, early close, pseudo-handles, duplicated
// thread handles) and the critical-section lock family, on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/Module.h"
#include "platform/StatusCodes.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

// A thread body that blocks until the test opens the gate, then returns `code`.
struct Gate {
    // Atomic because the test and the thread read and write these with no lock between them.
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
    std::atomic<DWORD> tid{0};
    // Not atomic: it is set before the thread is created, and creating the thread makes the value
    // visible there.
    DWORD code = 0;

    // Has the signature CreateThread asks for, with the Gate passed through the untyped argument.
    // A std::thread can also call it directly to be held at the gate.
    static DWORD Run(void* raw)
    {
        auto* gate = static_cast<Gate*>(raw);
        gate->tid = GetCurrentThreadId();
        while (!gate->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Copied out first, because the gate may no longer exist once finished is set.
        const DWORD code = gate->code;
        gate->finished = true;  // the last access: the test may free the gate right after
        return code;
    }
};

// Waits, polling, for a condition that another thread makes true; false after 30 s.
template <class Condition>
bool EventuallyTrue(Condition condition)
{
    // Each round sleeps at least 1 ms, so 30000 rounds take 30 s or more; a condition that holds
    // at once costs no sleep.
    for (int i = 0; i < 30000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, for a change that came during the final sleep.
    return condition();
}

}  // namespace

TEST(Thread, PollsUntilTheThreadEndsAndKeepsItsExitCode)
{
    Gate gate;
    gate.code = 0xC0FFEE;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, Gate::Run, &gate, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), threadId);

    // The gate is still shut, so the thread cannot end and both timeouts are certain however the
    // threads are scheduled. 0 only looks; 20 waits that many milliseconds.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    gate.open = true;
    DWORD result;
    // Leaves on any result but a timeout, so a failed wait ends the loop and is caught by the
    // check after it.
    do result = WaitForSingleObject(thread, 0);
    while (result == WAIT_TIMEOUT);
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_TRUE(gate.finished);
    EXPECT_EQ(gate.tid, threadId);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);  // stays signalled
    // The code outlives the thread for as long as the handle is open, so it is read before
    // CloseHandle.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0xC0FFEEu);
    EXPECT_EQ(GetThreadId(thread), threadId);  // still named after the end
    EXPECT_TRUE(CloseHandle(thread));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Thread, ClosingTheHandleBeforeTheEndDetachesTheThread)
{
    // With the handle closed early there is nothing left to wait on, so finished is the only sign
    // that the thread is done with the gate. The gate has to stay alive until then.
    auto gate = std::make_unique<Gate>();
    HANDLE thread = CreateThread(nullptr, 64 * 1024, Gate::Run, gate.get(), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    gate->open = true;
    EXPECT_TRUE(EventuallyTrue([&] { return gate->finished.load(); }));

    // Many threads whose handles are closed at once all run to their end.
    static std::atomic<int> done{0};
    // The counter is static and keeps its value between runs, so a repeated test in the same
    // process must start it again from 0.
    done = 0;
    for (int i = 0; i < 50; ++i) {
        // The static counter needs no capture, and only a lambda without captures converts to the
        // plain function pointer passed here.
        HANDLE h = CreateThread(nullptr, 0, [](void*) -> DWORD { return static_cast<DWORD>(++done); }, nullptr, 0, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_TRUE(EventuallyTrue([] { return done.load() == 50; }));
}

TEST(Thread, PseudoHandlesNameTheCaller)
{
    EXPECT_EQ(GetCurrentThread(), GetCurrentThread());
    EXPECT_NE(GetCurrentThread(), GetCurrentProcess());
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    // The process handle is valid but names no thread, so the id is 0.
    EXPECT_EQ(GetThreadId(GetCurrentProcess()), 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));  // closing a pseudo-handle does nothing
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    // Waiting for oneself or the process cannot end: finite waits time out, infinite ones fail.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 5), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST(Thread, DuplicatedHandleNamesTheThreadThatMadeIt)
{
    Gate gate;
    // Hands the duplicate from the worker to the test. creatorTid is written before set_value, so
    // it can be read after get without being atomic.
    std::promise<HANDLE> made;
    DWORD creatorTid = 0;
    std::thread worker([&] {
        // GetCurrentThread's value means whoever uses it, so handing that over would name the
        // test's thread. The duplicate is a real handle tied to the worker.
        HANDLE dup = nullptr;
        creatorTid = GetCurrentThreadId();
        EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &dup, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        // Waiting on one's own real handle cannot end either.
        EXPECT_EQ(WaitForSingleObject(dup, INFINITE), WAIT_FAILED);
        // Published while the worker is alive; the gate then holds it there, so the test's zero
        // wait must time out.
        made.set_value(dup);
        Gate::Run(&gate);
    });
    HANDLE dup = made.get_future().get();
    ASSERT_NE(dup, nullptr);
    EXPECT_NE(dup, GetCurrentThread());
    EXPECT_EQ(GetThreadId(dup), creatorTid);
    EXPECT_NE(GetThreadId(dup), GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_TIMEOUT);

    // A duplicate of the duplicate names the same thread and is closed on its own.
    HANDLE second = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), dup, GetCurrentProcess(), &second, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetThreadId(second), creatorTid);

    // Opened before the join, which would otherwise wait forever for a worker still held at the
    // gate.
    gate.open = true;
    worker.join();
    // The thread was not made by CreateThread, yet its end is seen through the handle.
    EXPECT_TRUE(EventuallyTrue([&] { return WaitForSingleObject(dup, 0) == WAIT_OBJECT_0; }));
    // Asked only once: the other handle has already shown the end of the same thread.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(dup));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(CloseHandle(second));
}

TEST(Thread, DuplicateOfAProcessAndCloseSource)
{
    HANDLE process = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // The duplicate still names a process and not a thread, so there is no thread id to give.
    EXPECT_EQ(GetThreadId(process), 0u);
    HANDLE thread = nullptr;
    // A real process handle names this process as well as the pseudo-handle does.
    ASSERT_TRUE(DuplicateHandle(process, GetCurrentThread(), process, &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
    // The source handle is given up as the new one is made, so only moved has to be closed
    // afterwards.
    HANDLE moved = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &moved, 0, FALSE, DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(thread));  // closed by the duplication
    EXPECT_EQ(GetThreadId(moved), GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(moved));
    EXPECT_TRUE(CloseHandle(process));
}

TEST(Thread, BadArgumentsAreRefused)
{
    // Its address is not null but was never handed out as a handle, which tests the lookup and not
    // just a null check.
    int notAHandle = 0;
    DWORD code = 0;
    HANDLE out = nullptr;
    const struct {
        const char* name;
        // Each call is kept in a function and run later, so the last error can be cleared just
        // before it and read just after.
        std::function<bool()> refused;
        DWORD error;
    } cases[] = {
        {"no start routine", [] { return CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"suspended", [] { return CreateThread(nullptr, 0, Gate::Run, nullptr, CREATE_SUSPENDED, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"wait on null", [] { return WaitForSingleObject(nullptr, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
        {"wait on made-up", [&] { return WaitForSingleObject(&notAHandle, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
        {"close null", [] { return !CloseHandle(nullptr); }, ERROR_INVALID_HANDLE},
        {"close made-up", [&] { return !CloseHandle(&notAHandle); }, ERROR_INVALID_HANDLE},
        {"exit code of the process", [&] { return !GetExitCodeThread(GetCurrentProcess(), &code); }, ERROR_INVALID_HANDLE},
        {"exit code to null", [] { return !GetExitCodeThread(GetCurrentThread(), nullptr); }, ERROR_INVALID_PARAMETER},
        {"thread id of made-up", [&] { return GetThreadId(&notAHandle) == 0; }, ERROR_INVALID_HANDLE},
        {"duplicate to null",
         [] { return !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), nullptr, 0, FALSE, 0); },
         ERROR_INVALID_PARAMETER},
        {"duplicate from a made-up process",
         [&] { return !DuplicateHandle(&notAHandle, GetCurrentThread(), GetCurrentProcess(), &out, 0, FALSE, 0); },
         ERROR_INVALID_PARAMETER},
        {"duplicate a made-up handle",
         [&] { return !DuplicateHandle(GetCurrentProcess(), &notAHandle, GetCurrentProcess(), &out, 0, FALSE, 0); },
         ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.refused()) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // Two of the refused duplications were given this variable, and neither may write to it.
    EXPECT_EQ(out, nullptr);
}

TEST(Thread, LastErrorIsPerThread)
{
    SetLastError(1234);
    std::thread([] {
        // A new thread starts with 0, not with the 1234 of the thread that made it.
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(99);
    }).join();
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Sync, CriticalSectionIsRecursiveAndExclusive)
{
    CCriticalSection section;
    ASSERT_TRUE(section.Lock());
    ASSERT_TRUE(section.Lock());  // the owner may enter again
    // Tried from another thread, since the owner would simply enter again. Joining at once keeps
    // the steps in order.
    std::thread([&] {
        EXPECT_FALSE(section.Lock(0));
        EXPECT_FALSE(section.Lock(10));
    }).join();
    // Two entries need two exits: after this one the count is still 1 and others stay shut out.
    EXPECT_TRUE(section.Unlock());
    std::thread([&] { EXPECT_FALSE(section.Lock(0)); }).join();  // still held once
    EXPECT_TRUE(section.Unlock());
    // Locked and unlocked on the same thread, since only the owner may leave the section.
    std::thread([&] {
        EXPECT_TRUE(section.Lock(0));
        EXPECT_TRUE(section.Unlock());
    }).join();
}

TEST(Sync, SingleLockCountsExactlyUnderContention)
{
    CCriticalSection section;
    // A plain long, so the lock alone protects it. A lost increment would leave the total below 4
    // * 20000 = 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Built and destroyed in each round, so the section is entered and left 80000
                // times in all.
                CSingleLock lock(&section, TRUE);
                ++counter;
            }
        });
    }
    // The joins must come before the counter is read without the lock.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Sync, SingleLockHoldsAtMostOnceAndUnlocksOnDestruction)
{
    CCriticalSection section;
    {
        // Without the second argument the lock starts out not held.
        CSingleLock lock(&section);
        EXPECT_FALSE(lock.IsLocked());
        // Unlocking what is not held reports failure.
        EXPECT_FALSE(lock.Unlock());
        EXPECT_TRUE(lock.Lock());
        // Had this entered the section again, a single release in the destructor would leave it
        // held, and the other thread's Lock(0) below would fail.
        EXPECT_TRUE(lock.Lock());  // already held: not entered twice
        EXPECT_TRUE(lock.IsLocked());
    }
    std::thread([&] {
        EXPECT_TRUE(section.Lock(0));  // the destructor left nothing held
        section.Unlock();
    }).join();
    {
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
    }
    // With no section to lock, even the request to lock at once leaves it unlocked, and a later
    // Lock reports failure.
    CSingleLock none(nullptr, TRUE);
    EXPECT_FALSE(none.IsLocked());
    EXPECT_FALSE(none.Lock());
}

TEST(Sync, RawCriticalSection)
{
    CRITICAL_SECTION section;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
    EnterCriticalSection(&section);
    // The raw section is recursive as well; both entries are left again before it is deleted.
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    // Deletion leaves the pointer null, and the enter, leave and second delete below run on the
    // section in this state.
    EXPECT_EQ(section.mutex, nullptr);
    EnterCriticalSection(&section);  // a deleted section is inert, not a crash
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(nullptr, 0));
}
