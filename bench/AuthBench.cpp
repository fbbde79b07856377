// Budgets of the sign-in screens: a frame of each shipped animation at its view's size (< 4 ms), a frame of
// the welcome and the sign-in window's animation as shown (< 0.3 and 0.4 ms of processor time), a step of
// the onboarding page slide (< 2 ms), memory across 1,000 page turns (flat), and the timers left running by
// a hidden welcome, sign-in or quick-access window (none).
#include "Budgets.h"
#include "auth/AuthWelcomeController.h"
#include "auth/OnBoardingPageControllerN.h"
#include "auth/QAUIOnBoardingPageViewController.h"
#include "platform/ManualScheduler.h"
#include "sdk/testing/Driver.h"
#include "support/ProcessMemory.h"
#include "toolkit/PDLottieAnimationView.h"
#include "toolkit/ViewAnimation.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

struct Shipped {
    const char* name;
    int width;
    int height;
};
// Each animation at the size of the view that shows it.
constexpr Shipped kAnimations[] = {
    {"loader", 72, 72},         {"signInAnimation", 260, 260}, {"sra_data", 300, 190},
    {"traffic_data", 300, 190}, {"wifi_data", 300, 190},       {"edge_data", 300, 190},
};

void BM_AnimationFrame(benchmark::State& state) {
    const Shipped& shipped = kAnimations[state.range(0)];
    LOTAnimationView view;
    if (!view.setAnimationNamed(QString::fromLatin1(shipped.name))) {
        state.SkipWithError("animation missing");
        return;
    }
    const QSize size(shipped.width, shipped.height);
    std::size_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.renderFrame(frame, size));
        frame = (frame + 7) % view.totalFrames();
    }
    state.SetLabel(shipped.name);
}
BENCHMARK(BM_AnimationFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A shown window holding the controller's view, on virtual time.
struct Shown {
    explicit Shown(platform::ViewController& controller, QSize size) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

void BM_PageSlideStep(benchmark::State& state) {
    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope(scheduler);
    OnBoardingPageControllerN pages;
    Shown shown(pages, QSize(640, 520));
    scheduler.advance(1.0);
    bool forward = true;
    for (auto _ : state) {
        if (!pages.isTransitionRunning()) {
            state.PauseTiming();
            if (pages.selectedIndex() == 3 || pages.selectedIndex() == 0) {
                forward = pages.selectedIndex() == 0;
            }
            forward ? pages.navigateForward() : pages.navigateBack();
            state.ResumeTiming();
        }
        scheduler.advance(ViewAnimation::stepInterval);
        shown.window.repaint();
    }
}
BENCHMARK(BM_PageSlideStep)->Unit(benchmark::kMicrosecond);

// Runs the event loop until `view` shows its next frame. Not inlined: its instructions are a frame's, counted
// under callgrind with --toggle-collect='*showNextFrame*' and divided by the benchmark's iterations.
[[gnu::noinline]] void showNextFrame(const LOTAnimationView& view) {
    const std::size_t frame = view.currentFrame();
    while (view.currentFrame() == frame) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// A frame of the welcome window's onboarding or of the sign-in window's rings as the window shows it, on the
// real clock at the file's rate once the loop is known: the step, Qt's repaint of what changed and its flush,
// and the event loop's rounds in between. A run is one whole loop from its first frame, as its iterations
// say: the frames differ in what changes.
template <class Controller>
void BM_LottieShownFrame(benchmark::State& state) {
    sdk::testing::Driver driver;
    Controller controller;
    Shown shown(controller, QSize(640, 520));
    LOTAnimationView* playing = nullptr;
    const auto replaying = [&] {
        for (LOTAnimationView* view : shown.window.findChildren<LOTAnimationView*>()) {
            if (view->isTicking() && view->isReplayingLoop()) {
                playing = view;
            }
        }
        return playing != nullptr;
    };
    const auto atLoopsEnd = [&] { return playing->currentFrame() + 1 == playing->totalFrames(); };
    QDeadlineTimer ready(60'000); // a minute for callgrind's pace; about a second otherwise
    while (!(replaying() && atLoopsEnd()) && !ready.hasExpired()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (!playing || !atLoopsEnd()) {
        state.SkipWithError("no looping animation replays its loop");
        return;
    }
    for (auto _ : state) {
        showNextFrame(*playing);
    }
}
BENCHMARK(BM_LottieShownFrame<OnBoardingPageControllerN>)->Iterations(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LottieShownFrame<AuthWelcomeController>)->Iterations(120)->Unit(benchmark::kMicrosecond);

void BM_Paging1000(benchmark::State& state) {
    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope(scheduler);
    OnBoardingPageControllerN pages;
    Shown shown(pages, QSize(640, 520));
    auto turn = [&](int times) {
        for (int i = 0; i < times; ++i) {
            (i / 3) % 2 == 0 ? pages.navigateForward() : pages.navigateBack();
            scheduler.advance(PageController::transitionDuration + 0.05);
            QApplication::processEvents();
        }
    };
    turn(60); // every page made once, caches warm
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = testsupport::readProcessMemory().value().privateDirtyKiB;
        turn(1000);
        growth = testsupport::readProcessMemory().value().privateDirtyKiB - before;
    }
    state.counters["private_dirty_growth_KiB"] = static_cast<double>(growth);
    state.counters["page_controllers"] = static_cast<double>(pages.cachedControllerCount());
    state.counters["widgets"] = static_cast<double>(shown.window.findChildren<QWidget*>().size());
}
BENCHMARK(BM_Paging1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Timers still due after the window with a playing animation was hidden and everything due ran.
template <class Controller>
void BM_TimersWhileHidden(benchmark::State& state) {
    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope(scheduler);
    sdk::testing::Driver driver;
    Controller controller;
    std::size_t pending = 0;
    std::size_t pendingShown = 0;
    for (auto _ : state) {
        Shown shown(controller, QSize(640, 520));
        scheduler.advance(1.0); // the animation runs
        pendingShown = scheduler.pendingCount();
        shown.window.hide();
        scheduler.advance(1.0);
        pending = scheduler.pendingCount();
        shown.window.layout()->removeWidget(controller.view());
        controller.view()->setParent(nullptr);
    }
    state.counters["timers_while_shown"] = static_cast<double>(pendingShown);
    state.counters["timers_while_hidden"] = static_cast<double>(pending);
}
BENCHMARK(BM_TimersWhileHidden<OnBoardingPageControllerN>)->Iterations(1);
BENCHMARK(BM_TimersWhileHidden<AuthWelcomeController>)->Iterations(1);
BENCHMARK(BM_TimersWhileHidden<QAUIOnBoardingPageViewController>)->Iterations(1);

} // namespace

std::vector<bench::Budget> bench::budgets() {
    using namespace std::chrono_literals;
    return {
        cpuTime("BM_AnimationFrame", 4ms),
        // 150 and 200 us measured beside other builds. In instructions, which only callgrind counts here
        // (see showNextFrame), 37,000 and 242,000 a frame against budgets of 50,000 and 300,000.
        cpuTime("BM_LottieShownFrame<OnBoardingPageControllerN>", 300us), // the welcome window's
        cpuTime("BM_LottieShownFrame<AuthWelcomeController>", 400us),     // the sign-in window's
        cpuTime("BM_PageSlideStep", 2ms),
        counterAtMost("BM_Paging1000", "private_dirty_growth_KiB", 1024), // flat: a page turn keeps nothing
        counterAtMost("BM_TimersWhileHidden<OnBoardingPageControllerN>", "timers_while_hidden", 0),
        counterAtMost("BM_TimersWhileHidden<AuthWelcomeController>", "timers_while_hidden", 0),
        counterAtMost("BM_TimersWhileHidden<QAUIOnBoardingPageViewController>", "timers_while_hidden", 0)};
}
