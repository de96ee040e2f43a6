// The selection of a command and the related data of its elements: reading them, for
// procedures, and building them, for hosts.
//
// Invariant: every element handed out or stored holds exactly one reference of its own; the
// related data is shared with the element, never copied.
#pragma once

#include "platform/Export.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"

// The element list that the engine's CheckEnable takes. Each entry holds one reference and
// reads as the element itself: `IQvNYXUIElement* element = list.front();`.
using CUIElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// ---- reading (procedures and hosts) -------------------------------------------------------

// Hands the first `count` items of the object list, each queried for IQvNYXUIElement, to `add`
// in order (each with one reference). Stops at the first item that cannot be fetched or
// queried and returns its status: an item that is null despite a success status cannot be
// queried (E_POINTER) and ends the walk as well. S_OK when all were handed on.
NYX_API HRESULT NyxForEachListedElement(IQvObjectList* list, ULONG count,
                                        const std::function<void(CComPtr<IQvNYXUIElement>&&)>& add);

// Whether CoCreateInstance(CLSID_QvObjectList, nullptr, CLSCTX_ALL) on this thread would make
// the host's own object list, whose loading NyxLoadObjectListElements reproduces.
NYX_API bool NyxCreatesHostObjectList();
// Appends to `elements`, in order and each with one reference, the items that the host's own
// object list holds after loading `source` (see IQvObjectList::load of CHostObjectList),
// without making a list. On failure, load's status, nothing is appended.
NYX_API HRESULT NyxLoadObjectListElements(VARIANT& source, CUIElementList& elements);

// Appends the selected elements of `parameter` to `elements`, in the host's order, each
// holding one reference. An empty selection appends nothing. E_POINTER for a null parameter;
// otherwise S_OK or the status of the failed step (the elements appended so far stay).
NYX_API HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, std::vector<CComPtr<IQvNYXUIElement>>& elements);
// The same into the engine's element list.
NYX_API HRESULT NyxGetSelectedElements(IQvCmdParameter* parameter, CUIElementList& elements);

// A strong reference to the element's related data, which keeps it alive while held; empty
// when the element is null, has no related data, or its data no longer exists.
NYX_API std::shared_ptr<CUIJsonDataSet> NyxLockRelatedData(IQvNYXUIElement* element);
// The same with the host's answer: the status of get_relateddata_ptr (E_POINTER for a null
// element). On success `data` holds a strong reference, or is empty when the element has no
// related data or its data set no longer exists; `attached` (may be null) tells whether the
// element has related data at all, even if gone. On failure `data` is empty and `attached`
// false.
NYX_API HRESULT NyxLockRelatedData(IQvNYXUIElement* element, std::shared_ptr<CUIJsonDataSet>& data,
                                   bool* attached = nullptr);
// The same, named as the mirror of NyxSetRelatedData.
inline std::shared_ptr<CUIJsonDataSet> NyxGetRelatedData(IQvNYXUIElement* element)
{
    return NyxLockRelatedData(element);
}
// Afterwards the element's related data is `data`, shared, not copied (NyxGetRelatedData
// gives the same object back); an empty `data` removes it. E_POINTER for a null element.
NYX_API HRESULT NyxSetRelatedData(IQvNYXUIElement* element, const std::shared_ptr<CUIJsonDataSet>& data);

// ---- building (hosts) ---------------------------------------------------------------------

// A new host UI element whose related data is `data` (may be empty: no related data).
// `element` must be empty; it is filled only on success. The thread must be initialised for
// COM (CO_E_NOTINITIALIZED otherwise).
NYX_API HRESULT NyxCreateUIElement(const std::shared_ptr<CUIJsonDataSet>& data, CComPtr<IQvNYXUIElement>& element);
// The related data parsed from UTF-8 JSON text (a leading byte-order mark is skipped), into
// `data`, which is filled only on success. Raises nothing: S_OK, or the reader's status
// (NYX_E_JSON_SYNTAX, NYX_E_JSON_ENCODING, NYX_E_JSON_TOO_DEEP) or E_OUTOFMEMORY.
NYX_API HRESULT NyxParseRelatedData(std::string_view utf8Json, std::shared_ptr<CUIJsonDataSet>& data);
// A new host UI element whose related data is parsed from UTF-8 JSON text, in one call: the
// data is the element's (NyxGetRelatedData gives it back) and lives as long as the element
// holds it. `element` must be empty; it is filled only on success. The statuses of
// NyxParseRelatedData and NyxCreateUIElement.
NYX_API HRESULT NyxCreateUIElementFromJson(std::string_view utf8Json, CComPtr<IQvNYXUIElement>& element);
// A new host command parameter for the command `commandName`, with no selection. `parameter`
// must be empty; it is filled only on success.
NYX_API HRESULT NyxCreateCmdParameter(const std::wstring& commandName, CComPtr<IQvCmdParameter>& parameter);
// Afterwards the selection of `parameter` is `elements`, in order (none: an empty
// selection). E_POINTER for a null parameter; otherwise S_OK or the failing status of the
// host, and the selection is then unchanged.
NYX_API HRESULT NyxSetSelectedElements(IQvCmdParameter* parameter, const CUIElementList& elements);
// One call from element data to a selection: a new UI element for each of `data`, in order,
// with that data set as its related data, becomes the selection of `parameter`. When
// `elements` is given the new elements are appended to it (for CheckEnable, or to read them
// afterwards). A null entry of `data` makes an element without related data. On failure the
// selection and `elements` are unchanged.
NYX_API HRESULT NyxSetSelection(IQvCmdParameter* parameter, const std::vector<std::shared_ptr<CUIJsonDataSet>>& data,
                        CUIElementList* elements = nullptr);
