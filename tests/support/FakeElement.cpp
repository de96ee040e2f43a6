// CFakeElement: a UI element with a name and a controllable related-data answer.
#include "tests/support/FakeElement.h"

#include <utility>

#include "platform/Bstr.h"

namespace nyxtest {

// Plays a UI element whose related-data getter follows a plan set by the test. The setters only
// store the plan; get_relateddata_ptr applies it by comparing its running call count with the
// stored limits, so both limits count from construction, not from when they were set. Callers get
// the address of m_wpData itself, so the pointer holds only while the element lives.
CFakeElement::CFakeElement(std::wstring name) : m_strName(std::move(name)) {}

CComPtr<CFakeElement> CFakeElement::Create(std::wstring name)
{
    CComPtr<CFakeElement> element;
    element.Attach(new CFakeElement(std::move(name)));
    element->m_bOwnsItself = true;
    return element;
}

void CFakeElement::LastReleased()
{
    if (m_bOwnsItself) delete this;
}

void CFakeElement::SetRelatedData(const std::weak_ptr<CUIJsonDataSet>& data, bool hasData)
{
    m_wpData = data;
    m_bHasData = hasData;
}

void CFakeElement::FailAfter(int successfulCalls, HRESULT failure)
{
    m_nSuccessfulCalls = successfulCalls;
    m_hrFailure = failure;
}

void CFakeElement::ReplaceDataAfter(int calls, const std::weak_ptr<CUIJsonDataSet>& data)
{
    m_nReplaceAfter = calls;
    m_wpReplacement = data;
}

HRESULT CFakeElement::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CFakeElement::get_name(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = SysAllocString(m_strName.c_str());
    return S_OK;
}

HRESULT CFakeElement::put_name(BSTR name)
{
    m_strName = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    return S_OK;
}

HRESULT CFakeElement::get_parent(IQvNYXUIElement** parent)
{
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return S_OK;
}

HRESULT CFakeElement::get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData)
{
    if (!relatedData) return E_POINTER;
    // Swaps before counting: with ReplaceDataAfter(2, data), calls one and two see the old data,
    // and the third finds m_nCalls at 2 and swaps.
    if (m_nCalls == m_nReplaceAfter) m_wpData = m_wpReplacement;
    ++m_nCalls;
    // The call is already counted here, so FailAfter(1, hr) lets the first through (1 > 1 is
    // false) and fails the second, leaving *relatedData untouched.
    if (m_nSuccessfulCalls >= 0 && m_nCalls > m_nSuccessfulCalls) return m_hrFailure;
    *relatedData = m_bHasData ? &m_wpData : nullptr;
    return S_OK;
}

}  // namespace nyxtest
