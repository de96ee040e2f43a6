// The live reload tests' fixture: an engine over a temporary configuration root (both
// enable-block folders and a folder of command files), watching it; saves in the ways editors
// and tools save; a fence command file that tells when everything saved before it has been
// dispatched; and the picture of a registry that the tests compare with a fresh one's.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/NYXUICommands.h"
#include "engine/NYXUICommandEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace nyxtest {

// How a file is saved.
enum class ESaveWay {
    RenameOver,      // written to a temporary file beside it, then renamed over it (vim, kate)
    InPlace,         // truncated and written through the same file (shell redirection)
    TwoWrites,       // truncated, then written in two steps (a slow writer)
    RemoveAndWrite,  // removed, then written as a new file
    SedInPlace,      // sed -i, which writes a new file and renames it over
};

// Everything a host can see of a registry that a reload must get right, with the paths of the
// files below `root` written relative to it: names, declarations (without the tag member),
// the declaration order, the warnings (without the refusals of files) and the answers of
// every command for a few selections.
struct RegistryPicture {
    std::vector<std::wstring> commands;
    std::vector<std::wstring> blocks;
    std::vector<std::string> declarations;  // "name=json" for commands, then blocks
    std::vector<std::string> order;
    std::vector<std::string> warnings;
    std::vector<std::string> answers;  // "name:selection=result"
};

class ReloadTest : public EngineTest {
protected:
    static constexpr std::chrono::seconds kPatience{10};

    void SetUp() override;
    void TearDown() override;

    // Saves `content` to `relative` below the root in the given way.
    void Save(const std::string& relative, const std::string& content, ESaveWay way = ESaveWay::RenameOver) const;
    void Remove(const std::string& relative) const;
    // Makes the engine, merges the command files `commandFiles` (below the root) and then the
    // fence, and starts the watch; the report of generation 0 goes to m_initial.
    void StartEngine(const std::vector<std::string>& commandFiles);
    // Saves the fence and dispatches until its change is applied; returns everything the
    // dispatches reported (the fence's file and command left out), the last generation and
    // warnings.
    CWatchReport DispatchUntilFence();

    // The registry's picture; the answers for the selections of Selections().
    RegistryPicture Picture(const CNYXUICommands& registry, const std::string& root) const;
    // The picture a new registry builds from the files below `root` (the same layout as the
    // fixture's): the enable-block folders' files as discovery lists them, then `commandFiles`.
    RegistryPicture FreshPicture(const std::string& root, const std::vector<std::string>& commandFiles) const;
    // Each command's answer (CheckEnable, -1 preset) for each selection, by "name:selection".
    std::map<std::string, int> Answers(const CNYXUICommands& registry) const;

    std::unique_ptr<CNYXUICommandEngine> m_engine;
    CWatchReport m_initial;
    std::vector<std::string> m_commandFiles;
    int m_fenceCount = 0;
};

// The texts of a list, for messages.
std::string Join(const std::vector<std::wstring>& names);
// A command file declaring each of `names` as {"v": version}.
std::string CommandsFile(const std::vector<std::string>& names, int version);
// Merges the command files `files` into `registry` in turn, then makes it live over no
// enable-block files (CNYXUICommands::StartLive, its change into `change`).
::testing::AssertionResult MergedAndLive(CNYXUICommands& registry, const std::vector<std::wstring>& files,
                                         CRegistryChange& change);

}  // namespace nyxtest
