// Tests of CNYXUICommands over real command files and enable-block files in temporary folders.
#include <gtest/gtest.h>

#include "host/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "../support/TestSupport.h"
#include "ConfigTestHelpers.h"
#include "config/NYXUICommands.h"
#include "host/JsonReader.h"
#include "module/ModuleEntry.h"
#include "platform/Resources.h"

using nyxtest::CatchJsonError;
using nyxtest::OwnedList;

namespace {

// Reads the member in which the registry records the tag an entry was added under. Removal by tag
// goes by this text, so the tests use it to see who owns an entry.
std::wstring Tag(const CJsonObject* object) { return object->GetPropertyStringValue(L"*DynamicAdd").second; }
// "Marker" has no meaning to the registry. The tests put a different text in each declaration to
// see which of several with one name was kept.
std::wstring Marker(const CJsonObject* object) { return object->GetPropertyStringValue(L"Marker").second; }

// Each test gets a folder and a registry of its own. The UI language is set outside the registry
// and outlasts it, so it is fixed to English for the message texts and put back to 0 afterwards.
class CommandRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { NyxSetUILanguage(LANG_ENGLISH_US); }
    void TearDown() override { NyxSetUILanguage(0); }

    // Writing under a name used before replaces the content on disk. Several tests use this to
    // change a file between two merges.
    CString Write(const std::string& name, const std::string& json) const { return CString(m_dir.wwrite(name, json)); }
    // The tag goes both ways: a given text is used as it is, and an empty one is filled in by the
    // registry.
    HRESULT Merge(const std::string& name, const std::string& json, std::wstring& tag)
    {
        return m_registry.MergeCommandFile(Write(name, json), tag);
    }
    // For tests that do not need the tag. An empty one is passed, so the merge makes one up that
    // is then dropped.
    HRESULT Merge(const std::string& name, const std::string& json)
    {
        std::wstring tag;
        return Merge(name, json, tag);
    }
    // The tag is only passed in; one made up by the registry can be read from the entries alone.
    HRESULT Load(const std::string& name, const std::string& json, const std::wstring& tag = std::wstring())
    {
        return m_registry.LoadEnableBlock(Write(name, json), tag);
    }

    // The "Marker" of the registered command or block, or "<none>".
    std::wstring CommandMarker(const std::wstring& name) const
    {
        const CNYXUICommandBody* body = m_registry.FindCommandBody(name);
        return body ? Marker(body) : L"<none>";
    }
    std::wstring BlockMarker(const std::wstring& name) const
    {
        CNYXUICommandEnableBlock* block = nullptr;
        // An unknown name is no error for this lookup, so the pointer, preset to null, is what
        // tells whether a block was found.
        EXPECT_EQ(m_registry.GetEnbaleItemObject(name, block), S_OK);
        return block ? Marker(block) : L"<none>";
    }
    // Names come in the order of the table, which is sorted, so the expected lists in the tests
    // are written in that order and not in the order of the files.
    std::vector<std::wstring> BlockNames()
    {
        std::vector<std::wstring> names;
        for (const auto& entry : m_registry.GetAllEnableBlock()) names.push_back(entry.first);
        // The read-only view for tools lists the same names in the same order.
        EXPECT_EQ(m_registry.GetEnableBlockNames(), names);
        return names;
    }

    // Holds the files of one test.
    nyxtest::TempDir m_dir;
    // Starts empty, so warnings and names seen in a test come from that test's own files.
    CNYXUICommands m_registry;
};

using Names = std::vector<std::wstring>;

}  // namespace

// Follows one file from text to lookups: a tag given by the caller stays unchanged, sections are
// split into commands and blocks, and each entry is stamped.
TEST_F(CommandRegistryTest, MergeRegistersEachDeclarationAndStampsItWithTheTag)
{
    std::wstring tag = L"tag-A";
    ASSERT_EQ(Merge("a.json",
                    R"({"Commands": {"Open": {"Procedures": [{"BodyName": "lib", "Parameter": {"x": [1, "y"]}}],
                                            "Enable": "CanOpen"},
                                   "Close": {"Marker": "c"}},
                      "Enable": {"CanOpen": {"Relation": "and", "EnableItems": []}}})",
                    tag),
              S_OK);
    EXPECT_EQ(tag, L"tag-A");
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"Close", L"Open"}));
    EXPECT_EQ(BlockNames(), (Names{L"CanOpen"}));

    const CNYXUICommandBody* open = m_registry.FindCommandBody(L"Open");
    const CNYXUICommandBody* close = m_registry.FindCommandBody(L"Close");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    // The members keep the order of the file, and the tag is appended behind them.
    EXPECT_EQ(open->ToJson(),
              L"{\"Procedures\":[{\"BodyName\":\"lib\",\"Parameter\":{\"x\":[1,\"y\"]}}],\"Enable\":\"CanOpen\","
              L"\"*DynamicAdd\":\"tag-A\"}");
    EXPECT_EQ(Tag(close), L"tag-A");
    EXPECT_NE(open->GetValue(), close->GetValue());
    CNYXUICommandEnableBlock* block = nullptr;
    // Two steps are behind this call: the command's "Enable" text is read, and that name,
    // "CanOpen", is looked up among the blocks.
    ASSERT_EQ(m_registry.GetEnableBlock(L"Open", block), S_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Tag(block), L"tag-A");
    EXPECT_EQ(block->GetSubBlockRelation(), CNYXUICommandEnableBlock::RelationAnd);
    EXPECT_TRUE(m_registry.GetLoadWarnings().empty());
}

// One file is parsed into one document, and its entries refer to parts of it. The test checks both
// sides of that: a change to one entry must not reach another, and the document must live as long
// as something still uses it.
TEST_F(CommandRegistryTest, EntriesOfAFileShareItsDocumentYetStayApart)
{
    std::wstring tag;
    ASSERT_EQ(Merge("a.json", R"({"Commands": {"A": {"Procedures": [{"BodyName": "a"}]}, "B": {"Marker": "b"}},
                                  "Enable": {"X": {"Marker": "x"}, "Y": {"Marker": "y"}}})",
                    tag),
              S_OK);
    CNYXUICommandEnableBlock* x = nullptr;
    CNYXUICommandEnableBlock* y = nullptr;
    m_registry.GetEnbaleItemObject(L"X", x);
    m_registry.GetEnbaleItemObject(L"Y", y);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->GetDocument(), y->GetDocument());
    // A member that exists is changed where it stands, while a new one is appended behind the tag,
    // as the text expected below shows.
    x->SetStringValue(L"Marker", L"changed");
    x->SetStringValue(L"Added", L"new");
    EXPECT_EQ(x->ToJson(), L"{\"Marker\":\"changed\",\"*DynamicAdd\":\"" + tag + L"\",\"Added\":\"new\"}");
    EXPECT_EQ(y->ToJson(), L"{\"Marker\":\"y\",\"*DynamicAdd\":\"" + tag + L"\"}");
    EXPECT_EQ(CommandMarker(L"B"), L"b");

    // The document lives while an entry or a procedure body made from one refers to it.
    const std::weak_ptr<JsonDocument> document = m_registry.FindCommandBody(L"A")->Share();
    // Held through a pointer so that the bodies can be dropped at a chosen moment, before the
    // scope ends.
    auto bodies = std::make_unique<OwnedList<CProcedureBody>>();
    ASSERT_EQ(m_registry.GetExecutionProcedureBodies(L"A", bodies->get()), S_OK);
    // Ends the entries that x and y point to, so neither pointer may be used from here on.
    ASSERT_EQ(m_registry.RemoveCommandFile(tag), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetEnableBlockNames().empty());
    // The registry has let go of its entries, so the procedure bodies alone keep the document
    // alive.
    ASSERT_FALSE(document.expired());
    EXPECT_EQ(bodies->at(0)->GetBodyName(), L"a");
    // The last references go with the bodies, after which the weak pointer must report the
    // document as gone.
    bodies.reset();
    EXPECT_TRUE(document.expired());
}

// Builds a file large enough that wasted memory shows: 100 commands C0 to C99 with two members
// each, the command "Own" and the block "X", 102 declarations in all.
TEST_F(CommandRegistryTest, TagIsWrittenIntoTheRoomTheReaderLeftWithoutANewMemberArray)
{
    std::string json = R"({"Commands": {)";
    constexpr int kCommands = 100;
    // The separator is left out for the first command, because a leading comma would be a syntax
    // error.
    for (int i = 0; i < kCommands; ++i)
        json += (i ? ", " : "") + std::string("\"C") + std::to_string(i) + R"(": {"Marker": "m", "N": 1})";
    // "Own" declares the tag member itself in lower case, which tests replacement instead of
    // appending.
    json += R"(, "Own": {"*dynamicadd": "old", "Marker": "o"}}, "Enable": {"X": {"Marker": "x"}}})";
    const CString path = Write("room.json", json);
    std::wstring tag;
    ASSERT_EQ(m_registry.MergeCommandFile(path, tag), S_OK);
    const CNYXUICommandBody* body = m_registry.FindCommandBody(L"C7");
    ASSERT_TRUE(body);
    // The tag is the third member of a declaration that was read with two.
    EXPECT_EQ(body->ToJson(), L"{\"Marker\":\"m\",\"N\":1,\"*DynamicAdd\":\"" + tag + L"\"}");
    EXPECT_EQ(BlockMarker(L"X"), L"x");
    // A tag member the file declares itself (matched as member names are) takes the tag.
    EXPECT_EQ(m_registry.FindCommandBody(L"Own")->ToJson(), L"{\"*dynamicadd\":\"" + tag + L"\",\"Marker\":\"o\"}");

    // The tagged document holds the file's document, one member's room per declaration and
    // the tag's two texts: no declaration left a shorter member array behind.
    const std::size_t merged = body->GetDocument()->GetAllocator().Size();
    // Reads the same file once more without tagging it, as the measure for the plain document.
    const std::size_t read = CJsonReader::ReadFile(path.str())->GetAllocator().Size();
    const std::size_t member = sizeof(JsonValue::Member);
    // A pool allocator does not hand back an abandoned array, so growing a member array to fit the
    // tag would leave the old one counted in Size. The limit allows one member for each of the 102
    // declarations and 128 bytes for the two texts of the tag.
    EXPECT_LE(merged, read + (kCommands + 2) * member + 128);
    ASSERT_EQ(m_registry.RemoveCommandFile(tag), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
}

// Names are compared as wide texts by code point, with embedded NULs counted. The markers 1 to 7
// follow the order of the file, so each name can be matched with its own declaration.
TEST_F(CommandRegistryTest, NamesOrderAndMatchAsWideTextDoes)
{
    // Escaped in the file: "e" with acute, U+1D11E, U+FFFD, "a" NUL "b", and the empty name.
    ASSERT_EQ(Merge("names.json", R"({"Commands": {"b": {"Marker": "1"}, "B": {"Marker": "2"},
                                                   "\u00e9": {"Marker": "3"}, "\ud834\udd1e": {"Marker": "4"},
                                                   "\ufffd": {"Marker": "5"}, "a\u0000b": {"Marker": "6"},
                                                   "": {"Marker": "7"}}})"),
              S_OK);
    // The name with a NUL needs its length given, since a constructor from a bare pointer would
    // stop after "a".
    const Names declared{L"b", L"B", L"\u00e9", L"\U0001D11E", L"\uFFFD", std::wstring(L"a\0b", 3), L""};
    Names sorted = declared;
    // Sorting wide strings gives the order the registry must keep. With one wchar_t per code
    // point, U+FFFD comes before U+1D11E; compared as UTF-16 units, the surrogate 0xD834 would put
    // them the other way round.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(m_registry.GetCommandNames(), sorted);
    Names visited;
    // The visitor must see the same names in the same order as the list, each with a body whose
    // members can be read.
    m_registry.ForEachCommand([&visited](const std::wstring& name, const CNYXUICommandBody& body) {
        visited.push_back(name);
        EXPECT_FALSE(Marker(&body).empty());
    });
    EXPECT_EQ(visited, sorted);
    for (std::size_t i = 0; i < declared.size(); ++i)
        EXPECT_EQ(CommandMarker(declared[i]), std::to_wstring(i + 1)) << i;
    // Texts that no declaration can hold, or that only begin like one, name nothing.
    for (const std::wstring& other : {std::wstring(L"a"), std::wstring(L"a\0b\0", 4), std::wstring(L"bb"),
                                      std::wstring(1, static_cast<wchar_t>(0xD834)),
                                      std::wstring(1, static_cast<wchar_t>(0x110000)),
                                      std::wstring(1, static_cast<wchar_t>(-1))})
        EXPECT_EQ(m_registry.FindCommandBody(other), nullptr);
}

TEST_F(CommandRegistryTest, NamesSharingLongPrefixesOrderAndDeduplicateAsWideTextDoes)
{
    // Names that share a long prefix and differ near it, far past it, or in length, and
    // repeated names: the first object declared under a name wins, a non-object never does.
    const std::vector<std::string> suffixes{"10", "1", "", "123456789", "123456780", "12345678", "1234567890",
                                            "\\u0000", "\\u0000\\u0000", "\\u00e9", "~", "1", "9", "123456789"};
    // The first declaration has the bare prefix as its name and the number 5 as its value. It must
    // not take the name away from the object declared later under suffix 2, the empty one.
    std::string json = R"({"Commands": {"Drawing.Command.": 5)";
    for (std::size_t i = 0; i < suffixes.size(); ++i)
        json += ", \"Drawing.Command." + suffixes[i] + R"(": {"Marker": ")" + std::to_string(i) + "\"}";
    json += "}}";
    ASSERT_EQ(Merge("prefixes.json", json), S_OK);

    const std::wstring prefix = L"Drawing.Command.";
    // The first eleven suffixes as wide texts, at the same positions, so that index and marker
    // agree in the loop below.
    const Names wide{prefix + L"10", prefix + L"1", prefix, prefix + L"123456789", prefix + L"123456780",
                     prefix + L"12345678", prefix + L"1234567890", prefix + std::wstring(1, L'\0'),
                     prefix + std::wstring(2, L'\0'), prefix + L"\u00e9", prefix + L"~"};
    Names sorted = wide;
    // Suffix 11 repeats "1", so the next new name is "9" at position 12. It is added here because
    // it would break the match of index and marker in `wide`.
    sorted.push_back(prefix + L"9");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(m_registry.GetCommandNames(), sorted);
    for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(CommandMarker(wide[i]), std::to_wstring(i)) << i;
    // Marker 12 shows that the repeated "1" before it was skipped without disturbing what follows.
    EXPECT_EQ(CommandMarker(prefix + L"9"), L"12");
    std::size_t duplicates = 0;
    // Adds 1 for a match and 0 otherwise. Two repeats are expected, "1" and "123456789"; the
    // number under the bare prefix is recorded as a different kind of warning.
    for (const CLoadWarning& warning : m_registry.GetLoadWarningRecords())
        duplicates += warning.code == LoadWarningCode::DuplicateCommand;
    EXPECT_EQ(duplicates, 2u);
}

// The tag is made before the file is looked for, so a caller gets one even when the merge fails.
TEST_F(CommandRegistryTest, EmptyTagIsReplacedWithANewUuidEvenWhenTheFileIsMissing)
{
    std::wstring first, second;
    EXPECT_EQ(Merge("a.json", R"({"Commands": {"A": {}}})", first), S_OK);
    EXPECT_EQ(m_registry.MergeCommandFile(CString(m_dir.wfile("missing.json")), second), NYX_E_FILE_NOT_EXIST);
    // A UUID written as text has 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(first, second);
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"A")), first);

    // The loader's tag is a copy: the entries carry a made-up one.
    ASSERT_EQ(Load("b.json", R"({"Enable": {"B": {}}})"), S_OK);
    CNYXUICommandEnableBlock* block = nullptr;
    m_registry.GetEnbaleItemObject(L"B", block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Tag(block).size(), 36u);
    // The block must not have inherited the tag of the earlier merge, or removing one file would
    // take the other's entries too.
    EXPECT_NE(Tag(block), first);
}

// Both ways of loading return the same code for a missing file but log it differently, in the
// number of the log line as well as in the text. The merge line is compared whole, the other one
// in pieces.
TEST_F(CommandRegistryTest, MissingFileFailsWithItsLogLine)
{
    nyxtest::LogCapture log(NYXGetModuleLog());
    const std::wstring path = m_dir.wfile("nowhere.json");
    std::wstring tag;
    EXPECT_EQ(m_registry.MergeCommandFile(CString(path), tag), NYX_E_FILE_NOT_EXIST);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, 1);
    EXPECT_EQ(log.lines()[0].second, L"---- CNYXUICommands::MergeCommandFile failed at file<" + path + L"> not exist.\n");

    // Drops the line of the merge, so that the count below is that of the second call alone.
    log.clear();
    EXPECT_EQ(m_registry.LoadEnableBlock(CString(path), L""), NYX_E_FILE_NOT_EXIST);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, 3);
    const std::wstring line = log.lines()[0].second;
    // The fixed part of the line, up to the number behind the source name. That number moves with
    // edits to the source, so it is left out of the comparison.
    const std::wstring head = L"---- CNYXUICommands::LoadEnableBlock file not exist" + path +
                              L"<hr=0x83040857> >>>[NYXUICommands.cpp:";
    ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
    const std::wstring tail = line.substr(head.size());
    // Four characters of closing text and at least one digit. The check is fatal because substr
    // below subtracts 4 from the size.
    ASSERT_GE(tail.size(), 5u);
    EXPECT_EQ(tail.substr(tail.size() - 4), L" ]\r\n");
    const std::wstring number = tail.substr(0, tail.size() - 4);
    EXPECT_FALSE(number.empty());
    // What lies between the fixed head and the closing text must be digits and nothing else.
    EXPECT_EQ(number.find_first_not_of(L"0123456789"), std::wstring::npos) << line;

    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
    // A path whose merge failed was not recorded, so removal reports S_FALSE, its answer for an
    // unknown path.
    EXPECT_EQ(m_registry.RemoveCommandFile(CString(path)), S_FALSE);
}

// A file exists under the part of the path before the NUL. Handing the path on as a C string would
// cut it there and open that file, so the whole text has to be looked at first.
TEST_F(CommandRegistryTest, PathWithANulInsideIsNoFile)
{
    std::wstring path = m_dir.wwrite("real.json", R"({"Commands": {"A": {}}})");
    path.push_back(L'\0');
    path += L"junk";
    std::wstring tag;
    EXPECT_EQ(m_registry.MergeCommandFile(CString(path), tag), NYX_E_FILE_NOT_EXIST);
    EXPECT_EQ(m_registry.LoadEnableBlock(CString(path), L""), NYX_E_FILE_NOT_EXIST);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
}

// A file is read completely before anything is registered. In the first three rows a valid command
// "A" comes before the error and must still not appear.
TEST_F(CommandRegistryTest, RejectedDocumentRegistersNothingAndReturnsTheReadersCode)
{
    struct Row {
        const char* content;  // null: the path is a folder
        HRESULT code;
    };
    // In order: an outer brace left open, further text behind the root value, a byte that cannot
    // occur in UTF-8, and a folder in place of a file.
    const Row rows[] = {
        {R"({"Commands": {"A": {}}, "Enable": {"B": {}})", NYX_E_JSON_SYNTAX},
        {R"({"Commands": {"A": {}}}, {})", NYX_E_JSON_SYNTAX},
        {"{\"Commands\": {\"A\": {}, \"\xff\": {}}}", NYX_E_JSON_ENCODING},
        {nullptr, NYX_E_JSON_FILE_UNREADABLE},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        // Each row gets its own name, bad0 to bad3, so a warning can be matched to its path.
        const std::string name = "bad" + std::to_string(index++);
        if (!row.content) m_dir.mkdir(name);
        const CString path = row.content ? Write(name + ".json", row.content) : CString(m_dir.wfile(name));
        std::wstring tag;
        EXPECT_EQ(m_registry.MergeCommandFile(path, tag), row.code);
        // Both ways of loading go through the same reader and must return the same code.
        EXPECT_EQ(m_registry.LoadEnableBlock(path, L""), row.code);
        EXPECT_TRUE(m_registry.GetCommandNames().empty());
        EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
        // A refused file leaves no record, so there is nothing to remove by its path.
        EXPECT_EQ(m_registry.RemoveCommandFile(path), S_FALSE);
        // The reader's message, which names the file and where it went wrong, stays readable.
        ASSERT_FALSE(m_registry.GetLoadWarnings().empty());
        // The last warning belongs to the load just made; earlier rows have left theirs in the
        // same registry.
        EXPECT_NE(m_registry.GetLoadWarnings().back().find(CStringHelper::CString2WString(path)), std::wstring::npos);
    }
}

// A document that parses but has no usable section is no error. The merge succeeds and the path is
// recorded, as the S_OK from removal shows, in contrast to the S_FALSE after a refused file.
TEST_F(CommandRegistryTest, FileWithoutObjectSectionsMergesAndIsRecorded)
{
    // No section at all, an unknown one, sections of the wrong type in two variants, and a root
    // that is an array.
    const char* contents[] = {
        "{}",
        R"({"Other": {"A": {}}})",
        R"({"Commands": [], "Enable": "x"})",
        R"({"Commands": null, "Enable": 3})",
        "[1, 2]",
    };
    int index = 0;
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        const CString path = Write("empty" + std::to_string(index++) + ".json", content);
        std::wstring tag;
        EXPECT_EQ(m_registry.MergeCommandFile(path, tag), S_OK);
        EXPECT_EQ(m_registry.LoadEnableBlock(path, L""), S_OK);
        EXPECT_TRUE(m_registry.GetCommandNames().empty());
        EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
        // Removing the path inside the loop also leaves the registry as it was for the next
        // content.
        EXPECT_EQ(m_registry.RemoveCommandFile(path), S_OK);
    }
    // Only the array document is worth a warning: the others are objects without sections.
    ASSERT_EQ(m_registry.GetLoadWarnings().size(), 2u);
    // The array is the content at index 4, hence the name. It is read twice, by the merge and by
    // the load, which accounts for the two warnings.
    EXPECT_NE(m_registry.GetLoadWarnings()[0].find(L"empty4.json>: the document is not a JSON object"), std::wstring::npos);
}

// A name belongs to the first declaration read, within a file as well as between files. A name
// that is already taken does not stop the rest of the file: "B" and "Y" of the second file are
// still registered.
TEST_F(CommandRegistryTest, FirstRegistrationWinsAcrossFilesAndWithinOne)
{
    nyxtest::LogCapture log(NYXGetModuleLog());
    ASSERT_EQ(Merge("one.json", R"({"Commands": {"A": {"Marker": "one"}, "D": {"Marker": "one-first"},
                                                 "D": {"Marker": "one-second"}},
                                    "Enable": {"X": {"Marker": "one"}}})"),
              S_OK);
    ASSERT_EQ(Merge("two.json", R"({"Commands": {"A": {"Marker": "two"}, "B": {"Marker": "two"}},
                                    "Enable": {"X": {"Marker": "two"}, "Y": {"Marker": "two"}}})"),
              S_OK);
    EXPECT_EQ(CommandMarker(L"A"), L"one");
    EXPECT_EQ(CommandMarker(L"B"), L"two");
    EXPECT_EQ(CommandMarker(L"D"), L"one-first");
    EXPECT_EQ(BlockMarker(L"X"), L"one");
    EXPECT_EQ(BlockMarker(L"Y"), L"two");
    // A merge skips duplicates silently; the formatted texts are kept as load warnings.
    EXPECT_TRUE(log.lines().empty());
    // The order is that of reading: "D" repeats inside the first file, then the second file brings
    // "A" among its commands and "X" among its blocks.
    EXPECT_EQ(m_registry.GetLoadWarnings(), (Names{L"Command ID Existed! <D>", L"Command ID Existed! <A>",
                                                   L"Enable Block Existsed! <X>"}));
}

// Two rules meet here. Member names such as "COMMANDS" or "PROCEDURES" match in any letter case,
// while the names that files give to commands and blocks must match exactly.
TEST_F(CommandRegistryTest, NamesAreCaseSensitiveWhileMemberNamesAreNot)
{
    ASSERT_EQ(Merge("case.json", R"({"COMMANDS": {"Open": {"Marker": "upper", "PROCEDURES": [{"BodyName": "u"}],
                                                           "ENABLE": "Blk"},
                                                  "open": {"Marker": "lower"}},
                                     "enable": {"Blk": {"Marker": "blk"}}})"),
              S_OK);
    // Both names exist side by side, and the capital letter sorts first.
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"Open", L"open"}));
    // Each of the two commands gets its own declaration, not the first that matches by case.
    EXPECT_EQ(CommandMarker(L"Open"), L"upper");
    EXPECT_EQ(CommandMarker(L"open"), L"lower");
    EXPECT_EQ(CommandMarker(L"OPEN"), L"<none>");

    OwnedList<CProcedureBody> bodies;
    EXPECT_EQ(m_registry.GetExecutionProcedureBodies(L"Open", bodies.get()), S_OK);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies.at(0)->GetBodyName(), L"u");
    // A known command asked for in another letter case counts as not found, and this lookup
    // reports that as an error.
    EXPECT_EQ(m_registry.GetExecutionProcedureBodies(L"OPEN", bodies.get()), NYX_E_COMMAND_NOT_FOUND);

    CNYXUICommandEnableBlock* block = nullptr;
    m_registry.GetEnbaleItemObject(L"blk", block);
    EXPECT_EQ(block, nullptr);
    // Reaches the block through the command's "ENABLE" member, whose text "Blk" has the exact
    // case, after the direct lookup of "blk" found nothing.
    m_registry.GetEnableBlock(L"Open", block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Marker(block), L"blk");
}

// The second merge registers nothing, since each name is taken, so its tag marks no entry. The
// merge still succeeds.
TEST_F(CommandRegistryTest, MergingTheSameFileTwiceKeepsTheFirstTag)
{
    const char* json = R"({"Commands": {"A": {}, "B": {}}, "Enable": {"X": {}}})";
    std::wstring first = L"first", second = L"second";
    ASSERT_EQ(Merge("same.json", json, first), S_OK);
    ASSERT_EQ(Merge("same.json", json, second), S_OK);
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"A")), L"first");
    // One warning for each repeated declaration: "A", "B" and "X".
    EXPECT_EQ(m_registry.GetLoadWarnings().size(), 3u);

    // Removal by a tag that no entry carries succeeds and changes nothing.
    EXPECT_EQ(m_registry.RemoveCommandFile(std::wstring(L"second")), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B"}));
    // Removal by path finds the entries through the tag of the first merge, although the path was
    // last merged under another.
    EXPECT_EQ(m_registry.RemoveCommandFile(CString(m_dir.wfile("same.json"))), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
    EXPECT_EQ(m_registry.RemoveCommandFile(CString(m_dir.wfile("same.json"))), S_FALSE);
}

// Entries are removed by the tag they carry, whichever file they came from. A declaration that
// lost to an earlier one is not kept in reserve, so removing the winner leaves the name free.
TEST_F(CommandRegistryTest, RemovalByTagTakesAllItsEntriesAndLeavesNoReplacement)
{
    std::wstring one = L"t1", two = L"t2";
    ASSERT_EQ(Merge("one.json", R"({"Commands": {"A": {"Marker": "one"}, "B": {}, "C": {}},
                                    "Enable": {"X": {}, "Y": {}}})",
                    one),
              S_OK);
    ASSERT_EQ(Merge("two.json", R"({"Commands": {"A": {"Marker": "two"}, "Z": {}}, "Enable": {"X": {}, "W": {}}})",
                    two),
              S_OK);
    // Gives a block from another file the tag t1, so that one removal has to cover a command file
    // and an enable-block file.
    ASSERT_EQ(Load("blocks.json", R"({"Enable": {"V": {}}})", L"t1"), S_OK);

    // Tags compare case-sensitively, and an empty tag marks nothing.
    EXPECT_EQ(m_registry.RemoveCommandFile(std::wstring(L"T1")), S_OK);
    EXPECT_EQ(m_registry.RemoveCommandFile(std::wstring()), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B", L"C", L"Z"}));

    // Takes "Z" and "W" alone. "A" and "X" also appear in the second file, but the registered ones
    // came from the first and carry t1.
    EXPECT_EQ(m_registry.RemoveCommandFile(two), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B", L"C"}));
    EXPECT_EQ(CommandMarker(L"A"), L"one");
    EXPECT_EQ(BlockNames(), (Names{L"V", L"X", L"Y"}));

    // "A" does not come back with the declaration of the second file.
    EXPECT_EQ(m_registry.RemoveCommandFile(one), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
    // The file table still knows the paths; only their entries are gone.
    EXPECT_EQ(m_registry.RemoveCommandFile(CString(m_dir.wfile("two.json"))), S_OK);
}

// Removal by path also drops the record of the file, after which the file may be merged like a new
// one. This is the way to reload a changed file: without the removal, the old "A" would win over
// the new one.
TEST_F(CommandRegistryTest, RemovalByPathForgetsTheFileSoThatItCanBeMergedAgain)
{
    ASSERT_EQ(Merge("cmd.json", R"({"Commands": {"A": {"Marker": "old"}}})"), S_OK);
    ASSERT_EQ(Merge("other.json", R"({"Commands": {"O": {}}})"), S_OK);
    // An unknown path answers S_FALSE and leaves the entries of the other files alone.
    EXPECT_EQ(m_registry.RemoveCommandFile(CString(m_dir.wfile("unknown.json"))), S_FALSE);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"O"}));

    const CString path = Write("cmd.json", R"({"Commands": {"A": {"Marker": "new"}, "B": {}}})");
    // The file on disk already has its new content, yet what goes is what was registered from the
    // old one. Removal works from the registry's records and does not read the file.
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"O"}));
    std::wstring tag = L"again";
    ASSERT_EQ(m_registry.MergeCommandFile(path, tag), S_OK);
    EXPECT_EQ(CommandMarker(L"A"), L"new");
    // "B" exists only in the new content, so its name shows that the file was read again.
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B", L"O"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"O"}));
}

TEST_F(CommandRegistryTest, RemovalByPathTakesTheEntriesOfEveryTagThePathWasMergedUnder)
{
    // A file that gained a command between two merges: the new command carries the second tag.
    const CString path = Write("grow.json", R"({"Commands": {"K": {}}})");
    std::wstring first = L"first", second = L"second";
    ASSERT_EQ(m_registry.MergeCommandFile(path, first), S_OK);
    // The file now declares "K" a second time. Since "K" is taken under the first tag, the second
    // merge adds just "N" and "E", and the file's entries are spread over two tags.
    Write("grow.json", R"({"Commands": {"K": {}, "N": {}}, "Enable": {"E": {}}})");
    ASSERT_EQ(m_registry.MergeCommandFile(path, second), S_OK);
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"N")), L"second");
    // Both tags recorded for the path must be followed, or "K" or "N" would stay behind.
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_FALSE);

    // A file removed by its tag and merged again: the path still maps to its first tag, and
    // its entries now carry the second.
    std::wstring t1 = L"t1", t2 = L"t2";
    ASSERT_EQ(m_registry.MergeCommandFile(path, t1), S_OK);
    // Removal by tag takes the entries but keeps the record of the path, so the merge that follows
    // adds t2 to a path already known under t1.
    EXPECT_EQ(m_registry.RemoveCommandFile(t1), S_OK);
    ASSERT_EQ(m_registry.MergeCommandFile(path, t2), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"K", L"N"}));
    // Going by the first tag alone would remove nothing here, because the entries carry t2.
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
    EXPECT_EQ(m_registry.RemoveCommandFile(path), S_FALSE);

    // The same for an enable-block file loaded twice.
    const CString blocks = Write("blocks.json", R"({"Enable": {"B1": {}}})");
    ASSERT_EQ(m_registry.LoadEnableBlock(blocks, L"b1"), S_OK);
    Write("blocks.json", R"({"Enable": {"B1": {}, "B2": {}}})");
    // "B1" stays under b1 and "B2" arrives under b2, so the removal below again has two tags to
    // follow.
    ASSERT_EQ(m_registry.LoadEnableBlock(blocks, L"b2"), S_OK);
    EXPECT_EQ(BlockNames(), (Names{L"B1", L"B2"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(blocks), S_OK);
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
}

// A path is forgotten together with another only if no tag of its own remains. If "b" were
// forgotten with "a", its entries under u could no longer be removed by its path.
TEST_F(CommandRegistryTest, RemovalByPathForgetsOtherPathsOnlyWhenNoneOfTheirTagsIsLeft)
{
    // "a" and "b" share tag t; "b" was also merged under u. Removing "a" takes t's entries and
    // forgets "a"; "b" stays recorded, with its entries under u, until it is removed too.
    const CString a = Write("a.json", R"({"Commands": {"A": {}}})");
    const CString b = Write("b.json", R"({"Commands": {"B": {}}})");
    const CString c = Write("c.json", R"({"Commands": {"C": {}}})");
    std::wstring t = L"t", u = L"u", v = L"v";
    ASSERT_EQ(m_registry.MergeCommandFile(a, t), S_OK);
    ASSERT_EQ(m_registry.MergeCommandFile(b, t), S_OK);
    ASSERT_EQ(m_registry.MergeCommandFile(c, t), S_OK);
    // Clears the entries of all three files while their paths stay recorded under t.
    ASSERT_EQ(m_registry.RemoveCommandFile(t), S_OK);
    Write("b.json", R"({"Commands": {"B": {}, "B2": {}}})");
    ASSERT_EQ(m_registry.MergeCommandFile(b, u), S_OK);
    ASSERT_EQ(m_registry.MergeCommandFile(c, v), S_OK);
    // The entries are now "B" and "B2" under u, "C" under v and "A" under t, while the records of
    // "b" and "c" also name t.
    ASSERT_EQ(m_registry.MergeCommandFile(a, t), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B", L"B2", L"C"}));

    // Takes the entries under t, which is "A" alone, and drops t from consideration for the other
    // two paths.
    EXPECT_EQ(m_registry.RemoveCommandFile(a), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"B", L"B2", L"C"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(b), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"C"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(c), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    // Each path was forgotten at its own removal, so a second one finds none of them.
    for (const CString& path : {a, b, c}) EXPECT_EQ(m_registry.RemoveCommandFile(path), S_FALSE);
}

// The counterpart of the test before: here the shared tag is the only one "b" has.
TEST_F(CommandRegistryTest, RemovalByPathForgetsAnotherPathWhoseOnlyTagWentWithIt)
{
    // "a" and "b" were merged under t alone: removing "a" takes "b"'s entries too, so "b" must
    // be forgotten as well, or it could never be merged again.
    const CString a = Write("a.json", R"({"Commands": {"A": {}}})");
    const CString b = Write("b.json", R"({"Commands": {"B": {}}})");
    std::wstring t = L"t";
    ASSERT_EQ(m_registry.MergeCommandFile(a, t), S_OK);
    ASSERT_EQ(m_registry.MergeCommandFile(b, t), S_OK);
    EXPECT_EQ(m_registry.RemoveCommandFile(a), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    // S_FALSE shows that the record of "b" went with the removal of "a", not just its entries.
    EXPECT_EQ(m_registry.RemoveCommandFile(b), S_FALSE);

    // Merged again under a new tag, "b" belongs to that tag alone: removing it by path leaves
    // nothing, and a removal by the old tag finds nothing of it.
    std::wstring w = L"w";
    ASSERT_EQ(m_registry.MergeCommandFile(b, w), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"B"}));
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"B")), L"w");
    // The record made by the new merge must not have kept t, and no entry carries it, so this
    // removal changes nothing.
    EXPECT_EQ(m_registry.RemoveCommandFile(t), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"B"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(b), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
}

// Unlike a merge, loading an enable-block file writes a log line for a block whose name is taken.
// The block from the command file stays, and the remaining blocks are still registered.
TEST_F(CommandRegistryTest, EnableBlockFileRepeatingANameLogsItOnce)
{
    // Done before the log is captured, so that the captured lines come from the load alone.
    ASSERT_EQ(Merge("cmd.json", R"({"Enable": {"X": {"Marker": "command file"}}})"), S_OK);
    nyxtest::LogCapture log(NYXGetModuleLog());
    ASSERT_EQ(Load("blocks.json", R"({"Commands": {"C": {}},
                                      "Enable": {"X": {"Marker": "block file"}, "Y": {"Marker": "y"}}})"),
              S_OK);
    // The single expected line, with its number and its text. The same duplicate is also kept as a
    // load warning, in other words, as checked at the end.
    EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::wstring>>{
                               {1, L"---- CNYXUICommands::MergeCommandFile enable block exist same name<X>.\n"}}));
    EXPECT_EQ(BlockMarker(L"X"), L"command file");
    EXPECT_EQ(BlockMarker(L"Y"), L"y");
    // An enable-block file declares no commands.
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_EQ(m_registry.GetLoadWarnings(), (Names{L"Enable Block Existsed! <X>"}));
}

TEST_F(CommandRegistryTest, BlockNamesAndPathsCannotForgeLogLines)
{
    // A duplicate block whose name holds a line end of its own, and a missing file whose path
    // does, each give one line with the control characters escaped.
    const char* name = R"(X\n---- CNYXUICommands::MergeCommandFile forged\r)";
    // In the raw string \n is two characters, which the JSON reader turns into a real line feed,
    // so the registered name does contain one. This first load only takes the name; the second one
    // makes it a duplicate and is the one that logs.
    ASSERT_EQ(Load("first.json", std::string(R"({"Enable": {")") + name + R"(": {}}})"), S_OK);
    nyxtest::LogCapture log(NYXGetModuleLog());
    ASSERT_EQ(Load("again.json", std::string(R"({"Enable": {")") + name + R"(": {}}})"), S_OK);
    // Here the C++ literal itself puts a real line feed and a tab into the path.
    const std::wstring missing = m_dir.wfile("no\nsuch\tfile.json");
    EXPECT_EQ(m_registry.LoadEnableBlock(CString(missing), L""), NYX_E_FILE_NOT_EXIST);
    std::wstring tag;
    EXPECT_EQ(m_registry.MergeCommandFile(CString(missing), tag), NYX_E_FILE_NOT_EXIST);
    const auto lines = log.lines();
    // One line for each of the three calls. An unescaped line end would let a single entry look
    // like two lines in the log.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, L"---- CNYXUICommands::MergeCommandFile enable block exist same name<"
                               L"X\\n---- CNYXUICommands::MergeCommandFile forged\\r>.\n");
    const std::wstring escapedPath = m_dir.wfile("no\\nsuch\\tfile.json");
    // rfind with position 0 tests whether the text starts this way. The rest of the line holds a
    // source position and is not compared.
    EXPECT_EQ(lines[1].second.rfind(L"---- CNYXUICommands::LoadEnableBlock file not exist" + escapedPath + L"<hr=", 0),
              0u);
    EXPECT_EQ(lines[2].second,
              L"---- CNYXUICommands::MergeCommandFile failed at file<" + escapedPath + L"> not exist.\n");
}

// The same two duplicates are made under each language, and just the wording of the warnings may
// differ.
TEST_F(CommandRegistryTest, DuplicateTextsFollowTheUILanguage)
{
    struct Row {
        LANGID language;
        std::wstring command;
        std::wstring block;
    };
    // The texts are compared to the character: the Chinese texts for blocks have no space before
    // the angle bracket, while those for commands do.
    const Row rows[] = {
        {LANG_ENGLISH_US, L"Command ID Existed! <Dup>", L"Enable Block Existsed! <Dup>"},
        {LANG_CHINESE_SIMPLIFIED, L"命令配置重复 <Dup>", L"灰亮显控制块配置重复<Dup>"},
        {LANG_CHINESE_TRADITIONAL, L"命令配置重復 <Dup>", L"灰亮顯控制塊配置重復<Dup>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        NyxSetUILanguage(row.language);
        // A fresh registry for each language, so the warnings of one row do not run into the next.
        CNYXUICommands registry;
        // "Dup" stands twice among the commands but once among the blocks. The merge therefore
        // warns about the command, and loading the same file again warns about the block. The load
        // ignores commands, so it adds no further warning for them.
        const CString path = Write("dup.json", R"({"Commands": {"Dup": {}, "Dup": {}}, "Enable": {"Dup": {}}})");
        std::wstring tag;
        ASSERT_EQ(registry.MergeCommandFile(path, tag), S_OK);
        ASSERT_EQ(registry.LoadEnableBlock(path, L""), S_OK);
        EXPECT_EQ(registry.GetLoadWarnings(), (Names{row.command, row.block}));
    }
}

// A wrong value costs its own entry and nothing else: "B" stands between two of them and is
// registered.
TEST_F(CommandRegistryTest, MemberThatIsNoObjectIsSkippedWithAWarning)
{
    const CString path = Write("mixed.json", R"({"Commands": {"A": 1, "B": {"Marker": "b"}, "C": [{}]},
                                                 "Enable": {"X": "text", "Y": {"Marker": "y"}}})");
    std::wstring tag;
    ASSERT_EQ(m_registry.MergeCommandFile(path, tag), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"B"}));
    EXPECT_EQ(BlockNames(), (Names{L"Y"}));
    const std::wstring file = path.str();
    // Warnings come in the order of declaration, commands before blocks, and each names the file,
    // the member and its section.
    EXPECT_EQ(m_registry.GetLoadWarnings(),
              (Names{L"File <" + file + L">: member <A> of \"Commands\" is not an object and was skipped.",
                     L"File <" + file + L">: member <C> of \"Commands\" is not an object and was skipped.",
                     L"File <" + file + L">: member <X> of \"Enable\" is not an object and was skipped."}));
}

// The registry takes an entry as soon as it is an object and does not look inside. A wrong type
// further down raises an error only when the getter for that member is called.
TEST_F(CommandRegistryTest, MalformedMembersRaiseOnlyWhenAskedFor)
{
    ASSERT_EQ(Merge("bad-members.json",
                    R"({"Commands": {"P": {"Procedures": {}, "CustomData": [{"BodyName": "c"}]},
                                     "Q": {"CustomData": "x"}},
                        "Enable": {"E": {"Relation": "or"}, "F": {"EnableItems": 5}}})"),
              S_OK);
    CProcedureBody kept;
    // A plain list with a pointer to a local object. It must not be an OwnedList, which would
    // delete what it holds. After the error the list must still hold exactly this pointer.
    std::list<CProcedureBody*> untouched{&kept};
    auto raised = CatchJsonError([&] { m_registry.GetExecutionProcedureBodies(L"P", untouched); });
    EXPECT_EQ(raised.code, NYX_E_JSON_MEMBER_WRONG_TYPE);
    EXPECT_EQ(raised.message, L"json member [Procedures] is not Array!");
    EXPECT_EQ(untouched, std::list<CProcedureBody*>{&kept});

    OwnedList<CProcedureBody> custom;
    // The same command's other array is sound and can still be read.
    EXPECT_EQ(m_registry.GetCustomProcedureBodies(L"P", custom.get()), S_OK);
    ASSERT_EQ(custom.size(), 1u);
    raised = CatchJsonError([&] { m_registry.GetCustomProcedureBodies(L"Q", untouched); });
    EXPECT_EQ(raised.code, NYX_E_JSON_MEMBER_WRONG_TYPE);
    EXPECT_EQ(raised.message, L"json member [CustomData] is not Array!");

    struct BlockRow {
        const wchar_t* name;
        HRESULT code;
        const wchar_t* message;
    };
    // A block without "EnableItems" raises an error, whereas a command without "Procedures" just
    // gives an empty list. Absence and wrong type have different codes.
    for (const BlockRow& row : {BlockRow{L"E", NYX_E_JSON_MEMBER_NOT_EXIST, L"json member [EnableItems] not exist!"},
                                BlockRow{L"F", NYX_E_JSON_MEMBER_WRONG_TYPE, L"json member [EnableItems] is not Array!"}}) {
        CNYXUICommandEnableBlock* block = nullptr;
        m_registry.GetEnbaleItemObject(row.name, block);
        ASSERT_NE(block, nullptr);
        raised = CatchJsonError([&] { OwnedList<CNYXUICommandEnableItemBlock> items(block->GetEnableItems()); });
        EXPECT_EQ(raised.code, row.code);
        EXPECT_EQ(raised.message, row.message);
    }
}

// The two lookups differ for an unknown name: for execution it is an error, for custom data it is
// S_OK. An empty name is S_OK for both. In these cases the caller's list stays as it was.
TEST_F(CommandRegistryTest, ProcedureLookupsByName)
{
    ASSERT_EQ(Merge("cmd.json", R"({"Commands": {"Run": {"Procedures": [{"BodyName": "a"}, {"BodyName": "b"}],
                                                         "CustomData": [{"BodyName": "c"}]},
                                                 "Bare": {}}})"),
              S_OK);
    CProcedureBody kept;
    using Lookup = std::function<HRESULT(std::list<CProcedureBody*>&)>;
    // When `keptStays` is true, `names` is not looked at and the list must be unchanged; otherwise
    // it is the complete expected content.
    struct Row {
        const char* what;
        Lookup lookup;
        HRESULT code;
        std::vector<std::wstring> names;  // empty with keptStays: the list is left as it was
        bool keptStays;
    };
    // "run" differs from "Run" in case alone and therefore counts as unknown. "Bare" exists
    // without procedures, so its lookup succeeds and empties the list, unlike the lookup of an
    // unknown name.
    const Row rows[] = {
        {"execution, empty name", [&](auto& l) { return m_registry.GetExecutionProcedureBodies(L"", l); }, S_OK, {}, true},
        {"execution, unknown", [&](auto& l) { return m_registry.GetExecutionProcedureBodies(L"run", l); },
         NYX_E_COMMAND_NOT_FOUND, {}, true},
        {"execution, found", [&](auto& l) { return m_registry.GetExecutionProcedureBodies(L"Run", l); }, S_OK,
         {L"a", L"b"}, false},
        {"execution, no procedures", [&](auto& l) { return m_registry.GetExecutionProcedureBodies(L"Bare", l); },
         S_OK, {}, false},
        {"custom, empty name", [&](auto& l) { return m_registry.GetCustomProcedureBodies(L"", l); }, S_OK, {}, true},
        {"custom, unknown", [&](auto& l) { return m_registry.GetCustomProcedureBodies(L"Nope", l); }, S_OK, {}, true},
        {"custom, found", [&](auto& l) { return m_registry.GetCustomProcedureBodies(L"Run", l); }, S_OK, {L"c"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Preset with one pointer, so that a list left alone can be told from one that was
        // emptied.
        std::list<CProcedureBody*> list{&kept};
        const HRESULT hr = row.lookup(list);
        EXPECT_EQ(hr, row.code);
        if (row.keptStays) {
            EXPECT_EQ(list, std::list<CProcedureBody*>{&kept});
            continue;
        }
        // The old node is dropped without deleting what it pointed to (kept lives on the stack).
        OwnedList<CProcedureBody> received(list);
        ASSERT_EQ(received.size(), row.names.size());
        for (size_t i = 0; i < row.names.size(); ++i) EXPECT_EQ(received.at(i)->GetBodyName(), row.names[i]);
    }
}

// An item carries a number, a menu text and a command text. The numbers and menu texts match
// nothing in the file, so a lookup can succeed through the command text alone.
TEST_F(CommandRegistryTest, LookupsByItemUseTheCommandIdText)
{
    ASSERT_EQ(Merge("cmd.json", R"({"Commands": {"Run": {"Procedures": [{"BodyName": "a"}],
                                                         "CustomData": [{"BodyName": "c"}, {"BodyName": "d"}],
                                                         "Enable": "Gate"},
                                                 "Plain": {}, "Blank": {"Enable": ""}},
                                    "Enable": {"Gate": {"Marker": "gate"}}})"),
              S_OK);
    CNYXUICommandItem run(1u, CString(L"m1"), CString(L"Run"));
    CNYXUICommandItem plain(2u, CString(L"m2"), CString(L"Plain"));
    CNYXUICommandItem blank(3u, CString(L"m3"), CString(L"Blank"));
    CNYXUICommandItem unknown(4u, CString(L"m4"), CString(L"Nope"));

    // The command has one procedure and two custom entries, so the sizes tell the lists apart.
    OwnedList<CProcedureBody> execution, custom;
    EXPECT_EQ(m_registry.GetExecutionProcedureBodies(&run, execution.get()), S_OK);
    EXPECT_EQ(execution.size(), 1u);
    EXPECT_EQ(m_registry.GetCustomProcedureBodies(&run, custom.get()), S_OK);
    EXPECT_EQ(custom.size(), 2u);
    EXPECT_EQ(m_registry.GetExecutionProcedureBodies(&unknown, execution.get()), NYX_E_COMMAND_NOT_FOUND);

    // Expected results of the two lookups that answer S_OK in each of these rows, so their outputs
    // must be compared to see what happened.
    struct Row {
        CNYXUICommandItem* item;
        std::wstring enableName;   // after presetting "keep"
        std::wstring blockMarker;  // "<none>": left null
    };
    // "Plain" has no "Enable" and leaves the name as it was. "Blank" has an empty one, which is
    // written over the preset text and then leads to no block.
    const Row rows[] = {
        {&run, L"Gate", L"gate"},
        {&plain, L"keep", L"<none>"},
        {&blank, L"", L"<none>"},
        {&unknown, L"keep", L"<none>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item->GetCommandIDText().GetString());
        // The preset text shows whether the lookup wrote to its output at all.
        CString name(L"keep");
        EXPECT_EQ(m_registry.GetEnableItemName(row.item, name), S_OK);
        EXPECT_EQ(name.str(), row.enableName);
        CNYXUICommandEnableBlock* block = nullptr;
        EXPECT_EQ(m_registry.GetEnbaleItemObject(row.item, block), S_OK);
        EXPECT_EQ(block ? Marker(block) : L"<none>", row.blockMarker);
    }
}

TEST_F(CommandRegistryTest, LookupsByItemRefuseNullItemsAndEmptyText)
{
    // A command with an empty name is registered on purpose, so the refusals below come from the
    // check of the item and not from a failed search.
    ASSERT_EQ(Merge("cmd.json", R"({"Commands": {"": {"Procedures": [{}], "Enable": "G"}}, "Enable": {"G": {}}})"),
              S_OK);
    CNYXUICommandItem empty(1u, CString(L"m"), CString(L""));
    CProcedureBody kept;
    // The cast gives both list elements one type, as the loop over a braced list needs.
    for (CNYXUICommandItem* item : {static_cast<CNYXUICommandItem*>(nullptr), &empty}) {
        SCOPED_TRACE(item ? "empty text" : "null item");
        std::list<CProcedureBody*> list{&kept};
        CString name(L"keep");
        EXPECT_EQ(m_registry.GetExecutionProcedureBodies(item, list), E_INVALIDARG);
        EXPECT_EQ(m_registry.GetCustomProcedureBodies(item, list), E_INVALIDARG);
        EXPECT_EQ(m_registry.GetEnableItemName(item, name), E_INVALIDARG);
        // A refused call must leave both outputs as they were.
        EXPECT_EQ(list, std::list<CProcedureBody*>{&kept});
        EXPECT_EQ(name.str(), L"keep");
    }
    CNYXUICommandEnableBlock* block = nullptr;
    // The cast picks the overload that takes an item, since a bare nullptr does not say which one
    // is meant.
    EXPECT_EQ(m_registry.GetEnbaleItemObject(static_cast<CNYXUICommandItem*>(nullptr), block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    // The block lookup by item does not refuse an empty text: it is looked up like any name.
    EXPECT_EQ(m_registry.GetEnbaleItemObject(&empty, block), S_OK);
    // The empty text leads to the command with the empty name, and its "Enable" text leads on to
    // block "G".
    EXPECT_NE(block, nullptr);
}

// Each way of having no block ends in S_OK and an untouched pointer: no "Enable" member, a name
// without a block, a name in another letter case, an unknown command and an empty one.
TEST_F(CommandRegistryTest, EnableBlockOfACommand)
{
    ASSERT_EQ(Merge("cmd.json", R"({"Commands": {"Gated": {"Enable": "Gate"}, "NoEnable": {},
                                                 "Dangling": {"Enable": "Missing"}, "Lower": {"Enable": "gate"}},
                                    "Enable": {"Gate": {"Marker": "gate"}}})"),
              S_OK);
    struct Row {
        const wchar_t* command;
        std::wstring marker;  // "<none>": the out-pointer keeps its preset
    };
    // "Dangling" and "Lower" both name a block that does not exist, the second because "gate" is
    // not "Gate".
    for (const Row& row : {Row{L"Gated", L"gate"}, Row{L"NoEnable", L"<none>"}, Row{L"Dangling", L"<none>"},
                           Row{L"Lower", L"<none>"}, Row{L"Unknown", L"<none>"}, Row{L"", L"<none>"}}) {
        SCOPED_TRACE(row.command);
        CNYXUICommandEnableBlock* block = nullptr;
        EXPECT_EQ(m_registry.GetEnableBlock(row.command, block), S_OK);
        EXPECT_EQ(block ? Marker(block) : L"<none>", row.marker);
    }
}

// An item refers to another block when its condition type is "Enable", in any letter case, and its
// "Class" is then that block's name.
TEST_F(CommandRegistryTest, ChildBlockOfAnEnableItem)
{
    ASSERT_EQ(Load("blocks.json", R"({"Enable": {
        "Parent": {"EnableItems": [{"ConditionType": "Enable", "Class": "Child"},
                                   {"ConditionType": "attributevalue", "Class": "Part"},
                                   {"ConditionType": "enable", "Class": "Missing"},
                                   {"Class": "Child"}]},
        "Child": {"Marker": "child"}}})"),
              S_OK);
    CNYXUICommandEnableBlock* parent = nullptr;
    m_registry.GetEnbaleItemObject(L"Parent", parent);
    ASSERT_NE(parent, nullptr);
    OwnedList<CNYXUICommandEnableItemBlock> items(parent->GetEnableItems());
    // Fatal, because the items are used by their position below: 0 has a child, 1 has another
    // type, 2 names a missing block and 3 has no type.
    ASSERT_EQ(items.size(), 4u);

    nyxtest::LogCapture log(NYXGetModuleLog());
    CNYXUICommandEnableBlock* block = nullptr;
    EXPECT_EQ(m_registry.GetChildEnableBlock(nullptr, block), E_INVALIDARG);
    EXPECT_EQ(m_registry.GetChildEnableBlock(items.at(0), block), S_OK);
    // Found through "Class", which names the registered block "Child".
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Marker(block), L"child");

    // Set back to null, so that the pointer from the lookup before cannot pass for a result.
    block = nullptr;
    // A reference to a missing block is no error and leaves no log line; the null pointer is the
    // answer.
    EXPECT_EQ(m_registry.GetChildEnableBlock(items.at(2), block), S_OK);
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(m_registry.GetChildEnableBlock(items.at(1), block), E_FAIL);
    // This item's "Class" names an existing block, but without the condition type it is refused
    // all the same, so the type decides and not the name.
    EXPECT_EQ(m_registry.GetChildEnableBlock(items.at(3), block), E_FAIL);
    EXPECT_EQ(block, nullptr);
    const std::wstring line = L"---- CNYXUICommands::GetChildEnableBlocks failed at item<Part> is not a composition block.\n";
    const std::wstring second = L"---- CNYXUICommands::GetChildEnableBlocks failed at item<Child> is not a composition block.\n";
    // The null item at the start returned an error without logging, so just the two refused items
    // are listed.
    EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::wstring>>{{1, line}, {1, second}}));
}

// The caller gets its own map, but the pointers in it are those of the registry. The blocks are
// not copied and remain valid only as long as the registry keeps them.
TEST_F(CommandRegistryTest, AllEnableBlocksIsACopyOfTheTable)
{
    ASSERT_EQ(Load("blocks.json", R"({"Enable": {"B": {}, "A": {}}})"), S_OK);
    auto all = m_registry.GetAllEnableBlock();
    ASSERT_EQ(all.size(), 2u);
    CNYXUICommandEnableBlock* a = nullptr;
    m_registry.GetEnbaleItemObject(L"A", a);
    EXPECT_EQ(all.at(L"A"), a);
    // Clearing the copy must leave the registry's own table as it is.
    all.clear();
    EXPECT_EQ(m_registry.GetAllEnableBlock().size(), 2u);
}

// Since removal goes by the tag, a value written in the file must not survive the merge, or the
// entry would escape the removal of its file.
TEST_F(CommandRegistryTest, TagCarriedByTheFileIsReplacedByTheMergesTag)
{
    std::wstring tag = L"real";
    ASSERT_EQ(Merge("forged.json", R"({"Commands": {"A": {"*DynamicAdd": "forged"}, "B": {"*dynamicadd": "forged"}},
                                       "Enable": {"X": {"*DynamicAdd": "forged"}}})",
                    tag),
              S_OK);
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"A")), L"real");
    // "B" spells the member in lower case. It must be recognised as the same member, because a
    // second one next to it would leave two candidates.
    EXPECT_EQ(Tag(m_registry.FindCommandBody(L"B")), L"real");
    // Nothing carries the text from the file any more, so this removal succeeds without effect.
    EXPECT_EQ(m_registry.RemoveCommandFile(std::wstring(L"forged")), S_OK);
    EXPECT_EQ(m_registry.GetCommandNames(), (Names{L"A", L"B"}));
    EXPECT_EQ(m_registry.RemoveCommandFile(tag), S_OK);
    EXPECT_TRUE(m_registry.GetCommandNames().empty());
    EXPECT_TRUE(m_registry.GetAllEnableBlock().empty());
}

// The registry answers from the document in memory and does not go back to the file, so the file
// may be deleted once it has been merged.
TEST_F(CommandRegistryTest, HandedOutObjectsOutliveTheFileOnDisk)
{
    const CString path = Write("gone.json", R"({"Commands": {"A": {"Procedures": [{"BodyName": "a"}]}}})");
    std::wstring tag;
    ASSERT_EQ(m_registry.MergeCommandFile(path, tag), S_OK);
    // Deletes the file before the first lookup, so the bodies below cannot come from a later read.
    ASSERT_EQ(std::remove(m_dir.file("gone.json").c_str()), 0);
    OwnedList<CProcedureBody> bodies;
    ASSERT_EQ(m_registry.GetExecutionProcedureBodies(L"A", bodies.get()), S_OK);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies.at(0)->GetBodyName(), L"a");
}

// Each row causes exactly one warning and compares its fields one by one. Programs can thus tell
// the kind from the code and the place from the numbers, without taking the text apart.
TEST_F(CommandRegistryTest, LoadWarningsKeepTheirKindFileAndPlace)
{
    // Line and column count from 1; 0 in both means that the warning has no place in the text.
    // `reason` is filled for files the reader refuses, `name` for a declaration that was skipped.
    struct Row {
        const char* content;  // null: the path is a folder
        LoadWarningCode code;
        HRESULT status;
        std::size_t line;
        std::size_t column;
        const wchar_t* reason;
        const wchar_t* name;
        const char* codeName;
    };
    // The places can be counted out. In the first row the third line is two blanks, "B" in columns
    // 3 to 5, a blank, and at column 7 a brace where the colon was due. In the second row the bad
    // byte is the 16th, right after the opening quote of the name.
    const Row rows[] = {
        {"{\"Commands\": {\n  \"A\": {},\n  \"B\" {}}}", LoadWarningCode::JsonSyntax, NYX_E_JSON_SYNTAX, 3, 7,
         L"Missing a colon after a name of object member.", L"", "json-syntax"},
        {"{\"Commands\": {\"\xff\": {}}}", LoadWarningCode::JsonEncoding, NYX_E_JSON_ENCODING, 1, 16,
         L"invalid UTF-8 in a string", L"", "json-encoding"},
        {nullptr, LoadWarningCode::FileUnreadable, NYX_E_JSON_FILE_UNREADABLE, 0, 0, L"Is a directory", L"",
         "file-unreadable"},
        {"[]", LoadWarningCode::DocumentNotObject, S_OK, 0, 0, L"", L"", "document-not-object"},
        {R"({"Commands": {"Dup": {}, "Dup": {}}})", LoadWarningCode::DuplicateCommand, S_OK, 0, 0, L"", L"Dup",
         "duplicate-command"},
        {R"({"Enable": {"E": {}, "E": {}}})", LoadWarningCode::DuplicateEnableBlock, S_OK, 0, 0, L"", L"E",
         "duplicate-enable-block"},
        {R"({"Commands": {"N": 1}})", LoadWarningCode::CommandNotObject, S_OK, 0, 0, L"", L"N", "command-not-object"},
        {R"({"Enable": {"X": []}})", LoadWarningCode::EnableBlockNotObject, S_OK, 0, 0, L"", L"X",
         "enable-block-not-object"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        // A fresh registry for each row, so that exactly one record is present.
        CNYXUICommands registry;
        const std::string name = "warn" + std::to_string(index++);
        if (!row.content) m_dir.mkdir(name);
        const CString path = row.content ? Write(name + ".json", row.content) : CString(m_dir.wfile(name));
        std::wstring tag;
        // The merge returns the status the warning keeps. For a skipped declaration that is S_OK,
        // as the file itself was accepted.
        EXPECT_EQ(registry.MergeCommandFile(path, tag), row.status);
        ASSERT_EQ(registry.GetLoadWarningRecords().size(), 1u);
        const CLoadWarning& warning = registry.GetLoadWarningRecords().front();
        EXPECT_EQ(warning.code, row.code);
        // Programs may rely on these short names, so they are compared literally.
        EXPECT_STREQ(LoadWarningCodeName(warning.code), row.codeName);
        EXPECT_EQ(warning.status, row.status);
        EXPECT_EQ(warning.file, path.str());
        EXPECT_EQ(warning.line, row.line);
        EXPECT_EQ(warning.column, row.column);
        EXPECT_EQ(warning.reason, row.reason);
        EXPECT_EQ(warning.name, row.name);
        // The text is the one the registry always showed: for a refused file, the reader's own
        // message.
        EXPECT_EQ(registry.GetLoadWarnings(), (Names{warning.Text()}));
        if (row.status != S_OK) {
            std::wstring message;
            try {
                CJsonObject file;
                // Reads the refused file directly, without the registry, to get the reader's own
                // message. If this did not throw, `message` would stay empty and the comparison
                // below would fail.
                file.CreateFromFile(path.str());
            } catch (const CNYXException& e) {
                message = e.GetMessage();
            }
            EXPECT_EQ(warning.Text(), message);
        }
    }
}
