// The cheaper live reload's parts: the bytes the watcher read going with each change and read
// by the registry exactly as the file would be, the report's names in order whatever they
// share, and the table's loose slots (holes, an unsorted tail) meeting the calls of a registry
// that is not live any more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/NYXUICommands.h"
#include "host/JsonReader.h"
#include "host/NYXException.h"
#include "platform/CString.h"
#include "platform/TextConvert.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "tests/support/TestSupport.h"
#include "tests/watch/ReloadTestSupport.h"
#include "watch/FileWatcher.h"

namespace {

using nyxtest::CommandsFile;
using nyxtest::MergedAndLive;
using nyxtest::TempDir;

// Compares each result with one worked out independently. Outcome flattens a read into a single
// string, so a document parsed from memory and one parsed from disk can be compared whole,
// refusals included. The watcher test drives real files through a file target and a folder target
// and looks at the content attached to each change. The registry tests follow one order of calls:
// merge a file and go live, rewrite it on disk, Reload with its path, then StopLive. Every test
// works in its own TempDir, and this constant list is the only state they share.
const std::vector<std::string> kSections = {"Commands", "Enable"};

// What a read gives: the document's text, whether each section object with members has room
// for one more member in place, or the refusal's code and message.
std::string Outcome(const std::function<JsonDocumentPtr()>& read)
{
    // Only CNYXException counts as a refusal to compare; an exception of another type leaves
    // Outcome and fails the test.
    try {
        JsonDocumentPtr document = read();
        std::string outcome = "ok ";
        JsonValue* commands = document->IsObject() ? CJsonObject::FindMember(*document, "Commands") : nullptr;
        if (commands && commands->IsObject())
            for (auto member = commands->MemberBegin(); member != commands->MemberEnd(); ++member) {
                // Members that are not objects, and empty objects, add no mark, so a document with
                // a filled, an empty and a numeric command yields just one letter.
                if (!member->value.IsObject() || member->value.MemberCount() == 0) continue;
                // The address of the first member shows whether the array moved: AddMember
                // reallocates when the capacity is used up, so an unchanged address gives "r" and
                // a moved one "-".
                const auto* before = &*member->value.MemberBegin();
                member->value.AddMember("*room", 1, document->GetAllocator());
                outcome += &*member->value.MemberBegin() == before ? "r" : "-";
                // The probe was appended last, so removing it leaves the other members in their
                // order, and the text written below is that of the document as it was read.
                member->value.RemoveMember("*room");
            }
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        document->Accept(writer);
        return outcome + " " + text.GetString();
    } catch (const CNYXException& refusal) {
        // Code and message both go into the string, so two refusals match only when they agree on
        // both.
        return "refused " + std::to_string(refusal.GetCode()) + " " + WideToUtf8(refusal.GetMessage());
    }
}

TEST(ReloadBytes, BytesAreReadExactlyAsTheFileHoldingThem)
{
    const TempDir folder;
    // 300 arrays opened and never closed: deeply nested and also incomplete.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "[";
    // Good and bad input mixed: a byte order mark, a trailing comma, a broken UTF-8 sequence, a
    // lone surrogate, a second document after the first, a number beyond the range of a double, an
    // empty text and 70000 leading spaces. The explicit length 40 keeps the zero byte and the 9
    // characters after it, which a plain C string would lose.
    const std::vector<std::string> texts = {
        R"({"Commands": {"a": {"Enable": "b", "CustomData": [1, 2]}, "e": {}, "n": 3}, "Enable": {"b": {}}})",
        "\xEF\xBB\xBF" R"({"Commands": {"bom": {"x": 1}}})",
        R"({"Commands": {"a": {"x": 1},}})",
        "{\"Commands\": {\"a\": {\"x\": \"\xC3\x28\"}}}",
        std::string("{\"Commands\": {\"a\": {\"x\": 1}}}\n\0 trailing", 40),
        R"({"Commands": {"a": {"x": "\uD800"}}})",
        R"({"Commands": {"a": {"x": 1}}} {})",
        "\n\n  {\"Commands\": \n {\"a\": {\"x\": 12345678901234567890123456789e999999}}}",
        deep,
        "",
        std::string(70000, ' ') + R"({"Commands": {"far": {"x": 1}}})",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::wstring path = folder.wwrite("f" + std::to_string(i) + ".json", texts[i]);
        const std::string fromFile = Outcome([&] { return CJsonReader::ReadFile(path, kSections); });
        // The bytes are read under the same path as the file, so a message that mentions the path
        // cannot make the two outcomes differ.
        const std::string fromBytes =
            Outcome([&] { return CJsonReader::ReadUtf8(texts[i].data(), texts[i].size(), path, kSections); });
        EXPECT_EQ(fromBytes, fromFile) << "text " << i;
    }
    // The room is there for the declarations with members, as ReadFile leaves it.
    EXPECT_EQ(Outcome([&] { return CJsonReader::ReadUtf8(texts[0].data(), texts[0].size(), L"x", kSections); })
                  .substr(0, 4),
              "ok r");
}

TEST(ReloadBytes, ChangesCarryTheBytesTheWatcherRead)
{
    const TempDir folder;
    const std::string file = folder.write("watched.json", "first");
    folder.mkdir("listed");
    std::unique_ptr<CFileWatcher> watcher;
    SFileWatcherSettings settings;
    settings.settleTime = std::chrono::milliseconds(10);
    ASSERT_EQ(CFileWatcher::Create(settings, watcher), S_OK);
    WatchTargetId fileId = 0;
    WatchTargetId folderId = 0;
    ASSERT_EQ(watcher->AddFile(Utf8ToWide(file), fileId), S_OK);
    ASSERT_EQ(watcher->AddFolder(Utf8ToWide(folder.file("listed")), folderId), S_OK);

    // The large text is written under another name and renamed over the target, so the watched
    // name goes from the old bytes to the complete new ones and never shows a partly written file.
    const std::string large(300000, 'x');
    folder.write("watched.json.tmp", large);
    ASSERT_EQ(std::rename(folder.file("watched.json.tmp").c_str(), file.c_str()), 0);
    folder.write("listed/new.json", "in the folder");
    std::vector<SFileChange> changes;
    // The two changes may arrive in separate batches, so they are gathered over at most 50 waits
    // of 100 ms, about five seconds in all.
    for (int round = 0; round < 50 && changes.size() < 2; ++round) {
        std::vector<SFileChange> more = watcher->WaitAndDispatch(std::chrono::milliseconds(100));
        changes.insert(changes.end(), more.begin(), more.end());
    }
    // The count and the content pointers are asserted, not just expected, because the lines after
    // them index and dereference.
    ASSERT_EQ(changes.size(), 2u);
    ASSERT_TRUE(changes[0].content);
    EXPECT_EQ(changes[0].target, fileId);
    EXPECT_EQ(*changes[0].content, large);
    ASSERT_TRUE(changes[1].content);
    EXPECT_EQ(changes[1].target, folderId);
    EXPECT_EQ(changes[1].kind, EFileChangeKind::Created);
    EXPECT_EQ(*changes[1].content, "in the folder");

    // A deleted file has no bytes to hand over, so its change must come with empty content.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    changes = watcher->WaitAndDispatch(std::chrono::seconds(5));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, EFileChangeKind::Deleted);
    EXPECT_FALSE(changes[0].content);
}

TEST(ReloadBytes, ChangedNamesAreReportedInNameOrder)
{
    // Names sharing long prefixes (the same eight bytes after them), one a prefix of others,
    // and names beyond ASCII.
    const std::vector<std::string> names = {"zeta", "prefix_longer_than_eight_b", "prefix_longer_than_eight_a",
                                            "prefix_longer_than_eight_aa", "prefix_", "prefix_longer_than_eight_",
                                            "\xC3\xA9t\xC3\xA9", "e", "\xE6\x97\xA5\xE6\x9C\xAC", "A", "a", "ab"};
    const TempDir folder;
    const std::wstring path = folder.wwrite("c.json", CommandsFile(names, 1));
    CNYXUICommands registry;
    CRegistryChange change;
    ASSERT_TRUE(MergedAndLive(registry, {path}, change));
    folder.write("c.json", CommandsFile(names, 2));
    registry.Reload({}, {path}, change);
    // All names are expected, since the rewrite passes 2 instead of 1 for the whole list. Sorting
    // the wide strings puts "A" before "a", "ab" and "e", "prefix_" before the longer names it
    // begins, and the names beyond ASCII after "zeta".
    std::vector<std::wstring> expected;
    for (const std::string& name : names) expected.push_back(Utf8ToWide(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(change.commands, expected);
    registry.StopLive();
}

TEST(ReloadBytes, LooseSlotsServeTheRegistryAfterLiveMode)
{
    // A few names going and coming leave holes and an unsorted tail (too few to sort again);
    // walks, lookups, a merge and a removal after live mode must all see the names in order.
    std::vector<std::string> before;
    std::vector<std::string> after;
    char name[16];
    // 7919 shares no factor with 1000, so the product modulo 1000 gives each number from 0 to 999
    // once, in scrambled order: 0, 919, 838 and so on. The names n0000 to n0024 are left out of
    // the second list.
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "n%04d", (i * 7919) % 1000);
        before.push_back(name);
        if ((i * 7919) % 1000 >= 25) after.push_back(name);
    }
    for (int i = 0; i < 25; ++i) {
        // Runs downwards from n1024 to n1000, so the new names are not declared in sorted order.
        // With the m names, 25 go and 50 come, leaving 1025.
        std::snprintf(name, sizeof name, "n%04d", 1024 - i);
        after.push_back(name);
        std::snprintf(name, sizeof name, "m%03d", i);  // sorts before every other name
        after.push_back(name);
    }
    const TempDir folder;
    const std::wstring path = folder.wwrite("c.json", CommandsFile(before, 1));
    CNYXUICommands registry;
    CRegistryChange change;
    ASSERT_TRUE(MergedAndLive(registry, {path}, change));
    folder.write("c.json", CommandsFile(after, 1));
    registry.Reload({}, {path}, change);
    registry.StopLive();

    std::vector<std::wstring> expected;
    for (const std::string& each : after) expected.push_back(Utf8ToWide(each));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(registry.GetCommandNames(), expected);
    for (const std::string& each : after) EXPECT_NE(registry.FindCommandBody(std::string_view(each)), nullptr) << each;
    // The names that went must not be found through the slots they left.
    for (int i = 0; i < 25; ++i) {
        std::snprintf(name, sizeof name, "n%04d", i);
        EXPECT_EQ(registry.FindCommandBody(std::string_view(name)), nullptr) << name;
    }

    // "b" sorts before all names present and "n2000" after them, while "n0500" is there already,
    // so the merge must add two names, not three.
    const std::wstring other = folder.wwrite("d.json", CommandsFile({"n0500", "b", "n2000"}, 2));
    std::wstring otherTag;
    ASSERT_EQ(registry.MergeCommandFile(CString(other), otherTag), S_OK);
    std::vector<std::wstring> merged = expected;
    merged.push_back(L"b");
    merged.push_back(L"n2000");
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(registry.GetCommandNames(), merged);
    // The tag filled in by the merge identifies the file to remove. Afterwards "n0500" must still
    // be found, because the first file declares it too.
    ASSERT_EQ(registry.RemoveCommandFile(otherTag), S_OK);
    EXPECT_EQ(registry.GetCommandNames(), expected);
    for (const std::string& each : after) EXPECT_NE(registry.FindCommandBody(std::string_view(each)), nullptr) << each;
}

}  // namespace
