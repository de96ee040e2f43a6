// CQtSelection: elements and the parent made from JSON, and their data read back as JSON.
#include "qt/QtSelection.h"

#include <QJsonDocument>

#include <memory>
#include <string_view>

#include "host/JsonObject.h"
#include "platform/TextConvert.h"

namespace {

}  // namespace

// Turns JSON into elements and reads their data back as fresh snapshots. The adding and parent
// overloads end in MakeElement and store only what it made. Copies of a selection share one list
// until one of them appends, when OwnElements clones it; the elements stay shared, so ReplaceData
// through one copy shows in the others.
std::optional<QJsonObject> CQtSelection::DataOf(IQvNYXUIElement* element)
{
    if (!element) return std::nullopt;
    const std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(element);
    if (!data || !data->IsObject()) return std::nullopt;
    const std::string json = WideToUtf8(data->ToJson());
    // Text that does not parse would give an empty object here, not nullopt.
    return QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size()))).object();
}

namespace {

QByteArray JsonText(const QJsonObject& data)
{
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}

}  // namespace

const CUIElementList& CQtSelection::Elements() const
{
    // One static empty list serves selections that have none of their own, so a reference can be
    // returned and Count gives 0.
    static const CUIElementList none;
    return m_elements ? *m_elements : none;
}

CUIElementList& CQtSelection::OwnElements()
{
    // A shared list is cloned before it is written: with two copies of a one-element selection,
    // appending to one gives it two elements and leaves the other with one.
    if (!m_elements)
        m_elements = std::make_shared<CUIElementList>();
    else if (m_elements.use_count() > 1)
        m_elements = std::make_shared<CUIElementList>(*m_elements);
    return *m_elements;
}

HRESULT CQtSelection::MakeElement(const QByteArray& json, CComPtr<IQvNYXUIElement>& element)
{
    return NyxCreateUIElementFromJson(std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                                      element);
}

HRESULT CQtSelection::AddElement(const QByteArray& json)
{
    CComPtr<IQvNYXUIElement> element;
    const HRESULT made = MakeElement(json, element);
    // Asking for OwnElements only after success avoids cloning a shared list for an element that
    // was never made.
    if (SUCCEEDED(made)) OwnElements().emplace_back(element);
    return made;
}

HRESULT CQtSelection::AddElement(const QJsonObject& data)
{
    return AddElement(JsonText(data));
}

HRESULT CQtSelection::AddElement(const QVariantMap& data)
{
    return AddElement(QJsonObject::fromVariantMap(data));
}

HRESULT CQtSelection::AddElementWithoutData()
{
    CComPtr<IQvNYXUIElement> element;
    const HRESULT made = NyxCreateUIElement(std::shared_ptr<CUIJsonDataSet>(), element);
    if (SUCCEEDED(made)) OwnElements().emplace_back(element);
    return made;
}

HRESULT CQtSelection::SetParent(const QByteArray& json)
{
    CComPtr<IQvNYXUIElement> parent;
    const HRESULT made = MakeElement(json, parent);
    // A failure leaves the previous parent in place.
    if (SUCCEEDED(made)) m_parent = parent;
    return made;
}

HRESULT CQtSelection::SetParent(const QJsonObject& data)
{
    return SetParent(JsonText(data));
}

HRESULT CQtSelection::ReplaceData(std::size_t index, const QJsonObject& data)
{
    // Indexes run from 0 to Count() - 1; this check keeps the advance below from reaching the end
    // iterator.
    if (index >= Count()) return E_INVALIDARG;
    const QByteArray json = JsonText(data);
    std::shared_ptr<CUIJsonDataSet> parsed;
    const HRESULT read =
        NyxParseRelatedData(std::string_view(json.constData(), static_cast<std::size_t>(json.size())), parsed);
    // Parsing comes before the element is touched, so refused data leaves the old data as it was.
    if (FAILED(read)) return read;
    auto it = Elements().begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return NyxSetRelatedData(*it, parsed);
}

std::optional<QJsonObject> CQtSelection::Data(std::size_t index) const
{
    if (index >= Count()) return std::nullopt;
    auto it = Elements().begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return DataOf(*it);
}

std::optional<QJsonObject> CQtSelection::ParentData() const
{
    return DataOf(m_parent);
}
