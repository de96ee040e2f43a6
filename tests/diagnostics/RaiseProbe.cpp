// nyx_raise_probe: a small host program that raises JSON member errors through the library
// and prints what the exceptions carry, for tests that put marker files next to a copy of it.
//
// Output, per raise: "raise <index> tid=<tid> code=<hex> has=<0|1> line=<source line>",
// "message <bytes>" and "info <bytes>" lines, each followed by exactly that many bytes of
// UTF-8 and a line feed. Threads kept alive for a dump are listed as "thread <tid>".
//
// Modes:
//   raise [ignore-sigchld]   one raise through GetPropertyObjectArray of a missing member
//   stop <plugin path>       one raise inside nyxrespond of the core service stand-in
//   threads <n>              n threads raise at the same moment
//   dump <n>                 n idle threads are started, listed, then one raise
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/JsonHelpers.h"
#include "host/ProcedureBody.h"
#include "platform/TextConvert.h"

namespace {

struct RaiseResult {
    pid_t tid = 0;
    int line = 0;
    HRESULT code = 0;
    bool hasStackInfo = false;
    std::wstring message;
    std::wstring stackInfo;
};

// The raise itself: "Procedures" is missing from the object. Records the line of the call.
__attribute__((noinline)) void RaiseMissingMember(RaiseResult& result)
{
    CJsonObject object;
    object.CreateFrom(L"{\"Other\": []}");
    result.tid = ::gettid();
    try {
        result.line = __LINE__ + 1;
        std::list<CProcedureBody*> bodies = GetPropertyObjectArray<CProcedureBody>(object, L"Procedures");
        for (CProcedureBody* body : bodies) delete body;
    } catch (const CNYXException& error) {
        result.code = error.GetCode();
        result.hasStackInfo = error.HasStackInfo();
        result.message = error.GetMessage();
        result.stackInfo = error.GetStackInfo();
    }
}

void PrintBlock(const char* name, const std::wstring& text)
{
    const std::string bytes = WideToUtf8(text);
    std::printf("%s %zu\n", name, bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::printf("\n");
}

void PrintResult(int index, const RaiseResult& result)
{
    std::printf("raise %d tid=%d code=%x has=%d line=%d\n", index, static_cast<int>(result.tid),
                static_cast<unsigned>(result.code), result.hasStackInfo ? 1 : 0, result.line);
    PrintBlock("message", result.message);
    PrintBlock("info", result.stackInfo);
}

// A function of its own for each thread index, so that a trace shows whose stack it is.
template <int N>
__attribute__((noinline)) void RaiseOnThread(RaiseResult& result)
{
    RaiseMissingMember(result);
    asm volatile("" ::: "memory");
}

using RaiseFunction = void (*)(RaiseResult&);
const RaiseFunction kThreadFunctions[] = {RaiseOnThread<0>, RaiseOnThread<1>, RaiseOnThread<2>, RaiseOnThread<3>,
                                          RaiseOnThread<4>, RaiseOnThread<5>, RaiseOnThread<6>, RaiseOnThread<7>};

int RunThreads(int count)
{
    if (count < 1 || count > 8) return 2;
    std::vector<RaiseResult> results(static_cast<std::size_t>(count));
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (++waiting == count) ready.notify_all();
                ready.wait(lock, [&] { return waiting == count; });
            }
            kThreadFunctions[i](results[static_cast<std::size_t>(i)]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < count; ++i) PrintResult(i, results[static_cast<std::size_t>(i)]);
    return 0;
}

int RunDump(int idleThreads)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int started = 0;
    std::vector<pid_t> tids(static_cast<std::size_t>(idleThreads));
    std::vector<std::thread> threads;
    for (int i = 0; i < idleThreads; ++i) {
        threads.emplace_back([&, i] {
            std::unique_lock<std::mutex> lock(mutex);
            tids[static_cast<std::size_t>(i)] = ::gettid();
            ++started;
            released.notify_all();
            released.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return started == idleThreads; });
    }
    std::printf("thread %d\n", static_cast<int>(::gettid()));
    for (const pid_t tid : tids) std::printf("thread %d\n", static_cast<int>(tid));
    RaiseResult result;
    RaiseMissingMember(result);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : threads) thread.join();
    PrintResult(0, result);
    return 0;
}

using NyxRespond = int (*)(void (*)(void*), void*);

// A frame of its own in every build: the call is kept from becoming a jump, so that the trace
// shows this frame between the plugin's and the raising one.
__attribute__((noinline)) void RaiseFromCallback(void* context)
{
    RaiseMissingMember(*static_cast<RaiseResult*>(context));
    asm volatile("" ::: "memory");
}

int RunStop(const char* pluginPath)
{
    void* plugin = ::dlopen(pluginPath, RTLD_NOW);
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", pluginPath, ::dlerror());
        return 2;
    }
    auto respond = reinterpret_cast<NyxRespond>(::dlsym(plugin, "nyxrespond"));
    if (!respond) return 2;
    RaiseResult result;
    respond(RaiseFromCallback, &result);
    PrintResult(0, result);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "raise") {
        if (argc > 2 && std::strcmp(argv[2], "ignore-sigchld") == 0) ::signal(SIGCHLD, SIG_IGN);
        RaiseResult result;
        RaiseMissingMember(result);
        PrintResult(0, result);
        status = 0;
    } else if (mode == "stop" && argc > 2) {
        status = RunStop(argv[2]);
    } else if (mode == "threads" && argc > 2) {
        status = RunThreads(std::atoi(argv[2]));
    } else if (mode == "dump" && argc > 2) {
        status = RunDump(std::atoi(argv[2]));
    } else {
        std::fprintf(stderr, "usage: nyx_raise_probe raise [ignore-sigchld] | stop <plugin> | threads <n> | dump <n>\n");
    }
    std::fflush(stdout);
    return status;
}
