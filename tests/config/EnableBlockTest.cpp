// Tests of CNYXUICommandEnableBlock and CNYXUICommandEnableItemBlock.
#include <gtest/gtest.h>

#include "ConfigTestHelpers.h"
#include "config/NYXUICommandEnableBlock.h"

using nyxtest::CatchJsonError;
using nyxtest::FromJson;
using nyxtest::OwnedList;

// Each row is parsed into its own block. The key and the value both match in any letter case, but
// the value has to match as a whole: " and" with its leading space, "nand", an empty string and
// the number 1 give RelationNone, the same result as an absent member, and none of them raises.
TEST(EnableBlockTest, RelationIsReadInAnyLetterCaseAndWhole)
{
    struct Row {
        const wchar_t* json;
        EnableBlockRelation relation;
    };
    const Row rows[] = {
        {L"{}", CNYXUICommandEnableBlock::RelationNone},
        {L"{\"Relation\": \"and\"}", CNYXUICommandEnableBlock::RelationAnd},
        {L"{\"Relation\": \"AND\"}", CNYXUICommandEnableBlock::RelationAnd},
        {L"{\"relation\": \"Or\"}", CNYXUICommandEnableBlock::RelationOr},
        {L"{\"RELATION\": \"OR\"}", CNYXUICommandEnableBlock::RelationOr},
        {L"{\"Relation\": \"nand\"}", CNYXUICommandEnableBlock::RelationNone},
        {L"{\"Relation\": \" and\"}", CNYXUICommandEnableBlock::RelationNone},
        {L"{\"Relation\": \"\"}", CNYXUICommandEnableBlock::RelationNone},
        {L"{\"Relation\": 1}", CNYXUICommandEnableBlock::RelationNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(FromJson<CNYXUICommandEnableBlock>(row.json)->GetSubBlockRelation(), row.relation);
    }
}

// A missing EnableItems and one that is not an array raise different codes, while an empty array
// is valid and gives an empty list. An array element that is not an object still takes its place:
// [{a}, 5, {c}] must give three items with the classes a, "" and c, so an item's position in the
// list equals its array index.
TEST(EnableBlockTest, ItemsFollowTheArrayOrAreRefused)
{
    struct Row {
        const wchar_t* json;
        HRESULT code;  // 0: no raise
        const wchar_t* message;
        std::vector<std::wstring> classes;
    };
    const Row rows[] = {
        {L"{\"Relation\": \"and\"}", NYX_E_JSON_MEMBER_NOT_EXIST, L"json member [EnableItems] not exist!", {}},
        {L"{\"EnableItems\": {}}", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [EnableItems] is not Array!", {}},
        {L"{\"EnableItems\": \"x\"}", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [EnableItems] is not Array!", {}},
        {L"{\"EnableItems\": []}", 0, L"", {}},
        {L"{\"enableitems\": [{\"Class\": \"a\"}, {\"Class\": \"b\"}]}", 0, L"", {L"a", L"b"}},
        {L"{\"ENABLEITEMS\": [{\"Class\": \"a\"}, 5, {\"Class\": \"c\"}]}", 0, L"", {L"a", L"", L"c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        auto block = FromJson<CNYXUICommandEnableBlock>(row.json);
        OwnedList<CNYXUICommandEnableItemBlock> items;
        // Assigning through get() fills the very list that the guard inside OwnedList points to,
        // so the test owns the items. When the call raises, the assignment does not happen and the
        // list stays empty, which is why the refused rows expect no classes.
        const auto raised = CatchJsonError([&] { items.get() = block->GetEnableItems(); });
        EXPECT_EQ(raised.raised, row.code != 0);
        EXPECT_EQ(raised.code, row.code);
        EXPECT_EQ(raised.message, row.message);
        EXPECT_FALSE(raised.hasStackInfo);
        // Ends the test on a size mismatch, because at(i) advances an iterator without a bounds
        // check.
        ASSERT_EQ(items.size(), row.classes.size());
        for (size_t i = 0; i < row.classes.size(); ++i) {
            EXPECT_EQ(items.at(i)->GetClassNameW(), row.classes[i]);
            EXPECT_EQ(items.at(i)->GetDocument(), block->GetDocument());
        }
    }
}

// The value is matched whole here too: "enabled" and "enable " contain a known word but still give
// ConditionNone, as do an absent member and the boolean true.
TEST(EnableItemTest, ConditionIsReadInAnyLetterCaseAndWhole)
{
    struct Row {
        const wchar_t* json;
        EnableItemCondition condition;
    };
    const Row rows[] = {
        {L"{}", CNYXUICommandEnableItemBlock::ConditionNone},
        {L"{\"ConditionType\": \"multiselect\"}", CNYXUICommandEnableItemBlock::ConditionMultiSelect},
        {L"{\"ConditionType\": \"MultiSelect\"}", CNYXUICommandEnableItemBlock::ConditionMultiSelect},
        {L"{\"conditiontype\": \"ATTRIBUTEVALUE\"}", CNYXUICommandEnableItemBlock::ConditionAttributeValue},
        {L"{\"ConditionType\": \"Enable\"}", CNYXUICommandEnableItemBlock::ConditionEnable},
        {L"{\"ConditionType\": \"attribute\"}", CNYXUICommandEnableItemBlock::ConditionNone},
        {L"{\"ConditionType\": \"enable \"}", CNYXUICommandEnableItemBlock::ConditionNone},
        {L"{\"ConditionType\": \"enabled\"}", CNYXUICommandEnableItemBlock::ConditionNone},
        {L"{\"ConditionType\": true}", CNYXUICommandEnableItemBlock::ConditionNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(FromJson<CNYXUICommandEnableItemBlock>(row.json)->GetEnableItemCondition(), row.condition);
    }
}

TEST(EnableItemTest, TextsComeBackAsWrittenAndAbsentMembersReadEmpty)
{
    // The member names vary in letter case, while the values are compared exactly: the spaces
    // around <= and the non-ASCII letter must survive, so the getters may neither trim nor fold
    // what they return.
    auto item = FromJson<CNYXUICommandEnableItemBlock>(
        L"{\"ConditionType\":\"attributevalue\",\"Class\":\"Part\",\"PROPERTY\":\"Mass Kg\","
        L"\"operator\":\" <= \",\"Value\":\"Äbc\"}");
    EXPECT_EQ(item->GetClassNameW(), L"Part");
    EXPECT_EQ(item->GetPropertyName(), L"Mass Kg");
    EXPECT_EQ(item->GetOperator(), L" <= ");
    EXPECT_EQ(item->GetValue(), L"Äbc");

    auto empty = FromJson<CNYXUICommandEnableItemBlock>(L"{}");
    EXPECT_EQ(empty->GetClassNameW(), L"");
    EXPECT_EQ(empty->GetPropertyName(), L"");
    EXPECT_EQ(empty->GetOperator(), L"");
    EXPECT_EQ(empty->GetValue(), L"");
}

// For Reverse and UseParentObject an absent member and a written false look alike to the caller.
// HasDefaultResult keeps them apart: it returns whether DefaultResult is there and hands the value
// out through its argument.
TEST(EnableItemTest, BooleanMembers)
{
    struct Row {
        const wchar_t* json;
        bool reverse;
        bool useParent;
        bool hasDefault;
        bool defaultValue;  // when hasDefault
    };
    const Row rows[] = {
        {L"{}", false, false, false, false},
        {L"{\"Reverse\": true, \"UseParentObject\": true, \"DefaultResult\": false}", true, true, true, false},
        {L"{\"reverse\": false, \"USEPARENTOBJECT\": false, \"defaultresult\": true}", false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        auto item = FromJson<CNYXUICommandEnableItemBlock>(row.json);
        EXPECT_EQ(item->IsReverse(), row.reverse);
        EXPECT_EQ(item->IsUseParentObject(), row.useParent);
        // Both presets show whether the argument is written or left alone.
        for (bool preset : {false, true}) {
            bool result = preset;
            EXPECT_EQ(item->HasDefaultResult(result), row.hasDefault);
            // For {} a preset of true must still be true afterwards; for a DefaultResult of false
            // the same preset must have turned false.
            EXPECT_EQ(result, row.hasDefault ? row.defaultValue : preset);
        }
    }
}
