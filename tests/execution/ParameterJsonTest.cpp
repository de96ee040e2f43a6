// Tests of the JSON operations of parameter binding: CopyPropertyObject and
// SetPropertyObjectValue.
#include <gtest/gtest.h>

#include <memory>

#include "execution/ParameterJson.h"
#include "host/NYXException.h"
#include "tests/execution/ExecutionTestSupport.h"

using nyxtest::Keys;
using nyxtest::MakeJson;
using nyxtest::MemberText;

namespace {

// Both operations copy a JSON object between documents, and the tests compare compact JSON text
// before and after one side changes or goes away. CopyPropertyObject yields an object with its own
// document, while SetPropertyObjectValue places the copy in an existing target. Member names match
// without regard to ASCII case, and a failure arrives as a CNYXException whose code the tests
// check.
TEST(CopyPropertyObject, CopyIsDeepAndOutlivesTheSource)
{
    auto source = MakeJson(R"({"Other":1,"parameter":{"a":[1,{"b":"x"}],"c":{"d":true}}})");
    // The result is a raw pointer the caller owns. The source spells the member "parameter", so
    // this call also relies on case being ignored.
    std::unique_ptr<CJsonObject> copy(CopyPropertyObject(*source, L"Parameter"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetDocument(), source->GetDocument());
    EXPECT_EQ(copy->ToJson(), LR"({"a":[1,{"b":"x"}],"c":{"d":true}})");

    copy->SetBoolValue(L"added", true);
    EXPECT_EQ(MemberText(*source, "parameter"), LR"({"a":[1,{"b":"x"}],"c":{"d":true}})");
    // Reading the copy after this would touch released values if any of its nodes still belonged
    // to the source's document.
    source.reset();
    EXPECT_EQ(copy->ToJson(), LR"({"a":[1,{"b":"x"}],"c":{"d":true},"added":true})");
}

TEST(CopyPropertyObject, MissingOrNonObjectMemberRaises)
{
    struct Case {
        const char* json;
        HRESULT code;
        const wchar_t* message;
    };
    // A member holding null counts as present with the wrong type, not as missing; the messages
    // quote the name as requested.
    const Case cases[] = {
        {R"({"Other":{}})", NYX_E_JSON_MEMBER_NOT_EXIST, L"json member [Parameter] not exist!"},
        {R"({"Parameter":[1]})", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [Parameter] is not Object!"},
        {R"({"Parameter":"text"})", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [Parameter] is not Object!"},
        {R"({"Parameter":12})", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [Parameter] is not Object!"},
        {R"({"Parameter":false})", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [Parameter] is not Object!"},
        {R"({"Parameter":null})", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [Parameter] is not Object!"},
    };
    for (const Case& c : cases) {
        auto source = MakeJson(c.json);
        try {
            std::unique_ptr<CJsonObject> copy(CopyPropertyObject(*source, L"Parameter"));
            // ADD_FAILURE does not end the test, so the remaining cases still run.
            ADD_FAILURE() << c.json << ": nothing raised";
        } catch (const CNYXException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.json;
            EXPECT_EQ(e.GetMessage(), c.message) << c.json;
        }
    }
}

// Both spellings of the name go, whatever their value's type, and the new member takes the
// spelling passed in: extparameter, x, EXTPARAMETER, y becomes x, y, ExtParameter.
TEST(SetPropertyObjectValue, ReplacesEveryMatchAndAppendsOneMemberLast)
{
    // The reader keeps duplicate names, and names match without regard to ASCII case.
    auto target = MakeJson(R"({"extparameter":1,"x":2,"EXTPARAMETER":{"old":true},"y":3})");
    auto source = MakeJson(R"({"p":[1,2],"q":{"r":"s"}})");
    SetPropertyObjectValue(L"ExtParameter", *target, *source);

    EXPECT_EQ(Keys(*target), (std::vector<std::wstring>{L"x", L"y", L"ExtParameter"}));
    EXPECT_EQ(MemberText(*target, "ExtParameter"), LR"({"p":[1,2],"q":{"r":"s"}})");

    // The copy belongs to the target's document: changing or dropping the source leaves it.
    source->SetBoolValue(L"later", true);
    source.reset();
    EXPECT_EQ(MemberText(*target, "ExtParameter"), LR"({"p":[1,2],"q":{"r":"s"}})");
}

// Removing "Ext" before copying would destroy the very object being copied, so the copy has to
// come first.
TEST(SetPropertyObjectValue, SourceInsideTheReplacedMemberIsCopiedFirst)
{
    auto target = MakeJson(R"({"Ext":{"inner":{"v":1}},"z":0})");
    JsonValue* inner = CJsonObject::FindMember(*CJsonObject::FindMember(*target->GetValue(), "Ext"), "inner");
    ASSERT_NE(inner, nullptr);
    // This source is built on a node of the target's own tree, unlike the separate documents of
    // the other tests.
    CJsonObject source(target->Share(), inner);
    SetPropertyObjectValue(L"Ext", *target, source);
    EXPECT_EQ(target->ToJson(), LR"({"z":0,"Ext":{"v":1}})");
}

TEST(SetPropertyObjectValue, TargetThatIsNoObjectRaises)
{
    auto target = MakeJson(R"([1,2])");
    auto source = MakeJson(R"({})");
    try {
        SetPropertyObjectValue(L"ExtParameter", *target, *source);
        ADD_FAILURE() << "nothing raised";
    } catch (const CNYXException& e) {
        EXPECT_EQ(e.GetCode(), NYX_E_JSON_NOT_OBJECT);
    }
    // The failed call must leave the target as it was.
    EXPECT_EQ(target->ToJson(), L"[1,2]");
}

}  // namespace
