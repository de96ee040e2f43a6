// The registry table's in-place update, which live reloads use: random replacements,
// additions and removals against a sorted map of what the table must hold.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/EntryTable.h"
#include "config/NYXUICommandBody.h"
#include "host/JsonObject.h"

namespace {

using Table = nyx_detail::CEntryTable<CNYXUICommandBody>;

// One document per round holding a member per name it declares, as a file would.
struct Round {
    JsonDocumentPtr document = MakeJsonDocument();
    void Declare(const std::string& name, int version)
    {
        JsonDocument& doc = *document;
        if (!doc.IsObject()) doc.SetObject();
        JsonValue body(rapidjson::kObjectType);
        body.AddMember("v", version, doc.GetAllocator());
        doc.AddMember(JsonValue(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), doc.GetAllocator()), body,
                      doc.GetAllocator());
    }
};

// The table holds exactly the names of `expected`, walks them in name order and finds each,
// with the declaration `holds` accepts, and finds none of `removed`.
template <class Expected, class Holds>
void ExpectTableHolds(const Table& table, const Expected& expected, const std::vector<std::string>& removed, int step,
                      Holds holds)
{
    ASSERT_EQ(table.Size(), expected.size()) << "step " << step;
    std::vector<std::string> order;
    table.ForEach([&](const JsonValue& name, const CNYXUICommandBody&) { order.emplace_back(nyx_detail::NameBytes(name)); });
    std::vector<std::string> names;
    for (const auto& entry : expected) names.push_back(entry.first);
    ASSERT_EQ(order, names) << "step " << step;
    for (const auto& entry : expected) {
        const CNYXUICommandBody* body = table.Find(std::string_view(entry.first));
        ASSERT_NE(body, nullptr) << entry.first << " at step " << step;
        holds(*body, entry);
    }
    for (const std::string& name : removed) ASSERT_EQ(table.Find(std::string_view(name)), nullptr);
}

TEST(EntryTableUpdate, RandomChangesKeepTheSlotsSortedAndEveryNameFound)
{
    std::mt19937 random(7);
    Table table;
    std::map<std::string, int> expected;  // name -> version
    std::vector<std::unique_ptr<Round>> rounds;
    int version = 0;
    for (int step = 0; step < 200; ++step) {
        auto round = std::make_unique<Round>();
        round->document->SetObject();
        std::map<std::string, JsonValue*> declared;
        std::vector<std::string> removed;
        const int changes = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < changes; ++i) {
            const std::string name = "n" + std::to_string(random() % 3000);
            if (declared.count(name) || std::find(removed.begin(), removed.end(), name) != removed.end()) continue;
            if (expected.count(name) && random() % 3 == 0) {
                removed.push_back(name);
                continue;
            }
            round->Declare(name, ++version);
            declared[name] = nullptr;
        }
        // The declarations, once the document holds them all (adding members moves them).
        for (auto member = round->document->MemberBegin(); member != round->document->MemberEnd(); ++member)
            declared[member->name.GetString()] = &member->value;
        Table::CSectionEntries made(declared.size());
        std::vector<Table::Change> list;
        for (const auto& entry : declared) {
            CNYXUICommandBody* body = made.Add(round->document, entry.second);
            list.push_back({entry.first, body});
            expected[entry.first] = entry.second->FindMember("v")->value.GetInt();
        }
        for (const std::string& name : removed) {
            list.push_back({name, nullptr});
            expected.erase(name);
        }
        std::shuffle(list.begin(), list.end(), random);
        table.Update(made, list);
        rounds.push_back(std::move(round));

        const auto holdsVersion = [](const CNYXUICommandBody& body, const auto& entry) {
            ASSERT_EQ(body.GetValue()->FindMember("v")->value.GetInt(), entry.second);
        };
        ASSERT_NO_FATAL_FAILURE(ExpectTableHolds(table, expected, removed, step, holdsVersion));
    }
}

// Names that go and come back, as the edits of a live file bring them, with the slots they
// left handed back: each takes its hole again while the slots have not moved, and a slot
// handed back after they moved (the table sorted again) is refused, so the walks stay in name
// order and every name is found.
TEST(EntryTableUpdate, NamesComingBackTakeTheirHolesAndStaleSlotsAreRefused)
{
    std::mt19937 random(11);
    Table table;
    std::map<std::string, const JsonValue*> expected;  // name -> its declaration
    std::map<std::string, nyx_detail::SEntrySlot> left;  // the slot each name that went left
    std::vector<std::unique_ptr<Round>> rounds;
    int version = 0;
    // A few hundred names that come and go in turns, beside others that only come, so that
    // the loose slots now and then pass an eighth of the table and it is sorted again.
    for (int step = 0; step < 300; ++step) {
        auto round = std::make_unique<Round>();
        round->document->SetObject();
        std::vector<std::string> declared;
        std::vector<std::string> removed;
        for (int i = 0; i < 40; ++i) {
            const std::string name = "c" + std::to_string((step * 7 + i * 13) % 400);
            if (std::find(declared.begin(), declared.end(), name) != declared.end() ||
                std::find(removed.begin(), removed.end(), name) != removed.end())
                continue;
            if (expected.count(name) && random() % 2 == 0) {
                removed.push_back(name);
            } else {
                round->Declare(name, ++version);
                declared.push_back(name);
            }
        }
        if (step % 5 == 0) {
            const std::string name = "grow" + std::to_string(step);
            round->Declare(name, ++version);
            declared.push_back(name);
        }
        Table::CSectionEntries made(declared.size());
        std::vector<Table::Change> list;
        for (const std::string& name : declared) {
            JsonValue& value = round->document->FindMember(name.c_str())->value;
            const auto went = left.find(name);
            list.push_back({name, made.Add(round->document, &value), nullptr, false,
                            went != left.end() ? went->second : nyx_detail::SEntrySlot()});
            expected[name] = &value;
        }
        for (const std::string& name : removed) list.push_back({name, nullptr});
        std::shuffle(list.begin(), list.end(), random);
        table.Update(made, list);
        for (const Table::Change& change : list)
            if (!change.entry) {
                ASSERT_NE(change.slot.slot, 0u) << std::string(change.name);
                left[std::string(change.name)] = change.slot;
                expected.erase(std::string(change.name));
            }
        rounds.push_back(std::move(round));

        const auto holdsDeclaration = [step](const CNYXUICommandBody& body, const auto& entry) {
            ASSERT_EQ(body.GetValue(), entry.second) << entry.first << " at step " << step;
        };
        ASSERT_NO_FATAL_FAILURE(ExpectTableHolds(table, expected, removed, step, holdsDeclaration));
    }
}

}  // namespace
