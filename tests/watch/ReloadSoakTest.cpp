// A soak of the live reload: thousands of random edits across command files and enable-block
// files, saved in the editors' ways, where after each dispatch the registry equals a new one
// built over the files' last good contents, and descriptors and inotify watches stay flat.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "tests/engine/RuleJson.h"
#include "tests/watch/ReloadTestSupport.h"
#include "tests/watch/WatchTestSupport.h"

namespace nyxtest {
namespace {

// Bounded for CI: a few seconds under the sanitizers.
constexpr int kRounds = 200;
constexpr int kMostEditsPerRound = 10;

const char* const kBlockFiles[] = {
    "UICfg/EnableBlock/a.json", "UICfg/EnableBlock/b.json",     "UICfg/EnableBlock/c.json",
    "UICfg/EnableBlock/sub/d.json", "sys/UICfg/EnableBlock/s.json", "sys/UICfg/EnableBlock/t.json",
};
const char* const kCommandFiles[] = {"cmd/x.json", "cmd/y.json", "cmd/z.json"};

class RandomConfiguration {
public:
    explicit RandomConfiguration(unsigned seed) : m_random(seed) {}

    int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

    std::string BlockName() { return "B" + std::to_string(Below(6)); }

    std::string Item()
    {
        switch (Below(5)) {
        case 0: return Attr("K", "P", "=", Below(2) ? "1" : "2");
        case 1: return Attr("L", "R", "=", "y", Below(2) ? R"("Reverse": true)" : "");
        case 2: return Nested(BlockName(), Below(3) == 0);
        case 3: return Multi(Below(2) == 0);
        default: return Attr("K", "Q", "=", "x");
        }
    }

    // An "Enable" section of a few random blocks, with now and then a member that is no object.
    std::string Section()
    {
        std::string json = "{";
        const int count = Below(4);
        for (int i = 0; i < count; ++i) {
            json += (i ? ", \"" : "\"") + BlockName() + "\": ";
            if (Below(12) == 0) {
                json += "5";
                continue;
            }
            std::vector<std::string> items;
            for (int k = Below(3) + 1; k > 0; --k) items.push_back(Item());
            json += Block(Below(3) == 0 ? "or" : "", items);
        }
        return json + "}";
    }

    std::string BlockFile() { return Below(15) == 0 ? "[1, 2]" : R"({"Enable": )" + Section() + "}"; }

    std::string CommandFile()
    {
        std::string json = R"({"Commands": {)";
        const int count = Below(5);
        for (int i = 0; i < count; ++i) {
            json += (i ? ", \"C" : "\"C") + std::to_string(Below(8)) + "\": ";
            if (Below(15) == 0) {
                json += "\"text\"";
                continue;
            }
            const int target = Below(8);
            json += target < 6 ? R"({"Enable": "B)" + std::to_string(target) + "\"}" : (target == 6 ? "{}" : R"({"Enable": "M"})");
        }
        json += "}";
        if (Below(3) == 0) json += R"(, "Enable": )" + Section();
        return json + "}";
    }

    // Text the reader refuses: cut short, or not UTF-8.
    std::string Invalid(const std::string& valid)
    {
        if (Below(3) == 0) return "{\"Enable\": {\"B1\": \"\xff\"}}";
        return valid.substr(0, valid.size() / 2);
    }

private:
    std::mt19937 m_random;
};

using ReloadSoakTest = ReloadTest;

TEST_F(ReloadSoakTest, RandomEditsLeaveTheRegistryAsANewOneOverTheLastGoodContents)
{
    RandomConfiguration random(20261226);
    // The files' last good contents (none: left out), as the registry must hold them.
    std::map<std::string, std::optional<std::string>> lastGood;
    for (const char* file : kBlockFiles) {
        lastGood[file] = random.BlockFile();
        m_root.write(file, *lastGood[file]);
    }
    for (const char* file : kCommandFiles) {
        lastGood[file] = random.CommandFile();
        m_root.write(file, *lastGood[file]);
    }
    StartEngine(std::vector<std::string>(std::begin(kCommandFiles), std::end(kCommandFiles)));
    const int descriptors = CountDescriptors();
    const int watches = CountInotifyWatches();

    const std::vector<std::string> commandFiles(std::begin(kCommandFiles), std::end(kCommandFiles));
    int edits = 0;
    // What the rounds went through, so that the soak is known to compare something.
    int roundsWithWarnings = 0, enabled = 0, disabled = 0, undecided = 0;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        // Each file's state at the end of the round: its content and whether it is valid, or
        // none when removed.
        std::map<std::string, std::optional<std::pair<std::string, bool>>> final;
        for (int edit = random.Below(kMostEditsPerRound) + 1; edit > 0; --edit, ++edits) {
            const bool block = random.Below(2) == 0;
            const std::string file = block ? kBlockFiles[random.Below(6)] : kCommandFiles[random.Below(3)];
            if (random.Below(8) == 0) {
                Remove(file);
                final[file] = std::nullopt;
                continue;
            }
            const std::string valid = block ? random.BlockFile() : random.CommandFile();
            const bool invalid = random.Below(5) == 0;
            const std::string content = invalid ? random.Invalid(valid) : valid;
            const int way = random.Below(25);
            Save(file, content,
                 way == 0 ? ESaveWay::SedInPlace : static_cast<ESaveWay>(way % 4));
            final[file] = std::make_pair(content, !invalid);
        }
        (void)DispatchUntilFence();
        for (const auto& file : final) {
            if (!file.second) lastGood[file.first] = std::nullopt;
            else if (file.second->second) lastGood[file.first] = file.second->first;
        }

        TempDir mirror;
        mirror.mkdir("app/bin");
        mirror.mkdir("UICfg/EnableBlock");
        mirror.mkdir("sys/UICfg/EnableBlock");
        for (const auto& file : lastGood)
            if (file.second) mirror.write(file.first, *file.second);
        const RegistryPicture expected = FreshPicture(mirror.path(), commandFiles);
        const RegistryPicture live = Picture(*m_engine->GetRegistry(), m_root.path());
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(live.commands, expected.commands);
        EXPECT_EQ(live.blocks, expected.blocks);
        EXPECT_EQ(live.declarations, expected.declarations);
        EXPECT_EQ(live.order, expected.order);
        EXPECT_EQ(live.warnings, expected.warnings);
        EXPECT_EQ(live.answers, expected.answers);
        if (!live.warnings.empty()) ++roundsWithWarnings;
        for (const std::string& answer : live.answers) {
            const std::string value = answer.substr(answer.rfind('=') + 1);
            if (value == "1") ++enabled;
            else if (value == "0") ++disabled;
            else ++undecided;
        }
    }
    EXPECT_GT(roundsWithWarnings, kRounds / 10);
    EXPECT_GT(enabled, kRounds);
    EXPECT_GT(disabled, kRounds);
    EXPECT_GT(undecided, 0);
    EXPECT_GE(edits, 1000);
    EXPECT_EQ(CountDescriptors(), descriptors);
    EXPECT_EQ(CountInotifyWatches(), watches);
}

}  // namespace
}  // namespace nyxtest
