// What the client costs on a desktop, beside a bare Qt window on the same display in the same run: start to
// tray item, a tray click to the quick-access window on screen, and processor time, wakeups and memory in
// each steady state, judged as CostBudgets.h says. Prints the table; the budgets are checked where they are
// set.
#include "CostBudgets.h"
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

// A steady state's processor time a second, as a share of the bare window's processor time to its window
// mapped in the same run (a machine's speed and clock move both): connected with only the tray, whose
// clock ticks once a second, and with the main window, whose network view moves; a Debug build's
// unoptimised code draws slower. Private_Dirty beyond the bare window's in MiB, at most a MiB over what the
// starting point holds (a Debug build's reads the same within a tenth).
#ifdef NDEBUG
constexpr double trayOnlyProcessorShare = 0.05;
constexpr double mainWindowProcessorShare = 0.5;
#else
constexpr double trayOnlyProcessorShare = 0.1;
constexpr double mainWindowProcessorShare = 1.0;
#endif
const std::map<QString, double> steadyMemoryBudgets{
    {QStringLiteral("signed out, tray only"), 2.5},
    {QStringLiteral("connected, tray only"), 4.75},
    {QStringLiteral("connected, main window"), 8.0},
};

class SteadyCostTest : public DesktopScenario {
protected:
    // The client's cost and the bare window's.
    std::vector<Cost> measure(const QString& state, int ms = windowMs) {
        runEventsFor(settleMs);
        const std::vector<Cost> costs = measureCosts({session->clientPid(), barePid}, ms);
        EXPECT_TRUE(costs[0].valid) << "the client ended while " << state.toStdString();
        table.add(state, costs[0]);
        table.add(QStringLiteral("  bare Qt window"), costs[1]);
        return costs;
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
    Judged judged;
    const auto measureBuild = [&](const Build& build) {
        // Readable, to find the onboarding's and sign-in's buttons; the bare window on the same bus is
        // readable too, and neither changes while measured, so the comparison holds.
        DesktopOptions options = readable();
        options.clientBinary = build.binary;
        ASSERT_NO_FATAL_FAILURE(startClient(options));
        ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
        const double startToItemMs =
            static_cast<double>(*session->tray()->itemRegisteredNs() - session->clientStartedNs()) / 1e6;
        Timed bareStart;
        const QProcess* bare = desktop::startBareWindow(*session, &bareStart);
        ASSERT_TRUE(bare);
        barePid = bare->processId();
        // A steady state's processor time a second over the bare window's to its window mapped, and its
        // Private_Dirty over the bare window's.
        const auto judge = [&](const QString& state, const std::vector<Cost>& costs) {
            judged.ratio(build, state + QStringLiteral(": processor time a second"),
                         costs[0].processorMs / costs[0].seconds, bareStart.processorMs);
            judged.memory(build, state, costs[0], costs[1]);
        };

        judge(QStringLiteral("signed out, tray only"),
              measure(build.name + QStringLiteral("signed out, tray only")));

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
        ASSERT_EQ(
            waitForTrayMenu([](const QStringList& texts) { return texts.value(0) == "Connect"; }).value(0),
            "Connect");
        closeClientWindows();
        measure(build.name + QStringLiteral("signed in, tray only"));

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
        const std::vector<Cost> trayOnly =
            measure(build.name + QStringLiteral("connected, tray only"), 10000);
        judge(QStringLiteral("connected, tray only"), trayOnly);
        if (!build.startingPoint()) {
            EXPECT_LT(trayOnly[0].wakeupsPerSecond, 3.0);
            EXPECT_EQ(session->tray()->signalCount(QStringLiteral("ItemsPropertiesUpdated"), closedSince) +
                          session->tray()->signalCount(QStringLiteral("LayoutUpdated"), closedSince),
                      0)
                << "the closed menu's lines were sent to the host";
            // The host asking to show the menu brings the clock's time in.
            ASSERT_TRUE(session->tray()->aboutToShow());
            EXPECT_TRUE(waitFor([this, closedSince] {
                return session->tray()->signalCount(QStringLiteral("ItemsPropertiesUpdated"), closedSince) >
                       0;
            })) << "no time line after the host asked to show the menu";
        }

        ASSERT_TRUE(openMainWindowFromTheTray());
        // The network view moves only as much as it shows: checked on processor time and on wakeups, which
        // the build does not change. The machine's other work only adds to it: over the bound the window is
        // measured again, up to three times, and the least disturbed counts.
        const auto share = [&](const std::vector<Cost>& costs) {
            return costs[0].processorMs / costs[0].seconds / bareStart.processorMs;
        };
        std::vector<Cost> mainWindow = measure(build.name + QStringLiteral("connected, main window"));
        for (int attempt = 1; attempt < 3 && share(mainWindow) > mainWindowProcessorShare; ++attempt) {
            std::vector<Cost> again = measure(build.name + QStringLiteral("connected, main window, again"));
            if (share(again) < share(mainWindow)) {
                mainWindow = std::move(again);
            }
        }
        judge(QStringLiteral("connected, main window"), mainWindow);
        if (!build.startingPoint()) {
            EXPECT_LT(mainWindow[0].wakeupsPerSecond, 100.0);
        }

        std::ranges::sort(clicks);
        table.addTime(build.name + QStringLiteral("start to tray item"), startToItemMs);
        table.addTime(QStringLiteral("  bare Qt window, start to window mapped"), bareStart.wallMs);
        table.addTime(build.name + QStringLiteral("tray click to window, first"), clicks.front());
        table.addTime(build.name + QStringLiteral("tray click to window, median"), clicks[clicks.size() / 2]);
        table.addTime(build.name + QStringLiteral("tray click to window, slowest"), clicks.back());
    };
    for (const Build& build : measuredBuilds()) {
        SCOPED_TRACE(build.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(measureBuild(build));
    }
    for (const QString& state :
         {QStringLiteral("signed out, tray only"), QStringLiteral("connected, tray only"),
          QStringLiteral("connected, main window")}) {
        judged.memoryWithin(state, steadyMemoryBudgets.at(state));
    }
    judged.ratioWithin(QStringLiteral("connected, tray only: processor time a second"),
                       trayOnlyProcessorShare);
    judged.ratioWithin(QStringLiteral("connected, main window: processor time a second"),
                       mainWindowProcessorShare);
    std::cout << "\n" << table.text().toStdString() << judged.text() << std::flush;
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
// By then the start's delayed steps (the update banner at 4 s, the remote log's post at 5 s) are done.
constexpr qint64 startStepsNs = 8'000'000'000;

// Medians of the same rounds, in wall time and in processor time: start to the tray item within 1.5 times the
// bare window's start to its window mapped, a SIGTERM to the end within twice the bare window's. A Debug
// build's unoptimised code starts and ends slower.
#ifdef NDEBUG
constexpr double startBound = 1.5;
constexpr double endBound = 2.0;
#else
constexpr double startBound = 3.0;
constexpr double endBound = 4.0;
#endif

class StartAndMemoryTest : public DesktopScenario {
protected:
    void closeClientWindows() {
        for (const WindowInfo& window : session->clientWindows()) {
            session->x11().requestClose(window.id);
        }
        ASSERT_TRUE(waitFor([this] { return session->clientWindows().empty(); }));
    }
    void waitForTheStartsSteps() {
        runEventsFor(
            int(std::max<qint64>(0, session->clientStartedNs() + startStepsNs - nowNs()) / 1'000'000));
    }
    std::optional<Timed> timeTheClientsEnd() {
        return timeTheEnd(session->clientPid(), [this] { return session->stopClient(); });
    }
    CostTable table;
    Judged judged;
};

} // namespace

TEST_F(StartAndMemoryTest,
       TheTrayItemComesWithinOneAndAHalfBareWindowStartsAndSigtermEndsItWithinTwoBareEnds) {
    std::map<QString, std::vector<double>> times; // by the table's row
    const std::vector<Build> builds = measuredBuilds();
    const QStringList states{QStringLiteral("signed out"), QStringLiteral("signed in")};
    for (int i = 0; i < starts; ++i) {
        for (const Build& build : builds) {
            SCOPED_TRACE(build.name.toStdString() + "start " + std::to_string(i));
            DesktopOptions options;
            options.clientBinary = build.binary;
            session = std::make_unique<DesktopSession>(options);
            ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
            Timed bareStart;
            QProcess* bare = startBareWindow(*session, &bareStart);
            ASSERT_TRUE(bare);
            const QString bareRow = build.name + QStringLiteral("bare Qt window: ");
            times[bareRow + QStringLiteral("start to window mapped")].push_back(bareStart.wallMs);
            times[bareRow + QStringLiteral("processor time to mapped")].push_back(bareStart.processorMs);

            for (const QString& state : states) {
                SCOPED_TRACE(state.toStdString());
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
                const QString row = build.name + state + QStringLiteral(": ");
                times[row + QStringLiteral("start to tray item")].push_back(
                    double(*session->tray()->itemRegisteredNs() - session->clientStartedNs()) / 1e6);
                times[row + QStringLiteral("processor time to tray item")].push_back(
                    double(*clientProcessorNs) / 1e6);

                waitForTheStartsSteps();
                const std::optional<Timed> end = timeTheClientsEnd();
                ASSERT_TRUE(end) << "the client ended before the signal, or not on it";
                times[row + QStringLiteral("SIGTERM to exit")].push_back(end->wallMs);
                times[row + QStringLiteral("processor time of the exit")].push_back(end->processorMs);
                ASSERT_EQ(session->clientExitStatus(0), 0);
                ASSERT_TRUE(waitFor([&] { return session->tray()->itemGone(); }))
                    << "the tray item outlived the client";
            }
            const std::optional<Timed> bareEnd = timeTheEnd(*bare);
            ASSERT_TRUE(bareEnd) << "the bare window did not end on SIGTERM";
            times[bareRow + QStringLiteral("SIGTERM to exit")].push_back(bareEnd->wallMs);
            times[bareRow + QStringLiteral("processor time of the exit")].push_back(bareEnd->processorMs);
        }
    }
    for (const auto& [row, values] : times) {
        table.addTime(row + QStringLiteral(", median"), median(values));
    }
    const std::pair<const char*, const char*> againstTheBareWindow[] = {
        {"start to tray item", "start to window mapped"},
        {"processor time to tray item", "processor time to mapped"},
        {"SIGTERM to exit", "SIGTERM to exit"},
        {"processor time of the exit", "processor time of the exit"},
    };
    for (const Build& build : builds) {
        for (const QString& state : states) {
            for (const auto& [client, bare] : againstTheBareWindow) {
                judged.ratio(
                    build, state + QStringLiteral(": ") + QLatin1String(client),
                    median(times[build.name + state + QStringLiteral(": ") + QLatin1String(client)]),
                    median(times[build.name + QStringLiteral("bare Qt window: ") + QLatin1String(bare)]));
            }
        }
    }
    for (const QString& state : states) {
        judged.ratioWithin(state + QStringLiteral(": start to tray item"), startBound);
        judged.ratioWithin(state + QStringLiteral(": processor time to tray item"), startBound);
        judged.ratioWithin(state + QStringLiteral(": SIGTERM to exit"), endBound);
        judged.ratioWithin(state + QStringLiteral(": processor time of the exit"), endBound);
    }
    std::cout << "\n" << table.text().toStdString() << judged.text() << std::flush;
}

namespace {

// Private_Dirty beyond the bare window's, in MiB, signed in with the remote log on its built-in address and
// on an https service: each at most a MiB over what the starting point holds (a Debug build's reads the same
// within a tenth).
struct RoadBudgets {
    double trayOnly;
    double mainWindow;
    double closed;
};
constexpr RoadBudgets builtInAddressBudgets{3.25, 6.75, 4.5};
constexpr RoadBudgets httpsServiceBudgets{3.25, 6.75, 4.5};

} // namespace

// Signed in, disconnected: memory with only the tray, with the main window and once it is closed, beside the
// bare window on the same desktop, accessibility off, once the start's delayed steps are done. On both roads
// a person's remote log takes: its built-in address, which never resolves, and a loopback https service the
// client reaches and trusts through SSL_CERT_FILE.
TEST_F(StartAndMemoryTest, SignedInMemoryBesideABareWindowOnBothRemoteLogRoads) {
    const auto measureRoad = [&](const Build& build, const QString& road, DesktopOptions options) {
        options.clientBinary = build.binary;
        ASSERT_NO_FATAL_FAILURE(startClient(std::move(options), signedInWorkspace));
        ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
        ASSERT_EQ(
            waitForTrayMenu([](const QStringList& texts) { return texts.value(0) == "Connect"; }).value(0),
            "Connect");
        const QProcess* bare = startBareWindow(*session);
        ASSERT_TRUE(bare);
        ASSERT_NO_FATAL_FAILURE(closeClientWindows());
        waitForTheStartsSteps();

        const auto measure = [&](const QString& state) {
            runEventsFor(2000); // the start's and the windows' freed memory handed back
            const std::vector<Cost> costs = measureCosts({session->clientPid(), bare->processId()}, 1000);
            ASSERT_TRUE(costs[0].valid && costs[1].valid) << state.toStdString();
            table.add(build.name + road + QStringLiteral(": ") + state, costs[0]);
            table.add(QStringLiteral("  bare Qt window"), costs[1]);
            judged.memory(build, road + QStringLiteral(": ") + state, costs[0], costs[1]);
        };
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, tray only")));
        ASSERT_TRUE(openMainWindowFromTheTray());
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, main window")));
        // Closed, the main window gives back its native window and buffers; its widgets stay.
        ASSERT_NO_FATAL_FAILURE(closeClientWindows());
        ASSERT_NO_FATAL_FAILURE(measure(QStringLiteral("signed in, main window closed")));
    };

    remotelogtest::Service service(testsupport::LoopbackHttpServer::Scheme::https);
    for (const Build& build : measuredBuilds()) {
        DesktopOptions asRun;
        asRun.builtInRemoteLog = true;
        ASSERT_NO_FATAL_FAILURE(measureRoad(build, QStringLiteral("built-in address"), asRun));

        DesktopOptions talking;
        talking.clientEnvironment.insert(QStringLiteral("REMOTELOG_API_ENDPOINT"), service.base().toString());
        talking.clientEnvironment.insert(QStringLiteral("SSL_CERT_FILE"),
                                         testsupport::LoopbackHttpServer::certificateFile());
        const int sessions = service.count("session");
        ASSERT_NO_FATAL_FAILURE(measureRoad(build, QStringLiteral("https service"), talking));
        EXPECT_EQ(service.count("session"), sessions + 1)
            << build.name.toStdString() << "the client did not reach the https service";
    }
    for (const auto& [road, budgets] : {std::pair{"built-in address", builtInAddressBudgets},
                                        std::pair{"https service", httpsServiceBudgets}}) {
        const QString prefix = QLatin1String(road) + QStringLiteral(": signed in, ");
        judged.memoryWithin(prefix + QStringLiteral("tray only"), budgets.trayOnly);
        judged.memoryWithin(prefix + QStringLiteral("main window"), budgets.mainWindow);
        judged.memoryWithin(prefix + QStringLiteral("main window closed"), budgets.closed);
    }
    std::cout << "\n" << table.text().toStdString() << judged.text() << std::flush;
}

namespace {

// A company's workspace: thousands of locations and networks cost what the client shows of them.
// Private_Dirty beyond the bare window's in MiB, at most a MiB over what the starting point holds; times as
// ratios to the bare window's start to its window mapped, the end to its end, on the same desktop, medians of
// three rounds. A Debug build's unoptimised code reads the 4 MiB workspace and fills the lists slower.
constexpr int largeWorkspaceEntries = 10000;
constexpr int largeWorkspaceRounds = 3;
struct LargeWorkspaceBounds {
    double trayOnlyMiB; // signed in, tray only
    double startToItem; // start to the tray item
    double firstWindow; // start to the first quick-access window, clicked at the tray item
    double locations;   // a --locations start to its window
    double exit;        // SIGTERM to the process's end
};
#ifdef NDEBUG
constexpr LargeWorkspaceBounds largeWorkspaceBounds{16.5, 2.5, 4.0, 4.5, 4.0};
#else
constexpr LargeWorkspaceBounds largeWorkspaceBounds{16.5, 3.5, 5.5, 6.0, 4.0};
#endif

bool isLocationsWindow(const WindowInfo& window) {
    return window.geometry.size() == QSize(380, 620);
}

} // namespace

// Signed in on 10,000 locations and 10,000 networks, beside the bare window on the same desktop: start to
// the tray item, the quick-access window asked for at the tray item, memory with only the tray once the
// start's delayed steps are done, SIGTERM to exit; then a --locations start to its window, which maps once.
TEST_F(StartAndMemoryTest, AWorkspaceOfTenThousandCostsWhatItShowsBesideABareWindow) {
    const QString prefix = QStringLiteral("10,000 each: ");
    const QString bareRow = QStringLiteral("bare Qt window: ");
    const std::vector<Build> builds = measuredBuilds();
    std::map<QString, std::vector<double>> figures; // by the table's row
    std::map<QString, std::vector<double>> memory;  // Private_Dirty over the bare window's, by build
    for (int round = 0; round < largeWorkspaceRounds; ++round) {
        for (const Build& build : builds) {
            SCOPED_TRACE(build.name.toStdString() + "round " + std::to_string(round));
            DesktopOptions options;
            options.builtInRemoteLog = true;
            options.clientBinary = build.binary;
            session = std::make_unique<DesktopSession>(options);
            ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
            Timed bareStart;
            QProcess* bare = startBareWindow(*session, &bareStart);
            ASSERT_TRUE(bare);
            const QStringList arguments = signedInWorkspaceOf(largeWorkspaceEntries)(*session);
            ASSERT_FALSE(arguments.isEmpty());
            const auto add = [&](const QString& row, double value) {
                figures[build.name + row].push_back(value);
            };
            add(bareRow + QStringLiteral("start to window mapped"), bareStart.wallMs);

            ASSERT_TRUE(session->startClient(arguments));
            ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
            const auto sinceStart = [this](qint64 ns) {
                return double(ns - session->clientStartedNs()) / 1e6;
            };
            add(prefix + QStringLiteral("start to tray item"),
                sinceStart(*session->tray()->itemRegisteredNs()));
            clickTrayIcon();
            ASSERT_TRUE(waitForWindow(isQuickAccess, startBoundMs));
            add(prefix + QStringLiteral("start to first quick-access window"), sinceStart(nowNs()));
            ASSERT_NO_FATAL_FAILURE(closeClientWindows());

            waitForTheStartsSteps();
            runEventsFor(2000);
            const std::vector<Cost> costs = measureCosts({session->clientPid(), bare->processId()}, 1000);
            ASSERT_TRUE(costs[0].valid && costs[1].valid);
            table.add(build.name + prefix + QStringLiteral("signed in, tray only"), costs[0]);
            table.add(QStringLiteral("  bare Qt window"), costs[1]);
            memory[build.name].push_back(costs[0].privateDirtyMiB - costs[1].privateDirtyMiB);
            const std::optional<Timed> end = timeTheClientsEnd();
            ASSERT_TRUE(end) << "the client ended before the signal, or not on it";
            add(prefix + QStringLiteral("SIGTERM to exit"), end->wallMs);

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
            add(prefix + QStringLiteral("--locations start to its window"), *locations);
            const std::optional<Timed> bareEnd = timeTheEnd(*bare);
            ASSERT_TRUE(bareEnd) << "the bare window did not end on SIGTERM";
            add(bareRow + QStringLiteral("SIGTERM to exit"), bareEnd->wallMs);
        }
    }
    for (const auto& [row, values] : figures) {
        table.addTime(row + QStringLiteral(", median"), median(values));
    }
    for (const Build& build : builds) {
        const auto of = [&](const QString& row) { return median(figures[build.name + row]); };
        judged.memory(build, prefix + QStringLiteral("signed in, tray only"), median(memory[build.name]));
        for (const char* what : {"start to tray item", "start to first quick-access window",
                                 "--locations start to its window"}) {
            judged.ratio(build, prefix + QLatin1String(what), of(prefix + QLatin1String(what)),
                         of(bareRow + QStringLiteral("start to window mapped")));
        }
        judged.ratio(build, prefix + QStringLiteral("SIGTERM to exit"),
                     of(prefix + QStringLiteral("SIGTERM to exit")),
                     of(bareRow + QStringLiteral("SIGTERM to exit")));
    }
    judged.memoryWithin(prefix + QStringLiteral("signed in, tray only"), largeWorkspaceBounds.trayOnlyMiB);
    judged.ratioWithin(prefix + QStringLiteral("start to tray item"), largeWorkspaceBounds.startToItem);
    judged.ratioWithin(prefix + QStringLiteral("start to first quick-access window"),
                       largeWorkspaceBounds.firstWindow);
    judged.ratioWithin(prefix + QStringLiteral("--locations start to its window"),
                       largeWorkspaceBounds.locations);
    judged.ratioWithin(prefix + QStringLiteral("SIGTERM to exit"), largeWorkspaceBounds.exit);
    std::cout << "\n" << table.text().toStdString() << judged.text() << std::flush;
}
