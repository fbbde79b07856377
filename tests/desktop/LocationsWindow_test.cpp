// The locations window on a desktop: its Settings button brings the main window forward on its settings
// tab, whether the main window was open or closed; the automatic row's explanation goes as a person looks
// elsewhere.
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

// Outside the client a click shows only as another program taking the focus.
TEST_F(LocationsWindowTest, TheAutomaticRowsExplanationGoesAtAClickElsewhereEscAMoveOrCtrlH) {
    const std::optional<WindowInfo> locations = openLocations();
    ASSERT_TRUE(locations);
    QProcess* other = session->startProgram(DesktopSession::bareWindowBinary(), {QStringLiteral("other")});
    std::optional<WindowInfo> otherWindow;
    ASSERT_TRUE(other && waitFor(
                             [&] {
                                 const auto windows = session->x11().mappedWindows(other->processId());
                                 otherWindow =
                                     windows.empty() ? std::nullopt : std::optional(windows.front());
                                 return otherWindow.has_value();
                             },
                             startBoundMs));
    // In a corner, clear of the locations window.
    const QRect screen = session->x11().screenGeometry();
    session->x11().requestMove(otherWindow->id, screen.bottomRight() - QPoint(360, 240));
    ASSERT_TRUE(waitFor([&] { return !placeOf(*otherWindow).intersects(placeOf(*locations)); }));
    const auto explained = [&] {
        return session->accessibility()
            ->find(session->clientPid(), {}, QStringLiteral("Automatic location"))
            .has_value();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"a click in another program", [&] { session->x11().click(placeOf(*otherWindow).center()); }},
        {"Esc", [&] { session->x11().pressKey(QStringLiteral("Escape")); }},
        {"a move",
         [&] { session->x11().requestMove(locations->id, placeOf(*locations).topLeft() + QPoint(40, 0)); }},
        {"Ctrl+H", [&] { session->x11().pressKey(QStringLiteral("h"), {QStringLiteral("Control_L")}); }},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        session->x11().requestActivate(locations->id);
        ASSERT_TRUE(waitFor([&] { return session->x11().focusedWindow() == locations->id; }));
        ASSERT_TRUE(clickText(QStringLiteral("Location Information"), locations));
        ASSERT_TRUE(waitFor(explained)) << "the explanation opens";
        act();
        EXPECT_TRUE(waitFor([&] { return !explained(); }));
    }
}
