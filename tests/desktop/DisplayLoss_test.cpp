// The display ends under a signed-in client, as at a log-out: the X server, or the compositor under a
// client natively on Wayland. The client quits as a log-out and exits with status 0, by no signal (no core).
#include "DesktopScenario.h"
#include "Workspaces.h"

using namespace desktop;

class DisplayLossTest : public DesktopScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(DisplayLossTest, EndsTheSignedInClientAsSigtermDoes) {
    DesktopOptions options;
    if (GetParam()) {
        options.wayland = true;
        options.clientEnvironment.insert(QStringLiteral("DISPLAY"), QString()); // natively on Wayland
    }
    session = std::make_unique<DesktopSession>(std::move(options));
    if (!session->isReady() && session->problem().startsWith(QLatin1String("sway did not start"))) {
        GTEST_SKIP() << session->problem().toStdString();
    }
    ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
    ASSERT_TRUE(session->startClient(signedInWorkspace(*session) << QStringLiteral("--verbose")));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    runEventsFor(3000); // the remote log's thread is at work

    session->endDisplay();
    const std::optional<int> status = session->clientExitStatus(startBoundMs);
    EXPECT_EQ(status, 0) << (session->clientRunning() ? "still running" : "ended by a signal or failed");
    EXPECT_TRUE(session->clientLog().contains(QLatin1String("applicationWillTerminate complitely finished")))
        << session->clientLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sessions, DisplayLossTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnWayland" : "OnX"; });
