// The live reload tests' fixture, saves and registry pictures.
#include "tests/watch/ReloadTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "config/EntryTable.h"
#include "engine/EnableEvaluation.h"
#include "host/FileHelper.h"
#include "platform/CString.h"
#include "platform/TextConvert.h"

namespace nyxtest {

namespace {

// The selections the answers are taken for: none, one element of each data, and two.
const char* const kSelectionData[] = {
    R"({"K": {"P": "1", "Q": "x"}})",
    R"({"K": {"P": "2"}, "L": {"R": "y"}})",
    R"({"L": {"R": "z"}})",
};

// Works on a deep copy, so the registry's own value keeps its tag. The text follows member order:
// two declarations with the same members in another order compare as different.
std::string DeclarationText(const JsonValue& value)
{
    // The declaration without the tag member the registry writes.
    JsonDocument copy;
    copy.CopyFrom(value, copy.GetAllocator());
    // RapidJSON allows RemoveMember on objects only, hence the check. It fills the gap with the
    // last member, so {"*DynamicAdd": t, "a": 1, "b": 2} becomes {"b": 2, "a": 1}.
    if (copy.IsObject()) copy.RemoveMember("*DynamicAdd");
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    copy.Accept(writer);
    return buffer.GetString();
}

// Makes paths under two different roots comparable. With root "/t/r", "/t/r/cmd/a.json" becomes
// "/cmd/a.json", the slash staying; a path that does not start with the root is returned whole.
std::string Relative(const std::wstring& path, const std::string& root)
{
    std::string text = WideToUtf8(path);
    if (text.compare(0, root.size(), root) == 0) text.erase(0, root.size());
    return text;
}

// Separates files that were turned away as a whole from remarks on the contents of a parsed file.
// Picture drops the former and compares the latter.
bool IsRefusal(LoadWarningCode code)
{
    switch (code) {
    case LoadWarningCode::FileUnreadable:
    case LoadWarningCode::JsonSyntax:
    case LoadWarningCode::JsonEncoding:
    case LoadWarningCode::JsonTooDeep:
    case LoadWarningCode::FileRefused: return true;
    case LoadWarningCode::DocumentNotObject:
    case LoadWarningCode::DuplicateCommand:
    case LoadWarningCode::DuplicateEnableBlock:
    case LoadWarningCode::CommandNotObject:
    case LoadWarningCode::EnableBlockNotObject: return false;
    }
    // Reached only by a code the switch does not list; its warning then stays in the picture.
    return false;
}

}  // namespace

std::string Join(const std::vector<std::wstring>& names)
{
    std::string text;
    for (const std::wstring& name : names) text += (text.empty() ? "" : ",") + WideToUtf8(name);
    return text;
}

// For {"A", "B"} and 2 this gives {"Commands": {"A": {"v": 2}, "B": {"v": 2}}}. Names go in
// unescaped, so they must not hold quotes or backslashes; no names give an empty "Commands"
// object.
std::string CommandsFile(const std::vector<std::string>& names, int version)
{
    std::string json = R"({"Commands": {)";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) json += ", ";
        json += "\"" + names[i] + "\": {\"v\": " + std::to_string(version) + "}";
    }
    return json + "}}";
}

::testing::AssertionResult MergedAndLive(CNYXUICommands& registry, const std::vector<std::wstring>& files,
                                         CRegistryChange& change)
{
    for (const std::wstring& file : files) {
        std::wstring tag;
        const HRESULT hr = registry.MergeCommandFile(CString(file), tag);
        // Any result but S_OK ends here, other success codes included. Files merged before it stay
        // merged, and the registry is not made live.
        if (hr != S_OK) return ::testing::AssertionFailure() << "merging " << WideToUtf8(file) << " gave " << hr;
    }
    registry.StartLive({}, change);
    return ::testing::AssertionSuccess();
}

void ReloadTest::SetUp()
{
    EngineTest::SetUp();
    m_root.mkdir("cmd");
}

void ReloadTest::TearDown()
{
    // The engine has to go while the base fixture is still set up. Without a StartEngine call the
    // pointer is null and this does nothing.
    m_engine.reset();
    EngineTest::TearDown();
}

void ReloadTest::Save(const std::string& relative, const std::string& content, ESaveWay way) const
{
    const std::string path = m_root.file(relative);
    switch (way) {
    case ESaveWay::RenameOver: {
        // For "/t/cmd/a.json" this is "/t/cmd/", and the temporary file is "/t/cmd/.a.json.swp".
        // Being in the same folder keeps it on the same file system, which rename needs to replace
        // the target in one step.
        const std::string slash = path.substr(0, path.rfind('/') + 1);
        const std::string temporary = slash + "." + path.substr(slash.size()) + ".swp";
        // write takes a path below the root, so the root and the slash after it are cut off again.
        m_root.write(temporary.substr(m_root.path().size() + 1), content);
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0) << path;
        return;
    }
    case ESaveWay::InPlace: m_root.write(relative, content); return;
    case ESaveWay::TwoWrites: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        // Rounds down: 7 bytes are written as 3 and then 4. A reader in between finds a truncated
        // file, empty or holding only the first half.
        const std::size_t half = content.size() / 2;
        ASSERT_EQ(::write(fd, content.data(), half), static_cast<ssize_t>(half));
        ASSERT_EQ(::write(fd, content.data() + half, content.size() - half),
                  static_cast<ssize_t>(content.size() - half));
        ::close(fd);
        return;
    }
    // The result of unlink is ignored, so a file that does not exist yet is simply created.
    // Otherwise the path is missing for a moment between the two steps.
    case ESaveWay::RemoveAndWrite:
        ::unlink(path.c_str());
        m_root.write(relative, content);
        return;
    case ESaveWay::SedInPlace: {
        // sed needs a line to read: a missing or empty file is first given one.
        if (ReadFile(path).empty()) m_root.write(relative, "\n");
        // Empty content is replaced by one space, so this way of saving leaves a one-byte file
        // where the others leave an empty one.
        const std::string source = m_root.write("sed-source", content.empty() ? std::string(" ") : content);
        // On the last line, r queues the source file for output, and d deletes every old line
        // without dropping what is queued, so only the new content remains. r takes the rest of
        // its piece as the file name, which is why d has its own -e.
        const std::string command = "sed -i -e '$r " + source + "' -e d '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        return;
    }
    }
}

void ReloadTest::Remove(const std::string& relative) const { ::unlink(m_root.file(relative).c_str()); }

void ReloadTest::StartEngine(const std::vector<std::string>& commandFiles)
{
    m_engine = std::make_unique<CNYXUICommandEngine>();
    m_commandFiles = commandFiles;
    // Results are dropped on purpose: a test may start with a command file that is missing or
    // broken.
    for (const std::string& file : commandFiles) (void)m_engine->AddCommandFile(CString(m_root.wfile(file)));
    m_root.write("fence.json", R"({"Commands": {"fence0": {}}})");
    ASSERT_EQ(m_engine->AddCommandFile(CString(m_root.wfile("fence.json"))), S_OK);
    ASSERT_EQ(m_engine->StartWatch(m_initial, std::chrono::milliseconds(5)), S_OK);
}

CWatchReport ReloadTest::DispatchUntilFence()
{
    // A new name for each call, "fence1" after the initial "fence0", so finding it in the registry
    // proves that this save was applied and not an earlier one.
    const std::string fence = "fence" + std::to_string(++m_fenceCount);
    Save("fence.json", R"({"Commands": {")" + fence + R"(": {}}})");
    CWatchReport all;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    const auto isFence = [](const std::wstring& name) { return name.compare(0, 5, L"fence") == 0; };
    while (std::chrono::steady_clock::now() < end) {
        CWatchReport report = m_engine->WaitAndDispatchWatch(kPatience);
        for (CWatchFileReport& file : report.files)
            if (WideToUtf8(file.path) != m_root.file("fence.json")) all.files.push_back(std::move(file));
        // Drops every name that begins with "fence", so a test must not name its own commands or
        // blocks that way.
        for (auto* list : {&report.commands, &report.blocks, &report.recheck}) {
            list->erase(std::remove_if(list->begin(), list->end(), isFence), list->end());
        }
        all.commands.insert(all.commands.end(), report.commands.begin(), report.commands.end());
        all.blocks.insert(all.blocks.end(), report.blocks.begin(), report.blocks.end());
        all.recheck.insert(all.recheck.end(), report.recheck.begin(), report.recheck.end());
        // The lists add up over the dispatches, while generation and warnings are taken from the
        // latest report alone.
        all.generation = report.generation;
        all.warnings = report.warnings;
        // Checked after the report is added, so changes that arrive together with the fence are
        // not lost.
        if (m_engine->GetRegistry()->FindCommandBody(Utf8ToWide(fence))) {
            // Several dispatches can report the same name. unique removes only neighbours, so the
            // sort must come first: {b, a, b} becomes {a, b}.
            for (auto* list : {&all.commands, &all.blocks, &all.recheck}) {
                std::sort(list->begin(), list->end());
                list->erase(std::unique(list->begin(), list->end()), list->end());
            }
            return all;
        }
    }
    ADD_FAILURE() << "the fence was not applied within " << kPatience.count() << " s";
    return all;
}

std::map<std::string, int> ReloadTest::Answers(const CNYXUICommands& registry) const
{
    std::map<std::string, int> answers;
    // Starts with one empty selection, index 0. The three data follow as 1 to 3 and the pair as 4,
    // so a command "A" yields "A:0" to "A:4".
    std::vector<CUIElementList> selections(1);
    for (const char* data : kSelectionData) {
        CUIElementList one;
        one.push_back(MakeElement(data));
        selections.push_back(std::move(one));
    }
    CUIElementList two;
    two.push_back(MakeElement(kSelectionData[0]));
    two.push_back(MakeElement(kSelectionData[1]));
    selections.push_back(std::move(two));
    for (const std::wstring& name : registry.GetCommandNames()) {
        for (std::size_t i = 0; i < selections.size(); ++i) {
            // -1 in the answers means that Check left the result untouched, and -2 that it threw,
            // so both stay distinct in a comparison.
            int result = -1;
            CEnableEvaluation evaluation(const_cast<CNYXUICommands&>(registry), nullptr);
            try {
                (void)evaluation.Check(name, CComPtr<IQvNYXUIElement>(), selections[i], result);
            } catch (const std::exception&) {
                result = -2;
            }
            answers[WideToUtf8(name) + ":" + std::to_string(i)] = result;
        }
    }
    return answers;
}

RegistryPicture ReloadTest::Picture(const CNYXUICommands& registry, const std::string& root) const
{
    RegistryPicture picture;
    const auto isFence = [](const std::wstring& name) { return name.compare(0, 5, L"fence") == 0; };
    for (const std::wstring& name : registry.GetCommandNames())
        if (!isFence(name)) picture.commands.push_back(name);
    // Taken unfiltered, since the fence file declares a command and no block.
    picture.blocks = registry.GetEnableBlockNames();
    registry.ForEachCommand([&](const std::wstring& name, const CNYXUICommandBody& body) {
        if (!isFence(name)) picture.declarations.push_back(WideToUtf8(name) + "=" + DeclarationText(*body.GetValue()));
    });
    for (const std::wstring& name : picture.blocks)
        picture.declarations.push_back("block " + WideToUtf8(name) + "=" +
                                       DeclarationText(*registry.FindEnableBlock(WideToUtf8(name))->GetValue()));
    // The name arrives as a view; emplace_back copies it into a string the picture owns.
    registry.ForEachCommandInDeclarationOrder([&](std::string_view name, const CNYXUICommandBody&) {
        if (name.compare(0, 5, "fence") != 0) picture.order.emplace_back(name);
    });
    for (const CLoadWarning& warning : registry.GetLoadWarningRecords()) {
        if (IsRefusal(warning.code) || isFence(warning.name)) continue;
        picture.warnings.push_back(std::string(LoadWarningCodeName(warning.code)) + " " + WideToUtf8(warning.name) +
                                   " in " + Relative(warning.file, root));
    }
    // The keys begin with the command's name, so the prefix test also catches "fence1:0". The map
    // hands them over sorted.
    for (const auto& answer : Answers(registry))
        if (answer.first.compare(0, 5, "fence") != 0)
            picture.answers.push_back(answer.first + "=" + std::to_string(answer.second));
    return picture;
}

RegistryPicture ReloadTest::FreshPicture(const std::string& root, const std::vector<std::string>& commandFiles) const
{
    CNYXUICommands registry;
    // Relative does not resolve "..", so the spelling of these folders shows in the warning texts
    // and matters to a comparison.
    for (const std::string& folder : {root + "/app/bin/../../UICfg/EnableBlock", root + "/sys/UICfg/EnableBlock"}) {
        std::list<CString> files;
        (void)CFileHelper::GetFilesOfDir(CString(Utf8ToWide(folder)), true, files);
        for (const CString& file : files) (void)registry.LoadEnableBlock(file, std::wstring());
    }
    // Command files are merged after all blocks and in the given order. The fence file is not
    // among them unless listed, which is why Picture leaves fence commands out of both sides.
    for (const std::string& file : commandFiles) {
        std::wstring tag;
        (void)registry.MergeCommandFile(CString(Utf8ToWide(root + "/" + file)), tag);
    }
    return Picture(registry, root);
}

}  // namespace nyxtest
