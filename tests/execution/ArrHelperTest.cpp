// Tests of CArrHelper: UI elements between a VARIANT and an element list, through the host's
// object list.
#include <gtest/gtest.h>

#include "execution/ArrHelper.h"
#include "platform/ScopedVariant.h"
#include "tests/execution/ExecutionTestSupport.h"

using namespace nyxtest;

namespace {

class ArrHelperTest : public ExecutionTest {};

// Ownership is checked from end to end: the list, the variant, the object list behind it and the
// second list may each hold references, and all of them must be gone when the inner block closes.
TEST_F(ArrHelperTest, RoundTripKeepsOrderAndGivesEveryReferenceBack)
{
    // Declared outside the inner block so that the fakes outlive every smart pointer to them and
    // their counts can still be read afterwards.
    CFakeElement first, second, third;
    {
        UIElementList source;
        for (CFakeElement* fake : {&first, &second, &third}) source.push_back(CComPtr<IQvNYXUIElement>(fake));
        CScopedVariant selection;
        ASSERT_EQ(CArrHelper::List2Var(source, selection.get()), S_OK);
        EXPECT_NE(selection.get().vt, VT_EMPTY);

        UIElementList read;
        ASSERT_EQ(CArrHelper::Var2List(read, selection.get()), S_OK);
        ASSERT_EQ(read.size(), 3u);
        auto it = read.begin();
        for (CFakeElement* fake : {&first, &second, &third}) {
            // Pointers are compared, not contents, so a copy or a swapped pair would fail. The
            // cast gets the smart pointer out of the list entry.
            EXPECT_EQ(static_cast<const CComPtr<IQvNYXUIElement>&>(*it).p, static_cast<IQvNYXUIElement*>(fake));
            ++it;
        }
    }
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(third.refs, 1u);
}

TEST_F(ArrHelperTest, EmptyListAndEmptyVariant)
{
    CScopedVariant selection;
    // A stale integer is put in first; finding VT_EMPTY afterwards shows that List2Var resets its
    // output even when there is nothing to store.
    selection.get().vt = VT_I4;
    selection.get().lVal = 5;
    ASSERT_EQ(CArrHelper::List2Var(UIElementList(), selection.get()), S_OK);
    EXPECT_EQ(selection.get().vt, VT_EMPTY);

    UIElementList read;
    EXPECT_EQ(CArrHelper::Var2List(read, selection.get()), S_OK);
    EXPECT_TRUE(read.empty());
}

TEST_F(ArrHelperTest, Var2ListAppendsToWhatTheListHolds)
{
    CFakeElement kept, added;
    {
        UIElementList list;
        list.push_back(CComPtr<IQvNYXUIElement>(&kept));
        UIElementList one;
        one.push_back(CComPtr<IQvNYXUIElement>(&added));
        CScopedVariant selection;
        ASSERT_EQ(CArrHelper::List2Var(one, selection.get()), S_OK);
        ASSERT_EQ(CArrHelper::Var2List(list, selection.get()), S_OK);
        // One element was there before and one was read, so 2 shows that Var2List does not clear
        // its target; the new one goes to the back.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(static_cast<const CComPtr<IQvNYXUIElement>&>(list.back()).p, static_cast<IQvNYXUIElement*>(&added));
    }
    EXPECT_EQ(kept.refs, 1u);
    EXPECT_EQ(added.refs, 1u);
}

TEST_F(ArrHelperTest, VariantTheObjectListCannotLoadFails)
{
    CScopedVariant selection;
    selection.get().vt = VT_BSTR;
    selection.get().bstrVal = SysAllocString(L"not elements");
    UIElementList read;
    EXPECT_TRUE(FAILED(CArrHelper::Var2List(read, selection.get())));
    EXPECT_TRUE(read.empty());
}

TEST_F(ArrHelperTest, ObjectListThatCannotBeCreatedGivesItsStatus)
{
    CFakeElement fake;
    {
        // The override covers both directions. The variant is still VT_EMPTY when Var2List runs,
        // yet the call fails, so the object list is created even for a variant that holds nothing.
        ScopedClassOverride noList(CLSID_QvObjectList, FailingCreate);
        UIElementList list;
        list.push_back(CComPtr<IQvNYXUIElement>(&fake));
        CScopedVariant selection;
        EXPECT_EQ(CArrHelper::List2Var(list, selection.get()), E_OUTOFMEMORY);
        EXPECT_EQ(selection.get().vt, VT_EMPTY);
        UIElementList read;
        EXPECT_EQ(CArrHelper::Var2List(read, selection.get()), E_OUTOFMEMORY);
        EXPECT_TRUE(read.empty());
    }
    EXPECT_EQ(fake.refs, 1u);
}

}  // namespace
