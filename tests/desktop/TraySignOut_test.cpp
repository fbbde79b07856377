// Signing out from the tray menu: the confirmation window, then the signed-out menu, and signing in again
// from the same menu; the tray exports its menu over D-Bus all along.
#include "DesktopScenario.h"
#include "Workspaces.h"

using namespace desktop;

namespace {

class TraySignOutTest : public DesktopScenario {
protected:
    void startSignedIn() {
        ASSERT_NO_FATAL_FAILURE(startClient(readable(), signedInWorkspace));
        ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    }

    // The tray menu's top level, once `done` holds for it (or the bound passed).
    QStringList trayMenuWhen(const std::function<bool(const QStringList&)>& done) {
        QStringList texts;
        waitFor([&] {
            const std::optional<TrayHost::MenuEntry> menu = session->tray()->menu();
            texts = menu ? menu->visibleTexts() : QStringList{};
            return done(texts) || !session->clientRunning();
        });
        return texts;
    }
};

} // namespace

TEST_F(TraySignOutTest, ConfirmingTheTraysSignOutLeavesTheClientSignedOutWithSignInOffered) {
    startSignedIn();
    ASSERT_TRUE(trayMenuWhen([](const QStringList& texts) {
                    return texts.contains("Sign Out");
                }).contains("Sign Out"));
    ASSERT_TRUE(session->tray()->aboutToShow());
    ASSERT_TRUE(session->tray()->clickEntry("Sign Out"));
    ASSERT_TRUE(clickText("Sign Out", std::nullopt, "push button")) << "no confirmation window";

    const QStringList signedOut =
        trayMenuWhen([](const QStringList& texts) { return texts == QStringList{"Sign In"}; });
    ASSERT_FALSE(session->clientCrashed()) << "the client crashed on the confirmed sign-out";
    EXPECT_EQ(signedOut, QStringList{"Sign In"});

    // The signed-in menu comes back with its submenus filled, and goes again.
    ASSERT_TRUE(session->tray()->clickEntry("Sign In"));
    ASSERT_TRUE(clickText("Sign In", std::nullopt, "push button"));
    const QStringList signedIn =
        trayMenuWhen([](const QStringList& texts) { return texts.contains("Sign Out"); });
    ASSERT_FALSE(session->clientCrashed()) << "the client crashed when signed in again";
    ASSERT_TRUE(signedIn.contains("Sign Out"));
    const std::optional<TrayHost::MenuEntry> menu = session->tray()->menu();
    ASSERT_TRUE(menu);
    const TrayHost::MenuEntry* privateNetworks = menu->find("Private Networks");
    ASSERT_NE(privateNetworks, nullptr);
    const std::optional<TrayHost::MenuEntry> opened = session->tray()->openSubmenu(privateNetworks->id);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->children.empty()) << "the submenu lost its entries";
}

TEST_F(TraySignOutTest, TheClientStartedAgainIsStillSignedInUntilTheUserSignsOut) {
    startSignedIn();
    const auto startAgain = [&](const QStringList& arguments) {
        session->stopClient(); // SIGTERM ends it as a session's end does, not always with a normal exit
        ASSERT_FALSE(session->clientRunning());
        ASSERT_TRUE(session->startClient(arguments));
    };
    ASSERT_TRUE(trayMenuWhen([](const QStringList& texts) {
                    return texts.contains("Sign Out");
                }).contains("Sign Out"));

    // Started again on a workspace that connects at launch: the tunnel comes up by itself before the main
    // window is opened, and its home tab names the gateway.
    ASSERT_NO_FATAL_FAILURE(startAgain(signedInWorkspaceWith(*session, [](QJsonObject& workspace) {
        QJsonObject settings = workspace.value(QStringLiteral("settings")).toObject();
        settings.insert(QStringLiteral("connectOnLaunch"), QJsonObject{{"value", true}, {"enforced", false}});
        workspace.insert(QStringLiteral("settings"), settings);
    })));
    ASSERT_TRUE(trayMenuWhen([](const QStringList& texts) {
                    return texts.contains("Connected to Headquarters");
                }).contains("Connected to Headquarters"));
    const std::optional<WindowInfo> quickAccess = waitForWindow(isQuickAccess, startBoundMs);
    ASSERT_TRUE(quickAccess);
    clickMainWindowButton(*quickAccess);
    const std::optional<WindowInfo> main = waitForWindow(isMainWindow);
    ASSERT_TRUE(main);
    EXPECT_TRUE(waitForText(QStringLiteral("Frankfurt"), *main)) << textsOf(*main).join(", ").toStdString();

    ASSERT_NO_FATAL_FAILURE(startAgain(signedInWorkspace(*session)));
    ASSERT_TRUE(trayMenuWhen([](const QStringList& texts) {
                    return texts.contains("Sign Out");
                }).contains("Sign Out"));
    ASSERT_TRUE(session->tray()->aboutToShow());
    ASSERT_TRUE(session->tray()->clickEntry("Sign Out"));
    ASSERT_TRUE(clickText("Sign Out", std::nullopt, "push button")) << "no confirmation window";
    ASSERT_EQ(trayMenuWhen([](const QStringList& texts) { return texts == QStringList{"Sign In"}; }),
              QStringList{"Sign In"});

    // The workspace file still says signed in; the user's sign-out holds over it.
    ASSERT_NO_FATAL_FAILURE(startAgain(signedInWorkspace(*session)));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    EXPECT_EQ(trayMenuWhen([](const QStringList& texts) { return texts == QStringList{"Sign In"}; }),
              QStringList{"Sign In"});
    EXPECT_FALSE(session->clientCrashed());
}
