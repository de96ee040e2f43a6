// CheckEnable beside a hand-written RapidJSON limit on the same data: an attribute block over
// 1, 100 and 10,000 selected elements (each with a data document of its own), and the same
// block reached through five nested named blocks, against the flat limit. Two limits: one
// that looks the command and its block up by name in std::maps, and a strict one that is
// handed the block and reads its members directly. Beside them, the one-line reason and the
// full explanation, each beside CheckEnable itself on the same selection, with a new record
// for every call and with one record kept across calls.
#include <benchmark/benchmark.h>


#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "bench/BenchFolder.h"
#include "authoring/EnableExplainer.h"
#include "bench/BenchRatio.h"
#include "engine/NYXUICommandEngine.h"
#include "host/HostInterfaces.h"
#include "host/JsonObject.h"
#include "platform/ComPtr.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"

namespace {

constexpr const char* kCommandFile = R"({
  "Commands": {
    "Recolour": {"Enable": "CanRecolour", "Procedures": [{"BodyType": "None"}]},
    "RecolourNested": {"Enable": "Nest0", "Procedures": [{"BodyType": "None"}]}
  },
  "Enable": {
    "CanRecolour": {"Relation": "and", "EnableItems": [
      {"ConditionType": "attributevalue", "Class": "shape", "Property": "Type", "Operator": "!=", "Value": "Group"}]},
    "Nest0": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Nest1"}]},
    "Nest1": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Nest2"}]},
    "Nest2": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Nest3"}]},
    "Nest3": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "Nest4"}]},
    "Nest4": {"Relation": "and", "EnableItems": [{"ConditionType": "enable", "Class": "CanRecolour"}]}
  }})";

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

CComPtr<IQvNYXUIElement> MakeElement(int index)
{
    CComPtr<IQvNYXUIElement> element;
    element.CoCreateInstance(CLSID_QvNYXUIElement);
    auto data = std::make_shared<CJsonObject>();
    data->CreateFrom(Utf8ToWide(R"({"Layer": {"Name": "Base"}, "Shape": {"Id": ")" + std::to_string(index) +
                                R"(", "Type": "Rectangle"}, "State": {"Locked": "no"}})"));
    element->put_relateddata_ptr(&data);
    return element;
}

// ---- the limit: what a hand-written check of this block must do ------------------------------

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const rapidjson::Value& name, std::string_view wanted)
{
    if (name.GetStringLength() != wanted.size()) return false;
    const char* text = name.GetString();
    for (size_t i = 0; i < wanted.size(); ++i)
        if (Lower(text[i]) != Lower(wanted[i])) return false;
    return true;
}

const rapidjson::Value* Member(const rapidjson::Value& object, std::string_view name)
{
    if (!object.IsObject()) return nullptr;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (SameName(it->name, name)) return &it->value;
    return nullptr;
}

std::string_view Text(const rapidjson::Value* value)
{
    return value && value->IsString() ? std::string_view(value->GetString(), value->GetStringLength())
                                      : std::string_view();
}

// The same file parsed once, commands keyed by wide name (as the host asks), blocks by UTF-8.
struct LimitTables {
    explicit LimitTables(const char* json)
    {
        document.Parse(json);
        for (auto& command : document["Commands"].GetObject())
            commands[Utf8ToWide(command.name.GetString())] = &command.value;
        for (auto& block : document["Enable"].GetObject()) blocks[block.name.GetString()] = &block.value;
    }
    rapidjson::Document document;
    std::map<std::wstring, const rapidjson::Value*> commands;
    std::map<std::string, const rapidjson::Value*, std::less<>> blocks;
};

// Looks the command and its block up, reads the block's single attribute item once, then per
// element: related data, case-insensitive class member, string property, byte comparison.
int BlockCheck(const rapidjson::Value& block, const ElementList& elements);

int LimitCheck(const LimitTables& tables, const std::wstring& name, const ElementList& elements)
{
    const auto command = tables.commands.find(name);
    if (command == tables.commands.end()) return 1;
    const auto block = tables.blocks.find(Text(Member(*command->second, "Enable")));
    if (block == tables.blocks.end()) return 1;
    return BlockCheck(*block->second, elements);
}

// The strict limit: the block's members read directly, with no lookup of the command or the
// block.
int BlockCheck(const rapidjson::Value& block, const ElementList& elements)
{
    const rapidjson::Value* items = Member(block, "EnableItems");
    const bool isAnd = Text(Member(block, "Relation")) == "and";
    const rapidjson::Value& item = (*items)[0];
    const rapidjson::Value* condition = Member(item, "ConditionType");
    if (!condition || !condition->IsString() || !SameName(*condition, "attributevalue")) return -1;
    const std::string_view className = Text(Member(item, "Class"));
    const std::string_view property = Text(Member(item, "Property"));
    const std::string_view value = Text(Member(item, "Value"));
    const std::string_view op = Text(Member(item, "Operator"));
    // The item's flags must be read too, though this block sets none of them.
    const rapidjson::Value* reverse = Member(item, "Reverse");
    const rapidjson::Value* useParent = Member(item, "UseParentObject");
    const rapidjson::Value* defaultResult = Member(item, "DefaultResult");
    if ((reverse && reverse->IsTrue()) || (useParent && useParent->IsTrue()) || defaultResult) return -1;
    bool enabled = true;
    for (const auto& element : elements) {
        std::weak_ptr<CUIJsonDataSet>* related = nullptr;
        element.m_T->get_relateddata_ptr(&related);
        const std::shared_ptr<CUIJsonDataSet> data = related->lock();
        const rapidjson::Value* classObject = Member(*data->GetValue(), className);
        const std::string_view left = Text(classObject ? Member(*classObject, property) : nullptr);
        bool outcome = op == "!=" ? left != value : left == value;
        enabled = isAnd ? outcome : enabled || outcome;
        if (!enabled) break;
    }
    return enabled ? 1 : 0;
}

// ---- the workload ----------------------------------------------------------------------------

struct EnableFixture {
    explicit EnableFixture(int count) : tables(kCommandFile)
    {
        engine.AddCommandFile(CString(Utf8ToWide(nyxbench::BenchFolder().Write("commands.json", kCommandFile))));
        for (int i = 0; i < count; ++i) elements.emplace_back(MakeElement(i));
    }
    EnableFixture(const EnableFixture&) = delete;
    EnableFixture& operator=(const EnableFixture&) = delete;

    CNYXUICommandEngine engine;
    ElementList elements;
    LimitTables tables;
};

int BatchFor(int elements) { return elements >= 10000 ? 1 : elements >= 100 ? 8 : 400; }

// Which limit a benchmark runs beside.
enum class Limit { ByName, Strict };

void CheckBesideLimit(benchmark::State& state, const wchar_t* command, Limit limit)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        const int count = static_cast<int>(state.range(0));
        EnableFixture fixture(count);
        const CString name(command);
        const std::wstring flatName = L"Recolour";
        const rapidjson::Value& flatBlock = *fixture.tables.blocks.at("CanRecolour");
        bool wrong = false;
        nyxbench::RunBesideLimit(
            state, BatchFor(count),
            [&] {
                int result = -1;
                fixture.engine.CheckEnable(name, fixture.elements, result);
                wrong |= result != 1;
            },
            [&] {
                const int answer = limit == Limit::Strict ? BlockCheck(flatBlock, fixture.elements)
                                                          : LimitCheck(fixture.tables, flatName, fixture.elements);
                wrong |= answer != 1;
            });
        if (wrong) state.SkipWithError("an answer was not 'enabled'");
        state.SetItemsProcessed(state.iterations() * BatchFor(count) * count);
    }
    CoUninitialize();
}

void BM_CheckEnableAttribute(benchmark::State& state) { CheckBesideLimit(state, L"Recolour", Limit::ByName); }
BENCHMARK(BM_CheckEnableAttribute)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

// Five nested named blocks above the same attribute block, against the flat limit.
void BM_CheckEnableNested5(benchmark::State& state) { CheckBesideLimit(state, L"RecolourNested", Limit::ByName); }
BENCHMARK(BM_CheckEnableNested5)->Arg(100)->UseManualTime();

// The same two against the strict limit, which is handed the attribute block.
void BM_CheckEnableAttributeStrict(benchmark::State& state) { CheckBesideLimit(state, L"Recolour", Limit::Strict); }
BENCHMARK(BM_CheckEnableAttributeStrict)->Arg(1)->Arg(100)->UseManualTime();

void BM_CheckEnableNested5Strict(benchmark::State& state)
{
    CheckBesideLimit(state, L"RecolourNested", Limit::Strict);
}
BENCHMARK(BM_CheckEnableNested5Strict)->Arg(100)->UseManualTime();

// The one-line reason (CheckEnable with a reason) and the full explanation, each beside
// CheckEnable on the same command and selection: with a new record for every call, and with
// one record that every call writes into again (as a host asking for tooltips keeps one).
enum class Diagnosis { Reason, Explanation };
enum class Record { Fresh, Reused };

void DiagnosisBesideCheck(benchmark::State& state, const wchar_t* command, Diagnosis diagnosis, Record record)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        const int count = static_cast<int>(state.range(0));
        EnableFixture fixture(count);
        const CString name(command);
        const std::wstring wideName(command);
        CEnableReason keptReason;
        CEnableExplanation keptExplanation;
        bool wrong = false;
        nyxbench::RunBesideLimit(
            state, BatchFor(count),
            [&] {
                int result = -1;
                if (diagnosis == Diagnosis::Reason) {
                    CEnableReason fresh;
                    CEnableReason& reason = record == Record::Reused ? keptReason : fresh;
                    fixture.engine.CheckEnable(name, nullptr, fixture.elements, result, reason);
                    wrong |= reason.answer != EnableAnswer::Enabled;
                } else if (record == Record::Reused) {
                    CEnableExplainer::Explain(fixture.engine, wideName, nullptr, fixture.elements, result,
                                              keptExplanation);
                    wrong |= keptExplanation.elements.size() != fixture.elements.size();
                } else {
                    const CEnableExplanation explanation =
                        CEnableExplainer::Explain(fixture.engine, wideName, nullptr, fixture.elements, result);
                    wrong |= explanation.elements.size() != fixture.elements.size();
                }
                wrong |= result != 1;
            },
            [&] {
                int result = -1;
                fixture.engine.CheckEnable(name, fixture.elements, result);
                wrong |= result != 1;
            });
        if (wrong) state.SkipWithError("an answer was not 'enabled'");
    }
    CoUninitialize();
}

void BM_ReasonBesideCheck(benchmark::State& state)
{
    DiagnosisBesideCheck(state, L"Recolour", Diagnosis::Reason, Record::Fresh);
}
BENCHMARK(BM_ReasonBesideCheck)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

void BM_ReasonReusedBesideCheck(benchmark::State& state)
{
    DiagnosisBesideCheck(state, L"Recolour", Diagnosis::Reason, Record::Reused);
}
BENCHMARK(BM_ReasonReusedBesideCheck)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

void BM_ExplainBesideCheck(benchmark::State& state)
{
    DiagnosisBesideCheck(state, L"Recolour", Diagnosis::Explanation, Record::Fresh);
}
BENCHMARK(BM_ExplainBesideCheck)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

void BM_ExplainReusedBesideCheck(benchmark::State& state)
{
    DiagnosisBesideCheck(state, L"Recolour", Diagnosis::Explanation, Record::Reused);
}
BENCHMARK(BM_ExplainReusedBesideCheck)->Arg(1)->Arg(100)->Arg(10000)->UseManualTime();

}  // namespace
