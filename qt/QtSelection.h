// CQtSelection: a Qt host's selection for the engine: the parent element and the selected
// elements, each made from its related data given as JSON (UTF-8 text, QJsonObject or
// QVariantMap).
//
// Invariant: every element owns its related data, which runs change in place (Data() reads it
// as it is now); an element added without data has none. The thread that adds elements is
// initialised for COM (CQtCommandSession). Copies share the elements and their data; a copy
// costs one reference, and adding to a copy copies the list of elements first (not the
// elements), so the other copies keep theirs.
#pragma once

#include "platform/Export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

#include <cstddef>
#include <memory>
#include <optional>

#include "host/SelectedElements.h"
#include "platform/ComPtr.h"
#include "platform/WinTypes.h"

class NYX_API CQtSelection {
public:
    CQtSelection() = default;

    // Appends an element whose related data is `json` (UTF-8 JSON text of an object). S_OK, or
    // the reader's status for text that is not JSON (NYX_E_JSON_SYNTAX, ...) or the status of
    // making the element; the selection is then unchanged.
    HRESULT AddElement(const QByteArray& json);
    HRESULT AddElement(const QJsonObject& data);
    HRESULT AddElement(const QVariantMap& data);
    // Appends an element without related data (which fails blocks that are not "and").
    HRESULT AddElementWithoutData();
    // The parent element, whose data the rules read with "FromParent" and the procedures as
    // their element argument; none by default. The statuses of AddElement.
    HRESULT SetParent(const QByteArray& json);
    HRESULT SetParent(const QJsonObject& data);
    void ClearParent() { m_parent.Release(); }
    // Replaces the related data of element `index` with `data` (the element stays, so every
    // copy of the selection sees the new data); E_INVALIDARG for an index out of range, else
    // the statuses of AddElement. Tell the action set what changed (NotifyDataChanged).
    HRESULT ReplaceData(std::size_t index, const QJsonObject& data);

    std::size_t Count() const { return Elements().size(); }
    bool HasParent() const { return m_parent != nullptr; }
    // The related data of element `index` as it is now; nothing for an element without data
    // or an index out of range.
    std::optional<QJsonObject> Data(std::size_t index) const;
    // The parent's related data as it is now; nothing without a parent or its data.
    std::optional<QJsonObject> ParentData() const;
    // The related data of any element as it is now; nothing for null or an element without.
    static std::optional<QJsonObject> DataOf(IQvNYXUIElement* element);

    // What the engine takes.
    const CUIElementList& Elements() const;
    IQvNYXUIElement* Parent() const { return m_parent; }

private:
    static HRESULT MakeElement(const QByteArray& json, CComPtr<IQvNYXUIElement>& element);
    // The list to append to: this selection's own (copied first while another copy shares it).
    CUIElementList& OwnElements();

    std::shared_ptr<CUIElementList> m_elements;
    CComPtr<IQvNYXUIElement> m_parent;
};
