// The locations window on a desktop: its Settings button brings the main window forward on its settings
// tab, whether the main window was open or closed; the automatic row's explanation goes at a click in
// another program.
#include "DesktopScenario.h"
#include "Workspaces.h"

using namespace desktop;

class LocationsWindowTest : public DesktopScenario {
protected:
    static bool isLocations(const WindowInfo& window) { return window.geometry.size() == QSize(380, 620); }
    // The client signed in, its locations window open.
    std::optional<WindowInfo> openLocations() {
        startClient(readable(), [](const DesktopSession& session) {
            QStringList arguments = signedInWorkspace(session);
            return arguments.isEmpty() ? arguments : arguments << QStringLiteral("--locations");
        });
        waitForTrayItem();
        return HasFatalFailure() ? std::nullopt : waitForWindow(isLocations, startBoundMs);
    }
};

TEST_F(LocationsWindowTest, SettingsBringsTheMainWindowOnItsSettingsTabOpenOrClosed) {
    const std::optional<WindowInfo> locations = openLocations();
    ASSERT_TRUE(locations) << "--locations opens the locations window";
    // A settings-tab text the other tabs do not show.
    const QString settingsText = QStringLiteral("Start Minimized");

    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "main window closed" : "main window open");
        if (closedFirst) {
            if (const std::optional<WindowInfo> main = waitForWindow(isMainWindow)) {
                session->x11().requestClose(main->id);
                ASSERT_TRUE(waitForNoWindow(isMainWindow));
            }
        } else {
            ASSERT_TRUE(session->tray()->clickEntry(QStringLiteral("Support")));
            const std::optional<WindowInfo> main = waitForWindow(isMainWindow);
            ASSERT_TRUE(main);
            ASSERT_FALSE(textsOf(*main).contains(settingsText));
        }
        session->x11().requestActivate(locations->id);
        ASSERT_TRUE(waitFor([&] { return session->x11().focusedWindow() == locations->id; }));

        ASSERT_TRUE(clickText(QStringLiteral("Settings"), locations));
        const std::optional<WindowInfo> main = waitForWindow(isMainWindow);
        ASSERT_TRUE(main) << "the main window comes back";
        EXPECT_TRUE(waitForText(settingsText, *main)) << textsOf(*main).join(", ").toStdString();
        EXPECT_TRUE(waitFor([&] { return session->x11().focusedWindow() == main->id; }))
            << "the main window is in front";
    }
}

// A click in another program reaches the client only as the focus going there.
TEST_F(LocationsWindowTest, TheAutomaticRowsExplanationGoesAtAClickInAnotherProgram) {
    const std::optional<WindowInfo> locations = openLocations();
    ASSERT_TRUE(locations);
    ASSERT_TRUE(focusAnotherProgram());
    // Its window in a corner, clear of the locations window and the explanation.
    const WindowId other = session->x11().focusedWindow();
    const auto otherPlace = [&] { return session->x11().window(other).value_or(WindowInfo()).geometry; };
    session->x11().requestMove(other, session->x11().screenGeometry().bottomRight() - QPoint(360, 240));
    ASSERT_TRUE(waitFor([&] { return !otherPlace().intersects(placeOf(*locations)); }));
    session->x11().requestActivate(locations->id);
    ASSERT_TRUE(waitFor([&] { return session->x11().focusedWindow() == locations->id; }));
    ASSERT_TRUE(clickText(QStringLiteral("Location Information"), locations));
    const auto explained = [&] {
        return session->accessibility()->find(session->clientPid(), {}, QStringLiteral("Automatic location"));
    };
    ASSERT_TRUE(waitFor([&] { return explained().has_value(); })) << "the explanation opens";
    session->x11().click(otherPlace().center());
    EXPECT_TRUE(waitFor([&] { return !explained().has_value(); }));
}
