// Counting fake of the host's command parameter.
#include "CountingFakes.h"

#include "platform/Bstr.h"
#include "platform/Variant.h"

// The result text is the fake's one piece of state: reading it hands out a new BSTR the caller
// must free, while the other getters report an empty selection and a zero result.
HRESULT CountingParameter::get_resultText(BSTR* text)
{
    if (!text) return E_POINTER;
    *text = SysAllocString(m_resultText.c_str());
    return S_OK;
}

HRESULT CountingParameter::put_resultText(BSTR text)
{
    // SysStringLen keeps embedded null characters, and a null BSTR becomes an empty text.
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
