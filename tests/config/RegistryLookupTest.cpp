// Tests of the registry's lookups by UTF-8 and wide name over real files, of entries that
// stay where they are while other files come and go, and of the file tag that declarations
// without members share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "ConfigTestHelpers.h"
#include "config/EnableItemRule.h"
#include "config/NYXUICommands.h"
#include "module/ModuleEntry.h"

using nyxtest::OwnedList;

namespace {

std::wstring Tag(const CJsonObject* object) { return object->GetPropertyStringValue(L"*DynamicAdd").second; }
std::wstring Marker(const CJsonObject* object) { return object->GetPropertyStringValue(L"Marker").second; }

class RegistryLookupTest : public ::testing::Test {
protected:
    HRESULT Merge(const std::string& name, const std::string& json, std::wstring& tag)
    {
        return m_registry.MergeCommandFile(CString(m_dir.wwrite(name, json)), tag);
    }

    // A command file of `count` commands "<prefix>N", each {"Marker": "N"}, and as many
    // blocks of the same names.
    static std::string ManyEntries(const std::string& prefix, int count)
    {
        std::string commands;
        std::string blocks;
        for (int i = 0; i < count; ++i) {
            const std::string entry = std::string(i ? "," : "") + "\"" + prefix + std::to_string(i) +
                                      "\": {\"Marker\": \"" + std::to_string(i) + "\"}";
            commands += entry;
            blocks += entry;
        }
        return "{\"Commands\": {" + commands + "}, \"Enable\": {" + blocks + "}}";
    }

    nyxtest::TempDir m_dir;
    CNYXUICommands m_registry;
};

}  // namespace

TEST_F(RegistryLookupTest, Utf8AndWideLookupsGiveTheSameEntries)
{
    std::wstring tag;
    ASSERT_EQ(Merge("names.json", R"({"Commands": {"b": {"Marker": "1", "Enable": "\u00e9"}, "B": {"Marker": "2"},
                                                   "\u00e9": {"Marker": "3"}, "a\u0000b": {"Marker": "4"},
                                                   "": {"Marker": "5"}},
                                      "Enable": {"\u00e9": {"Marker": "block"}, "": {"Marker": "empty"}}})",
                    tag),
              S_OK);
    struct Case {
        std::string utf8;
        std::wstring wide;
        const wchar_t* marker;  // null: nothing is registered under the name
    };
    const std::vector<Case> cases = {
        {"b", L"b", L"1"},
        {"B", L"B", L"2"},
        {"\xC3\xA9", L"\u00e9", L"3"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3), L"4"},
        {"", L"", L"5"},
        {"a", L"a", nullptr},
        {"\xC3\xA9\xC3\xA9", L"\u00e9\u00e9", nullptr},
        {std::string("a\0b\0", 4), std::wstring(L"a\0b\0", 4), nullptr},
        // "e" followed by a combining acute accent is another name than the precomposed one.
        {"e\xCC\x81", L"e\u0301", nullptr},
    };
    for (const Case& c : cases) {
        const CNYXUICommandBody* byUtf8 = m_registry.FindCommandBody(std::string_view(c.utf8));
        EXPECT_EQ(byUtf8, m_registry.FindCommandBody(c.wide)) << c.utf8;
        if (c.marker) {
            ASSERT_NE(byUtf8, nullptr) << c.utf8;
            EXPECT_EQ(Marker(byUtf8), c.marker);
        } else {
            EXPECT_EQ(byUtf8, nullptr) << c.utf8;
        }
    }
    // A wide text holding no Unicode scalar value names nothing, even where its replacement
    // character would.
    EXPECT_EQ(m_registry.FindCommandBody(std::wstring(1, static_cast<wchar_t>(0xDC00))), nullptr);

    CNYXUICommandEnableBlock* block = m_registry.FindEnableBlock("\xC3\xA9");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Marker(block), L"block");
    CNYXUICommandEnableBlock* wide = nullptr;
    ASSERT_EQ(m_registry.GetEnbaleItemObject(L"\u00e9", wide), S_OK);
    EXPECT_EQ(wide, block);
    EXPECT_EQ(m_registry.FindEnableBlock("\xC3\x89"), nullptr);  // capital E acute

    // A command's block by the command's UTF-8 name, as GetEnableBlock answers by wide name.
    EXPECT_EQ(m_registry.FindCommandEnableBlock("b"), block);
    CNYXUICommandEnableBlock* ofCommand = nullptr;
    ASSERT_EQ(m_registry.GetEnableBlock(L"b", ofCommand), S_OK);
    EXPECT_EQ(ofCommand, block);
    // No "Enable", an unknown command, and the empty name (which names no command here, as
    // GetEnableBlock refuses it) give no block.
    EXPECT_EQ(m_registry.FindCommandEnableBlock("B"), nullptr);
    EXPECT_EQ(m_registry.FindCommandEnableBlock("zz"), nullptr);
    EXPECT_EQ(m_registry.FindCommandEnableBlock(""), nullptr);
}

TEST_F(RegistryLookupTest, IndexesFollowMergesAndRemovalsAndEntriesStayWhereTheyAre)
{
    std::wstring first;
    std::wstring second;
    ASSERT_EQ(Merge("first.json", ManyEntries("first.", 3000), first), S_OK);
    const CNYXUICommandBody* kept = m_registry.FindCommandBody("first.17");
    CNYXUICommandEnableBlock* keptBlock = m_registry.FindEnableBlock("first.2999");
    ASSERT_TRUE(kept && keptBlock);

    // A second file interleaves its names with the first's; a name both declare stays the
    // first file's.
    ASSERT_EQ(Merge("second.json", ManyEntries("first.1", 20), second), S_OK);
    ASSERT_EQ(Merge("third.json", ManyEntries("second.", 5000), second), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames().size(), 8000u);
    EXPECT_EQ(m_registry.FindCommandBody("first.17"), kept);
    EXPECT_EQ(Tag(m_registry.FindCommandBody("first.117")), first);
    EXPECT_EQ(Tag(m_registry.FindCommandBody("first.10")), first);
    for (int i = 0; i < 5000; i += 7) {
        const std::string name = "second." + std::to_string(i);
        const CNYXUICommandBody* body = m_registry.FindCommandBody(std::string_view(name));
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(Marker(body), std::to_wstring(i));
        const CNYXUICommandEnableBlock* block = m_registry.FindEnableBlock(name);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(Marker(block), std::to_wstring(i));
    }

    // Removing the second and third files leaves the first's entries where they were.
    ASSERT_EQ(m_registry.RemoveCommandFile(second), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames().size(), 3000u);
    EXPECT_EQ(m_registry.FindCommandBody("second.0"), nullptr);
    EXPECT_EQ(m_registry.FindEnableBlock("second.4999"), nullptr);
    EXPECT_EQ(m_registry.FindCommandBody("first.17"), kept);
    EXPECT_EQ(m_registry.FindEnableBlock("first.2999"), keptBlock);
    EXPECT_EQ(Marker(kept), L"17");
    EXPECT_EQ(Marker(keptBlock), L"2999");
    for (int i = 0; i < 3000; i += 13)
        EXPECT_NE(m_registry.FindCommandBody(L"first." + std::to_wstring(i)), nullptr) << i;

    ASSERT_EQ(m_registry.RemoveCommandFile(first), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_EQ(m_registry.FindCommandBody("first.17"), nullptr);
    EXPECT_EQ(m_registry.FindEnableBlock("first.2999"), nullptr);
}

TEST_F(RegistryLookupTest, EntriesOfOneFileLeaveOneByOneWhenTheirTagsDiffer)
{
    // A host may write another tag into one entry; removal by that tag takes that entry alone
    // out of the entries its file registered together.
    std::wstring tag;
    ASSERT_EQ(Merge("a.json", ManyEntries("e", 40), tag), S_OK);
    std::vector<const CNYXUICommandBody*> bodies;
    for (int i = 0; i < 40; ++i) bodies.push_back(m_registry.FindCommandBody("e" + std::to_string(i)));
    const_cast<CNYXUICommandBody*>(bodies[5])->SetStringValue(L"*DynamicAdd", L"other");
    const_cast<CNYXUICommandBody*>(bodies[30])->SetStringValue(L"*DynamicAdd", L"other");
    ASSERT_EQ(m_registry.RemoveCommandFile(std::wstring(L"other")), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames().size(), 38u);
    EXPECT_EQ(m_registry.FindCommandBody("e5"), nullptr);
    EXPECT_EQ(m_registry.FindCommandBody("e30"), nullptr);
    for (int i = 0; i < 40; ++i) {
        if (i == 5 || i == 30) continue;
        EXPECT_EQ(m_registry.FindCommandBody("e" + std::to_string(i)), bodies[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Marker(bodies[static_cast<std::size_t>(i)]), std::to_wstring(i));
    }
    ASSERT_EQ(m_registry.RemoveCommandFile(tag), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_EQ(m_registry.GetEnableBlockNames().size(), 0u);
}

TEST_F(RegistryLookupTest, DeclarationsWithoutMembersCarryTheTagAndStayApart)
{
    std::wstring tag = L"tag-E";
    // Only declarations without members: nothing is made in the document after their tag.
    ASSERT_EQ(Merge("empty.json", R"({"Commands": {"A": {}, "B": {}}, "Enable": {"X": {}, "Y": {}}})", tag), S_OK);
    std::wstring otherTag = L"tag-C";
    ASSERT_EQ(Merge("other.json", R"({"Commands": {"C": {"Marker": "c"}}})", otherTag), S_OK);
    const CNYXUICommandBody* a = m_registry.FindCommandBody("A");
    const CNYXUICommandBody* b = m_registry.FindCommandBody("B");
    CNYXUICommandEnableBlock* x = m_registry.FindEnableBlock("X");
    CNYXUICommandEnableBlock* y = m_registry.FindEnableBlock("Y");
    ASSERT_TRUE(a && b && x && y);
    for (const CJsonObject* entry : std::vector<const CJsonObject*>{a, b, x, y})
        EXPECT_EQ(entry->ToJson(), L"{\"*DynamicAdd\":\"tag-E\"}");
    EXPECT_EQ(m_registry.FindCommandBody("C")->ToJson(), L"{\"Marker\":\"c\",\"*DynamicAdd\":\"tag-C\"}");
    EXPECT_EQ(m_registry.GetSourceFile(*y), m_dir.wfile("empty.json"));

    // A member added to one, and then its tag removed, leave the others as they were.
    x->SetStringValue(L"Added", L"x");
    x->RemoveMember(L"*DynamicAdd");
    EXPECT_EQ(x->ToJson(), L"{\"Added\":\"x\"}");
    y->SetStringValue(L"Other", L"y");
    EXPECT_EQ(y->ToJson(), L"{\"*DynamicAdd\":\"tag-E\",\"Other\":\"y\"}");
    y->RemoveMember(L"*DynamicAdd");
    EXPECT_EQ(y->ToJson(), L"{\"Other\":\"y\"}");
    EXPECT_EQ(a->ToJson(), L"{\"*DynamicAdd\":\"tag-E\"}");
    EXPECT_EQ(b->ToJson(), L"{\"*DynamicAdd\":\"tag-E\"}");

    // Removal by tag takes every entry that still carries it.
    ASSERT_EQ(m_registry.RemoveCommandFile(tag), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (std::vector<std::wstring>{L"C"}));
    EXPECT_EQ(m_registry.GetEnableBlockNames(), (std::vector<std::wstring>{L"X", L"Y"}));
}

TEST_F(RegistryLookupTest, ChildBlockByTheRuleAnswersAsByTheItem)
{
    std::wstring tag;
    ASSERT_EQ(Merge("blocks.json", R"({"Enable": {
        "Parent": {"EnableItems": [{"ConditionType": "Enable", "Class": "Child"},
                                   {"ConditionType": "enable", "Class": "Missing"},
                                   {"ConditionType": "enable", "class": "child"},
                                   {"ConditionType": "attributevalue", "Class": "Part"}]},
        "Child": {"Marker": "child"}}})",
                    tag),
              S_OK);
    CNYXUICommandEnableBlock* parent = m_registry.FindEnableBlock("Parent");
    ASSERT_NE(parent, nullptr);
    OwnedList<CNYXUICommandEnableItemBlock> items(parent->GetEnableItems());
    ASSERT_EQ(items.size(), 4u);
    CNYXUICommandEnableBlock* child = m_registry.FindEnableBlock("Child");

    nyxtest::LogCapture log(NYXGetModuleLog());
    const std::vector<std::pair<CNYXUICommandEnableBlock*, HRESULT>> expected = {
        {child, S_OK}, {nullptr, S_OK}, {nullptr, S_OK}, {nullptr, E_FAIL}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        CNYXUICommandEnableBlock* byItem = nullptr;
        CNYXUICommandEnableBlock* byRule = nullptr;
        EXPECT_EQ(m_registry.GetChildEnableBlock(items.at(i), byItem), expected[i].second) << i;
        // The rule as the evaluation reads it, from the item's value in the block's document.
        const CJsonObject& item = *items.at(i);
        const CNYXUICommandEnableItemBlock::Rule rule = NyxReadEnableItemRule(*item.GetValue());
        EXPECT_EQ(m_registry.GetChildEnableBlock(rule, byRule), expected[i].second) << i;
        EXPECT_EQ(byItem, expected[i].first) << i;
        EXPECT_EQ(byRule, expected[i].first) << i;
    }
    const std::wstring line = L"---- CNYXUICommands::GetChildEnableBlocks failed at item<Part> is not a composition block.\n";
    EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::wstring>>{{1, line}, {1, line}}));
}
