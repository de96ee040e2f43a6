// CSelection: the content of a selection file.
#include "tools/nyxui/Selection.h"

#include "tools/nyxui/InputFiles.h"
#include "tools/nyxui/ToolError.h"

namespace {

// Turns the JSON of a selection into separately owned data objects, and those into host UI
// elements. Read loads and checks the file and passes its root to FromValue, which also takes
// values from elsewhere and copies each part, so nothing refers to the source once it returns.
// CreateElements then makes the parent first, because each element is linked to it.
constexpr char kRole[] = "selection file";

// A copy of `value` in a document of its own.
std::shared_ptr<CJsonObject> CopyData(const JsonValue& value)
{
    JsonDocumentPtr document = MakeJsonDocument();
    // The copy allocates from the new document, which the returned object holds.
    document->CopyFrom(value, document->GetAllocator());
    return std::make_shared<CJsonObject>(document, nullptr);
}

// The member `name` of `object`, matched exactly; null when absent.
const JsonValue* FindExact(const JsonValue& object, const char* name)
{
    auto member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

}  // namespace

CSelection CSelection::Read(const std::string& path)
{
    CJsonObject file;
    CInputFiles::Read(path, kRole, file);
    CInputFiles::RequireObject(file, path, kRole);
    return FromValue(*file.GetValue(), CInputFiles::Describe(path, kRole));
}

// Members other than "parent" and "elements" are ignored.
CSelection CSelection::FromValue(const JsonValue& root, const std::string& where)
{
    if (!root.IsObject()) throw CToolError(where + ": a selection must be a JSON object");
    CSelection selection;
    if (const JsonValue* parent = FindExact(root, "parent")) {
        if (parent->IsObject()) {
            // An empty object {} counts as a parent, one with empty data; null leaves the flag
            // false.
            selection.m_bHasParent = true;
            selection.m_spParentData = CopyData(*parent);
        } else if (!parent->IsNull()) {
            throw CToolError(where + ": \"parent\" must be an object or null");
        }
    }
    if (const JsonValue* elements = FindExact(root, "elements")) {
        if (!elements->IsArray())
            throw CToolError(where + ": \"elements\" must be an array");
        // Null entries keep their place as empty pointers, so positions match the file: [{}, null]
        // gives two entries. Messages count from 1.
        for (rapidjson::SizeType i = 0; i < elements->Size(); ++i) {
            const JsonValue& data = (*elements)[i];
            if (data.IsObject())
                selection.m_vecElementData.push_back(CopyData(data));
            else if (data.IsNull())
                selection.m_vecElementData.push_back(nullptr);
            else
                throw CToolError(where + ": element " + std::to_string(i + 1) +
                                 " of \"elements\" must be an object or null");
        }
    }
    return selection;
}

// Appends to `elements` without clearing it. On a failure it stops at once, and the elements
// finished earlier stay in the list.
HRESULT CSelection::CreateElements(CComPtr<IQvNYXUIElement>& parent, UIElementRefs& elements) const
{
    if (m_bHasParent) {
        HRESULT hr = CUIObjects::CreateElement(m_spParentData, parent);
        if (FAILED(hr)) return hr;
    }
    for (const std::shared_ptr<CJsonObject>& data : m_vecElementData) {
        CComPtr<IQvNYXUIElement> element;
        HRESULT hr = CUIObjects::CreateElement(data, element);
        if (FAILED(hr)) return hr;
        // The parent is set before the element joins the list, so a listed element is never
        // missing its link.
        if (parent) {
            hr = element->put_parent(parent);
            if (FAILED(hr)) return hr;
        }
        elements.push_back(std::move(element));
    }
    return S_OK;
}
