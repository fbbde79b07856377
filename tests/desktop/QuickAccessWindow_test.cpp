// The quick-access window on a desktop with a tray: its onboarding pages fit their texts, it sits just below
// the panel also when the client opens it itself, and each group's child window opens beside its row.
#include "DesktopScenario.h"
#include "Workspaces.h"

#include "support/desktop/BusCall.h"

using namespace desktop;

using QuickAccessWindowTest = DesktopScenario;

TEST_F(QuickAccessWindowTest, TheOnboardingPagesShowTheirWholeTexts) {
    ASSERT_NO_FATAL_FAILURE(startClient(readable()));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    clickTrayIcon();
    std::optional<WindowInfo> quickAccess = waitForWindow(isQuickAccess);
    ASSERT_TRUE(quickAccess);
    ASSERT_TRUE(waitForText(QStringLiteral("Next"), *quickAccess))
        << textsOf(*quickAccess).join(", ").toStdString();
    const QRect window = placeOf(*quickAccess);
    // The illustration (the one picture narrower than the window) and every text of the page lie inside
    // the window, one under the other without overlapping.
    std::vector<QRect> parts;
    for (const AccessibleTree::Node& node : session->accessibility()->showing(session->clientPid())) {
        const bool illustration = node.role == QLatin1String("filler") &&
                                  node.extents.width() < window.width() && node.extents.height() > 100;
        if (window.intersects(node.extents) && (node.role == QLatin1String("label") || illustration) &&
            std::ranges::find(parts, node.extents) == parts.end()) {
            parts.push_back(node.extents);
        }
    }
    ASSERT_GE(parts.size(), 3u) << "an illustration, a title and a description";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(window.contains(parts[i])) << "cut by the window's edge";
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(parts[i].intersects(parts[j])) << "drawn over each other";
        }
    }
    const std::optional<AccessibleTree::Node> next = session->accessibility()->find(
        session->clientPid(), QStringLiteral("push button"), QStringLiteral("Next"), window);
    ASSERT_TRUE(next);
    for (const QRect& part : parts) {
        EXPECT_LT(part.bottom(), next->extents.top()) << "the button covers the page";
    }
}

TEST_F(QuickAccessWindowTest, OpenedByTheClientItSitsJustBelowThePanelAsAClickPutsIt) {
    ASSERT_NO_FATAL_FAILURE(startClient(readable(), signedInWorkspace));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    // Signed in, the client opens the window itself once the workspace has loaded.
    const std::optional<WindowInfo> opened = waitForWindow(isQuickAccess, startBoundMs);
    ASSERT_TRUE(opened) << "the client opens its quick-access window";
    const QRect screen = session->x11().screenGeometry();
    // The scenarios' desktop reserves no panel: a usual one is taken to lie over the screen's top.
    EXPECT_EQ(opened->geometry.top(), screen.top() + 28 + 15);
    EXPECT_EQ(opened->geometry.right(), screen.right());
}

// The welcome pages give way to the sign-in window, and the client opens the quick-access window beside it:
// the sign-in window keeps the focus.
TEST_F(QuickAccessWindowTest, OpenedBesideTheSignInWindowItLeavesThatWindowTheFocus) {
    ASSERT_NO_FATAL_FAILURE(startSignedOutWithATray());
    const std::optional<WindowInfo> signIn = openSignInWindowFromTheTray();
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(waitForWindow(isQuickAccess)) << "the client opens its quick-access window";
    runEventsFor(500);
    EXPECT_EQ(session->x11().focusedWindow(), signIn->id);
}

namespace {

// What reaches the bus just before the host's click (or, with time to settle, some time before it): none
// of it moves the window, nor does it cost the client memory. `other` is a program's connection that is no
// host.
struct BeforeTheClick {
    const char* what;
    std::function<void(QDBusConnection& other, TrayHost& host)> send;
    int settleMs = 0;
};
void PrintTo(const BeforeTheClick& row, std::ostream* out) {
    *out << row.what;
}

void callOwnIcon(QDBusConnection& other, int times) {
    // Its own connection plays another program's icon: the bus routes the calls as to any icon.
    QDBusMessage call = QDBusMessage::createMethodCall(
        other.baseService(), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << 40 << 700;
    for (int n = 0; n < times; ++n) {
        other.send(call);
    }
}

class QuickAccessClickTest : public DesktopScenario, public ::testing::WithParamInterface<BeforeTheClick> {};

} // namespace

TEST_P(QuickAccessClickTest, OpenedByAClickItSitsUnderThePositionTheHostReportsNotThePointer) {
    ASSERT_NO_FATAL_FAILURE(startClient());
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    const QRect screen = session->x11().screenGeometry();
    const QPoint reported(screen.center().x(), 14);
    session->x11().movePointer(screen.center() + QPoint(-300, 200));
    QDBusConnection other = session->bus().connect();
    // The client's own memory (Private_Dirty) once its start has stopped growing it: three samples in a row,
    // each a few tenths of a second after the last, within 64 KiB (a busy machine draws the start out).
    qint64 before = sampleProcess(session->clientPid()).value().memory.privateDirtyKiB;
    for (int steady = 0, waited = 0; steady < 3 && waited < startBoundMs; waited += 300) {
        runEventsFor(300);
        const qint64 now = sampleProcess(session->clientPid()).value().memory.privateDirtyKiB;
        steady = std::abs(now - before) < 64 ? steady + 1 : 0;
        before = now;
    }
    GetParam().send(other, *session->tray());
    // Answered once the bus has passed on everything the other program sent.
    callWithin(other,
               QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
               120000);
    runEventsFor(GetParam().settleMs);
    EXPECT_LT(sampleProcess(session->clientPid()).value().memory.privateDirtyKiB - before, 1024)
        << "KiB more Private_Dirty";
    session->tray()->activate(reported);
    const std::optional<WindowInfo> opened = waitForWindow(isQuickAccess);
    ASSERT_TRUE(opened);
    runEventsFor(300); // it takes its height and place
    const QRect frame = placeOf(*opened);
    EXPECT_NEAR(frame.center().x(), reported.x(), 1);
    EXPECT_EQ(frame.top(), reported.y() + 14 + 15) << "15 px under a usual panel around the reported click";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QuickAccessClickTest,
    ::testing::Values(
        BeforeTheClick{"Nothing", [](QDBusConnection&, TrayHost&) {}},
        BeforeTheClick{"AnotherProgramsClickOnAnotherIcon",
                       [](QDBusConnection& other, TrayHost&) { callOwnIcon(other, 1); }},
        BeforeTheClick{"TheHostsClickWithTextsForItsPosition",
                       [](QDBusConnection&, TrayHost& host) {
                           host.send(QStringLiteral("Activate"), {QStringLiteral("x"), QStringLiteral("y")});
                       }},
        BeforeTheClick{"AFloodOfCallsToAnotherIcon",
                       [](QDBusConnection& other, TrayHost&) { callOwnIcon(other, 100000); }, 2000}),
    [](const auto& info) { return info.param.what; });

TEST_F(QuickAccessWindowTest, EachGroupsChildWindowOpensBesideItsRow) {
    ASSERT_NO_FATAL_FAILURE(startClient(readable(), signedInWorkspace));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    std::optional<WindowInfo> quickAccess = waitForWindow(isQuickAccess, startBoundMs);
    ASSERT_TRUE(quickAccess);
    for (const QString& group : {QStringLiteral("Private Networks"), QStringLiteral("Shared Networks")}) {
        ASSERT_TRUE(waitForText(group, *quickAccess)) << textsOf(*quickAccess).join(", ").toStdString();
        const std::optional<AccessibleTree::Node> row =
            session->accessibility()->find(session->clientPid(), {}, group, placeOf(*quickAccess));
        ASSERT_TRUE(row);
        ASSERT_TRUE(clickText(group, quickAccess));
        std::optional<WindowInfo> child = waitForWindow(isNetworksChild);
        ASSERT_TRUE(child) << group.toStdString();
        runEventsFor(300); // it takes its height and place
        child = session->x11().window(child->id);
        ASSERT_TRUE(child);
        const QRect window = placeOf(*quickAccess);
        // Centred on the private group's row; the shared group's bottom at the window's bottom.
        const bool shared = group == QLatin1String("Shared Networks");
        EXPECT_NEAR(shared ? child->geometry.bottom() : child->geometry.center().y(),
                    shared ? window.bottom() : row->extents.center().y(), 2)
            << group.toStdString();
        // Beside the window, on the side with room, as near as the private group's.
        const int gap = child->geometry.left() > window.right() ? child->geometry.left() - window.right()
                                                                : window.left() - child->geometry.right();
        EXPECT_GT(gap, 0) << group.toStdString() << ": it covers the window";
        EXPECT_LE(gap, 45) << group.toStdString();
        ASSERT_TRUE(clickText(group, quickAccess));
        ASSERT_TRUE(waitForNoWindow(isNetworksChild)) << "choosing the group again closes it";
    }
}

TEST_F(QuickAccessWindowTest, ItsRowsStayWhereTheyFirstShow) {
    ASSERT_NO_FATAL_FAILURE(startClient(readable(), signedInWorkspace));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    const std::optional<WindowInfo> quickAccess = waitForWindow(isQuickAccess, startBoundMs);
    ASSERT_TRUE(quickAccess);
    // The lowest row: whatever above it still changed height after the window showed would move it.
    const QString lowest = QStringLiteral("Shared Networks");
    std::optional<AccessibleTree::Node> firstSight;
    ASSERT_TRUE(waitFor([&] {
        // Kept once seen: the list's rows are rebuilt as it fills, gone from the tree for a moment.
        if (auto row =
                session->accessibility()->find(session->clientPid(), {}, lowest, placeOf(*quickAccess))) {
            firstSight = row;
        }
        return firstSight.has_value();
    })) << textsOf(*quickAccess).join(", ").toStdString();
    const QRect window = placeOf(*quickAccess);
    runEventsFor(500);
    const std::optional<AccessibleTree::Node> later =
        session->accessibility()->find(session->clientPid(), {}, lowest, placeOf(*quickAccess));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->extents, firstSight->extents) << "a click at its first sight would miss it";
    EXPECT_EQ(placeOf(*quickAccess), window);
}
