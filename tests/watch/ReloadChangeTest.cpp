// What a live reload tells apart: declarations that say the same whatever their spelling are
// not reported, those that differ anywhere are; and names a file drops and brings back (also
// across another file declaring them meanwhile, and across the sweep of the book of names)
// come back with the right declaration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/NYXUICommands.h"
#include "platform/CString.h"
#include "platform/TextConvert.h"
#include "tests/support/TestSupport.h"
#include "tests/watch/ReloadTestSupport.h"

namespace {

using nyxtest::CommandsFile;
using nyxtest::MergedAndLive;
using nyxtest::TempDir;

// A command file declaring "kept" (the same in every version) and "c" as `declaration`.
std::string FileWith(const std::string& declaration)
{
    return R"({"Commands": {"kept": {"Enable": "b"}, "c": )" + declaration + "}}";
}

std::vector<std::string> Names(const char* prefix, int count)
{
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%s%05d", prefix, i);
        names.push_back(name);
    }
    return names;
}

// Member "v" (a number) of the command's declaration as text, or "none".
std::string VersionOf(const CNYXUICommands& registry, const std::string& name)
{
    const CNYXUICommandBody* body = registry.FindCommandBody(std::string_view(name));
    if (!body) return "none";
    const JsonValue* value = body->GetValue();
    const auto v = value->FindMember("v");
    if (v == value->MemberEnd()) return "no v";
    return v->value.IsInt() ? std::to_string(v->value.GetInt()) : "not a number";
}

TEST(ReloadChange, OnlyDeclarationsThatSayOtherwiseAreReported)
{
    struct Case {
        const char* before;
        const char* after;
        bool reported;
    };
    const Case cases[] = {
        {R"({"Enable": "b", "CustomData": [{"Key": "k", "Text": "t"}]})",
         R"({ "Enable" : "b", "CustomData" : [ { "Text" : "t", "Key" : "k" } ] })", false},  // nested members reordered
        {R"({"Enable": "b", "Text": "A"})", R"({"Enable": "b", "Text": "\u0041"})", false},  // the same text escaped
        {R"({"Enable": "b", "Value": 10})", R"({"Enable": "b", "Value": 10})", false},
        {R"({"Enable": "b", "CustomData": [{"Key": "k1"}]})", R"({"Enable": "b", "CustomData": [{"Key": "k2"}]})", true},
        {R"({"Enable": "b", "CustomData": [{"Key": "k"}, {"Key": "l"}]})",
         R"({"Enable": "b", "CustomData": [{"Key": "l"}, {"Key": "k"}]})", true},  // array order counts
        {R"({"Enable": "b", "Text": "t"})", R"({"Text": "t", "Enable": "b"})", true},  // the declaration's own order counts
        {R"({"Enable": "b", "Value": 10})", R"({"Enable": "b", "Value": 10.0})", false},  // numbers by value
        {R"({"Enable": "b", "Value": -0.0})", R"({"Enable": "b", "Value": 0})", false},
        {R"({"Enable": "b", "Value": 10})", R"({"Enable": "b", "Value": 10.5})", true},
        {R"({"Enable": "b", "Flag": true})", R"({"Enable": "b", "Flag": false})", true},
        // Long texts and names that differ only between their first and last eight bytes.
        {R"({"Enable": "b", "Text": "the same start, one middle, the same end"})",
         R"({"Enable": "b", "Text": "the same start, two middle, the same end"})", true},
        {R"({"Enable": "b", "Nested": {"a_long_name_one_of_them": 1, "a_long_name_two_of_them": 2}})",
         R"({"Enable": "b", "Nested": {"a_long_name_one_of_them": 2, "a_long_name_two_of_them": 1}})", true},
        {R"({"Enable": "b", "Nested": {"a_long_name_one_of_them": 1, "a_long_name_two_of_them": 2}})",
         R"({"Enable": "b", "Nested": {"a_long_name_two_of_them": 2, "a_long_name_one_of_them": 1}})", false},
        {R"({"Enable": "b", "Nested": {"a": null}})", R"({"Enable": "b", "Nested": {"a": null, "b": null}})", true},
        {R"({"Enable": "b", "Nested": {"a": 1, "a": 2}})", R"({"Enable": "b", "Nested": {"a": 1, "a": 3}})", true},
        {R"({"Enable": "b"})", R"("no object")", true},
    };
    for (const Case& each : cases) {
        const TempDir folder;
        const std::wstring path = folder.wwrite("c.json", FileWith(each.before));
        CNYXUICommands registry;
        CRegistryChange change;
        ASSERT_TRUE(MergedAndLive(registry, {path}, change));
        const std::vector<std::wstring> reported = each.reported ? std::vector<std::wstring>{L"c"} : std::vector<std::wstring>{};
        folder.write("c.json", FileWith(each.after));
        registry.Reload({}, {path}, change);
        EXPECT_EQ(change.commands, reported) << each.before << " -> " << each.after;
        // And back: the comparison is the same both ways.
        folder.write("c.json", FileWith(each.before));
        registry.Reload({}, {path}, change);
        EXPECT_EQ(change.commands, reported) << each.after << " -> " << each.before;
        registry.StopLive();
    }
}

TEST(ReloadChange, NamesDroppedAndBroughtBackTakeTheirDeclarationsBack)
{
    const TempDir folder;
    const std::vector<std::string> many = Names("n", 200);
    std::vector<std::string> fewer(many.begin() + 50, many.end());
    fewer.push_back("shared");
    const std::wstring first = folder.wwrite("a.json", CommandsFile(many, 1));
    const std::wstring second = folder.wwrite("b.json", CommandsFile({"other"}, 1));
    CNYXUICommands registry;
    CRegistryChange change;
    ASSERT_TRUE(MergedAndLive(registry, {first, second}, change));

    // The first file drops n00000..n00049 and declares "shared"; the second, later in rank,
    // then declares n00000 and "shared" itself.
    folder.write("a.json", CommandsFile(fewer, 2));
    registry.Reload({}, {first}, change);
    EXPECT_EQ(VersionOf(registry, "n00000"), "none");
    folder.write("b.json", CommandsFile({"other", "n00000", "shared"}, 3));
    registry.Reload({}, {second}, change);
    EXPECT_EQ(change.commands, (std::vector<std::wstring>{L"n00000", L"other"}));
    EXPECT_EQ(VersionOf(registry, "n00000"), "3");
    EXPECT_EQ(VersionOf(registry, "shared"), "2");

    // The first file brings its names back (and drops "shared"): its declarations come first.
    folder.write("a.json", CommandsFile(many, 4));
    registry.Reload({}, {first}, change);
    EXPECT_EQ(change.commands.size(), 201u);
    EXPECT_EQ(VersionOf(registry, "n00000"), "4");
    EXPECT_EQ(VersionOf(registry, "n00049"), "4");
    EXPECT_EQ(VersionOf(registry, "shared"), "3");
    registry.StopLive();
    EXPECT_EQ(registry.GetCommandNames().size(), 202u);
}

TEST(ReloadChange, NamesBroughtBackAfterTheBookIsSweptAreFoundAgain)
{
    // Enough names going at once that the names no file declares are swept from the book of
    // names; the names the file dropped then come back, and go and come again.
    const TempDir folder;
    const std::vector<std::string> first = Names("a", 6000);
    const std::vector<std::string> second = Names("b", 6000);
    const std::wstring path = folder.wwrite("c.json", CommandsFile(first, 1));
    CNYXUICommands registry;
    CRegistryChange change;
    ASSERT_TRUE(MergedAndLive(registry, {path}, change));
    for (int round = 0; round < 4; ++round) {
        const std::vector<std::string>& now = round % 2 == 0 ? second : first;
        const std::vector<std::string>& gone = round % 2 == 0 ? first : second;
        folder.write("c.json", CommandsFile(now, round + 2));
        registry.Reload({}, {path}, change);
        ASSERT_EQ(change.commands.size(), 12000u) << round;
        EXPECT_EQ(VersionOf(registry, now.front()), std::to_string(round + 2)) << round;
        EXPECT_EQ(VersionOf(registry, now.back()), std::to_string(round + 2)) << round;
        EXPECT_EQ(VersionOf(registry, gone.front()), "none") << round;
        EXPECT_EQ(registry.GetCommandNames().size(), 6000u) << round;
    }
    registry.StopLive();
}

}  // namespace
