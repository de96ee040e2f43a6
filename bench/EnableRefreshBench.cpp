// The refresh of 500 commands that name 50 distinct blocks (attribute blocks and blocks that
// nest them) over 1, 100 and 10,000 selected elements, beside two hand-written RapidJSON
// limits over the same data: the refresh a host makes on every selection change (a prepared
// plan refreshed into answers it keeps), the one-shot refresh, and the loop of 500
// CheckEnable calls; and the refresh with its one-line reasons beside the refresh without.
//
// The limits know the rules beforehand (parsed into plain records once, outside the timing):
//   per block: each distinct block evaluated once over the selection, in nesting order, an
//              "enable" item reading the answer the nested block already gave for the element;
//   per element: one pass per element that asks the element for its data once and evaluates
//              every block still undecided on it.
// Both look each of the 500 names up in a hash table, as a refresh must.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

namespace {

constexpr int kCommands = 500;
constexpr int kBlocks = 50;

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

std::string Attr(const std::string& cls, const std::string& property, const std::string& op, const std::string& value)
{
    return R"({"ConditionType": "attributevalue", "Class": ")" + cls + R"(", "Property": ")" + property +
           R"(", "Operator": ")" + op + R"(", "Value": ")" + value + "\"}";
}

// Even blocks read two attributes; odd blocks nest the even block before them and read one
// more. Every tenth block fails on the last element, so that some commands are disabled only
// after the whole selection was read.
std::string RuleFile()
{
    std::string json = R"({"Commands": {)";
    for (int c = 0; c < kCommands; ++c)
        json += (c ? ", " : "") + std::string("\"Cmd") + std::to_string(c) + R"(": {"Enable": "B)" +
                std::to_string(c % kBlocks) + "\"}";
    json += R"(}, "Enable": {)";
    for (int b = 0; b < kBlocks; ++b) {
        std::string items;
        if (b % 2 == 0) {
            items = Attr("Shape", "Type", "!=", "Group" + std::to_string(b)) + ", " +
                    Attr("State", "Locked", "=", "no");
        } else {
            items = R"({"ConditionType": "enable", "Class": "B)" + std::to_string(b - 1) + "\"}, " +
                    Attr("Shape", "Z", ">=", std::to_string(b % 10));
        }
        if (b % 10 == 9) items += ", " + Attr("Shape", "Last", "!=", "yes");
        json += (b ? ", " : "") + std::string("\"B") + std::to_string(b) + R"(": {"Relation": "and", "EnableItems": [)" +
                items + "]}";
    }
    return json + "}}";
}

CComPtr<IQvNYXUIElement> MakeElement(int index, bool last)
{
    CComPtr<IQvNYXUIElement> element;
    element.CoCreateInstance(CLSID_QvNYXUIElement);
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(R"({"Layer": {"Name": "Base"}, "Shape": {"Id": ")" + std::to_string(index) +
                                R"(", "Type": "Rectangle", "Z": "9", "Last": ")" + (last ? "yes" : "no") +
                                R"("}, "State": {"Locked": "no"}})"));
    element->put_relateddata_ptr(&data);
    return element;
}

// ---- the limits: the rules as plain records ----------------------------------------------------

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A member by name without regard to ASCII letter case, as the format matches names.
const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view name)
{
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (it->name.GetStringLength() != name.size()) continue;
        const char* text = it->name.GetString();
        std::size_t i = 0;
        while (i < name.size() && Lower(text[i]) == Lower(name[i])) ++i;
        if (i == name.size()) return &it->value;
    }
    return nullptr;
}

std::string_view Text(const rapidjson::Value* value)
{
    return value && value->IsString() ? std::string_view(value->GetString(), value->GetStringLength())
                                      : std::string_view();
}

struct LimitItem {
    int nested = -1;  // the nested block's number, or -1 for an attribute item
    std::string className, property, op, value;
};
struct LimitBlock {
    std::vector<LimitItem> items;
};

bool Compare(std::string_view op, std::string_view left, std::string_view right)
{
    if (op == "=") return left == right;
    if (op == "!=") return left != right;
    if (op == ">=") return left.compare(right) >= 0;
    return false;
}

struct LimitRules {
    explicit LimitRules(const std::string& json)
    {
        rapidjson::Document document;
        document.Parse(json.c_str());
        std::unordered_map<std::string, int> numbers;
        for (int b = 0; b < kBlocks; ++b) numbers["B" + std::to_string(b)] = b;
        blocks.resize(kBlocks);
        for (auto& block : document["Enable"].GetObject()) {
            LimitBlock& record = blocks[static_cast<std::size_t>(numbers.at(block.name.GetString()))];
            for (const rapidjson::Value& item : block.value["EnableItems"].GetArray()) {
                LimitItem limitItem;
                if (Text(Member(item, "ConditionType")) == "enable") {
                    limitItem.nested = numbers.at(std::string(Text(Member(item, "Class"))));
                } else {
                    limitItem.className = Text(Member(item, "Class"));
                    limitItem.property = Text(Member(item, "Property"));
                    limitItem.op = Text(Member(item, "Operator"));
                    limitItem.value = Text(Member(item, "Value"));
                }
                record.items.push_back(limitItem);
            }
        }
        for (auto& command : document["Commands"].GetObject())
            commandBlocks[Utf8ToWide(command.name.GetString())] = numbers.at(std::string(Text(Member(command.value, "Enable"))));
    }

    // One "and" block for one element's data; nested answers come from `answers` (per block,
    // for this element: 1 true, 0 false).
    bool Evaluate(const LimitBlock& block, CUIJsonDataSet& data, const std::vector<char>& answers) const
    {
        for (const LimitItem& item : block.items) {
            bool outcome = false;
            if (item.nested >= 0) {
                outcome = answers[static_cast<std::size_t>(item.nested)] == 1;
            } else {
                const rapidjson::Value* classObject = Member(*data.GetValue(), item.className);
                const rapidjson::Value* property =
                    classObject && classObject->IsObject() ? Member(*classObject, item.property) : nullptr;
                outcome = property && property->IsString() && Compare(item.op, Text(property), item.value);
            }
            if (!outcome) return false;
        }
        return true;
    }

    std::vector<LimitBlock> blocks;  // nested blocks come before the blocks that name them
    std::unordered_map<std::wstring, int> commandBlocks;
};

// Each distinct block once over the selection: block by block, element by element.
int PerBlockLimit(const LimitRules& rules, const std::vector<std::wstring>& names, const ElementList& elements)
{
    const std::size_t count = elements.size();
    // answers[element][block]; a block evaluated for every element its nesting block reaches.
    std::vector<std::vector<char>> answers(count, std::vector<char>(kBlocks, 0));
    std::vector<char> enabled(kBlocks, 1);
    for (std::size_t b = 0; b < rules.blocks.size(); ++b) {
        std::size_t e = 0;
        for (const auto& element : elements) {
            std::weak_ptr<CUIJsonDataSet>* related = nullptr;
            element.m_T->get_relateddata_ptr(&related);
            const std::shared_ptr<CUIJsonDataSet> data = related->lock();
            const bool passes = rules.Evaluate(rules.blocks[b], *data, answers[e]);
            answers[e][b] = passes ? 1 : 0;
            if (!passes) enabled[b] = 0;
            ++e;
        }
    }
    int enabledCount = 0;
    for (const std::wstring& name : names) enabledCount += enabled[static_cast<std::size_t>(rules.commandBlocks.at(name))];
    return enabledCount;
}

// One pass per element: its data once, then every block still undecided.
int PerElementLimit(const LimitRules& rules, const std::vector<std::wstring>& names, const ElementList& elements)
{
    std::vector<char> enabled(kBlocks, 1);
    std::vector<char> answers(kBlocks, 0);
    for (const auto& element : elements) {
        std::weak_ptr<CUIJsonDataSet>* related = nullptr;
        element.m_T->get_relateddata_ptr(&related);
        const std::shared_ptr<CUIJsonDataSet> data = related->lock();
        for (std::size_t b = 0; b < rules.blocks.size(); ++b) {
            // A nested block must be answered for this element even once its own command is
            // decided, since a block still undecided reads it.
            const bool passes = rules.Evaluate(rules.blocks[b], *data, answers);
            answers[b] = passes ? 1 : 0;
            if (!passes) enabled[b] = 0;
        }
    }
    int enabledCount = 0;
    for (const std::wstring& name : names) enabledCount += enabled[static_cast<std::size_t>(rules.commandBlocks.at(name))];
    return enabledCount;
}

// ---- the workloads ---------------------------------------------------------------------------

struct RefreshFixture {
    explicit RefreshFixture(int count) : json(RuleFile()), rules(json)
    {
        engine.AddCommandFile(CString(Utf8ToWide(nyxbench::BenchFolder().Write("refresh.json", json))));
        for (int i = 0; i < count; ++i) elements.emplace_back(MakeElement(i, i + 1 == count));
        for (int c = 0; c < kCommands; ++c) names.push_back(L"Cmd" + std::to_wstring(c));
        plan = CEnableRefreshPlan(names);
    }
    RefreshFixture(const RefreshFixture&) = delete;
    RefreshFixture& operator=(const RefreshFixture&) = delete;

    std::string json;
    LimitRules rules;
    CNYXUICommandEngine engine;
    ElementList elements;
    std::vector<std::wstring> names;
    // The host's refresh: the plan of `names` and the answers it keeps between refreshes.
    CEnableRefreshPlan plan;
    CEnableRefresh answers;
    CEnableRefresh answersWithReasons;  // kept by a host that shows the reasons
};

int Enabled(const CEnableRefresh& refresh)
{
    int count = 0;
    for (const CCommandEnableState& state : refresh.commands) count += state.answer == EnableAnswer::Enabled;
    return count;
}

int BatchFor(int elements) { return elements >= 10000 ? 1 : elements >= 100 ? 4 : 100; }

// 45 of the 50 blocks pass every element; the five with the "Last" item fail.
constexpr int kEnabledCommands = kCommands - kCommands / 10;

enum class Workload { Refresh, OneShotRefresh, CheckLoop };
enum class Limit { PerBlock, PerElement };

// Runs `call` beside `limit` on a fixture of state.range(0) elements, in COM; each sets its
// bool when an answer is not the expected one, which fails the benchmark.
template <class Call, class LimitCall>
void OnFixture(benchmark::State& state, Call&& call, LimitCall&& limit)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        const int count = static_cast<int>(state.range(0));
        RefreshFixture fixture(count);
        bool wrong = false;
        nyxbench::RunBesideLimit(
            state, BatchFor(count), [&] { wrong |= !call(fixture); }, [&] { wrong |= !limit(fixture); });
        if (wrong) state.SkipWithError("an answer differs from the expected one");
    }
    CoUninitialize();
}

// The host's refresh without reasons gives the expected answers.
bool RefreshAnswers(RefreshFixture& fixture)
{
    fixture.engine.RefreshEnable(fixture.plan, nullptr, fixture.elements, fixture.answers);
    return Enabled(fixture.answers) == kEnabledCommands;
}

void Beside(benchmark::State& state, Workload workload, Limit limit)
{
    OnFixture(
        state,
        [workload](RefreshFixture& fixture) {
            if (workload == Workload::Refresh) return RefreshAnswers(fixture);
            if (workload == Workload::OneShotRefresh)
                return Enabled(fixture.engine.RefreshEnable(fixture.names, nullptr, fixture.elements)) ==
                       kEnabledCommands;
            int enabled = 0;
            for (const std::wstring& name : fixture.names) {
                int result = -1;
                fixture.engine.CheckEnable(CString(name), fixture.elements, result);
                enabled += result == 1;
            }
            return enabled == kEnabledCommands;
        },
        [limit](RefreshFixture& fixture) {
            const int enabled = limit == Limit::PerBlock
                                    ? PerBlockLimit(fixture.rules, fixture.names, fixture.elements)
                                    : PerElementLimit(fixture.rules, fixture.names, fixture.elements);
            return enabled == kEnabledCommands;
        });
}

void BM_RefreshPerBlockLimit(benchmark::State& state) { Beside(state, Workload::Refresh, Limit::PerBlock); }
BENCHMARK(BM_RefreshPerBlockLimit)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

void BM_RefreshPerElementLimit(benchmark::State& state) { Beside(state, Workload::Refresh, Limit::PerElement); }
BENCHMARK(BM_RefreshPerElementLimit)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

// The one-shot refresh (the names looked up and the answers made on every call).
void BM_OneShotRefreshPerBlockLimit(benchmark::State& state) { Beside(state, Workload::OneShotRefresh, Limit::PerBlock); }
BENCHMARK(BM_OneShotRefreshPerBlockLimit)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

void BM_CheckLoopPerBlockLimit(benchmark::State& state) { Beside(state, Workload::CheckLoop, Limit::PerBlock); }
BENCHMARK(BM_CheckLoopPerBlockLimit)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

// The refresh with every command's one-line reason beside the refresh without.
void BM_RefreshWithReasons(benchmark::State& state)
{
    OnFixture(
        state,
        [](RefreshFixture& fixture) {
            CEnableRefresh& refresh = fixture.answersWithReasons;
            fixture.engine.RefreshEnable(fixture.plan, nullptr, fixture.elements, refresh, true);
            return Enabled(refresh) == kEnabledCommands && refresh.commands[9].reason &&
                   !refresh.commands[9].reason->Text().empty();
        },
        RefreshAnswers);
}
BENCHMARK(BM_RefreshWithReasons)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

}  // namespace
