// The non-template JSON member helpers and the raise step for JSON member errors.
//
// Invariant: every JSON member error of the system is thrown here, after the stack
// information for the raise has been obtained.
#include "config/JsonHelpers.h"

#include <memory>

#include "diagnostics/StackInfo.h"
#include "host/StringHelper.h"
#include "module/ModuleEntry.h"

namespace {

// The exception of a JSON member error, with the stack information of the raise. The stack
// information is captured first, so that a trace shows the raising frames and not the
// message building.
CNYXException JsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix)
{
    const std::wstring stackInfo = CaptureStackInfo(NYXGetCaptureLock());
    std::wstring message = L"json member [";
    message += memberName;
    if (suffix) message += suffix;
    CNYXException exception(code, message);
    if (!stackInfo.empty()) exception.SetStackInfo(stackInfo);
    return exception;
}

}  // namespace

namespace nyx_detail {

void ThrowJsonMemberError(HRESULT code, const std::wstring& memberName, const wchar_t* suffix)
{
    // Made in place as the thrown object: nothing of this frame needs cleaning up on the way
    // out, so the unwinder passes it without stopping.
    throw JsonMemberError(code, memberName, suffix);
}

std::pair<bool, CJsonObject*> GetPropertyObjectValue(CJsonObject& object, const std::wstring& memberName)
{
    JsonValue* value = object.GetValue();
    JsonValue* member =
        value ? CJsonObject::FindMember(*value, CStringHelper::UnicodeToUTF8(memberName)) : nullptr;
    if (!member) {
        object.SetLastErrorCode(NYX_E_JSON_MEMBER_NOT_EXIST);
        return {false, nullptr};
    }
    if (!member->IsObject()) {
        object.SetLastErrorCode(NYX_E_JSON_MEMBER_WRONG_TYPE);
        return {false, nullptr};
    }
    return {true, new CJsonObject(object.Share(), member)};
}

}  // namespace nyx_detail
