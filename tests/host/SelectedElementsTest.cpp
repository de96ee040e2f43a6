// Reading a command's selection: the selected elements of a parameter, in order, and their
// related data.
#include <gtest/gtest.h>

#include "host/SelectedElements.h"
#include "platform/ComRuntime.h"
#include "platform/ScopedVariant.h"
#include "tests/support/CountingObject.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds command selections from COM objects and checks the functions that read them, write them
// and attach JSON data to their elements. Element and Parameter assemble their input through the
// plain interfaces, so reading is tested apart from the Nyx setters; later tests write with those
// setters and read back. A hand-written list supplies a null item, and the last tests start from
// UTF-8 JSON text. COM must be initialised on the thread before an object is made, so tests
// declare ScopedCoInit first, which also makes it the last to be destroyed, after the COM
// pointers.
CComPtr<IQvNYXUIElement> Element(const wchar_t* name, std::shared_ptr<CJsonObject> data)
{
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement), S_OK);
    EXPECT_EQ(element->put_name(CComBSTR(name)), S_OK);
    // A null data leaves the property untouched, which gives a test an element that never had
    // related data.
    if (data) {
        EXPECT_EQ(element->put_relateddata_ptr(&data), S_OK);
    }
    return element;
}

// Puts the elements in an object list, stores that list into a variant and sets the variant as the
// parameter's selection. An empty vector still produces a list, so an empty selection differs from
// a missing parameter.
CComPtr<IQvCmdParameter> Parameter(const std::vector<CComPtr<IQvNYXUIElement>>& selected)
{
    CComPtr<IQvObjectList> list;
    EXPECT_EQ(list.CoCreateInstance(CLSID_QvObjectList), S_OK);
    for (const auto& element : selected) EXPECT_EQ(list->add_item(element), S_OK);
    CScopedVariant selection;
    EXPECT_EQ(list->store(&selection), S_OK);
    CComPtr<IQvCmdParameter> parameter;
    EXPECT_EQ(parameter.CoCreateInstance(CLSID_QvCmdParameter), S_OK);
    EXPECT_EQ(parameter->put_varUIElements(selection.get()), S_OK);
    return parameter;
}

std::wstring Name(IQvNYXUIElement* element)
{
    CComBSTR name;
    EXPECT_EQ(element->get_name(&name), S_OK);
    return name.ToWString();
}

TEST(SelectedElements, GivesTheSelectionInOrderWithTheirData)
{
    nyxtest::ScopedCoInit com;
    auto data = std::make_shared<CJsonObject>();
    data->SetStringValue(L"Id", L"r1");
    CComPtr<IQvCmdParameter> parameter = Parameter({Element(L"first", data), Element(L"second", nullptr)});

    std::vector<CComPtr<IQvNYXUIElement>> elements;
    ASSERT_EQ(NyxGetSelectedElements(parameter, elements), S_OK);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(Name(elements[0]), L"first");
    EXPECT_EQ(Name(elements[1]), L"second");
    // Compares shared pointers, so it asks for the very same object and not for equal content.
    EXPECT_EQ(NyxLockRelatedData(elements[0]), data);
    EXPECT_EQ(NyxLockRelatedData(elements[1]), nullptr);
    // The status form tells an element without related data from one with it.
    std::shared_ptr<CUIJsonDataSet> locked = std::make_shared<CJsonObject>();
    // Both outputs start with the opposite of the expected result, a live object and true, so a
    // call that left them alone would fail the checks.
    bool attached = true;
    EXPECT_EQ(NyxLockRelatedData(elements[1], locked, &attached), S_OK);
    EXPECT_EQ(locked, nullptr);
    EXPECT_FALSE(attached);
    EXPECT_EQ(NyxLockRelatedData(elements[0], locked, &attached), S_OK);
    EXPECT_EQ(locked, data);
    EXPECT_TRUE(attached);
    // The outputs still hold the first element's data from the call before; a failing call has to
    // clear them too.
    EXPECT_EQ(NyxLockRelatedData(nullptr, locked, &attached), E_POINTER);
    EXPECT_EQ(locked, nullptr);
    EXPECT_FALSE(attached);

    // Data that no longer exists reads as none; the element keeps its own reference, so drop
    // it through the element.
    std::shared_ptr<CJsonObject> none;
    ASSERT_EQ(elements[0]->put_relateddata_ptr(&none), S_OK);
    // Lets go of the last reference held here, after the element was told to drop its own.
    // Resetting this pointer alone would have left the object alive through the element.
    data.reset();
    EXPECT_EQ(NyxLockRelatedData(elements[0]), nullptr);
}

TEST(SelectedElements, EmptySelectionAndNullArguments)
{
    nyxtest::ScopedCoInit com;
    std::vector<CComPtr<IQvNYXUIElement>> elements;
    EXPECT_EQ(NyxGetSelectedElements(Parameter({}), elements), S_OK);
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(NyxGetSelectedElements(nullptr, elements), E_POINTER);
    // This form returns the data itself and has no status to report with, so a null element gives
    // a null pointer.
    EXPECT_EQ(NyxLockRelatedData(nullptr), nullptr);
}

}  // namespace

namespace {

std::shared_ptr<CUIJsonDataSet> Data(const wchar_t* id)
{
    auto data = std::make_shared<CUIJsonDataSet>();
    data->SetStringValue(L"Id", id);
    return data;
}

TEST(SelectedElements, SetSelectionMakesOneElementPerDataSetInOrder)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvCmdParameter> parameter;
    ASSERT_EQ(NyxCreateCmdParameter(L"Align", parameter), S_OK);
    CComBSTR name;
    ASSERT_EQ(parameter->get_commandName(&name), S_OK);
    EXPECT_EQ(name.ToWString(), L"Align");

    // The null entry in the middle must still produce an element. Were it skipped, the third data
    // set would move to position 1 and positions would no longer match.
    const std::vector<std::shared_ptr<CUIJsonDataSet>> data = {Data(L"r1"), nullptr, Data(L"t1")};
    CUIElementList created;
    ASSERT_EQ(NyxSetSelection(parameter, data, &created), S_OK);
    ASSERT_EQ(created.size(), 3u);

    // The parameter's selection is the created elements, and each shares its data set.
    CUIElementList selected;
    ASSERT_EQ(NyxGetSelectedElements(parameter, selected), S_OK);
    ASSERT_EQ(selected.size(), 3u);
    // Two iterators advance in step with the loop over selected. The size checks above keep them
    // from running past their ends.
    auto made = created.begin();
    auto data_it = data.begin();
    for (IQvNYXUIElement* element : selected) {  // entries read as the element, no cast
        EXPECT_EQ(element, static_cast<IQvNYXUIElement*>(*made++));
        EXPECT_EQ(NyxGetRelatedData(element), *data_it++);
    }
    IQvNYXUIElement* first = selected.front();
    EXPECT_EQ(NyxGetRelatedData(first)->GetPropertyStringValue(L"Id").second, L"r1");

    // A new selection replaces the old one; an empty one leaves none.
    ASSERT_EQ(NyxSetSelection(parameter, {}), S_OK);
    // Emptied by hand, so the check below speaks for what the parameter holds now and not for how
    // the call treats entries already in the list.
    selected.clear();
    ASSERT_EQ(NyxGetSelectedElements(parameter, selected), S_OK);
    EXPECT_TRUE(selected.empty());
}

TEST(SelectedElements, SetSelectedElementsKeepsTheGivenElements)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvCmdParameter> parameter;
    ASSERT_EQ(NyxCreateCmdParameter(L"", parameter), S_OK);
    // Unlike NyxSetSelection, which makes elements from data, this passes elements the caller
    // already has. Reading back must give the same pointers, which the comparison with
    // elements.front() checks.
    CUIElementList elements = {Element(L"a", nullptr), Element(L"b", nullptr)};
    ASSERT_EQ(NyxSetSelectedElements(parameter, elements), S_OK);
    std::vector<CComPtr<IQvNYXUIElement>> selected;
    ASSERT_EQ(NyxGetSelectedElements(parameter, selected), S_OK);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], elements.front());
    EXPECT_EQ(Name(elements.back()), L"b");
}

TEST(SelectedElements, RelatedDataSetterAndGetterMirrorEachOther)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvNYXUIElement> element;
    // Null data is accepted and makes an element without related data, while a null element is
    // refused in the calls tested further down.
    ASSERT_EQ(NyxCreateUIElement(nullptr, element), S_OK);
    EXPECT_EQ(NyxGetRelatedData(element), nullptr);

    std::shared_ptr<CUIJsonDataSet> data = Data(L"r1");
    ASSERT_EQ(NyxSetRelatedData(element, data), S_OK);
    EXPECT_EQ(NyxGetRelatedData(element), data);  // shared, not copied
    ASSERT_EQ(NyxSetRelatedData(element, nullptr), S_OK);
    EXPECT_EQ(NyxGetRelatedData(element), nullptr);
}

TEST(SelectedElements, BuildingRefusesNullTargetsAndNeedsCom)
{
    {
        // Kept in an inner block so that COM is shut down on this thread before the second half,
        // which depends on its absence.
        nyxtest::ScopedCoInit com;
        EXPECT_EQ(NyxSetRelatedData(nullptr, Data(L"x")), E_POINTER);
        EXPECT_EQ(NyxSetSelectedElements(nullptr, {}), E_POINTER);
        CUIElementList created;
        // The data is valid, so the null parameter is the reason for the refusal, and no element
        // may be left in created.
        EXPECT_EQ(NyxSetSelection(nullptr, {Data(L"x")}, &created), E_POINTER);
        EXPECT_TRUE(created.empty());
    }
    // Without COM on the thread nothing is made, and the outputs stay empty.
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(NyxCreateUIElement(Data(L"x"), element), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(element);
    CComPtr<IQvCmdParameter> parameter;
    EXPECT_EQ(NyxCreateCmdParameter(L"Align", parameter), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(parameter);
}

}  // namespace

namespace {

// An object list whose items a test sets, including a null item with a success status, which
// the host's own list never hands out.
class CListedItems final : public nyxtest::CountingObject<IQvObjectList> {
public:
    // Raw pointers that the list does not own: the test's own smart pointers must keep the objects
    // alive while they are listed.
    std::vector<IUnknown*> items;
    HRESULT put_size(LONG) override { return E_NOTIMPL; }
    HRESULT load(VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_size(LONG* size) override
    {
        *size = static_cast<LONG>(items.size());
        return S_OK;
    }
    // Follows the COM rule that a returned interface carries a reference for the caller, hence the
    // AddRef. A null entry is handed out with S_OK, and an index outside the list gives E_BOUNDS:
    // with two items, index 2 fails.
    HRESULT get_item(LONG index, IUnknown** item) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return E_BOUNDS;
        *item = items[static_cast<std::size_t>(index)];
        if (*item) (*item)->AddRef();
        return S_OK;
    }
    // The methods that answer E_NOTIMPL, here and above, are ones these walks have no need of; a
    // walk that came to depend on one would fail visibly.
    HRESULT put_item(LONG, IUnknown*) override { return E_NOTIMPL; }
    HRESULT add_item(IUnknown*) override { return E_NOTIMPL; }
    HRESULT clear() override { return E_NOTIMPL; }
    HRESULT store(VARIANT*) override { return E_NOTIMPL; }
};

TEST(ListedElements, ANullItemEndsTheWalkWithItsStatus)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvNYXUIElement> first = Element(L"first", nullptr);
    CComPtr<IQvNYXUIElement> third = Element(L"third", nullptr);
    CListedItems list;
    list.items = {first.p, nullptr, third.p};

    std::vector<std::wstring> seen;
    const auto add = [&](CComPtr<IQvNYXUIElement>&& element) { seen.push_back(Name(element)); };
    // Index 0 is delivered, index 1 succeeds with a null item and ends the walk with E_POINTER,
    // and "third" is not reached even though it is valid.
    EXPECT_EQ(NyxForEachListedElement(&list, 3, add), E_POINTER);
    EXPECT_EQ(seen, std::vector<std::wstring>{L"first"});

    // A fetch that fails ends it too: the count asks for more items than the list has.
    seen.clear();
    list.items = {first.p, third.p};
    // Indexes 0 and 1 are delivered before index 2 fails, so the callback has already run for the
    // earlier items when the error comes back. Callers cannot read a failure as "nothing was
    // visited".
    EXPECT_EQ(NyxForEachListedElement(&list, 3, add), E_BOUNDS);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"first", L"third"}));
    EXPECT_EQ(NyxForEachListedElement(&list, 2, add), S_OK);
    // The walks, failed ones included, must give back any reference they took on the list.
    EXPECT_EQ(list.References(), 1u);
}

}  // namespace

namespace {

TEST(ElementsFromUtf8Json, TheElementOwnsTheParsedData)
{
    nyxtest::ScopedCoInit com;
    CComPtr<IQvNYXUIElement> element;
    // The text opens with the UTF-8 byte order mark EF BB BF, which the reader has to skip. The
    // bytes C3 BC decode to U+00FC, checked below through the path Person.Name.
    ASSERT_EQ(NyxCreateUIElementFromJson("\xEF\xBB\xBF{\"Person\": {\"Name\": \"J\xC3\xBCrgen\"}}", element), S_OK);
    // A weak pointer watches the data without keeping it alive, so expired() tells whether an
    // owner remains.
    std::weak_ptr<CUIJsonDataSet> watched;
    {
        // The strong pointer lives in this block alone; held any longer, it would itself keep the
        // data alive and hide whether the element does.
        const std::shared_ptr<CUIJsonDataSet> data = NyxGetRelatedData(element);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetPathStringValue(L"Person.Name").second, L"J\u00fcrgen");
        watched = data;
    }
    EXPECT_FALSE(watched.expired());  // the element keeps it
    // Drops the one reference to the element, which destroys it together with its hold on the
    // data.
    element.Release();
    EXPECT_TRUE(watched.expired());
}

TEST(ElementsFromUtf8Json, RefusedTextGivesTheReadersStatusAndNoElement)
{
    nyxtest::ScopedCoInit com;
    struct Case {
        std::string json;
        HRESULT status;
    };
    // The cases are an object cut short, empty text, a lead byte C3 with no continuation byte, 600
    // nested arrays, and a NUL with more text behind it. The last gives its length of 5 because a
    // plain literal would end at the NUL and leave a valid "{}".
    const Case cases[] = {
        {"{\"Person\":", NYX_E_JSON_SYNTAX},
        {"", NYX_E_JSON_SYNTAX},
        {"{\"Name\": \"\xC3\"}", NYX_E_JSON_ENCODING},
        {std::string(600, '[') + std::string(600, ']'), NYX_E_JSON_TOO_DEEP},
        {std::string("{}\0{}", 5), NYX_E_JSON_SYNTAX},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters, since the nested case is 1200 long.
        SCOPED_TRACE(c.json.substr(0, 20));
        CComPtr<IQvNYXUIElement> element;
        EXPECT_EQ(NyxCreateUIElementFromJson(c.json, element), c.status);
        EXPECT_FALSE(element);
        std::shared_ptr<CUIJsonDataSet> data;
        // The parser called on its own must report the same status as element creation, so callers
        // can handle both alike.
        EXPECT_EQ(NyxParseRelatedData(c.json, data), c.status);
        EXPECT_FALSE(data);
    }
}

TEST(ElementsFromUtf8Json, NeedsCom)
{
    CComPtr<IQvNYXUIElement> element;
    // "{}" is valid JSON, so the status comes from the missing COM initialisation and not from the
    // reader.
    EXPECT_EQ(NyxCreateUIElementFromJson("{}", element), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(element);
}

}  // namespace
