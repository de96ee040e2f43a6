// The Qt adapter's refresh beside the library's refresh alone, on the same engine and
// selection, interleaved: 50 commands (actions placed in a menu bar and a toolbar) over 10
// blocks (attribute blocks and nested blocks above them), 1,000 selected elements. The
// workload is CCommandActionSet's refresh (one RefreshEnable, then each action's enabled
// state, and with a new selection the selection's copy); the limit is RefreshEnable with a
// plan of the same names and answers kept between refreshes, as the adapter refreshes, for
// the same elements. Once with the same selection every time, once with two
// selections in turn, on which half the answers flip, so that the actions' widgets change.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonObject>
#include <QMenuBar>
#include <QToolBar>

#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "bench/BenchRuleSet.h"
#include "engine/NYXUICommandEngine.h"
#include "platform/ComRuntime.h"
#include "platform/TextConvert.h"
#include "qt/CommandActionSet.h"

namespace {

constexpr int kCommands = 50;
constexpr int kAttributeBlocks = 8;  // A0..A7, each reading Shape.P<i>
constexpr int kNestedBlocks = 2;     // N0, N1, each nesting four attribute blocks
constexpr int kElements = 1000;

std::string RuleFile()
{
    nyxbench::RuleSetShape shape;
    shape.commands = kCommands;
    shape.attributeBlocks = kAttributeBlocks;
    shape.nestedBlocks = kNestedBlocks;
    shape.commandPrefix = "Bench.C";
    // Each command an action in one of five menus and in the toolbar.
    shape.extraMembers = [](int c) {
        return ", \"CustomData\": [{\"BodyType\": \"Qt\", \"Parameter\": {\"Menu\": \"Bench/M" + std::to_string(c % 5) +
               "\", \"Toolbar\": \"bench\"}}]";
    };
    return nyxbench::RuleSetFile(shape);
}

// 1,000 shapes; with `flipped`, the last shape has "x" in the even properties, which disables
// the commands of the even attribute blocks and of the nested blocks.
CQtSelection Selection(bool flipped)
{
    CQtSelection selection;
    for (int e = 0; e < kElements; ++e) {
        QJsonObject shape{{"Id", QString::number(e)}};
        for (int a = 0; a < kAttributeBlocks; ++a)
            shape.insert(QStringLiteral("P%1").arg(a), flipped && e == kElements - 1 && a % 2 == 0 ? "x" : "v");
        selection.AddElement(QJsonObject{{"Shape", shape}});
    }
    return selection;
}

struct AdapterFixture {
    AdapterFixture()
    {
        engine.AddCommandFile(CString(Utf8ToWide(folder.Write("commands.json", RuleFile()))));
        toolBar.setObjectName(QStringLiteral("bench"));
        actions = std::make_unique<CCommandActionSet>(engine);
        actions->Place(&menuBar, {&toolBar});
        selections = {Selection(false), Selection(true)};
        for (const auto& command : engine.GetCommandsInDeclarationOrder()) utf8Names.push_back(command.utf8Name);
        for (const std::string& name : utf8Names) names.emplace_back(name);
        plan = CEnableRefreshPlan(names);
    }

    std::size_t Limit(const CQtSelection& selection)
    {
        engine.RefreshEnable(plan, selection.Parent(), selection.Elements(), answers);
        return answers.commands.size();
    }

    nyxbench::CBenchFolder folder;
    CNYXUICommandEngine engine;
    QMenuBar menuBar;
    QToolBar toolBar;
    std::unique_ptr<CCommandActionSet> actions;
    std::vector<CQtSelection> selections;
    std::vector<std::string> utf8Names;
    std::vector<std::string_view> names;
    CEnableRefreshPlan plan;
    CEnableRefresh answers;
};

// Made in main, inside the application and COM, and gone before either.
AdapterFixture* g_fixture = nullptr;

AdapterFixture& Fixture()
{
    return *g_fixture;
}

void BM_AdapterRefreshSameSelection(benchmark::State& state)
{
    AdapterFixture& fixture = Fixture();
    fixture.actions->SetSelection(fixture.selections[0]);
    nyxbench::RunBesideLimit(
        state, 4, [&] { fixture.actions->RefreshAll(); },
        [&] { benchmark::DoNotOptimize(fixture.Limit(fixture.selections[0])); });
}
BENCHMARK(BM_AdapterRefreshSameSelection)->UseManualTime()->Iterations(200);

void BM_AdapterRefreshAlternatingSelections(benchmark::State& state)
{
    AdapterFixture& fixture = Fixture();
    std::size_t workloadTurn = 0;
    std::size_t limitTurn = 0;
    nyxbench::RunBesideLimit(
        state, 4, [&] { fixture.actions->SetSelection(fixture.selections[workloadTurn++ % 2]); },
        [&] { benchmark::DoNotOptimize(fixture.Limit(fixture.selections[limitTurn++ % 2])); });
    const int enabled = fixture.actions->Actions().front()->isEnabled() ? 1 : 0;
    state.counters["first_enabled"] = enabled;
}
BENCHMARK(BM_AdapterRefreshAlternatingSelections)->UseManualTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            result = 1;
        } else {
            AdapterFixture fixture;
            g_fixture = &fixture;
            benchmark::RunSpecifiedBenchmarks();
            g_fixture = nullptr;
        }
        benchmark::Shutdown();
    }
    CoUninitialize();
    return result;
}
