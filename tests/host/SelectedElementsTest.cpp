// Reading a command's selection: the selected elements of a parameter, in order, and their
// related data.
#include <gtest/gtest.h>

#include "host/SelectedElements.h"
#include "platform/ComRuntime.h"
#include "platform/ScopedVariant.h"
#include "tests/support/TestSupport.h"

namespace {

CComPtr<IQvNYXUIElement> Element(const wchar_t* name, std::shared_ptr<CJsonObject> data)
{
    CComPtr<IQvNYXUIElement> element;
    EXPECT_EQ(element.CoCreateInstance(CLSID_QvNYXUIElement), S_OK);
    EXPECT_EQ(element->put_name(CComBSTR(name)), S_OK);
    if (data) {
        EXPECT_EQ(element->put_relateddata_ptr(&data), S_OK);
    }
    return element;
}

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
    EXPECT_EQ(NyxLockRelatedData(elements[0]), data);
    EXPECT_EQ(NyxLockRelatedData(elements[1]), nullptr);

    // Data that no longer exists reads as none; the element keeps its own reference, so drop
    // it through the element.
    std::shared_ptr<CJsonObject> none;
    ASSERT_EQ(elements[0]->put_relateddata_ptr(&none), S_OK);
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
    EXPECT_EQ(NyxLockRelatedData(nullptr), nullptr);
}

}  // namespace
