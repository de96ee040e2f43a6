// Live reload through the engine's watch: real files saved as editors save them, real inotify,
// the registry and the dispatch report after each change.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <set>

#include "engine/EngineWatch.h"
#include "platform/CString.h"
#include "platform/TextConvert.h"
#include "tests/engine/RuleJson.h"
#include "tests/watch/ReloadTestSupport.h"
#include "tests/watch/WatchTestSupport.h"

namespace nyxtest {
namespace {

// A command file declaring each (name, block) command; an empty block leaves "Enable" out.
std::string Commands(const std::vector<std::pair<std::string, std::string>>& commands,
                     const std::string& enable = std::string())
{
    // Assembled by hand, with names and blocks pasted in unescaped, so both must already be valid
    // inside a JSON string. {{"Open", "A"}, {"Only", ""}} gives {"Commands": {"Open": {"Enable":
    // "A"}, "Only": {}}}.
    std::string json = R"({"Commands": {)";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        json += (i ? ", \"" : "\"") + commands[i].first + "\": {";
        if (!commands[i].second.empty()) json += R"("Enable": ")" + commands[i].second + "\"";
        json += "}";
    }
    json += "}";
    // `enable` is raw JSON, normally the result of Section(), and becomes a sibling of "Commands".
    // Left empty, the file has no "Enable" member at all.
    if (!enable.empty()) json += R"(, "Enable": )" + enable;
    return json + "}";
}

// An "Enable" section declaring `blocks` ("name": declaration), and a file of just that.
std::string Section(const std::vector<std::pair<std::string, std::string>>& blocks)
{
    // Each second element is a whole JSON value, not a string to quote. The blocks are written in
    // the order given and repeated names are kept. An empty list gives "{}".
    std::string json = "{";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        json += (i ? ", \"" : "\"") + blocks[i].first + "\": " + blocks[i].second;
    return json + "}";
}
std::string Blocks(const std::vector<std::pair<std::string, std::string>>& blocks)
{
    return R"({"Enable": )" + Section(blocks) + "}";
}

// Tests change `value` to redefine a block under the same name: PropertyIs("1") and
// PropertyIs("2") differ only in the value compared with, which is enough for the block to be
// reported as changed.
std::string PropertyIs(const std::string& value) { return Block("", {Attr("K", "P", "=", value)}); }

// The reports are compared as whole vectors, so order matters. Expected names have to be listed in
// ascending order, as in "Only" before "Open", whatever order the files declare them in.
std::vector<std::wstring> Names(std::initializer_list<const wchar_t*> names)
{
    return std::vector<std::wstring>(names.begin(), names.end());
}

// False for an empty list too, so EXPECT_FALSE(Contains(...)) also holds when there are no
// warnings at all.
bool Contains(const std::vector<std::wstring>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::wstring& text) { return WideToUtf8(text).find(part) != std::string::npos; });
}

using ReloadTestCase = ReloadTest;

// Two saves of one file: the first must change nothing but the report's file entry and warnings,
// the second must replace both the command and its block. Command and block share the file so that
// a half-applied edit would show.
TEST_F(ReloadTestCase, InvalidEditKeepsTheLastGoodVersionUntilTheFileIsFixed)
{
    m_root.write("cmd/a.json", Commands({{"Open", "IsOne"}}, Section({{"IsOne", PropertyIs("1")}})));
    StartEngine({"cmd/a.json"});
    // Held as an address, not a copy: comparing it after the refused save shows that the entry was
    // left alone, not rebuilt with equal content.
    const CNYXUICommandBody* before = m_engine->GetRegistry()->FindCommandBody(std::wstring(L"Open"));
    ASSERT_NE(before, nullptr);

    Save("cmd/a.json", R"({"Commands": {"Open": {"Enable": "IsTwo"}, })");
    CWatchReport refused = DispatchUntilFence();
    ASSERT_EQ(refused.files.size(), 1u);
    EXPECT_EQ(WideToUtf8(refused.files[0].path), m_root.file("cmd/a.json"));
    EXPECT_EQ(refused.files[0].status, NYX_E_JSON_SYNTAX);
    EXPECT_NE(WideToUtf8(refused.files[0].reason).find("line 1"), std::string::npos) << WideToUtf8(refused.files[0].reason);
    EXPECT_TRUE(refused.commands.empty()) << Join(refused.commands);
    EXPECT_TRUE(Contains(refused.warnings, "line 1")) << Join(refused.warnings);
    // The old version stays, the very same entry.
    EXPECT_EQ(m_engine->GetRegistry()->FindCommandBody(std::wstring(L"Open")), before);
    EXPECT_NE(m_engine->GetRegistry()->FindEnableBlock("IsOne"), nullptr);

    Save("cmd/a.json", Commands({{"Open", "IsTwo"}}, Section({{"IsTwo", PropertyIs("2")}})),
         ESaveWay::InPlace);
    CWatchReport fixed = DispatchUntilFence();
    ASSERT_EQ(fixed.files.size(), 1u);
    EXPECT_EQ(fixed.files[0].status, S_OK);
    EXPECT_EQ(fixed.files[0].change, EFileChangeKind::Modified);
    EXPECT_EQ(fixed.commands, Names({L"Open"}));
    // The edit renames the block, so the list holds the name that went as well as the one that
    // came. "Open" is due for a recheck because it now names IsTwo.
    EXPECT_EQ(fixed.blocks, Names({L"IsOne", L"IsTwo"}));
    EXPECT_EQ(fixed.recheck, Names({L"Open"}));
    EXPECT_FALSE(Contains(fixed.warnings, "line 1")) << Join(fixed.warnings);
    EXPECT_EQ(m_engine->GetRegistry()->FindEnableBlock("IsOne"), nullptr);
    // Only the direction is checked, not the step, so the test does not depend on how many
    // dispatches lie between the two reports.
    EXPECT_GT(fixed.generation, refused.generation);
}

TEST_F(ReloadTestCase, DeletedCommandFileGivesItsShadowedNamesBackToLaterFiles)
{
    // "Open" is in both files and a.json is merged first, so its declaration wins and the one in
    // b.json is a duplicate. That is the single warning expected after the start.
    m_root.write("cmd/a.json", Commands({{"Open", "A"}, {"Only", ""}}));
    m_root.write("cmd/b.json", Commands({{"Open", "B"}, {"Close", ""}}));
    StartEngine({"cmd/a.json", "cmd/b.json"});
    const CNYXUICommandBody* close = m_engine->GetRegistry()->FindCommandBody(std::wstring(L"Close"));
    EXPECT_EQ(m_engine->GetRegistry()->GetLoadWarningRecords().size(), 1u);

    Remove("cmd/a.json");
    CWatchReport report = DispatchUntilFence();
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].change, EFileChangeKind::Deleted);
    EXPECT_EQ(report.files[0].status, S_OK);
    // "Only" has no declaration left and "Open" passes from block A to block B. "Close" is absent
    // because b.json itself did not change.
    EXPECT_EQ(report.commands, Names({L"Only", L"Open"}));
    // This reference is used again after the next dispatch, which relies on a reload changing the
    // registry in place instead of giving the engine another one.
    const CNYXUICommands& registry = *m_engine->GetRegistry();
    EXPECT_EQ(registry.FindCommandBody(std::wstring(L"Only")), nullptr);
    ASSERT_NE(registry.FindCommandBody(std::wstring(L"Open")), nullptr);
    EXPECT_EQ(registry.FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"B");
    EXPECT_EQ(registry.GetSourceFile(*registry.FindCommandBody(std::wstring(L"Open"))), m_root.wfile("cmd/b.json"));
    // An unchanged name's entry stays where it was; the duplicate is gone from the warnings.
    EXPECT_EQ(registry.FindCommandBody(std::wstring(L"Close")), close);
    EXPECT_TRUE(registry.GetLoadWarningRecords().empty()) << Join(report.warnings);

    // Made again, it takes its place in front again.
    Save("cmd/a.json", Commands({{"Open", "A2"}}));
    report = DispatchUntilFence();
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].change, EFileChangeKind::Created);
    EXPECT_EQ(registry.FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"A2");
}

TEST_F(ReloadTestCase, NewBlockFileTakesItsPlaceInListingOrder)
{
    // The names leave a gap between a.json and c.json for b.json to fall into. "Shared" is first
    // won by c.json, because the files under sys are listed after those of the application.
    m_root.write("UICfg/EnableBlock/a.json", Blocks({{"First", PropertyIs("1")}}));
    m_root.write("UICfg/EnableBlock/c.json", Blocks({{"Shared", PropertyIs("c")}}));
    m_root.write("sys/UICfg/EnableBlock/s.json", Blocks({{"Shared", PropertyIs("s")}, {"System", PropertyIs("1")}}));
    m_root.write("cmd/a.json", Commands({{"UsesShared", "Shared"}, {"UsesFirst", "First"}}));
    StartEngine({"cmd/a.json"});
    const CNYXUICommands& registry = *m_engine->GetRegistry();
    const CNYXUICommandEnableBlock* first = registry.FindEnableBlock("First");

    Save("UICfg/EnableBlock/b.json", Blocks({{"Shared", PropertyIs("b")}}), ESaveWay::InPlace);
    CWatchReport report = DispatchUntilFence();
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].change, EFileChangeKind::Created);
    EXPECT_EQ(report.blocks, Names({L"Shared"}));
    // Only "Shared" got another declaration, so the command naming "First" stays out of the
    // recheck list.
    EXPECT_EQ(report.recheck, Names({L"UsesShared"}));
    // Block folders are reached from the program's folder through "../..", and the registry keeps
    // that spelling. The expected path must therefore contain it as well and not the shortened
    // form.
    EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("Shared")),
              Utf8ToWide(m_root.path() + "/app/bin/../../UICfg/EnableBlock/b.json"));
    EXPECT_EQ(registry.FindEnableBlock("First"), first);
    // The later files' same-named blocks are duplicates now, in listing order.
    std::vector<std::string> duplicates;
    // The text after the last slash is the file's name. Without a slash, rfind gives npos, and
    // npos + 1 wraps to 0, which keeps the whole text.
    for (const CLoadWarning& warning : registry.GetLoadWarningRecords())
        duplicates.push_back(WideToUtf8(warning.file.substr(warning.file.rfind(L'/') + 1)));
    EXPECT_EQ(duplicates, (std::vector<std::string>{"c.json", "s.json"}));

    Remove("UICfg/EnableBlock/b.json");
    report = DispatchUntilFence();
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].change, EFileChangeKind::Deleted);
    // Drops the temporary root from the front so that only the fixed part is compared. The length
    // is counted in UTF-8 bytes but applied to wide characters, which agree for an ASCII root
    // path.
    EXPECT_EQ(registry.GetSourceFile(*registry.FindEnableBlock("Shared")).substr(m_root.path().size()),
              L"/app/bin/../../UICfg/EnableBlock/c.json");
}

// Built step by step and not with StartEngine, because the registry has to be looked at between
// the engine's construction and the start of the watch. The fence file is therefore merged by hand
// as well.
TEST_F(ReloadTestCase, FileThatDiscoveryStoppedAtIsReportedAndTheFilesAfterItAreLoaded)
{
    m_root.write("UICfg/EnableBlock/a.json", "{\"Enable\": {\"Broken\": ");
    m_root.write("UICfg/EnableBlock/b.json", Blocks({{"AfterBroken", PropertyIs("1")}}));
    m_engine = std::make_unique<CNYXUICommandEngine>();
    // Discovery stops at the file it cannot read.
    EXPECT_EQ(m_engine->GetRegistry()->FindEnableBlock("AfterBroken"), nullptr);
    m_root.write("fence.json", R"({"Commands": {"fence0": {}}})");
    ASSERT_EQ(m_engine->AddCommandFile(CString(m_root.wfile("fence.json"))), S_OK);
    ASSERT_EQ(m_engine->StartWatch(m_initial, std::chrono::milliseconds(5)), S_OK);

    EXPECT_EQ(m_initial.generation, 0u);
    // Only the file that failed is listed. b.json is loaded by the start too, as the lookup of
    // "AfterBroken" below shows, but it gets no entry of its own.
    ASSERT_EQ(m_initial.files.size(), 1u);
    EXPECT_EQ(m_initial.files[0].path.substr(m_initial.files[0].path.rfind(L'/')), L"/a.json");
    EXPECT_EQ(m_initial.files[0].status, NYX_E_JSON_SYNTAX);
    EXPECT_NE(m_engine->GetRegistry()->FindEnableBlock("AfterBroken"), nullptr);

    Save("UICfg/EnableBlock/a.json", Blocks({{"Broken", PropertyIs("1")}}), ESaveWay::SedInPlace);
    CWatchReport report = DispatchUntilFence();
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].status, S_OK);
    // a.json never had a good version, so its first valid content makes "Broken" a new block.
    // "AfterBroken" was loaded at the start and is not named again.
    EXPECT_EQ(report.blocks, Names({L"Broken"}));
    EXPECT_NE(m_engine->GetRegistry()->FindEnableBlock("Broken"), nullptr);
    EXPECT_TRUE(m_engine->GetRegistry()->GetLoadWarningRecords().empty()) << Join(report.warnings);
}

// One edit of the report table: the files before and after, and what the report must name.
struct ReportCase {
    const char* what;
    // Full texts of both files, not differences, so a case does not depend on what the one before
    // it left on disk.
    std::string blocksBefore, commandsBefore;
    std::string blocksAfter, commandsAfter;
    // `commands` and `blocks` name definitions whose own declaration changed. `recheck` names
    // commands whose answer may differ, including those reached only through blocks.
    std::vector<std::wstring> commands, blocks, recheck;
};

TEST_F(ReloadTestCase, ReportNamesTheChangedDefinitionsAndEveryCommandWhoseAnswerMayDiffer)
{
    // The base has a chain: ByOuter names Outer, which nests Leaf. ByLeaf names Leaf directly,
    // ByMissing names a block no file declares, and Plain names none.
    const std::string leaf = PropertyIs("1");
    const std::string outer = Block("", {Nested("Leaf")});
    const std::string base = Blocks({{"Leaf", leaf}, {"Outer", outer}, {"Other", PropertyIs("2")}});
    const std::string commands = Commands({{"ByLeaf", "Leaf"}, {"ByOuter", "Outer"}, {"ByOther", "Other"},
                                           {"ByMissing", "Missing"}, {"Plain", ""}});
    // In the first case Leaf goes from "1" to "2". Outer's own text is the same, so `blocks` holds
    // only Leaf, yet `recheck` holds ByLeaf and also ByOuter, found by following the nesting
    // upwards.
    const std::vector<ReportCase> cases = {
        {"a nested block redefined reaches the commands through its nesting block", base, commands,
         Blocks({{"Leaf", PropertyIs("2")}, {"Outer", outer}, {"Other", PropertyIs("2")}}), commands, {},
         Names({L"Leaf"}), Names({L"ByLeaf", L"ByOuter"})},
        {"a block added under a name a command named", base, commands,
         Blocks({{"Leaf", leaf}, {"Outer", outer}, {"Other", PropertyIs("2")}, {"Missing", PropertyIs("1")}}),
         commands, {}, Names({L"Missing"}), Names({L"ByMissing"})},
        {"a nested block removed", base, commands, Blocks({{"Outer", outer}, {"Other", PropertyIs("2")}}), commands,
         {}, Names({L"Leaf"}), Names({L"ByLeaf", L"ByOuter"})},
        {"a nesting block pointed at another block", base, commands,
         Blocks({{"Leaf", leaf}, {"Outer", Block("", {Nested("Other")})}, {"Other", PropertyIs("2")}}), commands, {},
         Names({L"Outer"}), Names({L"ByOuter"})},
        {"a command pointed at another block and one added", base, commands, base,
         Commands({{"ByLeaf", "Other"}, {"ByOuter", "Outer"}, {"ByOther", "Other"}, {"ByMissing", "Missing"},
                   {"Plain", ""}, {"New", "Leaf"}}),
         Names({L"ByLeaf", L"New"}), {}, Names({L"ByLeaf", L"New"})},
        {"only the tag-free declarations are compared: members reformatted", base, commands,
         "{\n  \"Enable\": {\"Leaf\": " + leaf + ",\n \"Outer\": " + outer + ", \"Other\": " + PropertyIs("2") + "}}",
         commands, {}, {}, {}},
    };
    m_root.write("UICfg/EnableBlock/rules.json", base);
    m_root.write("cmd/a.json", commands);
    StartEngine({"cmd/a.json"});
    for (const ReportCase& test : cases) {
        SCOPED_TRACE(test.what);
        // Puts the base back and dispatches it with the report thrown away, so that the report
        // examined below covers this case's edit alone.
        Save("UICfg/EnableBlock/rules.json", test.blocksBefore);
        Save("cmd/a.json", test.commandsBefore);
        (void)DispatchUntilFence();
        const std::map<std::string, int> before = Answers(*m_engine->GetRegistry());

        Save("UICfg/EnableBlock/rules.json", test.blocksAfter, ESaveWay::TwoWrites);
        // The command file is removed and written again even where its text is the same, which is
        // so in all cases but the fifth. `commands` must still come out empty there.
        Save("cmd/a.json", test.commandsAfter, ESaveWay::RemoveAndWrite);
        const CWatchReport report = DispatchUntilFence();
        EXPECT_EQ(report.commands, test.commands) << Join(report.commands);
        EXPECT_EQ(report.blocks, test.blocks) << Join(report.blocks);
        EXPECT_EQ(report.recheck, test.recheck) << Join(report.recheck);
        // Never a command left out whose answer changed.
        const std::map<std::string, int> after = Answers(*m_engine->GetRegistry());
        // Works out from real answers which commands changed, independently of the lists written
        // in the table. The part of an answer's key before the colon is the command's name.
        std::set<std::string> differing;
        for (const auto& answer : after) {
            // Fence commands belong to the test's own synchronisation and are skipped. A command
            // in the table must therefore not have a name starting with "fence".
            if (answer.first.compare(0, 5, "fence") == 0) continue;
            const auto old = before.find(answer.first);
            // An answer with no earlier counterpart counts as different, as for "New" in the fifth
            // case. The loop walks the answers after the edit, so a removed command would not be
            // visited; no case removes one.
            if (old == before.end() || old->second != answer.second)
                differing.insert(answer.first.substr(0, answer.first.find(':')));
        }
        for (const std::string& command : differing)
            EXPECT_NE(std::find(report.recheck.begin(), report.recheck.end(), Utf8ToWide(command)), report.recheck.end())
                << command;
    }
}

// "Open" is a duplicate in every version of b.json, so exactly one warning has to stand after each
// edit. If reloads added to the old warnings, five edits would bring the count from one to six.
TEST_F(ReloadTestCase, WarningsDescribeTheCurrentVersionAfterRepeatedEdits)
{
    m_root.write("cmd/a.json", Commands({{"Open", ""}}));
    m_root.write("cmd/b.json", Commands({{"Open", ""}, {"Edited", "X0"}}));
    StartEngine({"cmd/a.json", "cmd/b.json"});
    for (int edit = 1; edit <= 5; ++edit) {
        Save("cmd/b.json", Commands({{"Open", ""}, {"Edited", "X" + std::to_string(edit)}}),
             edit % 2 ? ESaveWay::RenameOver : ESaveWay::InPlace);
        const CWatchReport report = DispatchUntilFence();
        EXPECT_EQ(report.commands, Names({L"Edited"}));
        ASSERT_EQ(report.warnings.size(), 1u) << Join(report.warnings);
        EXPECT_EQ(m_engine->GetRegistry()->GetLoadWarningRecords()[0].code, LoadWarningCode::DuplicateCommand);
    }
    // Both "Open" members repeat the one in a.json, which makes two warnings. "Bad" is an ordinary
    // command with an empty declaration, despite its name, and adds none.
    Save("cmd/b.json", Commands({{"Edited", "X"}, {"Open", ""}, {"Open", ""}, {"Bad", ""}}));
    const CWatchReport report = DispatchUntilFence();
    EXPECT_EQ(report.warnings.size(), 2u) << Join(report.warnings);
}

TEST_F(ReloadTestCase, EnginesSharingTheRegistrySeeEachDispatchAndTheirMergesAreWatched)
{
    m_root.write("cmd/a.json", Commands({{"Open", "A"}}));
    StartEngine({"cmd/a.json"});
    CNYXUICommandEngine other(*m_engine);
    EXPECT_EQ(other.GetWatchDescriptor(), -1);  // the copy does not watch
    // Compares the registry pointers: copying an engine shares the registry and does not duplicate
    // it, which is why `other` sees what `m_engine` dispatches.
    EXPECT_EQ(other.GetRegistry(), m_engine->GetRegistry());

    // A file merged through the other engine is watched by the watching one.
    m_root.write("cmd/b.json", Commands({{"Later", "B"}}));
    ASSERT_EQ(other.AddCommandFile(CString(m_root.wfile("cmd/b.json"))), S_OK);
    Save("cmd/a.json", Commands({{"Open", "A2"}}));
    Save("cmd/b.json", Commands({{"Later", "B2"}}), ESaveWay::SedInPlace);
    const CWatchReport report = DispatchUntilFence();
    // Both saves are made before the dispatch and arrive in one report, sorted by name and not by
    // file.
    EXPECT_EQ(report.commands, Names({L"Later", L"Open"}));
    EXPECT_EQ(other.GetRegistry()->FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"A2");
    EXPECT_EQ(other.GetRegistry()->FindCommandBody(std::wstring(L"Later"))->GetEnableItemName(), L"B2");
    const std::vector<CNYXUICommandEngine::CommandEntry> order = other.GetCommandsInDeclarationOrder();
    std::vector<std::string> names;
    for (const auto& entry : order) names.push_back(entry.utf8Name);
    // Declaration order follows the order in which files were merged. The fence file came in
    // during StartEngine and cmd/b.json only afterwards, so the fence command stands between the
    // two.
    EXPECT_EQ(names, (std::vector<std::string>{"Open", "fence1", "Later"}));

    // Between dispatches nothing changes, however the files change.
    Save("cmd/a.json", Commands({{"Open", "A3"}}));
    // The save of "A3" is not dispatched in the rest of the test, so finding "A2" again at the end
    // also shows that stopping the watch does not load a waiting change.
    EXPECT_EQ(other.GetRegistry()->FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"A2");
    // Given another registry, the engine stops watching; the registry keeps its content.
    CNYXUICommandEngine unrelated(other);
    // `unrelated` starts out on the shared registry and moves to that of a fresh engine. Assigning
    // it to the watching engine then takes that one off the shared registry, while `other` still
    // holds it.
    unrelated = CNYXUICommandEngine();
    *m_engine = unrelated;
    EXPECT_EQ(m_engine->GetWatchDescriptor(), -1);
    EXPECT_FALSE(other.GetRegistry()->IsLive());
    EXPECT_EQ(other.GetRegistry()->FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"A2");
}

TEST_F(ReloadTestCase, OverflowRescanReloadsWhatChanged)
{
    m_root.write("UICfg/EnableBlock/a.json", Blocks({{"Leaf", PropertyIs("1")}}));
    m_root.write("cmd/a.json", Commands({{"Open", "Leaf"}}));
    m_root.write("cmd/b.json", Commands({{"Close", ""}}));
    // Uses the registry and the watch without an engine, because SimulateOverflow is called on the
    // watch object itself.
    auto registry = std::make_shared<CNYXUICommands>();
    for (const char* file : {"cmd/a.json", "cmd/b.json"}) {
        std::wstring tag;
        ASSERT_EQ(registry->MergeCommandFile(CString(m_root.wfile(file)), tag), S_OK);
    }
    std::unique_ptr<CEngineWatch> watch;
    CWatchReport initial;
    ASSERT_EQ(CEngineWatch::Start(registry, CNYXUICommandEngine::GetEnableBlockFolders(), std::chrono::milliseconds(5),
                                  watch, initial),
              S_OK);
    // No engine has run a discovery for this registry, so the block can only have been loaded by
    // Start from the folders passed to it.
    EXPECT_NE(registry->FindEnableBlock("Leaf"), nullptr);

    Save("UICfg/EnableBlock/a.json", Blocks({{"Leaf", PropertyIs("2")}, {"New", PropertyIs("3")}}));
    Save("cmd/a.json", Commands({{"Open", "New"}}));
    Remove("cmd/b.json");
    // The kernel's queue is lost: the rescan compares every file's content.
    watch->SimulateOverflow();
    CWatchReport report;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // The three changes may be spread over several dispatches, so reports are added up until three
    // files are in or time runs out. Only the lists checked below are gathered.
    while (report.files.size() < 3 && std::chrono::steady_clock::now() < end) {
        CWatchReport next = watch->WaitAndDispatch(kPatience);
        report.files.insert(report.files.end(), next.files.begin(), next.files.end());
        report.commands.insert(report.commands.end(), next.commands.begin(), next.commands.end());
        report.blocks.insert(report.blocks.end(), next.blocks.begin(), next.blocks.end());
    }
    ASSERT_EQ(report.files.size(), 3u);
    // Each report is ordered by itself, but lists joined from several dispatches need not be, so
    // they are sorted before the comparison.
    std::sort(report.commands.begin(), report.commands.end());
    std::sort(report.blocks.begin(), report.blocks.end());
    EXPECT_EQ(report.commands, Names({L"Close", L"Open"}));
    EXPECT_EQ(report.blocks, Names({L"Leaf", L"New"}));
    EXPECT_EQ(registry->FindCommandBody(std::wstring(L"Open"))->GetEnableItemName(), L"New");
    EXPECT_EQ(registry->FindCommandBody(std::wstring(L"Close")), nullptr);
    // The rescan's own reads bring nothing more.
    pollfd ready{watch->Descriptor(), POLLIN, 0};
    // poll returns 0 when the 300 milliseconds pass without the descriptor becoming readable. The
    // Dispatch after it confirms that nothing was left waiting inside the watch either.
    EXPECT_EQ(::poll(&ready, 1, 300), 0);
    EXPECT_TRUE(watch->Dispatch().files.empty());
}

}  // namespace
}  // namespace nyxtest
