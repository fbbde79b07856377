// The locations window over 50,000 public locations in about 250 countries and 7 continents: opening it
// (model in, shown, first frame painted), one search keystroke (from the text to the repainted list), and
// the model's own filter, search and refresh. "widgets" counts what the list holds for its rows; "pending"
// is the work left queued once the window is idle (timers included), which must be none; "median_ms" and
// "max_ms" are the keystrokes' median and slowest, "cpu_median_ms" and "cpu_max_ms" the same in processor
// time, which a busy machine does not stretch.
#include "Budgets.h"
#include "locations/LocationsViewController.h"
#include "platform/ManualScheduler.h"
#include "sdk/testing/GeneratedNetworks.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr int kLocations = 50000;
constexpr double kKeystrokeBudgetMs = 6.0;        // the median keystroke
constexpr double kSlowestKeystrokeBudgetMs = 8.0; // the slowest

const PDNetworksModelPtr& sharedModel() {
    static const PDNetworksModelPtr model = sdk::testing::generatedNetworksModel(kLocations);
    return model;
}

// The processor time this thread has used: what a keystroke costs, however busy the machine is.
double threadProcessorMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the deferred work (and flag decodes) so that the next measurement starts from an idle window.
void settle(platform::ManualScheduler& scheduler) {
    scheduler.advance(1.0);
    QCoreApplication::processEvents();
}

void BM_OpenLocationsWindow(benchmark::State& state) {
    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope(scheduler);
    const PDNetworksModelPtr model = sdk::testing::generatedNetworksModel(kLocations);
    int widgets = 0;
    std::size_t pending = 0;
    for (auto _ : state) {
        LocationsViewController window;
        window.view()->resize(LocationsViewController::kWindowSize);
        window.setDataObject(model);
        window.view()->show();
        scheduler.runUntilIdle(); // the deferred set-up; flag decodes are queued, not run
        window.view()->repaint();
        state.PauseTiming();
        widgets = window.locationsTableView()->numberOfViewsHeld();
        settle(scheduler);
        pending = scheduler.pendingCount();
        state.ResumeTiming();
    }
    state.counters["widgets"] = widgets;
    state.counters["pending"] = static_cast<double>(pending);
}
BENCHMARK(BM_OpenLocationsWindow)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope(scheduler);
    LocationsViewController window;
    window.view()->resize(LocationsViewController::kWindowSize);
    window.view()->show();
    window.setDataObject(sharedModel());
    settle(scheduler);
    const QStringList typed{QStringLiteral("c"),      QStringLiteral("ci"),      QStringLiteral("cit"),
                            QStringLiteral("city 4"), QStringLiteral("city 42"), QString()};
    qsizetype next = 0;
    std::vector<double> keystrokes;
    std::vector<double> processor;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startProcessor = threadProcessorMs();
        window.searchTextChanged(typed[next++ % typed.size()]);
        window.view()->repaint();
        processor.push_back(threadProcessorMs() - startProcessor);
        keystrokes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        settle(scheduler);
        state.ResumeTiming();
    }
    // The budget is on the median and the slowest keystroke, not the mean.
    std::sort(keystrokes.begin(), keystrokes.end());
    state.counters["median_ms"] = keystrokes.empty() ? 0.0 : keystrokes[keystrokes.size() / 2];
    state.counters["max_ms"] = keystrokes.empty() ? 0.0 : keystrokes.back();
    std::sort(processor.begin(), processor.end());
    state.counters["cpu_median_ms"] = processor.empty() ? 0.0 : processor[processor.size() / 2];
    state.counters["cpu_max_ms"] = processor.empty() ? 0.0 : processor.back();
    state.counters["widgets"] = window.locationsTableView()->numberOfViewsHeld();
    state.counters["pending"] = static_cast<double>(scheduler.pendingCount());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ModelSearch(benchmark::State& state) {
    const PDNetworksModelPtr& model = sharedModel();
    model->applyFilter(PDLocationFilterType::publicLocations);
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->setSearchText((flip = !flip) ? QStringLiteral("city 1") : QString()));
    }
    model->setSearchText(QString());
}
BENCHMARK(BM_ModelSearch)->Unit(benchmark::kMillisecond);

void BM_ModelApplyFilter(benchmark::State& state) {
    const PDNetworksModelPtr& model = sharedModel();
    bool flip = false;
    for (auto _ : state) {
        model->applyFilter((flip = !flip) ? PDLocationFilterType::publicLocations
                                          : PDLocationFilterType::favorites);
    }
}
BENCHMARK(BM_ModelApplyFilter)->Unit(benchmark::kMillisecond);

void BM_ModelRefreshAndQueries(benchmark::State& state) {
    const PDNetworksModelPtr& model = sharedModel();
    model->applyFilter(PDLocationFilterType::publicLocations);
    for (auto _ : state) {
        model->refresh();
        benchmark::DoNotOptimize(model->hasLocations());
        benchmark::DoNotOptimize(model->items());
    }
}
BENCHMARK(BM_ModelRefreshAndQueries)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<bench::Budget> bench::budgets() {
    using namespace std::chrono_literals;
    return {cpuTime("BM_OpenLocationsWindow", 20ms), counterAtMost("BM_OpenLocationsWindow", "pending", 0),
            counterAtMost("BM_SearchKeystroke", "cpu_median_ms", kKeystrokeBudgetMs),
            counterAtMost("BM_SearchKeystroke", "cpu_max_ms", kSlowestKeystrokeBudgetMs),
            counterAtMost("BM_SearchKeystroke", "pending", 0)};
}
