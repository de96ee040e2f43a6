// CHostObjectList: a list of UI elements, loaded from and stored into VARIANTs.
#include "host/HostObjectList.h"

// Holds UI elements by reference and moves whole selections in and out of VARIANTs. load and
// LoadElements share one path: LoadVariant unwraps the VARIANT, LoadFrom decides whether the
// object is a list or a single element, and ReadItems walks a list through its interface, so other
// implementations of IQvObjectList work too. Both collect into a local container and hand it over
// only on success. store goes the other way and wraps a copy of the items in a new list.
CHostObjectList::CHostObjectList() = default;
CHostObjectList::~CHostObjectList() = default;

HRESULT CHostObjectList::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostObjectList>(outer, riid, object);
}

HRESULT CHostObjectList::put_size(LONG size)
{
    if (size < 0 || size > kMaxSize) return E_INVALIDARG;
    return Guarded([&] {
        // Growing from 3 to 5 keeps the three items and adds two null slots, which get_item
        // answers with E_POINTER until put_item fills them.
        m_items.resize(static_cast<std::size_t>(size));
        return S_OK;
    });
}

namespace {

// The filled slots of any object list, in order, appended to `items`.
template <class Items>
HRESULT ReadItems(IQvObjectList* list, Items& items)
{
    LONG size = 0;
    HRESULT hr = list->get_size(&size);
    if (FAILED(hr)) return hr;
    // The list may be another implementation, so its size is held to this class's limit before the
    // loop relies on it.
    if (size < 0 || size > CHostObjectList::kMaxSize) return E_INVALIDARG;
    for (LONG i = 0; i < size; ++i) {
        CComPtr<IUnknown> item;
        hr = list->get_item(i, &item);
        // This class's get_item answers E_POINTER for an unset slot, so that status skips the slot
        // instead of failing the load: A, empty, B gives A, B.
        if (hr == E_POINTER) continue;  // an empty slot
        if (FAILED(hr)) return hr;
        // Another implementation may report an empty slot as success with a null item.
        if (!item) continue;
        CComPtr<IQvNYXUIElement> element;
        hr = item.QueryInterface(&element);
        if (FAILED(hr)) return hr;
        items.emplace_back(std::move(element));
    }
    return S_OK;
}

// The items of an object list, or the one element that `unknown` is, appended to `items`.
template <class Items>
HRESULT LoadFrom(IUnknown* unknown, Items& items)
{
    if (!unknown) return S_OK;
    CComPtr<IQvObjectList> list;
    // The list interface is tried first, so an object that answers both interfaces is read as a
    // list and not added as one element.
    if (SUCCEEDED(unknown->QueryInterface(IID_IQvObjectList, reinterpret_cast<void**>(&list))) && list)
        return ReadItems(list, items);
    CComPtr<IQvNYXUIElement> element;
    HRESULT hr = unknown->QueryInterface(IID_IQvNYXUIElement, reinterpret_cast<void**>(&element));
    if (FAILED(hr)) return E_NOINTERFACE;
    items.emplace_back(std::move(element));
    return S_OK;
}

// The items that `load` takes from *source, appended to `items` (which the caller drops on
// failure).
template <class Items>
HRESULT LoadVariant(const VARIANT* source, Items& items)
{
    const VARIANT* value = source;
    if (value->vt & VT_BYREF) {
        const VARTYPE base = static_cast<VARTYPE>(value->vt & ~VT_BYREF);
        if (!value->byref) return E_POINTER;
        // VT_BYREF | VT_VARIANT leads to an inner VARIANT, which the switch below then reads. An
        // inner VARIANT that is itself by reference is refused, which limits the unwrapping to one
        // level.
        if (base == VT_VARIANT) {
            value = value->pvarVal;
            if (value->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
        } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
            // Here byref is the address of an interface pointer, so it is read through once. One
            // cast serves both types because IDispatch derives from IUnknown.
            return LoadFrom(*static_cast<IUnknown**>(value->byref), items);
        } else {
            return DISP_E_TYPEMISMATCH;
        }
    }
    switch (value->vt) {
    case VT_EMPTY:
    case VT_NULL: return S_OK;
    case VT_UNKNOWN: return LoadFrom(value->punkVal, items);
    case VT_DISPATCH: return LoadFrom(value->pdispVal, items);
    default: return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

HRESULT CHostObjectList::load(VARIANT* source)
{
    if (!source) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // Loaded into a new vector first: the source may be this list itself.
        Items items;
        const HRESULT hr = LoadVariant(source, items);
        // After the swap the old items sit in the local vector and are released when it goes out
        // of scope, when m_items already holds the new content.
        if (SUCCEEDED(hr)) m_items.swap(items);
        return hr;
    });
}

HRESULT CHostObjectList::LoadElements(VARIANT* source, CUIElementList& elements)
{
    if (!source) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CUIElementList items;
        const HRESULT hr = LoadVariant(source, items);
        // splice moves the finished nodes to the end in one step, so the caller's list sees either
        // all the new elements or none.
        if (SUCCEEDED(hr)) elements.splice(elements.end(), items);
        return hr;
    });
}

HRESULT CHostObjectList::get_size(LONG* size)
{
    if (!size) return E_POINTER;
    *size = static_cast<LONG>(m_items.size());
    return S_OK;
}

HRESULT CHostObjectList::get_item(LONG index, IUnknown** item)
{
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return E_BOUNDS;
    const CComPtr<IQvNYXUIElement>& element = m_items[static_cast<std::size_t>(index)];
    if (!element) return E_POINTER;
    // Asking for IUnknown gives the caller its own reference, which it must release.
    return element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(item));
}

HRESULT CHostObjectList::put_item(LONG index, IUnknown* item)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return E_BOUNDS;
    CComPtr<IQvNYXUIElement> element;
    // A null item skips the query and leaves `element` null, which empties the slot below.
    if (item) {
        HRESULT hr = item->QueryInterface(IID_IQvNYXUIElement, reinterpret_cast<void**>(&element));
        if (FAILED(hr)) return E_NOINTERFACE;
    }
    // The vector stores CAdapt wrappers, so the smart pointer inside is assigned through m_T. The
    // slot's former reference is released here.
    m_items[static_cast<std::size_t>(index)].m_T = std::move(element);
    return S_OK;
}

HRESULT CHostObjectList::add_item(IUnknown* item)
{
    if (!item) return E_POINTER;
    // The limit is tested before the append: a list of 16777216 items (1 << 24) is full, one of
    // 16777215 takes one more.
    if (m_items.size() >= static_cast<std::size_t>(kMaxSize)) return E_INVALIDARG;
    CComPtr<IQvNYXUIElement> element;
    HRESULT hr = item->QueryInterface(IID_IQvNYXUIElement, reinterpret_cast<void**>(&element));
    if (FAILED(hr)) return E_NOINTERFACE;
    return Guarded([&] {
        m_items.emplace_back(std::move(element));
        return S_OK;
    });
}

HRESULT CHostObjectList::clear()
{
    m_items.clear();
    return S_OK;
}

HRESULT CHostObjectList::store(VARIANT* target)
{
    if (!target) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CComPtr<CHostObjectList> snapshot;
        HRESULT hr = MakeInstance(snapshot);
        if (FAILED(hr)) return hr;
        // The copy is complete before the target is cleared, so a failure up to here leaves
        // *target as it was. It also matters when *target holds a reference on this very list.
        snapshot->m_items = m_items;
        VariantClear(target);
        target->vt = VT_UNKNOWN;
        // Detach passes the snapshot's reference to the VARIANT, whose owner releases it with
        // VariantClear.
        target->punkVal = static_cast<IQvObjectList*>(snapshot.Detach());
        return S_OK;
    });
}
