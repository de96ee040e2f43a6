// CFakeParameter: a command parameter with its own or a forwarded state and chosen failures.
#include "tests/support/FakeParameter.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/Bstr.h"

namespace nyxtest {

// Stands in for a command parameter in one of two modes, fixed at construction. With an inner
// parameter, property and dispatch calls are passed on to it, while Select, SetSelection and the
// result accessors still touch only this object's own state. Without one, the selection lives in a
// variant that put_varUIElements and the test's setters replace, and that the element getters
// unpack through an object list. The three calls that can be made to fail count first, then answer
// the chosen failure, then forward or serve.
CFakeParameter::CFakeParameter(IQvCmdParameter* inner) : m_spInner(inner) {}

CComPtr<CFakeParameter> CFakeParameter::Create(IQvCmdParameter* inner)
{
    CComPtr<CFakeParameter> parameter;
    // The new object already counts one reference, so Attach takes it over without AddRef; a plain
    // assignment would raise the count to 2, and the owner's Release would stop at 1 and never
    // delete it.
    parameter.Attach(new CFakeParameter(inner));
    parameter->m_bOwnsItself = true;
    return parameter;
}

void CFakeParameter::LastReleased()
{
    if (m_bOwnsItself) delete this;
}

void CFakeParameter::Select(const std::vector<IQvNYXUIElement*>& elements)
{
    // Cleared first, so an empty list, or a failed ASSERT below (which returns from this
    // function), leaves VT_EMPTY, the state the element getters read as no selection.
    VariantClear(&m_selection);
    if (elements.empty()) return;
    // put_size takes a LONG, so the size is checked before it is narrowed.
    ASSERT_LE(elements.size(), static_cast<size_t>(std::numeric_limits<LONG>::max()));
    CComPtr<IQvObjectList> list;
    ASSERT_EQ(list.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL), S_OK);
    ASSERT_EQ(list->put_size(static_cast<LONG>(elements.size())), S_OK);
    LONG index = 0;
    for (IQvNYXUIElement* element : elements) ASSERT_EQ(list->put_item(index++, element), S_OK);
    EXPECT_EQ(list->store(&m_selection), S_OK);
}

void CFakeParameter::SetSelection(const VARIANT& selection)
{
    EXPECT_EQ(VariantCopy(&m_selection, &selection), S_OK);
}

// Builds a new list on each call, so the getters see whatever the variant holds at that moment,
// including a value written by put_varUIElements.
HRESULT CFakeParameter::ListSelection(CComPtr<IQvObjectList>& list)
{
    HRESULT hr = list.CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL);
    if (FAILED(hr)) return hr;
    return list->load(&m_selection);
}

// ---- dispatch part ------------------------------------------------------------------------

HRESULT CFakeParameter::GetTypeInfoCount(UINT* count)
{
    if (m_spInner) return m_spInner->GetTypeInfoCount(count);
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CFakeParameter::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info)
{
    if (m_spInner) return m_spInner->GetTypeInfo(index, lcid, info);
    return E_NOTIMPL;
}

HRESULT CFakeParameter::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
    if (m_spInner) return m_spInner->GetIDsOfNames(riid, names, count, lcid, ids);
    return E_NOTIMPL;
}

HRESULT CFakeParameter::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepInfo, UINT* argErr)
{
    if (m_spInner) return m_spInner->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    return E_NOTIMPL;
}

// ---- properties ---------------------------------------------------------------------------

HRESULT CFakeParameter::get_commandName(BSTR* name)
{
    return m_spInner ? m_spInner->get_commandName(name) : E_NOTIMPL;
}

HRESULT CFakeParameter::put_commandName(BSTR name)
{
    return m_spInner ? m_spInner->put_commandName(name) : E_NOTIMPL;
}

HRESULT CFakeParameter::get_parentElement(IQvNYXUIElement** parent)
{
    return m_spInner ? m_spInner->get_parentElement(parent) : E_NOTIMPL;
}

HRESULT CFakeParameter::put_parentElement(IQvNYXUIElement* parent)
{
    return m_spInner ? m_spInner->put_parentElement(parent) : E_NOTIMPL;
}

HRESULT CFakeParameter::get_resultText(BSTR* text)
{
    if (m_spInner) return m_spInner->get_resultText(text);
    if (!text) return E_POINTER;
    *text = SysAllocString(m_strResultText.c_str());
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFakeParameter::put_resultText(BSTR text)
{
    if (m_spInner) return m_spInner->put_resultText(text);
    // A null BSTR means an empty string, and std::wstring must not be built from a null pointer.
    m_strResultText = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    return S_OK;
}

HRESULT CFakeParameter::get_elementCount(LONG* count)
{
    if (m_spInner) return m_spInner->get_elementCount(count);
    if (!count) return E_POINTER;
    *count = 0;
    // Handled before a list is made: no selection is a count of 0, not an error, whereas
    // get_element answers E_BOUNDS for it whatever the index.
    if (m_selection.get().vt == VT_EMPTY) return S_OK;
    CComPtr<IQvObjectList> list;
    const HRESULT hr = ListSelection(list);
    if (FAILED(hr)) return hr;
    return list->get_size(count);
}

HRESULT CFakeParameter::get_element(LONG index, IQvNYXUIElement** element)
{
    if (m_spInner) return m_spInner->get_element(index, element);
    if (!element) return E_POINTER;
    *element = nullptr;
    if (m_selection.get().vt == VT_EMPTY) return E_BOUNDS;
    CComPtr<IQvObjectList> list;
    HRESULT hr = ListSelection(list);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> item;
    hr = list->get_item(index, &item);
    if (FAILED(hr)) return hr;
    // A null item is reported as out of bounds, since QueryInterface cannot be called on it.
    if (!item) return E_BOUNDS;
    // The reference QueryInterface takes belongs to the caller; the one held by `item` is dropped
    // on return.
    return item->QueryInterface(IID_IQvNYXUIElement, reinterpret_cast<void**>(element));
}

HRESULT CFakeParameter::get_varUIElements(VARIANT* elements)
{
    ++m_nReads;
    if (FAILED(m_hrReadFailure)) return m_hrReadFailure;
    if (m_spInner) return m_spInner->get_varUIElements(elements);
    if (!elements) return E_POINTER;
    // VariantCopy clears the destination first, so the caller must pass an initialised variant;
    // the copy is then the caller's to clear.
    return VariantCopy(elements, &m_selection.get());
}

HRESULT CFakeParameter::put_varUIElements(VARIANT elements)
{
    ++m_nWrites;
    if (FAILED(m_hrWriteFailure)) return m_hrWriteFailure;
    if (m_spInner) return m_spInner->put_varUIElements(elements);
    // The argument's contents stay the caller's, so a copy is kept.
    return VariantCopy(&m_selection, &elements);
}

HRESULT CFakeParameter::get_executionResult(LONG* result)
{
    ++m_nResultCalls;
    if (FAILED(m_hrResultFailure)) return m_hrResultFailure;
    if (m_spInner) return m_spInner->get_executionResult(result);
    if (!result) return E_POINTER;
    *result = m_nExecutionResult;
    return S_OK;
}

HRESULT CFakeParameter::put_executionResult(LONG result)
{
    if (m_spInner) return m_spInner->put_executionResult(result);
    m_nExecutionResult = result;
    return S_OK;
}

}  // namespace nyxtest
