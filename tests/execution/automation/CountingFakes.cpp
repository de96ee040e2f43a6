// Counting fakes of the host's UI element and command parameter.
#include "CountingFakes.h"

#include "platform/Bstr.h"
#include "platform/Variant.h"

HRESULT CountingElement::get_name(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = SysAllocString(m_name.c_str());
    return S_OK;
}

HRESULT CountingElement::put_name(BSTR name)
{
    m_name = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    return S_OK;
}

HRESULT CountingElement::get_parent(IQvNYXUIElement** parent)
{
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_OK;
}

HRESULT CountingElement::get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData)
{
    if (!relatedData) return E_POINTER;
    *relatedData = nullptr;
    return S_OK;
}

HRESULT CountingParameter::get_resultText(BSTR* text)
{
    if (!text) return E_POINTER;
    *text = SysAllocString(m_resultText.c_str());
    return S_OK;
}

HRESULT CountingParameter::put_resultText(BSTR text)
{
    m_resultText = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    return S_OK;
}

HRESULT CountingParameter::get_elementCount(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CountingParameter::get_varUIElements(VARIANT* elements)
{
    if (!elements) return E_POINTER;
    VariantInit(elements);
    return S_OK;
}

HRESULT CountingParameter::get_executionResult(LONG* result)
{
    if (!result) return E_POINTER;
    *result = 0;
    return S_OK;
}
