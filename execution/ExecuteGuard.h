// The exception guard of the executor's Execute operations: every exception that escapes a
// run becomes 0x80004005 and one level-1 line that names the body.
//
// Invariant: the body's JSON text for the line is read inside a guard of its own, so a body
// that cannot be written out still gives its status and line.
#pragma once

#include <exception>
#include <string>

#include "host/NYXException.h"
#include "host/ProcedureBody.h"
#include "module/ModuleEntry.h"
#include "platform/StatusCodes.h"

// The body's JSON text for a log line; empty when it cannot be produced.
inline std::wstring BodyTextForLog(const CProcedureBody* body) noexcept
{
    try {
        return body ? body->ToJson() : std::wstring();
    } catch (...) {
        return std::wstring();
    }
}

// Runs `run` and returns its status; a CNYXException or any other exception out of it is
// logged with the body's JSON text and gives E_FAIL.
template <class Run>
HRESULT GuardExecute(const CProcedureBody* body, Run&& run)
{
    try {
        return run();
    } catch (const CNYXException& e) {
        const std::wstring text = BodyTextForLog(body);
        NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::Execute failed at exception code=<0x%x, %s>\n",
                                static_cast<unsigned>(e.GetCode()), text.c_str());
    } catch (...) {
        const std::wstring text = BodyTextForLog(body);
        NYXGetModuleLog().Print(1, L"---- CNYXUIProcedureExecutor::Execute throw an unknown exception<%s>\n",
                                text.c_str());
    }
    return E_FAIL;
}
