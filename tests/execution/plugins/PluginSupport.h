// Helpers shared by the executor test plugins: the selected elements of a command parameter,
// an element's related data and JSON texts of members.
//
// Invariant: header-only and free of state, so each plugin library gets its own copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "host/StringHelper.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

#define NYX_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace nyxtest {

// The parameter's selected elements, read through the host's object list; empty when they
// cannot be read.
inline std::vector<CComPtr<IQvNYXUIElement>> SelectedElements(IQvCmdParameter* parameter)
{
    std::vector<CComPtr<IQvNYXUIElement>> result;
    if (!parameter) return result;
    VARIANT selection;
    VariantInit(&selection);
    if (SUCCEEDED(parameter->get_varUIElements(&selection))) {
        CComPtr<IQvObjectList> list;
        if (SUCCEEDED(list.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL)) &&
            SUCCEEDED(list->load(&selection))) {
            LONG size = 0;
            list->get_size(&size);
            for (LONG i = 0; i < size; ++i) {
                CComPtr<IUnknown> item;
                CComPtr<IQvNYXUIElement> element;
                if (SUCCEEDED(list->get_item(i, &item)) && SUCCEEDED(item.QueryInterface(&element)))
                    result.push_back(element);
            }
        }
    }
    VariantClear(&selection);
    return result;
}

// The element's related data, or null.
inline std::shared_ptr<CJsonObject> RelatedData(IQvNYXUIElement* element)
{
    std::weak_ptr<CUIJsonDataSet>* weak = nullptr;
    if (!element || FAILED(element->get_relateddata_ptr(&weak)) || !weak) return nullptr;
    return weak->lock();
}

// The JSON text of a member of `object`, or "null" when it has none.
inline std::wstring MemberJson(const std::shared_ptr<CJsonObject>& object, const std::wstring& name)
{
    if (!object || !object->GetValue()) return L"null";
    JsonValue* member = CJsonObject::FindMember(*object->GetValue(), CStringHelper::UnicodeToUTF8(name));
    if (!member) return L"null";
    return CJsonObject(object->Share(), member).ToJson();
}

inline HRESULT PutResultText(IQvCmdParameter* parameter, const std::wstring& text)
{
    CComBSTR value(text);
    return parameter->put_resultText(value);
}

}  // namespace nyxtest
