// The JSON operations of parameter binding: copying a member object out of one JSON object
// and into another.
#pragma once

#include <string>

#include "host/JsonObject.h"

// Internal to the library: in nyx_detail, so that the symbols never carry generic global
// names; the using-declarations keep the short names in its code.
namespace nyx_detail {

// A new object with its own document holding a deep copy of the member's object value.
// Raises CNYXException 0x85040001 ("] not exist!") or 0x85040002 ("] is not Object!")
// through the raise step.
CJsonObject* CopyPropertyObject(CJsonObject& object, const std::wstring& memberName);
// Afterwards `target` has exactly one member matching `memberName` (ASCII letter case
// ignored), named `memberName` and holding a deep copy of `source`'s value, as its last
// member. Raises CNYXException NYX_E_JSON_NOT_OBJECT when `target` is not a JSON object;
// nothing is changed then.
void SetPropertyObjectValue(const std::wstring& memberName, CJsonObject& target, const CJsonObject& source);

}  // namespace nyx_detail

using nyx_detail::CopyPropertyObject;
using nyx_detail::SetPropertyObjectValue;
