// The selection of a command through the host's object list, and elements made from data.
#include "host/SelectedElements.h"

#include <new>

#include "host/HostObjectList.h"
#include "host/JsonReader.h"
#include "host/NYXException.h"
#include "platform/Bstr.h"
#include "platform/ComRuntime.h"
#include "platform/ScopedVariant.h"

namespace {

// Calls `add` with each selected element of `parameter`, in order, until one fails.
template <class Add>
HRESULT ForEachSelected(IQvCmdParameter* parameter, Add add)
{
    // Checked before any COM call, so a null parameter creates no list.
    if (!parameter) return E_POINTER;
    CScopedVariant selection;
    HRESULT hr = parameter->get_varUIElements(&selection);
    if (FAILED(hr)) return hr;
    CComPtr<IQvObjectList> list;
    hr = list.CoCreateInstance(CLSID_QvObjectList);
    if (FAILED(hr)) return hr;
    hr = list->load(&selection);
    if (FAILED(hr)) return hr;
    LONG size = 0;
    hr = list->get_size(&size);
    if (FAILED(hr)) return hr;
    // A negative size counts as empty: -1 cast to ULONG would become the type's largest value and
    // send the walk far past the end.
    return NyxForEachListedElement(list, size < 0 ? 0 : static_cast<ULONG>(size), add);
}

}  // namespace

HRESULT NyxForEachListedElement(IQvObjectList* list, ULONG count,
                                const std::function<void(CComPtr<IQvNYXUIElement>&&)>& add)
{
    // With a count of 0 the list is not touched and the result is S_OK.
    for (ULONG index = 0; index < count; ++index) {
        // Declared inside the loop, so each pass starts with an empty pointer and releases its
        // item before the next fetch.
        CComPtr<IUnknown> item;
        HRESULT hr = list->get_item(static_cast<LONG>(index), &item);
        if (FAILED(hr)) return hr;
        CComPtr<IQvNYXUIElement> element;
        hr = item.QueryInterface(&element);
        if (FAILED(hr)) return hr;
        // Moving hands over the reference that QueryInterface returned. `add` returns nothing, so
        // it has no status with which to end the walk.
        add(std::move(element));
    }
    return S_OK;
}

bool NyxCreatesHostObjectList()
{
    // Compares the registered create function by address, so no list is made to find out. On a
    // thread not initialised for COM the answer is false, because CoCreateInstance would fail
    // there.
    return CoIsThreadInitialized() &&
           NyxFindClassCreateFunction(CLSID_QvObjectList, CLSCTX_ALL) == &CHostObjectList::Create;
}

HRESULT NyxLoadObjectListElements(VARIANT& source, CUIElementList& elements)
{
    return CHostObjectList::LoadElements(&source, elements);
}

HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, std::vector<CComPtr<IQvNYXUIElement>>& elements)
{
    // Elements are appended during the walk: if the third item fails, the first two are already in
    // the vector.
    return ForEachSelected(parameter,
                           [&](CComPtr<IQvNYXUIElement>&& element) { elements.push_back(std::move(element)); });
}

HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, CUIElementList& elements)
{
    return ForEachSelected(parameter,
                           [&](CComPtr<IQvNYXUIElement>&& element) { elements.emplace_back(std::move(element)); });
}

std::shared_ptr<CUIJsonDataSet> NyxLockRelatedData(IQvNYXUIElement* element)
{
    std::shared_ptr<CUIJsonDataSet> data;
    (void)NyxLockRelatedData(element, data);  // a failure leaves `data` empty, which is the answer
    // An empty result does not tell a failed call from absent or expired data; the overload with a
    // status and `attached` does.
    return data;
}

HRESULT NyxLockRelatedData(IQvNYXUIElement* element, std::shared_ptr<CUIJsonDataSet>& data, bool* attached)
{
    // Both outputs are reset before the first check, so every early return leaves them empty and
    // false.
    data.reset();
    if (attached) *attached = false;
    if (!element) return E_POINTER;
    std::weak_ptr<CUIJsonDataSet>* related = nullptr;
    const HRESULT hr = element->get_relateddata_ptr(&related);
    // A success status with a null pointer means no related data: it returns that status with
    // `attached` still false.
    if (FAILED(hr) || !related) return hr;
    // Set before lock(), so that an expired data set gives `attached` true with `data` empty,
    // unlike an element that never had data.
    if (attached) *attached = true;
    // lock() raises the use count only when it is not zero: a data set that is gone gives an
    // empty reference instead of a dangling one.
    data = related->lock();
    return hr;
}

HRESULT NyxSetRelatedData(IQvNYXUIElement* element, const std::shared_ptr<CUIJsonDataSet>& data)
{
    if (!element) return E_POINTER;
    // The interface takes the address of a shared_ptr to the base class, and
    // shared_ptr<CUIJsonDataSet> is an unrelated type, so its address cannot be passed. This local
    // converts the pointer while sharing ownership; empty `data` becomes an empty reference, not a
    // null address.
    std::shared_ptr<CJsonObject> shared = data;
    return element->put_relateddata_ptr(&shared);
}

HRESULT NyxCreateUIElement(const std::shared_ptr<CUIJsonDataSet>& data, CComPtr<IQvNYXUIElement>& element)
{
    // Built in a local and moved out at the end: if setting the data fails, the new element is
    // released and the caller's pointer stays untouched.
    CComPtr<IQvNYXUIElement> created;
    HRESULT hr = created.CoCreateInstance(CLSID_QvNYXUIElement);
    if (FAILED(hr)) return hr;
    if (data) {
        hr = NyxSetRelatedData(created, data);
        if (FAILED(hr)) return hr;
    }
    element = std::move(created);
    return S_OK;
}

HRESULT NyxParseRelatedData(std::string_view utf8Json, std::shared_ptr<CUIJsonDataSet>& data)
{
    try {
        JsonDocumentPtr document = CJsonReader::ReadUtf8(std::string(utf8Json), L"<text>");
        // Assigned only after both parsing and allocation have succeeded, so a throw in either
        // leaves the caller's `data` as it was.
        data = std::make_shared<CUIJsonDataSet>(document, nullptr);
    } catch (const CNYXException& error) {
        // Only the code survives the conversion to a status; the exception's message is dropped
        // here.
        return error.GetCode();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT NyxCreateUIElementFromJson(std::string_view utf8Json, CComPtr<IQvNYXUIElement>& element)
{
    std::shared_ptr<CUIJsonDataSet> data;
    // Parsed first, so that malformed text returns its status before any UI element is created.
    const HRESULT hr = NyxParseRelatedData(utf8Json, data);
    if (FAILED(hr)) return hr;
    return NyxCreateUIElement(data, element);
}

HRESULT NyxCreateCmdParameter(const std::wstring& commandName, CComPtr<IQvCmdParameter>& parameter)
{
    CComPtr<IQvCmdParameter> created;
    HRESULT hr = created.CoCreateInstance(CLSID_QvCmdParameter);
    if (FAILED(hr)) return hr;
    CComBSTR name(commandName);
    hr = created->put_commandName(name);
    if (FAILED(hr)) return hr;
    parameter = std::move(created);
    return S_OK;
}

HRESULT NyxSetSelectedElements(IQvCmdParameter* parameter, const CUIElementList& elements)
{
    if (!parameter) return E_POINTER;
    CComPtr<IQvObjectList> list;
    HRESULT hr = list.CoCreateInstance(CLSID_QvObjectList);
    if (FAILED(hr)) return hr;
    // An empty `elements` skips the loop but still stores the empty list below, which replaces an
    // earlier selection with none.
    for (IQvNYXUIElement* element : elements) {
        hr = list->add_item(element);
        if (FAILED(hr)) return hr;
    }
    CScopedVariant selection;
    // The parameter is first changed by the put after this step, so a failure up to here leaves
    // its old selection in place.
    hr = list->store(&selection);
    if (FAILED(hr)) return hr;
    // The parameter takes its own copy; the VARIANT stays ours to clear.
    return parameter->put_varUIElements(selection.get());
}

HRESULT NyxSetSelection(IQvCmdParameter* parameter, const std::vector<std::shared_ptr<CUIJsonDataSet>>& data,
                        CUIElementList* elements)
{
    if (!parameter) return E_POINTER;
    // Holds the new elements until the selection is set; an early return releases them and leaves
    // the caller's list alone.
    CUIElementList created;
    for (const std::shared_ptr<CUIJsonDataSet>& item : data) {
        CComPtr<IQvNYXUIElement> element;
        const HRESULT hr = NyxCreateUIElement(item, element);
        if (FAILED(hr)) return hr;
        created.emplace_back(std::move(element));
    }
    const HRESULT hr = NyxSetSelectedElements(parameter, created);
    if (FAILED(hr)) return hr;
    // Splicing relinks the list nodes without copying or allocating, so nothing can fail once the
    // selection is set. With two entries in `elements` and three in `created`, the caller ends
    // with five, the new ones last.
    if (elements) elements->splice(elements->end(), created);
    return S_OK;
}
