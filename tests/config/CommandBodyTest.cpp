// Tests of CNYXUICommandBody (procedure lists, enable name) and CNYXUICommandItem.
#include <gtest/gtest.h>

#include <functional>

#include "ConfigTestHelpers.h"
#include "config/NYXUICommandBody.h"
#include "config/NYXUICommandItem.h"

using nyxtest::CatchJsonError;
using nyxtest::FromJson;
using nyxtest::OwnedList;

namespace {

// Replaces every "%M" in a template with the member name.
std::wstring WithMember(std::wstring text, const std::wstring& member)
{
    // The search resumes at the replaced position, so the loop ends only because no member name
    // itself contains "%M". A template without the mark is returned unchanged.
    for (size_t at = text.find(L"%M"); at != std::wstring::npos; at = text.find(L"%M", at))
        text.replace(at, 2, member);
    return text;
}

// Pairs a member name with the getter that reads it, so that one table of rows can test both
// arrays.
struct ListAccessor {
    std::wstring member;
    std::function<std::list<CProcedureBody*>(const CNYXUICommandBody&)> get;
};

// The lambdas give both getters one signature. The name is also the text expected in the error
// message.
const ListAccessor kAccessors[] = {
    {L"Procedures", [](const CNYXUICommandBody& body) { return body.GetExecutionBodies(); }},
    {L"CustomData", [](const CNYXUICommandBody& body) { return body.GetCustomBodies(); }},
};

}  // namespace

// One table for both arrays: each row is run once with "Procedures" and once with
// "CustomData" in place of %M.
TEST(CommandBodyTest, ProcedureListsFollowTheArrayOrAreRefused)
{
    // When `raises` is true, `elements` is not looked at. An absent member and an empty array both
    // mean an empty list, whereas null counts as a wrong type.
    struct Row {
        const wchar_t* json;
        std::vector<std::wstring> elements;  // ToJson of each body, in order
        bool raises;
    };
    const Row rows[] = {
        {L"{}", {}, false},
        {L"{\"%M\": []}", {}, false},
        {L"{\"%M\": [{\"BodyName\":\"a\"}, \"two\", 3]}", {L"{\"BodyName\":\"a\"}", L"\"two\"", L"3"}, false},
        {L"{\"Other\": 1, \"%M\": [null, true]}", {L"null", L"true"}, false},
        {L"{\"%M\": \"text\"}", {}, true},
        {L"{\"%M\": {\"BodyName\":\"a\"}}", {}, true},
        {L"{\"%M\": null}", {}, true},
        {L"{\"%M\": 7}", {}, true},
    };
    for (const ListAccessor& accessor : kAccessors) {
        for (const Row& row : rows) {
            const std::wstring json = WithMember(row.json, accessor.member);
            SCOPED_TRACE(json);
            auto body = FromJson<CNYXUICommandBody>(json);
            OwnedList<CProcedureBody> bodies;
            // The assignment happens inside the lambda, so a getter that throws leaves `bodies`
            // empty, as checked below.
            const auto raised = CatchJsonError([&] { bodies.get() = accessor.get(*body); });
            if (row.raises) {
                EXPECT_TRUE(raised.raised);
                EXPECT_EQ(raised.code, NYX_E_JSON_MEMBER_WRONG_TYPE);
                // The message names the member, so a mix-up between the two getters would show
                // here.
                EXPECT_EQ(raised.message, L"json member [" + accessor.member + L"] is not Array!");
                EXPECT_FALSE(raised.hasStackInfo);
                EXPECT_EQ(bodies.size(), 0u);
                continue;
            }
            ASSERT_FALSE(raised.raised) << raised.message;
            ASSERT_EQ(bodies.size(), row.elements.size());
            // Elements of any JSON type become bodies: strings, numbers and null are kept in place
            // rather than skipped.
            for (size_t i = 0; i < row.elements.size(); ++i) EXPECT_EQ(bodies.at(i)->ToJson(), row.elements[i]);
        }
    }
}

// The two arrays differ in length, one against two, so a getter that read the other array would be
// noticed.
TEST(CommandBodyTest, MemberNamesMatchInAnyLetterCase)
{
    for (const wchar_t* json : {L"{\"procedures\": [1], \"customdata\": [2, 3]}",
                                L"{\"PROCEDURES\": [1], \"CUSTOMDATA\": [2, 3]}",
                                L"{\"pRoCeDuReS\": [1], \"CustomDATA\": [2, 3]}"}) {
        SCOPED_TRACE(json);
        auto body = FromJson<CNYXUICommandBody>(json);
        OwnedList<CProcedureBody> procedures(body->GetExecutionBodies());
        OwnedList<CProcedureBody> custom(body->GetCustomBodies());
        EXPECT_EQ(procedures.size(), 1u);
        EXPECT_EQ(custom.size(), 2u);
    }
}

// Calls the getter twice on one command to tell apart what is shared, the JSON element, and what
// is made anew, the body object.
TEST(CommandBodyTest, ProcedureBodiesReferToTheirElementAndAreNewOnEveryCall)
{
    auto body = FromJson<CNYXUICommandBody>(
        L"{\"Procedures\": [{\"BodyName\":\"first\"}, {\"BodyName\":\"second\"}, {\"BodyName\":\"third\"}]}");
    OwnedList<CProcedureBody> once(body->GetExecutionBodies());
    OwnedList<CProcedureBody> twice(body->GetExecutionBodies());
    ASSERT_EQ(once.size(), 3u);
    ASSERT_EQ(twice.size(), 3u);
    // A reference into the live document, not a copy; the address comparison below depends on
    // that.
    JsonValue& procedures = (*body->GetValue())["Procedures"];
    const wchar_t* names[] = {L"first", L"second", L"third"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(once.at(i)->GetBodyName(), names[i]);
        // Not copied: each body is made on its element inside the command's document.
        EXPECT_EQ(once.at(i)->GetDocument(), body->GetDocument());
        EXPECT_EQ(once.at(i)->GetValue(), &procedures[static_cast<rapidjson::SizeType>(i)]);
        // Separate objects let each list free its own bodies without touching the other's.
        EXPECT_NE(once.at(i), twice.at(i));
    }
}

// A wrong type is found when its own getter runs, not when the command is read, so one bad array
// does not take the other with it.
TEST(CommandBodyTest, MalformedProceduresLeaveCustomDataReadable)
{
    auto body = FromJson<CNYXUICommandBody>(L"{\"Procedures\": \"x\", \"CustomData\": [{\"BodyName\":\"c\"}]}");
    EXPECT_TRUE(CatchJsonError([&] { OwnedList<CProcedureBody> unused(body->GetExecutionBodies()); }).raised);
    OwnedList<CProcedureBody> custom(body->GetCustomBodies());
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom.at(0)->GetBodyName(), L"c");
}

// A missing member and an empty string both give an empty name, so only ExistEnableItem can tell
// them apart. The name is returned untrimmed: "Block A " keeps its last space.
TEST(CommandBodyTest, EnableNameAndPresence)
{
    struct Row {
        const wchar_t* json;
        bool exists;
        std::wstring name;
    };
    const Row rows[] = {
        {L"{}", false, L""},
        {L"{\"Enable\": \"BlockA\"}", true, L"BlockA"},
        {L"{\"ENABLE\": \"BlockA\"}", true, L"BlockA"},
        {L"{\"Enable\": \"\"}", true, L""},
        {L"{\"Enable\": \"Block A \"}", true, L"Block A "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        auto body = FromJson<CNYXUICommandBody>(row.json);
        EXPECT_EQ(body->ExistEnableItem(), row.exists);
        EXPECT_EQ(body->GetEnableItemName(), row.name);
    }
}

TEST(CommandItemTest, StoresAndCopiesItsThreeFields)
{
    CNYXUICommandItem item(42u, CString(L"menu.open"), CString(L"OpenFile"));
    EXPECT_EQ(item.GetCommandID(), 42u);
    EXPECT_EQ(item.GetMenuItemID(), CString(L"menu.open"));
    EXPECT_EQ(item.GetCommandIDText(), CString(L"OpenFile"));

    // The original is changed after the copy is made, so a copy that shared its texts would show
    // the new values.
    CNYXUICommandItem copy(item);
    item.SetCommandID(7u);
    item.SetMenuItemID(CString(L"menu.close"));
    item.SetCommandIDText(CString(L""));
    EXPECT_EQ(copy.GetCommandID(), 42u);
    EXPECT_EQ(copy.GetMenuItemID(), CString(L"menu.open"));
    EXPECT_EQ(copy.GetCommandIDText(), CString(L"OpenFile"));
    EXPECT_EQ(item.GetCommandIDText(), CString(L""));

    // Assignment must replace values already set, here 42 by 7 and both texts.
    copy = item;
    EXPECT_EQ(copy.GetCommandID(), 7u);
    EXPECT_EQ(copy.GetMenuItemID(), CString(L"menu.close"));
}
