// A host in miniature: creates an engine and runs a command that no file declares.
#include <cstdio>

#include "engine/NYXUICommandEngine.h"
#include "platform/ComRuntime.h"

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT hr = S_OK;
    {
        CNYXUICommandEngine engine;
        hr = engine.RunCommand(CString(L"NoSuchCommand"), nullptr, nullptr);
    }
    CoUninitialize();
    std::printf("consumer: 0x%08x\n", static_cast<unsigned>(hr));
    return hr == NYX_E_NO_PROCEDURES ? 0 : 1;
}
