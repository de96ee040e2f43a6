// CFakeElement: a UI element with a controllable related-data answer.
#include "tests/engine/FakeElement.h"

// Answers get_relateddata_ptr from state that a test sets beforehand, and counts the calls.
// FailAfter and ReplaceDataAfter both measure against that one counter, which starts at creation
// and is never reset, so their limits include calls made before they were set. The caller receives
// the address of the element's own weak reference, so the pointer is valid only while the element
// lives.
CComPtr<CFakeElement> CFakeElement::Create()
{
    CComPtr<CFakeElement> element;
    element.Attach(new CFakeElement());
    return element;
}

void CFakeElement::FailAfter(int successfulCalls, HRESULT failure)
{
    m_successfulCalls = successfulCalls;
    m_failure = failure;
}

void CFakeElement::SetRelatedData(const std::weak_ptr<CUIJsonDataSet>& data, bool hasData)
{
    m_data = data;
    m_hasData = hasData;
}

void CFakeElement::ReplaceDataAfter(int calls, const std::weak_ptr<CUIJsonDataSet>& data)
{
    m_replaceAfter = calls;
    m_replacement = data;
}

HRESULT CFakeElement::get_relateddata_ptr(std::weak_ptr<CUIJsonDataSet>** relatedData)
{
    if (!relatedData) return E_POINTER;
    // Compared before the increment: after ReplaceDataAfter(2, d), calls one and two see the old
    // data and the third finds m_calls at 2 and swaps. Pointers handed out earlier see the new
    // data too. The default -1 never matches.
    if (m_calls == m_replaceAfter) m_data = m_replacement;
    ++m_calls;
    // Compared after the increment: with FailAfter(2, hr) the third call has m_calls at 3 and
    // fails, and with 0 the first one does. A failing call is counted but leaves the caller's
    // pointer unwritten.
    if (m_successfulCalls >= 0 && m_calls > m_successfulCalls) return m_failure;
    *relatedData = m_hasData ? &m_data : nullptr;
    return S_OK;
}

HRESULT CFakeElement::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT CFakeElement::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT CFakeElement::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT CFakeElement::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }
HRESULT CFakeElement::get_name(BSTR*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_name(BSTR) { return E_NOTIMPL; }
HRESULT CFakeElement::get_text(BSTR*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_text(BSTR) { return E_NOTIMPL; }
HRESULT CFakeElement::get_typeName(BSTR*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_typeName(BSTR) { return E_NOTIMPL; }
HRESULT CFakeElement::get_id(LONG*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_id(LONG) { return E_NOTIMPL; }
HRESULT CFakeElement::get_selected(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_selected(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CFakeElement::put_outputText(BSTR) { return E_NOTIMPL; }
HRESULT CFakeElement::get_outputText(BSTR*) { return E_NOTIMPL; }
HRESULT CFakeElement::get_parent(IQvNYXUIElement**) { return E_NOTIMPL; }
HRESULT CFakeElement::put_relateddata_ptr(std::shared_ptr<CJsonObject>*) { return E_NOTIMPL; }
HRESULT CFakeElement::put_parent(IQvNYXUIElement*) { return E_NOTIMPL; }
