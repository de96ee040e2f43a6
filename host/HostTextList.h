// CHostTextList: the host's list of texts (CLSID_QvTextList, "NYX.TextList"), used for the
// parameter texts of error records.
#pragma once

#include <string>
#include <vector>

#include "host/HostComObject.h"
#include "host/HostInterfaces.h"

class CHostTextList : public CHostComObject<IQvTextList> {
public:
    // The largest size a list takes (put_size beyond it is E_INVALIDARG).
    static constexpr LONG kMaxSize = 1 << 24;

    // The class-table entry (see CHostComObject::CreateInstance).
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // Objects are made with a count of 0 and destroyed by their last Release only.
    CHostTextList();

    // Grows with empty texts or shrinks. E_INVALIDARG for a negative size or one above
    // kMaxSize; E_OUTOFMEMORY.
    HRESULT put_size(LONG size) override;
    HRESULT get_size(LONG* size) override;
    // A new BSTR of the text. E_POINTER, E_BOUNDS outside the list.
    HRESULT get_item(LONG index, BSTR* text) override;
    // Appends a copy of the text (null: the empty text). E_INVALIDARG when the list is full.
    HRESULT add_item(const wchar_t* text) override;
    // Replaces a text (null: the empty text). E_BOUNDS outside the list.
    HRESULT put_item(LONG index, const wchar_t* text) override;

protected:
    ~CHostTextList() override;

private:
    std::vector<std::wstring> m_texts;
};
