// The SDK stand-in's read of a workspace file of 10, 1,000 and 10,000 locations and as many networks (grown
// from the demo's by the tests' generator), as a client started on it reads it: the outline a start waits
// for (everything but the lists of networks, and the engine made on it), and the whole load that follows on
// the same thread (the file parsed, the networks' items and a signed-in session's model made).
#include "Budgets.h"
#include "sdk/SimulatedWorkspace.h"
#include "support/GrownWorkspace.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The file's text, signed in as a client started on it with a kept session.
const QByteArray& grownText(int entries) {
    static std::map<int, QByteArray> texts;
    QByteArray& text = texts[entries];
    if (text.isEmpty()) {
        QJsonObject workspace = testsupport::demoWorkspace();
        testsupport::growWorkspace(workspace, entries);
        QJsonObject session = workspace.value(QStringLiteral("session")).toObject();
        session.insert(QStringLiteral("signedIn"), true);
        workspace.insert(QStringLiteral("session"), session);
        text = QJsonDocument(workspace).toJson();
    }
    return text;
}

void BM_WorkspaceOutline(benchmark::State& state) {
    const QByteArray& text = grownText(int(state.range(0)));
    for (auto _ : state) {
        sdk::WorkspaceLoadResult outline = sdk::parseWorkspaceOutline(text, QStringLiteral("grown"), {});
        if (!outline.ok()) {
            state.SkipWithError(qPrintable(outline.error));
            return;
        }
        std::unique_ptr<sdk::SimulatedWorkspace> engine(
            sdk::SimulatedWorkspace::madeAwaitingNetworks(std::move(*outline.workspace)));
        benchmark::DoNotOptimize(engine.get());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_WorkspaceOutline)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadWorkspace(benchmark::State& state) {
    const QByteArray& text = grownText(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<sdk::SimulatedWorkspace> engine(
            sdk::SimulatedWorkspace::made(sdk::parseWorkspace(text, QStringLiteral("grown"), {})));
        if (!engine->loadError().isEmpty()) {
            state.SkipWithError(qPrintable(engine->loadError()));
            return;
        }
        const int networks = engine->read([](const sdk::SimulationState& s) {
            return s.networks ? int(s.networks->allNetworks().size()) : 0;
        });
        if (networks < state.range(0)) {
            state.SkipWithError("the signed-in session has no model of the networks");
            return;
        }
    }
}
BENCHMARK(BM_LoadWorkspace)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<bench::Budget> bench::budgets() {
    using namespace std::chrono_literals;
    // What a start waits for hardly grows with the lists; the whole load stays within the SDK's first step
    // (0.2 s) after the start.
    return {cpuTime("BM_WorkspaceOutline/10", 1ms),     cpuTime("BM_WorkspaceOutline/1000", 2ms),
            cpuTime("BM_WorkspaceOutline/10000", 10ms), cpuTime("BM_LoadWorkspace/10", 2ms),
            cpuTime("BM_LoadWorkspace/1000", 15ms),     cpuTime("BM_LoadWorkspace/10000", 130ms)};
}
