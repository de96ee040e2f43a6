// CHostObjectList: the host's object list of UI elements (CLSID_QvObjectList,
// "NYX.ObjectList"), the carrier of element selections inside a VARIANT.
//
// Invariant: every filled slot holds one reference on an object that answers
// IQvNYXUIElement; a slot made by put_size and not yet set is empty. A list never holds
// itself. store hands out a new list (a snapshot), so later changes of either list do not
// show in the other.
#pragma once

#include <vector>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"
#include "host/SelectedElements.h"

class CHostObjectList : public CHostComObject<IQvObjectList> {
public:
    // The largest size a list takes (put_size beyond it is E_INVALIDARG).
    static constexpr LONG kMaxSize = 1 << 24;

    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Grows with empty slots or shrinks (releasing the items cut off). E_INVALIDARG for a
    // negative size or one above kMaxSize; E_OUTOFMEMORY.
    HRESULT put_size(LONG size) override;
    // Replaces the items with those of *source: VT_EMPTY, VT_NULL or a null interface give
    // no items; VT_UNKNOWN/VT_DISPATCH of an object list give its items (the filled slots,
    // in order); of anything else answering IQvNYXUIElement, that one element. One level of
    // VT_BYREF is followed. E_POINTER for a null source, DISP_E_TYPEMISMATCH for other
    // types, E_NOINTERFACE for an object that is neither; the list is unchanged on failure.
    HRESULT load(VARIANT* source) override;
    HRESULT get_size(LONG* size) override;
    // The item with a new reference. E_POINTER for a null out pointer or an empty slot,
    // E_BOUNDS for an index outside the list.
    HRESULT get_item(LONG index, IUnknown** item) override;
    // Sets a slot; a null item empties it. E_BOUNDS, or E_NOINTERFACE when the item is no
    // UI element.
    HRESULT put_item(LONG index, IUnknown* item) override;
    // Appends an element. E_POINTER for null, E_NOINTERFACE when it is no UI element,
    // E_INVALIDARG when the list is full.
    HRESULT add_item(IUnknown* item) override;
    HRESULT clear() override;
    // Clears *target (which must be initialised) and stores VT_UNKNOWN of a new list that
    // holds the same items. E_POINTER for a null target, E_OUTOFMEMORY.
    HRESULT store(VARIANT* target) override;

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostObjectList();

    // The items that load(source) would leave in a list of this class, appended to
    // `elements` in order, without making a list; on failure (load's status) nothing is
    // appended.
    static HRESULT LoadElements(VARIANT* source, CUIElementList& elements);

protected:
    ~CHostObjectList() override;

private:
    using Items = std::vector<CAdapt<CComPtr<IQvNYXUIElement>>>;

    Items m_items;
};
