// The SDK stand-in's read of a workspace file of 10, 1,000, 10,000 and 50,000 locations and as many networks
// (grown from the demo's by the tests' generator), as a client started on it reads it: the outline a start
// waits for (everything but the lists of networks, and the engine made on it), and the whole load that
// follows on the same thread (the file parsed, the networks' items and a signed-in session's model made).
// Then the reader alone on 1,000 and 30,000 objects added where a file may hold many: trusted Wi-Fi networks,
// members it does not know, networks.
#include "Budgets.h"
#include "sdk/SimulatedWorkspace.h"
#include "support/GrownWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <limits>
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
BENCHMARK(BM_WorkspaceOutline)->Arg(10)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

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

// The demo's file with `count` more objects where `place` puts them in it.
using Place = void (*)(QJsonObject& workspace, int count);
const QByteArray& textWith(Place place, int count) {
    static std::map<std::pair<Place, int>, QByteArray> texts;
    QByteArray& text = texts[{place, count}];
    if (text.isEmpty()) {
        QJsonObject workspace = testsupport::demoWorkspace();
        place(workspace, count);
        text = QJsonDocument(workspace).toJson();
    }
    return text;
}

void trustedNetworks(QJsonObject& workspace, int count) {
    QJsonArray networks;
    for (int i = 0; i < count; ++i) {
        const QString ssid = QStringLiteral("Branch-%1").arg(i);
        networks.append(QJsonObject{{"ssid", ssid}, {"bssid", ssid}});
    }
    QJsonObject settings = workspace.value("settings").toObject();
    settings.insert("trustedNetworksList", QJsonObject{{"enforced", false}, {"networks", networks}});
    workspace.insert("settings", settings);
}

// Members the reader does not know, which it reads past.
void unknownMembers(QJsonObject& workspace, int count) {
    QJsonArray unknown;
    for (int i = 0; i < count; ++i) {
        unknown.append(QJsonObject{{"note", QStringLiteral("entry %1").arg(i)}});
    }
    workspace.insert("inventory", unknown);
}

// As many networks in all: half of them public locations.
void networks(QJsonObject& workspace, int count) {
    testsupport::growWorkspace(workspace, count / 2);
}

template <Place place>
void BM_ReadWorkspace(benchmark::State& state) {
    const QByteArray& text = textWith(place, int(state.range(0)));
    for (auto _ : state) {
        const sdk::WorkspaceLoadResult loaded = sdk::parseWorkspace(text, QStringLiteral("grown"), {});
        if (!loaded.ok()) {
            state.SkipWithError(qPrintable(loaded.error));
            return;
        }
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadWorkspace<trustedNetworks>)
    ->Name("BM_ReadTrustedNetworks")
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorkspace<unknownMembers>)
    ->Name("BM_ReadUnknownMembers")
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorkspace<networks>)
    ->Name("BM_ReadNetworks")
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The processor time of reading 1,000, 10,000 and 100,000 networks, as each tenfold step's ratio: a reader
// linear in the file's size keeps each near ten. Each size counts its fastest of a few reads, the one its
// neighbours on a shared machine disturbed least (a single read of 1,000 took 4 ms, and the ratio swung from
// 9 to 14). What was read is freed off the clock: freeing is its owner's, and the allocator's merging of the
// 700,000 strings freed, out of the cache, grew faster than the read.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
void BM_ReadNetworksGrowth(benchmark::State& state) {
    constexpr int sizes[] = {1000, 10000, 100000};
    constexpr int reads = 5; // as many at each size: the fastest of more reads is the faster by chance
    double seconds[3] = {};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const QByteArray& text = textWith(networks, sizes[i]);
            double fastest = std::numeric_limits<double>::max();
            for (int read = 0; read < reads; ++read) {
                // A client reads once, into memory the system hands it afresh; without this the smaller
                // sizes would reuse the pages the last read freed while the largest, freed back to the
                // system, would fault its pages in.
                malloc_trim(0);
                const double start = threadSeconds();
                const sdk::WorkspaceLoadResult loaded =
                    sdk::parseWorkspace(text, QStringLiteral("grown"), {});
                fastest = std::min(fastest, threadSeconds() - start);
                benchmark::DoNotOptimize(loaded);
            }
            seconds[i] += fastest;
        }
    }
    state.counters["tenfold"] = std::max(seconds[1] / seconds[0], seconds[2] / seconds[1]);
    state.counters["ms100000"] = seconds[2] * 1000 / double(state.iterations());
    state.counters["ms10000"] = seconds[1] * 1000 / double(state.iterations());
    state.counters["ms1000"] = seconds[0] * 1000 / double(state.iterations());
}
BENCHMARK(BM_ReadNetworksGrowth)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<bench::Budget> bench::budgets() {
    using namespace std::chrono_literals;
    // What a start waits for hardly grows with the lists; the whole load stays within the SDK's first step
    // (0.2 s) after the start.
    return {cpuTime("BM_WorkspaceOutline/10", 1ms), cpuTime("BM_WorkspaceOutline/1000", 2ms),
            cpuTime("BM_WorkspaceOutline/10000", 10ms), cpuTime("BM_LoadWorkspace/10", 2ms),
            cpuTime("BM_LoadWorkspace/1000", 15ms), cpuTime("BM_LoadWorkspace/10000", 130ms),
            // 100,000 networks: what a start waits for before the tray.
            cpuTime("BM_WorkspaceOutline/50000", 50ms),
            // 30,000 objects wherever they stand, read in linear time.
            cpuTime("BM_ReadTrustedNetworks/30000", 300ms), cpuTime("BM_ReadUnknownMembers/30000", 300ms),
            cpuTime("BM_ReadNetworks/30000", 300ms), counterAtMost("BM_ReadNetworksGrowth", "tenfold", 11)};
}
