// libnyxcoreservice: a stand-in for the host's core service module, whose exported function
// nyxrespond is the frame at which stack traces stop.
//
// nyxrespond calls back into the caller, so that a raise inside the callback has nyxrespond
// and the caller's own frames outside it on its stack.
extern "C" {

using NyxRespondCallback = void (*)(void* context);

// Calls `callback(context)`; returns how often it called it (1), so that the call is no tail
// call and nyxrespond keeps a frame of its own.
__attribute__((visibility("default"), noinline)) int nyxrespond(NyxRespondCallback callback, void* context)
{
    volatile int calls = 0;
    callback(context);
    calls = calls + 1;
    return calls;
}
}
