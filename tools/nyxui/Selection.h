// CSelection: the content of a selection file, {"parent": DATA, "elements": [DATA, ...]},
// where each DATA is the related data of one UI element (a JSON object) or null for an
// element without related data.
//
// Invariant: every element's data and the parent's data live in documents of their own, so
// a procedure that changes one element's data changes no other. An empty pointer stands
// for null (no related data, or no parent).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/JsonObject.h"
#include "tools/nyxui/UIObjects.h"

class CSelection {
public:
    // An empty selection: no parent, no elements.
    CSelection() = default;

    // Reads a selection file. "parent" may be absent or null (no parent); "elements" may be
    // absent (no elements). Throws CToolError naming the file, and the member or element,
    // when the file cannot be read or does not have this shape.
    static CSelection Read(const std::string& path);
    // The same shape from a JSON value; `where` names it in messages ("the selection file
    // 'x.json'", "case 2 of 'CASES.json'").
    static CSelection FromValue(const JsonValue& root, const std::string& where);

    bool HasParent() const noexcept { return m_bHasParent; }
    // The parent's related data; empty when there is no parent.
    const std::shared_ptr<CJsonObject>& GetParentData() const noexcept { return m_spParentData; }
    // One entry per element, in file order; an empty entry for an element without data.
    const std::vector<std::shared_ptr<CJsonObject>>& GetElementData() const noexcept { return m_vecElementData; }

    // Creates the host's UI elements for the selection: `parent` (left empty without a
    // parent) and `elements`, each element with the parent as its parent element. Returns 0,
    // or the failing status of the host.
    HRESULT CreateElements(CComPtr<IQvNYXUIElement>& parent, UIElementRefs& elements) const;

private:
    bool m_bHasParent = false;
    std::shared_ptr<CJsonObject> m_spParentData;
    std::vector<std::shared_ptr<CJsonObject>> m_vecElementData;
};
