// What the client costs on a desktop, beside a bare Qt window on the same display in the same run: start to
// tray item, a tray click to the quick-access window on screen, and CPU, wakeups and resident memory in each
// steady state. Prints the table; the budgets (a click within 150 ms among them) are checked where they are
// set.
#include "DesktopScenario.h"
#include "Workspaces.h"
#include "support/RemoteLogService.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

#include <sys/resource.h>
#include <time.h>

using namespace desktop;

namespace {

constexpr int windowMs = 3000; // each steady state is measured over this long
constexpr int settleMs = 1000; // after a change, left out of the measurement
constexpr int trayClicks = 5;

class SteadyCostTest : public DesktopScenario {
protected:
    Cost measure(const QString& state, int ms = windowMs) {
        runEventsFor(settleMs);
        const std::vector<Cost> costs = measureCosts({session->clientPid(), barePid}, ms);
        EXPECT_TRUE(costs[0].valid) << "the client ended while " << state.toStdString();
        table.add(state, costs[0]);
        table.add(QStringLiteral("  bare Qt window"), costs[1]);
        return costs[0];
    }
    void closeClientWindows() {
        for (const WindowInfo& window : session->clientWindows()) {
            session->x11().requestClose(window.id);
        }
        ASSERT_TRUE(waitFor([this] { return session->clientWindows().empty(); }));
    }

    void startBareWindow(const QStringList& options = {}) {
        QProcess* bare = session->startProgram(DesktopSession::bareWindowBinary(),
                                               QStringList{QStringLiteral("bare window")} + options);
        ASSERT_TRUE(bare);
        barePid = bare->processId();
        ASSERT_TRUE(waitFor([&] { return !session->x11().mappedWindows(barePid).empty(); }, startBoundMs));
    }

    CostTable table;
    qint64 barePid = 0;
};

// A window showing a Lottie animation at its file's 30 frames a second, beside the bare window repainting a
// square as often (every 33 ms, whole milliseconds).
constexpr double lottieFramesPerSecond = 30.0;
constexpr int bareFrameMs = 33;
constexpr double bareFramesPerSecond = 1000.0 / bareFrameMs;
// Long enough for a view to have learnt its loop and to replay it.
constexpr int lottieSettleMs = 3000;
// A shown frame's processor time (all threads) as a multiple of the bare window's frame over the same
// seconds: a ratio holds on a machine of any speed and clock, where a per cent of a core did not. The
// onboarding changes a few small rects a frame, the sign-in rings a third of their picture. A Debug build
// steps frames in unoptimised code; its bounds only keep out an animation that repaints more than it changes.
#ifdef NDEBUG
constexpr double welcomeFrameBound = 1.6;
constexpr double signInFrameBound = 2.0;
#else
constexpr double welcomeFrameBound = 2.5;
constexpr double signInFrameBound = 2.5;
#endif

// Processor time of one frame in microseconds, at `framesPerSecond`.
double frameMicroseconds(const Cost& cost, double framesPerSecond) {
    return cost.cpuPercent / 100.0 / framesPerSecond * 1e6;
}

} // namespace

TEST_F(SteadyCostTest, StartClicksAndSteadyStatesBesideABareWindow) {
    // Readable, to find the onboarding's and sign-in's buttons; the bare window on the same bus is readable
    // too, and neither changes while measured, so the comparison holds.
    ASSERT_NO_FATAL_FAILURE(startClient(readable()));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    const double startToItemMs =
        static_cast<double>(*session->tray()->itemRegisteredNs() - session->clientStartedNs()) / 1e6;
    const qint64 bareStartedNs = nowNs();
    QProcess* bare =
        session->startProgram(DesktopSession::bareWindowBinary(), {QStringLiteral("bare window")});
    ASSERT_TRUE(bare);
    barePid = bare->processId();
    ASSERT_TRUE(waitFor([&] { return !session->x11().mappedWindows(barePid).empty(); }, startBoundMs));
    const double bareStartToWindowMs = static_cast<double>(nowNs() - bareStartedNs) / 1e6;

    measure(QStringLiteral("signed out, tray only"));

    std::vector<double> clicks;
    for (int i = 0; i < trayClicks; ++i) {
        const qint64 sent = clickTrayIcon();
        ASSERT_TRUE(waitForWindow(isQuickAccess)) << "click " << i;
        clicks.push_back(static_cast<double>(nowNs() - sent) / 1e6);
        clickTrayIcon();
        ASSERT_TRUE(waitForNoWindow(isQuickAccess)) << "click " << i;
    }

    // Signed in through the quick-access window.
    ASSERT_TRUE(signInFromTheQuickAccessWindow());
    ASSERT_EQ(waitForTrayMenu([](const QStringList& texts) { return texts.value(0) == "Connect"; }).value(0),
              "Connect");
    closeClientWindows();
    measure(QStringLiteral("signed in, tray only"));

    ASSERT_TRUE(session->tray()->clickEntry(QStringLiteral("Connect")));
    waitForTrayMenu([](const QStringList& texts) {
        return texts.value(1).startsWith("Connected to ") && texts.value(1) != "Connected to -----";
    });
    closeClientWindows(); // the connection-established sheet, should it show
    runEventsFor(settleMs);
    // Connected with no window: only the SDK's one-second clock wakes the client, and nothing reaches the
    // tray host while its menu is closed. Over ten seconds: a window of three holds three or four of the
    // clock's ticks, and the remote log's sync every fifteen seconds falls in it or not.
    const qint64 closedSince = nowNs();
    const Cost trayOnly = measure(QStringLiteral("connected, tray only"), 10000);
    EXPECT_LT(trayOnly.wakeupsPerSecond, 3.0);
    EXPECT_LT(trayOnly.cpuPercent, 0.5);
    EXPECT_EQ(session->tray()->signalCount(QStringLiteral("ItemsPropertiesUpdated"), closedSince) +
                  session->tray()->signalCount(QStringLiteral("LayoutUpdated"), closedSince),
              0)
        << "the closed menu's lines were sent to the host";
    // The host asking to show the menu brings the clock's time in.
    ASSERT_TRUE(session->tray()->aboutToShow());
    EXPECT_TRUE(waitFor([this, closedSince] {
        return session->tray()->signalCount(QStringLiteral("ItemsPropertiesUpdated"), closedSince) > 0;
    })) << "no time line after the host asked to show the menu";

    ASSERT_TRUE(openMainWindowFromTheTray());
    // The network view moves only as much as it shows: checked on processor time and on wakeups, which the
    // build does not change.
    // The machine's other work only adds to it: over the bound the window is measured again, up to three
    // times, and the least disturbed counts.
    Cost mainWindow = measure(QStringLiteral("connected, main window"));
    for (int attempt = 1; attempt < 3 && mainWindow.cpuPercent >= 2.0; ++attempt) {
        const Cost again = measure(QStringLiteral("connected, main window, again"));
        if (again.cpuPercent < mainWindow.cpuPercent) {
            mainWindow = again;
        }
    }
    EXPECT_LT(mainWindow.cpuPercent, 2.0);
    EXPECT_LT(mainWindow.wakeupsPerSecond, 100.0);

    std::ranges::sort(clicks);
    table.addTime(QStringLiteral("start to tray item"), startToItemMs);
    table.addTime(QStringLiteral("  bare Qt window, start to window mapped"), bareStartToWindowMs);
    table.addTime(QStringLiteral("tray click to window, first"), clicks.front());
    table.addTime(QStringLiteral("tray click to window, median"), clicks[clicks.size() / 2]);
    table.addTime(QStringLiteral("tray click to window, slowest"), clicks.back());
    std::cout << "\n" << table.text().toStdString() << std::flush;
}

TEST_F(SteadyCostTest, ALottieWindowsFrameCostsAFewBareWindowFramesAndItWakesOncePerFrame) {
    DesktopOptions options = readable();
    options.tray = DesktopOptions::Tray::none; // the welcome window comes forward by itself
    ASSERT_NO_FATAL_FAILURE(startClient(options));
    const auto decorated = [](const WindowInfo& window) { return window.decorated(); };
    const std::optional<WindowInfo> welcome = waitForWindow(decorated, startBoundMs);
    ASSERT_TRUE(welcome);
    ASSERT_NO_FATAL_FAILURE(startBareWindow({QStringLiteral("--frame-ms"), QString::number(bareFrameMs)}));

    std::ostringstream frames;
    const auto measureLottie = [&](const QString& state, double bound) {
        runEventsFor(lottieSettleMs);
        // Twice the usual window, for a cost of a few milliseconds a second. The machine's other work only
        // adds to what a window shows (shared caches, a busier core), so over the bound the window is
        // measured again, up to three times, and the least disturbed counts.
        std::vector<Cost> costs;
        double ratio = 0;
        for (int attempt = 0; attempt < 3 && (costs.empty() || ratio >= bound); ++attempt) {
            std::vector<Cost> next = measureCosts({session->clientPid(), barePid}, 2 * windowMs);
            ASSERT_TRUE(next[0].valid && next[1].valid) << state.toStdString();
            const double nextRatio = frameMicroseconds(next[0], lottieFramesPerSecond) /
                                     frameMicroseconds(next[1], bareFramesPerSecond);
            if (costs.empty() || nextRatio < ratio) {
                costs = std::move(next);
                ratio = nextRatio;
            }
        }
        table.add(state, costs[0]);
        table.add(QStringLiteral("  bare Qt window, a square every %1 ms").arg(bareFrameMs), costs[1]);
        frames << state.toStdString() << ": "
               << std::lround(frameMicroseconds(costs[0], lottieFramesPerSecond))
               << " us a frame, the bare window's "
               << std::lround(frameMicroseconds(costs[1], bareFramesPerSecond)) << " us (" << ratio << "x)\n";
        EXPECT_LT(ratio, bound) << state.toStdString();
        EXPECT_LT(costs[0].wakeupsPerSecond, lottieFramesPerSecond + 3.0) << state.toStdString();
    };
    measureLottie(QStringLiteral("welcome window, onboarding animation"), welcomeFrameBound);

    ASSERT_TRUE(clickText(QStringLiteral("Sign In"), welcome));
    ASSERT_TRUE(waitForNoWindow([&](const WindowInfo& window) { return window.id == welcome->id; }));
    const std::optional<WindowInfo> signIn = waitForWindow(decorated);
    ASSERT_TRUE(signIn);
    measureLottie(QStringLiteral("sign-in window, its animation"), signInFrameBound);
    std::cout << "\n" << table.text().toStdString() << frames.str() << std::flush;
}

namespace {

constexpr int starts = 5;

// Resident memory beyond the bare window, the remote log on its built-in address: what a release build
// reached with an ordinary link, whose code is not gathered at the front of the binary, and a margin (+ 10.2,
// + 14.8 and + 12.7 MiB measured); a Debug build, whose own code takes 2.5-3 MiB more file pages, 3 MiB
// above. Talking to an https service adds the TLS stack in the client, about 6.7 MiB, nearly all of it
// OpenSSL's clean library pages: its ceilings are the built-in address's + 6.75 MiB.
struct MemoryCeilings {
    double trayOnly;
    double mainWindow;
    double closed;
};
#ifdef NDEBUG
constexpr MemoryCeilings builtInAddressCeilings{10.75, 15.5, 13.5};
constexpr MemoryCeilings httpsServiceCeilings{17.5, 22.25, 20.25};
#else
constexpr MemoryCeilings builtInAddressCeilings{13.75, 18.0, 16.0};
constexpr MemoryCeilings httpsServiceCeilings{20.5, 24.75, 22.75};
#endif

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

class StartAndMemoryTest : public DesktopScenario {
protected:
    // Starts the bare window on the current desktop; its pid once it is mapped, with the time that took and
    // the processor time it had used by then.
    qint64 startBareWindow(double* wallMs = nullptr, double* processorMs = nullptr) {
        const qint64 started = nowNs();
        QProcess* bare =
            session->startProgram(DesktopSession::bareWindowBinary(), {QStringLiteral("bare window")});
        if (!bare) {
            return 0;
        }
        const qint64 pid = bare->processId();
        std::optional<qint64> processor;
        const bool mapped = waitFor(
            [&] {
                if (session->x11().mappedWindows(pid).empty()) {
                    return false;
                }
                processor = processorTimeNs(pid);
                return true;
            },
            startBoundMs);
        if (!mapped || !processor) {
            ADD_FAILURE() << "the bare window did not map: "
                          << (bare->state() == QProcess::Running
                                  ? "still running"
                                  : "it ended with " + std::to_string(bare->exitCode()))
                          << "\n"
                          << session->programLog(bare).toStdString();
            return 0;
        }
        if (wallMs) {
            *wallMs = static_cast<double>(nowNs() - started) / 1e6;
        }
        if (processorMs) {
            *processorMs = static_cast<double>(*processor) / 1e6;
        }
        return pid;
    }
    void closeClientWindows() {
        for (const WindowInfo& window : session->clientWindows()) {
            session->x11().requestClose(window.id);
        }
        ASSERT_TRUE(waitFor([this] { return session->clientWindows().empty(); }));
    }
    CostTable table;
};

} // namespace

// The tray item comes within 10 ms of what a bare window takes to map, signed out and signed in, over five
// fresh desktops (30 ms for the Debug build's unoptimised code); once the start's delayed steps are done, a
// SIGTERM ends the client within 10 ms (20 for Debug). Both in processor time and in wall time: these are
// measurements for a quiet machine, where waiting stretches neither.
#ifdef NDEBUG
constexpr double trayItemBehindBareMs = 10.0;
constexpr double exitMs = 10.0;
#else
constexpr double trayItemBehindBareMs = 30.0;
constexpr double exitMs = 20.0;
#endif

namespace {

// Processor time in milliseconds: what the reaped children used in all, and what a running process used,
// its ended threads included.
double childrenProcessorMs() {
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const timeval& user = children.ru_utime;
    const timeval& system = children.ru_stime;
    return double(user.tv_sec + system.tv_sec) * 1e3 + double(user.tv_usec + system.tv_usec) / 1e3;
}
double processProcessorMs(qint64 pid) {
    clockid_t clock{};
    timespec time{};
    const bool read = ::clock_getcpuclockid(pid_t(pid), &clock) == 0 && ::clock_gettime(clock, &time) == 0;
    return read ? double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6 : std::nan("");
}

} // namespace

TEST_F(StartAndMemoryTest, TheTrayItemComesWithinTenMillisecondsOfABareWindowAndSigtermEndsItWithinTen) {
    constexpr qint64 startStepsNs = 8'000'000'000;
    std::map<QString, std::vector<double>> times; // by the table's row
    for (int i = 0; i < starts; ++i) {
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
        double wall = 0, processor = 0;
        ASSERT_NE(startBareWindow(&wall, &processor), 0) << "start " << i;
        times[QStringLiteral("bare Qt window: start to window mapped")].push_back(wall);
        times[QStringLiteral("bare Qt window: processor time to mapped")].push_back(processor);

        for (const QString& state : {QStringLiteral("signed out"), QStringLiteral("signed in")}) {
            SCOPED_TRACE(state.toStdString() + ", start " + std::to_string(i));
            ASSERT_TRUE(
                session->startClient(state == "signed in" ? signedInWorkspace(*session) : QStringList()));
            std::optional<qint64> clientProcessorNs;
            ASSERT_TRUE(waitFor(
                [&] {
                    // The same host saw the earlier client's item.
                    const std::optional<qint64> registered = session->tray()->itemRegisteredNs();
                    if (!registered || *registered < session->clientStartedNs()) {
                        return false;
                    }
                    clientProcessorNs = processorTimeNs(session->clientPid());
                    return true;
                },
                startBoundMs));
            ASSERT_TRUE(clientProcessorNs);
            times[state + ": start to tray item"].push_back(
                double(*session->tray()->itemRegisteredNs() - session->clientStartedNs()) / 1e6);
            times[state + ": processor time to tray item"].push_back(double(*clientProcessorNs) / 1e6);

            runEventsFor(
                int(std::max<qint64>(0, session->clientStartedNs() + startStepsNs - nowNs()) / 1'000'000));
            // What the end took: all the reaped client used, less what it had used before the signal.
            const double childrenBefore = childrenProcessorMs();
            const double before = processProcessorMs(session->clientPid());
            ASSERT_TRUE(std::isfinite(before)) << "the client ended before the signal";
            const qint64 terminated = nowNs();
            ASSERT_TRUE(session->stopClient());
            times[state + ": SIGTERM to exit"].push_back(double(nowNs() - terminated) / 1e6);
            times[state + ": processor time of the exit"].push_back(childrenProcessorMs() - childrenBefore -
                                                                    before);
            ASSERT_EQ(session->clientExitStatus(0), 0);
            ASSERT_TRUE(waitFor([&] { return session->tray()->itemGone(); }))
                << "the tray item outlived the client";
        }
    }
    for (const auto& [row, values] : times) {
        table.addTime(row + QStringLiteral(", median"), median(values));
    }
    std::cout << "\n" << table.text().toStdString() << std::flush;
    for (const QString& state : {QStringLiteral("signed out"), QStringLiteral("signed in")}) {
        EXPECT_LE(median(times[state + ": processor time to tray item"]),
                  median(times[QStringLiteral("bare Qt window: processor time to mapped")]) +
                      trayItemBehindBareMs)
            << state.toStdString();
        EXPECT_LE(median(times[state + ": start to tray item"]),
                  median(times[QStringLiteral("bare Qt window: start to window mapped")]) +
                      trayItemBehindBareMs)
            << state.toStdString();
        EXPECT_LE(median(times[state + ": processor time of the exit"]), exitMs) << state.toStdString();
        EXPECT_LE(median(times[state + ": SIGTERM to exit"]), exitMs) << state.toStdString();
    }
}

// Signed in, disconnected: resident memory with only the tray, then with the main window, beside the bare
// window on the same desktop, accessibility off, once the start's delayed steps (the update banner at 4 s,
// the remote log's post at 5 s) are done. On both roads a person's remote log takes: its built-in address,
// which never resolves, and a loopback https service the client reaches and trusts through SSL_CERT_FILE.
TEST_F(StartAndMemoryTest, SignedInResidentMemoryBesideABareWindowOnBothRemoteLogRoads) {
    const auto measureRoad = [&](const QString& road, DesktopOptions options,
                                 const MemoryCeilings& ceilings) {
        constexpr qint64 startStepsNs = 8'000'000'000;
        ASSERT_NO_FATAL_FAILURE(startClient(std::move(options), signedInWorkspace));
        ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
        ASSERT_EQ(
            waitForTrayMenu([](const QStringList& texts) { return texts.value(0) == "Connect"; }).value(0),
            "Connect");
        const qint64 barePid = startBareWindow();
        ASSERT_NE(barePid, 0);
        ASSERT_NO_FATAL_FAILURE(closeClientWindows());
        const qint64 startStepsLeftNs = session->clientStartedNs() + startStepsNs - nowNs();
        runEventsFor(static_cast<int>(std::max<qint64>(0, startStepsLeftNs) / 1'000'000));

        const auto measure = [&](const QString& state, double ceilingMiB) {
            runEventsFor(2000); // the start's and the windows' freed memory handed back
            const std::vector<Cost> costs = measureCosts({session->clientPid(), barePid}, 1000);
            ASSERT_TRUE(costs[0].valid && costs[1].valid) << state.toStdString();
            table.add(road + QStringLiteral(": ") + state, costs[0]);
            table.add(QStringLiteral("  bare Qt window"), costs[1]);
            EXPECT_LE(costs[0].rssMiB, costs[1].rssMiB + ceilingMiB)
                << road.toStdString() << ": " << state.toStdString();
        };
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, tray only"), ceilings.trayOnly));

        ASSERT_TRUE(openMainWindowFromTheTray());
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, main window"), ceilings.mainWindow));

        // Closed, the main window gives back its native window and buffers; its widgets stay.
        ASSERT_NO_FATAL_FAILURE(closeClientWindows());
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, main window closed"), ceilings.closed));
    };

    DesktopOptions asRun;
    asRun.builtInRemoteLog = true;
    ASSERT_NO_FATAL_FAILURE(measureRoad(QStringLiteral("built-in address"), asRun, builtInAddressCeilings));

    remotelogtest::Service service(testsupport::LoopbackHttpServer::Scheme::https);
    DesktopOptions talking;
    talking.clientEnvironment.insert(QStringLiteral("REMOTELOG_API_ENDPOINT"), service.base().toString());
    talking.clientEnvironment.insert(QStringLiteral("SSL_CERT_FILE"),
                                     testsupport::LoopbackHttpServer::certificateFile());
    ASSERT_NO_FATAL_FAILURE(measureRoad(QStringLiteral("https service"), talking, httpsServiceCeilings));
    EXPECT_EQ(service.count("session"), 1) << "the client did not reach the https service";
    std::cout << "\n" << table.text().toStdString() << std::flush;
}

namespace {

// A company's workspace: thousands of locations and networks cost what the client shows of them. Release
// bounds (every optimised build's); the Debug build's memory by what its code alone costs more here (its
// unoptimised code keeps 3.1 MiB more of the binary resident: 34.4 against 31.3 MiB of file
// pages) and the 0.7 MiB a run's figure spreads, its times above what it measured under load (the SDK
// stand-in's unoptimised JSON parser reads the 4 MiB workspace in about a second there).
constexpr int largeWorkspaceEntries = 10000;
struct LargeWorkspaceBounds {
    double trayOnlyMiB;   // signed in, tray only, over the bare window
    double startToItemMs; // start to the tray item
    double firstWindowMs; // start to the first quick-access window, clicked at the tray item
    double locationsMs;   // a --locations start to its window
    double exitMs;        // SIGTERM to the process's end
};
#ifdef NDEBUG
constexpr LargeWorkspaceBounds largeWorkspaceBounds{25.0, 100.0, 300.0, 300.0, 50.0};
#else
constexpr LargeWorkspaceBounds largeWorkspaceBounds{29.0, 2500.0, 2700.0, 3000.0, 100.0};
#endif

bool isLocationsWindow(const WindowInfo& window) {
    return window.geometry.size() == QSize(380, 620);
}

} // namespace

// Signed in on 10,000 locations and 10,000 networks, beside the bare window on the same desktop: start to
// the tray item, the quick-access window asked for at the tray item, resident memory with only the tray once
// the start's delayed steps are done, SIGTERM to exit; then a --locations start to its window, which maps
// once.
TEST_F(StartAndMemoryTest, AWorkspaceOfTenThousandCostsWhatItShowsBesideABareWindow) {
    DesktopOptions options;
    options.builtInRemoteLog = true;
    session = std::make_unique<DesktopSession>(options);
    ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
    double bareWall = 0, bareProcessor = 0;
    const qint64 barePid = startBareWindow(&bareWall, &bareProcessor);
    ASSERT_NE(barePid, 0);
    const QStringList arguments = signedInWorkspaceOf(largeWorkspaceEntries)(*session);
    ASSERT_FALSE(arguments.isEmpty());

    ASSERT_TRUE(session->startClient(arguments));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    const auto sinceStart = [this](qint64 ns) { return double(ns - session->clientStartedNs()) / 1e6; };
    const double startToItem = sinceStart(*session->tray()->itemRegisteredNs());
    clickTrayIcon();
    ASSERT_TRUE(waitForWindow(isQuickAccess, startBoundMs));
    const double firstWindow = sinceStart(nowNs());
    ASSERT_NO_FATAL_FAILURE(closeClientWindows());

    constexpr qint64 startStepsNs = 8'000'000'000;
    runEventsFor(int(std::max<qint64>(0, session->clientStartedNs() + startStepsNs - nowNs()) / 1'000'000));
    runEventsFor(2000);
    const std::vector<Cost> costs = measureCosts({session->clientPid(), barePid}, 1000);
    ASSERT_TRUE(costs[0].valid && costs[1].valid);
    table.add(QStringLiteral("10,000 each: signed in, tray only"), costs[0]);
    table.add(QStringLiteral("  bare Qt window"), costs[1]);
    const qint64 terminated = nowNs();
    EXPECT_TRUE(session->stopClient());
    const double exit = double(nowNs() - terminated) / 1e6;

    ASSERT_TRUE(session->startClient(QStringList(arguments) << QStringLiteral("--locations")));
    int maps = 0;
    bool mapped = false;
    std::optional<double> locations;
    // Watched until the start has settled: the window must not go and come back.
    waitFor(
        [&] {
            const bool now = std::ranges::any_of(session->clientWindows(), isLocationsWindow);
            if (now && !mapped) {
                ++maps;
                locations = locations.value_or(sinceStart(nowNs()));
            }
            mapped = now;
            return locations && sinceStart(nowNs()) > *locations + 2000;
        },
        startBoundMs);
    ASSERT_TRUE(locations) << "--locations opens the locations window";
    EXPECT_EQ(maps, 1) << "the locations window maps once";
    EXPECT_TRUE(mapped) << "and stays";

    table.addTime(QStringLiteral("10,000 each: start to tray item"), startToItem);
    table.addTime(QStringLiteral("  bare Qt window, start to window mapped"), bareWall);
    table.addTime(QStringLiteral("10,000 each: start to first quick-access window"), firstWindow);
    table.addTime(QStringLiteral("10,000 each: --locations start to its window"), *locations);
    table.addTime(QStringLiteral("10,000 each: SIGTERM to exit"), exit);
    std::cout << "\n" << table.text().toStdString() << std::flush;
    EXPECT_LE(costs[0].rssMiB, costs[1].rssMiB + largeWorkspaceBounds.trayOnlyMiB);
    EXPECT_LE(startToItem, largeWorkspaceBounds.startToItemMs);
    EXPECT_LE(firstWindow, largeWorkspaceBounds.firstWindowMs);
    EXPECT_LE(*locations, largeWorkspaceBounds.locationsMs);
    EXPECT_LE(exit, largeWorkspaceBounds.exitMs);
}
