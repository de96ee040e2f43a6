// Tests of the JSON member helpers and the raise step.
#include <gtest/gtest.h>

#include "ConfigTestHelpers.h"
#include "config/JsonHelpers.h"
#include "config/NYXUICommandBody.h"

using nyxtest::CatchJsonError;
using nyxtest::FromJson;
using nyxtest::OwnedList;

// Parses small JSON literals, calls one member helper at a time and checks both the result and how
// a failure is reported. Array access raises an error with a code, while object access and cloning
// return a false flag with a null pointer and leave the code on the object they were asked about.
// Object access gives a view into the caller's document, whereas cloning builds a separate one.
// Member names match without regard to case, and the first match in document order wins.
TEST(JsonHelpersTest, RaiseStepBuildsTheMessageFromTheNameAsGiven)
{
    struct Row {
        HRESULT code;
        std::wstring member;
        const wchar_t* suffix;
        std::wstring message;
    };
    // The suffix starts with the closing bracket because the raise step supplies only "json member
    // [" and the name. An empty name therefore still gives a well-formed "[]".
    const Row rows[] = {
        {NYX_E_JSON_MEMBER_NOT_EXIST, L"EnableItems", L"] not exist!", L"json member [EnableItems] not exist!"},
        {NYX_E_JSON_MEMBER_WRONG_TYPE, L"Parameter", L"] is not Object!", L"json member [Parameter] is not Object!"},
        {NYX_E_JSON_MEMBER_WRONG_TYPE, L"Größe", L"] is not Array!", L"json member [Größe] is not Array!"},
        {NYX_E_JSON_MEMBER_NOT_EXIST, L"", L"] not exist!", L"json member [] not exist!"},
    };
    for (const Row& row : rows) {
        const auto raised = CatchJsonError([&] { ThrowJsonMemberError(row.code, row.member, row.suffix); });
        EXPECT_TRUE(raised.raised);
        EXPECT_EQ(raised.code, row.code);
        EXPECT_EQ(raised.message, row.message);
        // No marker file lies next to the test executable: no stack information is attached.
        EXPECT_FALSE(raised.hasStackInfo);
    }
}

TEST(JsonHelpersTest, ObjectArrayRaisesForMissingAndNonArrayMembers)
{
    auto object = FromJson<CJsonObject>(L"{\"List\": [1, {\"a\": 2}], \"Obj\": {}, \"Arr2\": [[]]}");
    struct Row {
        std::wstring member;
        HRESULT code;
        size_t count;
    };
    // "LIST" finds "List", but the prefix "Lis" finds nothing. "Arr2" counts 1 because its single
    // element is itself an array: elements are not filtered by type. Code 0 stands for no raise.
    const Row rows[] = {
        {L"List", 0, 2},       {L"LIST", 0, 2},
        {L"Arr2", 0, 1},       {L"Missing", NYX_E_JSON_MEMBER_NOT_EXIST, 0},
        {L"Lis", NYX_E_JSON_MEMBER_NOT_EXIST, 0}, {L"Obj", NYX_E_JSON_MEMBER_WRONG_TYPE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        OwnedList<CJsonObject> items;
        // A raise leaves the call before the assignment happens, so the list stays empty and the
        // failing rows expect a count of 0.
        const auto raised = CatchJsonError([&] { items.get() = GetPropertyObjectArray<CJsonObject>(*object, row.member); });
        EXPECT_EQ(raised.code, row.code);
        EXPECT_EQ(items.size(), row.count);
    }
    // A value that is no object has no members at all.
    auto array = FromJson<CJsonObject>(L"[1, 2]");
    EXPECT_EQ(CatchJsonError([&] { GetPropertyObjectArray<CJsonObject>(*array, L"List"); }).code,
              NYX_E_JSON_MEMBER_NOT_EXIST);
}

TEST(JsonHelpersTest, ObjectValueSharesTheDocumentOrRecordsWhyNot)
{
    auto object = FromJson<CJsonObject>(L"{\"Commands\": {\"A\": {}}, \"List\": [], \"Text\": \"x\"}");
    auto found = GetPropertyObjectValue(*object, L"commands");
    // The returned pointer belongs to the caller. It is wrapped before the first ASSERT, which
    // would otherwise return early and leak it.
    std::unique_ptr<CJsonObject> owned(found.second);
    ASSERT_TRUE(found.first);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->GetDocument(), object->GetDocument());
    // Comparing addresses, not contents, proves that no copy was made.
    EXPECT_EQ(owned->GetValue(), &(*object->GetValue())["Commands"]);
    EXPECT_TRUE(owned->IsExist(L"A"));

    struct Row {
        const wchar_t* member;
        HRESULT lastError;
    };
    for (const Row& row : {Row{L"Missing", NYX_E_JSON_MEMBER_NOT_EXIST}, Row{L"List", NYX_E_JSON_MEMBER_WRONG_TYPE},
                           Row{L"Text", NYX_E_JSON_MEMBER_WRONG_TYPE}}) {
        // "List" and "Text" expect the same code, so without this reset the "Text" row could pass
        // on the value left by "List".
        object->SetLastErrorCode(0);
        auto result = GetPropertyObjectValue(*object, row.member);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, nullptr);
        EXPECT_EQ(object->GetLastErrorCode(), row.lastError);
    }
}

TEST(JsonHelpersTest, CloneCopiesEveryMemberInOrderIntoADocumentOfItsOwn)
{
    auto source = FromJson<CJsonObject>(
        L"{\"Commands\": {\"B\": {\"Procedures\": [{\"Parameter\": {\"x\": [1, 2.5, \"s\"]}}]}, \"A\": null, "
        L"\"B\": true}}");
    auto cloned = ClonePropertyObjectValue<CNYXUICommandBody>(*source, L"COMMANDS");
    std::unique_ptr<CNYXUICommandBody> clone(cloned.second);
    ASSERT_TRUE(cloned.first);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetDocument(), source->GetDocument());
    // Duplicate names are kept, in document order.
    const std::wstring expected = L"{\"B\":{\"Procedures\":[{\"Parameter\":{\"x\":[1,2.5,\"s\"]}}]},\"A\":null,\"B\":true}";
    EXPECT_EQ(clone->ToJson(), expected);

    // The copy is deep: the source can change or go without touching it.
    (*source->GetValue())["Commands"].SetNull();
    // Nulling the member changes only the source's tree; dropping the source too checks that the
    // clone does not lean on its lifetime.
    source.reset();
    EXPECT_EQ(clone->ToJson(), expected);
}

TEST(JsonHelpersTest, CloneGivesNothingForMissingOrNonObjectMembers)
{
    auto source = FromJson<CJsonObject>(L"{\"Enable\": [], \"Name\": \"x\"}");
    for (const wchar_t* member : {L"Enable", L"Name", L"Commands"}) {
        SCOPED_TRACE(member);
        auto cloned = ClonePropertyObjectValue<CNYXUICommandBody>(*source, member);
        EXPECT_FALSE(cloned.first);
        EXPECT_EQ(cloned.second, nullptr);
    }
    // Only the last pass of the loop is seen here, so "Commands", the one absent member, must stay
    // last in the list.
    EXPECT_EQ(source->GetLastErrorCode(), NYX_E_JSON_MEMBER_NOT_EXIST);
}

TEST(JsonHelpersTest, StringMemberSetInPlaceTakesTheFirstMatchOrIsAppended)
{
    struct Row {
        const wchar_t* source;
        const wchar_t* expected;
    };
    // The first member that matches by the lookup rule takes the text; otherwise it is added.
    const Row rows[] = {
        {L"{}", L"{\"*DynamicAdd\":\"tag\"}"},
        {L"{\"A\": [1, {\"b\": 2.5}], \"s\": \"x\"}", L"{\"A\":[1,{\"b\":2.5}],\"s\":\"x\",\"*DynamicAdd\":\"tag\"}"},
        {L"{\"*dynamicadd\": 1, \"*DynamicAdd\": \"f\"}", L"{\"*dynamicadd\":\"tag\",\"*DynamicAdd\":\"f\"}"},
    };
    for (const Row& row : rows) {
        auto object = FromJson<CJsonObject>(row.source);
        // The scratch document borrows the object's allocator, so text built through it lives in
        // the same memory as the object and outlasts the scratch document.
        JsonDocument scratch(&object->GetDocument()->GetAllocator());
        SetStringMemberInPlace(*object->GetValue(), scratch, "*DynamicAdd", "tag");
        EXPECT_EQ(object->ToJson(), row.expected);
        // The object can still grow in its document.
        object->SetStringValue(L"more", L"text");
        EXPECT_EQ(object->GetPropertyStringValue(L"more").second, L"text");
        // In the third row this reads "tag" and not "f": "*dynamicadd" comes first and matches,
        // even though a later member has the exact spelling.
        EXPECT_EQ(object->GetPropertyStringValue(L"*DynamicAdd").second, L"tag");
    }
}
