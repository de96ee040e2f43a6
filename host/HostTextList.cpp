// CHostTextList: a list of texts.
#include "host/HostTextList.h"

// Keeps an indexed list of texts that the list owns as its own copies. Callers get a fresh BSTR
// for each read and may free their input after a write. Valid indexes run from 0 to size - 1, and
// put_item only replaces, so a list grows through add_item or put_size.
CHostTextList::CHostTextList() = default;
CHostTextList::~CHostTextList() = default;

HRESULT CHostTextList::Create(IUnknown* outer, REFIID riid, void** object)
{
    return CreateInstance<CHostTextList>(outer, riid, object);
}

HRESULT CHostTextList::put_size(LONG size)
{
    if (size < 0 || size > kMaxSize) return E_INVALIDARG;
    return Guarded([&] {
        m_texts.resize(static_cast<std::size_t>(size));
        return S_OK;
    });
}

HRESULT CHostTextList::get_size(LONG* size)
{
    if (!size) return E_POINTER;
    *size = static_cast<LONG>(m_texts.size());
    return S_OK;
}

HRESULT CHostTextList::get_item(LONG index, BSTR* text)
{
    if (!text) return E_POINTER;
    *text = nullptr;
    // With three texts, indexes 0 to 2 pass; -1 and 3 give E_BOUNDS, with *text already null.
    if (index < 0 || static_cast<std::size_t>(index) >= m_texts.size()) return E_BOUNDS;
    return ReturnText(m_texts[static_cast<std::size_t>(index)], text);
}

HRESULT CHostTextList::add_item(const wchar_t* text)
{
    if (m_texts.size() >= static_cast<std::size_t>(kMaxSize)) return E_INVALIDARG;
    return Guarded([&] {
        // A null pointer must not reach the std::wstring constructor, so it is turned into the
        // empty text first.
        m_texts.emplace_back(text ? text : L"");
        return S_OK;
    });
}

HRESULT CHostTextList::put_item(LONG index, const wchar_t* text)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_texts.size()) return E_BOUNDS;
    return Guarded([&] {
        m_texts[static_cast<std::size_t>(index)] = text ? text : L"";
        return S_OK;
    });
}
