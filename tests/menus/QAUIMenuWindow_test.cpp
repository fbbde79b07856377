/*
 * Exercises the quick-access menu window. The first four tests call the placement helpers
 * placeMenuWindow, resizedMenuFrame and childWindowFrame with fixed rectangles and check the
 * frames they return. The MenuWindowTest fixture then drives a QAUIMenuWindowController through a
 * status item, a data source and a delegate. The shared driver, scheduler, router and settle
 * helpers come from the menus test support. A test sets the driver's state first, then picks a
 * page, opens the window with toggleMenu and lets pending work settle before it checks. Each test
 * closes every window it opened, so the next one starts hidden.
 */
#include "MenusTestSupport.h"

#include "core/ApplicationModel.h"
#include "core/ServiceLayer.h"
#include "core/ShownWindows.h"
#include "menus/QAUIMenuWindowController.h"
#include "menus/QAUISignOutController.h"
#include "platform/Application.h"
#include "platform/Compositing.h"
#include "platform/StatusBar.h"
#include "toolkit/BaseWindowViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace menus_test;

// Worked numbers for the first call: the anchor's centre x is 900 + 12 = 912, and 912 - 300 / 2 =
// 762. The top is the available area's top, 28, plus 15. The icon's bottom (26) plays no part.
TEST(MenuWindowPlacement, CentresOnTheAnchorBelowATopPanelAndAboveABottomOne) {
    // The available area runs from y 28 to 28 + 1052 - 1 = 1079.
    const QRect screen(0, 28, 1920, 1052); // a 28 px top panel
    const QSize size(300, 400);
    const MenuWindowPlacement top = placeMenuWindow(QRect(900, 2, 24, 24), size, screen);
    EXPECT_EQ(top.frame, QRect(762, 28 + 15, 300, 400)) << "15 px under the panel, not under the icon";
    EXPECT_FALSE(top.keepsBottomEdge);

    // The centre 1910 minus 150 would put the right edge at 2059, past 1919, so the frame is
    // pushed left until its right edge is 1919.
    const MenuWindowPlacement right = placeMenuWindow(QRect(1900, 2, 20, 24), size, screen);
    EXPECT_EQ(right.frame.right(), screen.right()); // clamped sideways
    // The centre 10 minus 150 gives -140, which is clamped to the area's left edge, 0.
    const MenuWindowPlacement left = placeMenuWindow(QRect(0, 2, 20, 24), size, screen);
    EXPECT_EQ(left.frame.left(), 0);

    // This available area ends at y 1039, so an anchor at y 1050 lies below it and the window
    // opens upward.
    const QRect aboveBottomPanel(0, 0, 1920, 1040);
    const MenuWindowPlacement bottom = placeMenuWindow(QRect(1800, 1050, 24, 24), size, aboveBottomPanel);
    EXPECT_TRUE(bottom.keepsBottomEdge);
    // QRect::bottom() is top + height - 1, so a 15 px gap above the area's end, 1040, leaves the
    // bottom at 1024.
    EXPECT_EQ(bottom.frame.bottom(), 1040 - 15 - 1);
    // A panel that reserves no room: 15 px beyond the icon.
    EXPECT_EQ(placeMenuWindow(QRect(900, 0, 28, 28), size, QRect(0, 0, 1920, 1080)).frame.top(), 28 + 15);
    EXPECT_EQ(bottom.frame.height(), 400);

    // An empty available rect means no clamping: left is -500 + 10 - 150 = -640, top is 10 + 20 +
    // 15 = 45.
    const MenuWindowPlacement noScreen = placeMenuWindow(QRect(-500, 10, 20, 20), size, QRect());
    EXPECT_EQ(noScreen.frame.topLeft(), QPoint(-500 + 10 - 150, 10 + 20 + 15));

    // Never off the available area nor over the icon, also for a window taller than the room below it:
    // it is made shorter (and scrolls) instead.
    const MenuWindowPlacement tall = placeMenuWindow(QRect(900, 400, 20, 20), QSize(300, 900), screen);
    // The icon ends at y 420, so the room below runs from 435 to 1079. The 900 px window is cut to
    // 645 px rather than moved up over the icon.
    EXPECT_TRUE(screen.contains(tall.frame));
    EXPECT_EQ(tall.frame.top(), 420 + 15);
    // In this case the centre is 786 and the frame would reach 935, so it is clamped to left 800 -
    // 300 = 500. From top 43, only 457 of the 560 px fit.
    const MenuWindowPlacement overNoPanel =
        placeMenuWindow(QRect(772, 0, 28, 28), QSize(300, 560), QRect(0, 0, 800, 500));
    EXPECT_EQ(overNoPanel.frame, QRect(500, 28 + 15, 300, 500 - 28 - 15));
    // The same bottom-panel anchor as above gives a left edge of 1920 - 300 = 1620 after clamping.
    // With 1200 px asked for, the frame runs from 0 to 1024, the same bottom as the 400 px case.
    const MenuWindowPlacement tallAbove =
        placeMenuWindow(QRect(1800, 1050, 24, 24), QSize(300, 1200), aboveBottomPanel);
    EXPECT_EQ(tallAbove.frame, QRect(1620, 0, 300, 1040 - 15));
}

// Checks that a window opened with no recorded click and a click on a usual-height panel's icon
// land at the same height.
TEST(MenuWindowPlacement, OpenedByTheClientItSitsWhereAClickOnTheIconPutsIt) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const QSize size(300, 400);
    // No click yet and no word from the tray: just below the panel, at its right end.
    const MenuWindowPlacement opened = placeMenuWindow(statusItemAnchor(nullptr), size, available);
    EXPECT_EQ(opened.frame.top(), available.top() + platform::StatusItem::usualPanelHeight + 15)
        << "this screen reserves no panel: under a usual one over its top";
    EXPECT_EQ(opened.frame.right(), available.right());
    // A click in the middle of a usual panel's icon puts it at the same height.
    platform::StatusBar bar(QDBusConnection(QStringLiteral("no bus")));
    platform::StatusItem* item = bar.statusItem();
    // The click is half a usual panel below the area's top, the centre of an icon filling that
    // panel, so the derived anchor matches the default one.
    item->performClick(
        QPoint(available.right() - 12, available.top() + platform::StatusItem::usualPanelHeight / 2));
    EXPECT_EQ(placeMenuWindow(statusItemAnchor(item), size, available).frame.top(), opened.frame.top());
}

// The arguments are the current frame, the new height, whether the bottom edge is kept, and an
// optional available area.
TEST(MenuWindowPlacement, ResizesKeepTheAnchoredEdge) {
    const QRect frame(100, 50, 300, 236);
    // When the top edge is kept, only the height changes.
    EXPECT_EQ(resizedMenuFrame(frame, 400, false, std::nullopt), QRect(100, 50, 300, 400));
    // When the bottom edge is kept, the bottom stays at 285. Unclamped, 400 px would then start at
    // 285 - 400 + 1 = -114.
    EXPECT_EQ(resizedMenuFrame(frame, 400, true, std::nullopt).bottom(), frame.bottom());
    // With an available area, the top stops at the area's top, 0, instead of -114.
    EXPECT_EQ(resizedMenuFrame(frame, 400, true, QRect(0, 0, 800, 600)).top(), 0);
    // Growing past the screen's edge it stops there rather than move over the panel beside its kept edge.
    EXPECT_EQ(resizedMenuFrame(frame, 700, false, QRect(0, 0, 800, 600)), QRect(100, 50, 300, 550));
}

TEST(MenuWindowPlacement, AGroupsChildWindowOpensBesideItsRow) {
    const QRect row(500, 300, 276, 32);
    const QRect menuWindow(488, 100, 300, 500);
    // Each case gives a label, the available area, the child's size, whether it lists shared
    // networks, and the left edge it should get.
    const struct {
        const char* what;
        QRect available;
        QSize size;
        bool shared;
        int left;
    } cases[] = {
        {"room on the right", QRect(0, 0, 1920, 1080), QSize(260, 112), false, row.right() + 1 + 45},
        {"no room on the right", QRect(0, 0, 900, 1080), QSize(260, 112), false, row.left() - 45 - 260},
        {"a tall list", QRect(0, 0, 1920, 1080), QSize(260, 314), false, row.right() + 1 + 45},
        {"shared networks", QRect(0, 0, 1920, 1080), QSize(260, 112), true, row.right() + 1 + 45},
    };
    // Worked numbers: the row's right() is 775, so on the right the child starts at 776 + 45 =
    // 821. In the 900 px area, 821 + 260 overflows, so it goes left of the row at 500 - 45 - 260 =
    // 195.
    for (const auto& c : cases) {
        // The tall list, 314 px, still opens on the right and stays centred on the row.
        const QRect child = childWindowFrame(row, menuWindow, c.size, c.shared, c.available);
        EXPECT_EQ(child.left(), c.left) << c.what;
        // The shared networks' bottom at the window's bottom, the private networks' centred on the row.
        EXPECT_EQ(c.shared ? child.bottom() : child.center().y(),
                  c.shared ? menuWindow.bottom() : row.center().y())
            << c.what;
    }
}

namespace {

// The sign-out code card belongs to the sign-in screens; a card of wrapped lines stands in for it.
class WrappedLinesCard : public QWidget, public ModalPopover {
public:
    // Eight copies of the sentence in a label of fixed width 292 with word wrap on. The label's
    // height then depends on its width, which the sign-out test checks through heightForWidth.
    WrappedLinesCard() {
        auto* text =
            new QLabel(QString(QStringLiteral("A line long enough to wrap in the card. ")).repeated(8), this);
        text->setWordWrap(true);
        text->setFixedWidth(292);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text);
        layout->addWidget(new QPushButton(QStringLiteral("Cancel"), this));
    }
    // The card is its own popover widget, and it ignores the delegate, so canceling goes only
    // through the modal controller.
    QWidget* popoverWidget() override { return this; }
    void setPopoverDelegate(PopoverViewDelegate*) override {}
};

} // namespace

namespace {

// Each test gets a new status bar, status item and controller. The data source and delegate are
// attached in the constructor, before any call on the controller.
class MenuWindowTest : public MenusTest {
protected:
    // The bar is declared before item on purpose: members are initialised in declaration order,
    // and item's initialiser calls bar.statusItem().
    platform::StatusBar bar{QDBusConnection(QStringLiteral("veltrix-no-bus"))};
    platform::StatusItem* item = bar.statusItem();
    QAUIMenuWindowController quickAccess;

    MenuWindowTest() {
        quickAccess.setDataSource(&source);
        quickAccess.setDelegate(&actions);
    }

    // Counts every live QWidget in the application. Comparing two counts shows whether open/close
    // cycles leak widgets.
    int widgetCount() const { return static_cast<int>(QApplication::allWidgets().size()); }
};

} // namespace

// Covers four ways to close the window: toggle, Esc, focus loss, and a late tray toggle after
// focus loss that is ignored.
TEST_F(MenuWindowTest, OpensAtTheClickAndClosesOnASecondToggleEscOrLosingTheFocus) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    item->performClick(available.topLeft() + QPoint(200, 5)); // records where the click was
    quickAccess.toggleMenu(item);
    ASSERT_TRUE(quickAccess.isWindowVisible());
    EXPECT_TRUE(isMenuWindowShown());
    // The click's x becomes the anchor's centre, so the 300 px window starts 150 px to its left.
    EXPECT_EQ(quickAccess.window()->geometry().left(), available.left() + 200 - 150);
    // The anchor is taken as a usual panel's icon centred on the click. Its bottom is half a panel
    // below the click, and the window goes 15 px under that.
    EXPECT_EQ(quickAccess.window()->geometry().top(),
              available.top() + 5 + platform::StatusItem::usualPanelHeight / 2 + 15)
        << "15 px under a usual panel's icon around the click";
    quickAccess.toggleMenu(item);
    EXPECT_FALSE(quickAccess.isWindowVisible());
    EXPECT_FALSE(isMenuWindowShown());

    quickAccess.toggleMenu(item);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc is delivered straight to the window widget, without going through an event loop.
    QApplication::sendEvent(quickAccess.window(), &esc);
    EXPECT_FALSE(quickAccess.isWindowVisible());

    quickAccess.toggleMenu(item);
    // The focus loss is signalled through the application singleton's didResignActive signal.
    emit platform::Application::instance()->didResignActive();
    EXPECT_FALSE(quickAccess.isWindowVisible());
    // The tray click that took the focus toggles 0.1 s later: it must not reopen the window.
    scheduler.advance(0.3);
    // 0.3 s after the focus loss, a toggle is still ignored.
    quickAccess.toggleMenu(item);
    EXPECT_FALSE(quickAccess.isWindowVisible());
    // After 0.8 s in all, a toggle opens the window again. The ignore window is therefore longer
    // than 0.3 s and at most 0.8 s.
    scheduler.advance(0.5);
    quickAccess.toggleMenu(item);
    EXPECT_TRUE(quickAccess.isWindowVisible());
    quickAccess.close();
}

TEST_F(MenuWindowTest, EachPageGivesTheWindowItsHeight) {
    const struct {
        const char* page;
        // A pointer to member, called below with .*, so one loop can switch to each page in turn.
        void (QAUIMenuWindowController::*show)();
        int height;
    } pages[] = {
        {"signed out", &QAUIMenuWindowController::showLoggedOutPage, 236},
        {"onboarding", &QAUIMenuWindowController::showOnboardingPage, qaui::onboardingPageHeight},
        {"signed out again", &QAUIMenuWindowController::showLoggedOutPage, 236},
    };
    // The window is opened first so each page switch resizes a shown window.
    quickAccess.toggleMenu(item);
    for (const auto& page : pages) {
        (quickAccess.*page.show)();
        // The window's height is checked only after settling, so a page change is not expected to
        // resize it at once.
        settle();
        EXPECT_EQ(quickAccess.window()->height(), page.height) << page.page;
    }
    quickAccess.close();
}

// A toast grows the signed-out window; a sign-in in progress clears the toast and shrinks it back.
TEST_F(MenuWindowTest, LoggedOutPageSizesTheWindowToItsToasts) {
    quickAccess.showLoggedOutPage();
    quickAccess.toggleMenu(item);
    settle();
    EXPECT_EQ(quickAccess.window()->height(), 236);
    quickAccess.showErrorNotification(QStringLiteral("Sign-in failed"), QStringLiteral("Try again."), true);
    // At 0.49 s the toast is not there yet. It only appears after settle(1.0).
    scheduler.advance(0.49);
    EXPECT_FALSE(quickAccess.loggedOutController()->errorView()->hasNotifications());
    settle(1.0);
    QAUIErrorView* toasts = quickAccess.loggedOutController()->errorView();
    ASSERT_TRUE(toasts->hasNotifications());
    EXPECT_FALSE(quickAccess.loggedOutController()->loggedOutView()->showingLogo());
    // Once a toast shows, the logo area gives way. The height is then 80 above the toasts plus the
    // toasts' own height plus 56 below.
    EXPECT_EQ(quickAccess.window()->height(), static_cast<int>(80 + toasts->height() + 56));

    // A sign-in in progress clears the toasts and brings the logo area back, with the loader in it.
    quickAccess.showProgressIndicator();
    settle();
    // The 236 here equals the page height with no toasts.
    EXPECT_EQ(quickAccess.window()->height(), 236);
    QAUIStatusLoggedOutView* logoSection = quickAccess.loggedOutController()->loggedOutView();
    EXPECT_TRUE(logoSection->isWaving());
    EXPECT_FALSE(logoSection->loaderAnimationView()->isHidden());
    EXPECT_TRUE(logoSection->signinBtn()->isHidden());
    // Hiding the progress indicator swaps the loader for the logo again without a settle.
    quickAccess.hideProgressIndicator();
    EXPECT_TRUE(logoSection->loaderAnimationView()->isHidden());
    EXPECT_FALSE(logoSection->logo()->isHidden());
    quickAccess.close();
}

// The signed-out page (its loader animation included) exists only while signed out: a toast or the
// sign-in progress makes it, the signed-in page gives it back, a sign-out makes it again.
TEST_F(MenuWindowTest, TheSignedOutPageIsHeldOnlyWhileSignedOut) {
    // The signed-out controller is made only on demand, so it is null right after construction.
    EXPECT_EQ(quickAccess.loggedOutController(), nullptr) << "not made with the window";
    const std::function<void()> makers[] = {
        [&] { quickAccess.showLoggedOutPage(); },
        [&] { quickAccess.showProgressIndicator(); },
        [&] {
            quickAccess.showErrorNotification(QStringLiteral("Sign-in failed"), QStringLiteral("Again."),
                                              false);
        },
    };
    // Each maker must create the signed-out page, and switching to the signed-in page must destroy
    // it again.
    for (const auto& make : makers) {
        make();
        settle(1.0);
        ASSERT_NE(quickAccess.loggedOutController(), nullptr);
        // The QPointer becomes null once the controller object is destroyed. This shows that the
        // page was deleted, not only detached.
        QPointer<platform::ViewController> page = quickAccess.loggedOutController();
        quickAccess.showLoggedInPage();
        settle();
        // Objects released with deleteLater are destroyed only when DeferredDelete events are
        // processed, so they are flushed here before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(quickAccess.loggedOutController(), nullptr);
        EXPECT_TRUE(page.isNull()) << "given back, with its view";
        EXPECT_EQ(quickAccess.contentViewController(), quickAccess.loggedInController());
    }
    // On the signed-in page, hiding a loader or toasts that do not exist must not create the
    // signed-out page.
    quickAccess.hideProgressIndicator();
    quickAccess.hideNotifications(false);
    settle(1.0);
    EXPECT_EQ(quickAccess.loggedOutController(), nullptr) << "nothing to take away makes no page";
}

TEST_F(MenuWindowTest, SignInClearsTheToastsAndAsksTheSdk) {
    quickAccess.showLoggedOutPage();
    quickAccess.showErrorNotification(QStringLiteral("Session expired"), QStringLiteral("Sign in again."),
                                      false);
    settle();
    // Earlier calls are cleared so the lookup below sees only what the button click sends.
    driver.clearCalls();
    quickAccess.loggedOutController()->loggedOutView()->signInButton()->click();
    // The toasts go at once on the click, with no settle in between.
    EXPECT_FALSE(quickAccess.loggedOutController()->errorView()->hasNotifications());
    EXPECT_TRUE(driver.lastCall(QStringLiteral("login")).has_value());
}

// Grows the signed-in page with its sections and checks that a window anchored above a bottom
// panel keeps its bottom edge.
TEST_F(MenuWindowTest, LoggedInPageGrowsWithItsSectionsAndKeepsItsBottomEdgeAboveABottomPanel) {
    const PDNetworkItemPtr x = network(QStringLiteral("x"));
    const PDNetworkItemPtr y = network(QStringLiteral("y"));
    driver.setLoggedIn(true);
    driver.setNetworks(model({{x, y}, {y}, {x}}));
    driver.setCurrentNetwork(x);
    // With the status list hidden, the first height term stays fixed in both sums below.
    ServiceLayer::appModel().setIsQAUIStatusViewHidden(true);
    quickAccess.showLoggedInPage();
    quickAccess.updateGroupedLocations();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A click 3 px above the available area's bottom puts the anchor at the bottom, so the window
    // opens upward and keeps its bottom edge while it resizes.
    item->performClick(QPoint(available.center().x(), available.bottom() - 3));
    quickAccess.toggleMenu(item);
    settle();
    QAUILoggedInViewController* page = quickAccess.loggedInController();
    // 471 px in all. The second term, 0, is the network section while disconnected.
    EXPECT_EQ(quickAccess.window()->height(), 91 + 0 + 83 + 68 + 229);
    EXPECT_EQ(page->networkViewButtonConstraint(), 1);
    const int bottom = quickAccess.window()->geometry().bottom();

    driver.setConnectionState(SDVPNConnectionState::connecting);
    quickAccess.setConnectingState();
    quickAccess.updateGroupedLocations();
    settle();
    EXPECT_EQ(page->networkViewButtonConstraint(), 12);
    // While connecting, the 85 px network section appears and the 83 px term drops to 0, giving
    // 473 px. The bottom stays put, so the top moved up by 2.
    EXPECT_EQ(quickAccess.window()->height(), 91 + 85 + 0 + 68 + 229);
    EXPECT_EQ(quickAccess.window()->geometry().bottom(), bottom);

    const QRect before = quickAccess.window()->geometry();
    // Reporting the height the network view already has must be a no-op for the window's frame.
    page->heightWasChanged(page->networkView(), 85.0, true); // the height it has: nothing moves
    settle();
    EXPECT_EQ(quickAccess.window()->geometry(), before);
    quickAccess.close();
}

// What the signed-in page shows where: the window's frame and each section's place in it.
struct PageLayout {
    // The window's global frame, then each section's rect relative to the window. Positions and
    // sizes are compared together.
    QRect window;
    std::vector<QRect> sections;
    // The defaulted comparison (C++20) compares the window rect and every section rect, in order,
    // so EXPECT_EQ can compare two layouts.
    bool operator==(const PageLayout&) const = default;
};

// gtest uses this overload to print a PageLayout when an expectation fails, one "x,y wxh" entry
// per rect separated by " | ".
void PrintTo(const PageLayout& layout, std::ostream* out) {
    const auto print = [out](const QRect& r) {
        *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
    };
    print(layout.window);
    for (const QRect& section : layout.sections) {
        *out << " | ";
        print(section);
    }
}

// Needs the signed-in page's controller. The five sections are always read in the same order, so
// layouts from two moments line up entry by entry.
PageLayout layoutOf(QAUIMenuWindowController& quickAccess) {
    QAUILoggedInViewController* page = quickAccess.loggedInController();
    QWidget* window = quickAccess.window();
    PageLayout layout{window->geometry(), {}};
    for (QWidget* section :
         std::initializer_list<QWidget*>{page->statusView(), page->networkView(), page->quickAccessView(),
                                         page->qauiNetworksView(), page->serviceView()}) {
        // The sections are mapped into window coordinates, so a window move alone does not count
        // as a section moving.
        layout.sections.emplace_back(section->mapTo(window, QPoint(0, 0)), section->size());
    }
    return layout;
}

// Closes the window midway through animations and connection changes, then checks that the
// reopened page is already in its final layout.
TEST_F(MenuWindowTest, TheSignedInPageIsLaidOutBeforeItShowsAndStaysPut) {
    const PDNetworkItemPtr x = network(QStringLiteral("x"));
    driver.setLoggedIn(true);
    driver.setNetworks(model({{x}, {x}, {x}}));
    driver.setCurrentNetwork(x);
    driver.setConnectionState(SDVPNConnectionState::connected);
    ServiceLayer::appModel().setIsQAUIStatusViewHidden(true);
    const auto toggleStatusList = [this] {
        quickAccess.loggedInController()->statusView()->hideStatusViewButtonTap();
    };
    // The comma operator runs the steps in order: expand the list, settle, then start collapsing
    // it, so closing comes mid-collapse.
    const auto expandAndCollapse = [&] { toggleStatusList(), settle(), toggleStatusList(); };
    const struct {
        const char* name;
        std::function<void()> before; // with the window open, just before it closes
        // Seconds to settle while the window is closed: 0 reopens at once, 1.0 lets a pending
        // animation finish first.
        double closedFor;
    } cases[] = {
        {"first show", [] {}, 0.0},
        {"closed during the list's collapse", expandAndCollapse, 0.0},
        {"closed during the list's collapse, opened after its end", expandAndCollapse, 1.0},
        {"closed during the list's expansion", toggleStatusList, 0.0},
        {"closed during a connection change",
         [&] {
             driver.setConnectionState(SDVPNConnectionState::disconnected);
             quickAccess.setDisconnectedState();
         },
         0.0},
    };
    quickAccess.showLoggedInPage();
    for (const auto& c : cases) {
        quickAccess.toggleMenu(item);
        c.before();
        quickAccess.close();
        settle(c.closedFor);
        // Posted events are flushed here as an event loop would, so only work still scheduled on
        // the test scheduler is pending at the reopen.
        QCoreApplication::sendPostedEvents(); // what the event loop does meanwhile
        quickAccess.toggleMenu(item);
        QCoreApplication::sendPostedEvents();
        // The layout is captured right after showing. It must not change over the next 0.5 s of
        // settling.
        const PageLayout shown = layoutOf(quickAccess);
        settle(0.5);
        EXPECT_EQ(layoutOf(quickAccess), shown) << c.name << ": it moved after it showed";
        // Nothing left between the sections from a height it had before.
        const PageLayout settled = layoutOf(quickAccess);
        // The settled height must be the page's preferred height, so no gap from an earlier height
        // remains.
        EXPECT_EQ(settled.window.height(), quickAccess.loggedInController()->preferredWindowHeight())
            << c.name;
        quickAccess.close();
        settle();
    }
}

TEST_F(MenuWindowTest, HubUpdatesReachTheSections) {
    const PDNetworkItemPtr x = network(QStringLiteral("x"));
    driver.setLoggedIn(true);
    driver.setNetworks(model({{x}, {}, {x}}));
    driver.setCurrentNetwork(x);
    driver.setConnectionState(SDVPNConnectionState::connected);
    quickAccess.showLoggedInPage();
    quickAccess.toggleMenu(item);
    quickAccess.setConnectedState();
    // The address is a documentation-range one; only its text is checked back.
    quickAccess.updateIPAddress(std::make_shared<PDPublicIPInfo>(QStringLiteral("198.51.100.42")));
    quickAccess.updateTimeConnected(QStringLiteral("00:00:07"));
    settle();
    QAUINetworkView* network = quickAccess.loggedInController()->networkView();
    EXPECT_EQ(network->ipAddressValue()->ipAddress(), QStringLiteral("198.51.100.42"));
    EXPECT_EQ(network->timeConnectedValue(), QStringLiteral("00:00:07"));
    // While connected, the network section is 137 px and the quick-access list is collapsed to 0.
    EXPECT_EQ(network->heightConstant(), 137.0);
    EXPECT_EQ(quickAccess.loggedInController()->quickAccessView()->heightConstant(), 0.0);

    driver.setConnectionState(SDVPNConnectionState::disconnected);
    quickAccess.setDisconnectedState(); // the network section collapses and the list gets x back
    settle();
    // After the disconnect, the heights swap: the network section goes to 0 and the list to 83.
    EXPECT_EQ(network->heightConstant(), 0.0);
    EXPECT_EQ(quickAccess.loggedInController()->quickAccessView()->heightConstant(), 83.0);
    quickAccess.close();
}

TEST_F(MenuWindowTest, AGroupOpensTheChildWindowBesideAndASecondChoiceClosesIt) {
    const PDNetworkItemPtr x = network(QStringLiteral("x"));
    const PDNetworkItemPtr s = network(QStringLiteral("s"), PDNetworkKind::sharedNetwork);
    driver.setLoggedIn(true);
    driver.setNetworks(model({{x}, {s}, {}}));
    quickAccess.showLoggedInPage();
    quickAccess.toggleMenu(item);
    settle();
    // With one entry in each of the first two lists, the groups table has two rows.
    HoverableTableView* groups = quickAccess.loggedInController()->qauiNetworksView()->tableView();
    ASSERT_EQ(groups->numberOfRows(), 2);
    groups->selectRow(0);
    QAUINetworksWindowController* child = quickAccess.networksWindowController();
    ASSERT_TRUE(child->isWindowVisible());
    EXPECT_EQ(child->networkItemType(), QAUINetworkGroupsViewItem::privateNetworks);
    EXPECT_TRUE(groups->rowViewAtRow(0)->isSelected());
    // The row view stays highlighted while the table's own selection is cleared to -1. Choosing
    // the same row again is then a new selection, and it closes the child.
    EXPECT_EQ(groups->selectedRow(), -1);
    const QRect row(groups->rowViewAtRow(0)->mapToGlobal(QPoint(0, 0)), groups->rowViewAtRow(0)->size());
    // The private networks' child is centred vertically on its row, in global coordinates.
    EXPECT_EQ(child->window()->geometry().center().y(), row.center().y());

    groups->selectRow(0);
    EXPECT_FALSE(child->isWindowVisible());
    EXPECT_FALSE(groups->rowViewAtRow(0)->isSelected());

    groups->selectRow(1);
    ASSERT_TRUE(child->isWindowVisible());
    child->content()->tableView()->selectRow(0);
    // Choosing a network in the child reports it to the delegate once and closes the child.
    EXPECT_EQ(actions.calls, QStringList{QStringLiteral("didSelectLocation s")});
    EXPECT_FALSE(child->isWindowVisible());

    groups->selectRow(1);
    // The shared group is emptied while its child is shown; updating the lists must close the
    // child.
    driver.setNetworks(model({{x}, {}, {}})); // the shown group became empty
    quickAccess.updateLocationLists();
    EXPECT_FALSE(child->isWindowVisible());

    groups->selectRow(0);
    ASSERT_TRUE(child->isWindowVisible());
    quickAccess.close(); // the child goes with the window
    EXPECT_FALSE(child->isWindowVisible());
    // Closing the quick-access window also detaches the child from its parent view.
    EXPECT_EQ(child->parentView(), nullptr);
}

// Esc in the child window, or a network chosen there, leaves the child alone and gives the focus back to the
// group's row in the quick-access window.
TEST_F(MenuWindowTest, LeavingTheChildWindowReturnsTheFocusToItsRow) {
    driver.setLoggedIn(true);
    driver.setNetworks(model({{network(QStringLiteral("x"))}, {}, {}}));
    quickAccess.showLoggedInPage();
    quickAccess.toggleMenu(item);
    settle();
    TableView* groups = quickAccess.loggedInController()->qauiNetworksView()->tableView();
    // Each entry names a way to leave the child window and performs it on the child widget.
    const std::pair<const char*, std::function<void(QWidget*)>> leaves[] = {
        {"Esc",
         [](QWidget* child) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(child, &esc);
         }},
        {"a network chosen",
         [&](QWidget*) { quickAccess.networksWindowController()->content()->tableView()->selectRow(0); }},
    };
    for (const auto& [how, leave] : leaves) {
        // Each failure below is tagged with the way of leaving that was tried.
        SCOPED_TRACE(how);
        groups->selectRow(0);
        QWidget* child = quickAccess.networksWindowController()->window();
        ASSERT_TRUE(child->isVisible());
        leave(child);
        EXPECT_FALSE(child->isVisible());
        EXPECT_TRUE(quickAccess.isWindowVisible());
        // The focus goes back to the groups table, with row 0 current, so the keyboard carries on
        // from the group that was opened.
        EXPECT_EQ(quickAccess.window()->focusWidget(), groups);
        EXPECT_EQ(groups->currentRow(), 0);
    }
}

// Opens and closes the window 100 times, opening a group each time, and checks that no widgets
// leak and no timers stay pending.
TEST_F(MenuWindowTest, IdleHiddenWindowLeavesNoTimerAndCyclesLeaveNoWidgets) {
    driver.setLoggedIn(true);
    driver.setNetworks(model({{network(QStringLiteral("x"))}, {network(QStringLiteral("s"))}, {}}));
    quickAccess.showLoggedInPage();
    auto cycle = [&] {
        quickAccess.toggleMenu(item);
        quickAccess.loggedInController()->qauiNetworksView()->tableView()->selectRow(0);
        settle(0.7);
        quickAccess.toggleMenu(item);
        settle(0.7);
    };
    // Two warm-up cycles make the windows and views that later cycles reuse, so the baseline is
    // taken only after them.
    cycle(); // the first openings make what every later one reuses
    cycle();
    // Pending deleteLater calls are flushed before each count, so objects waiting to be deleted
    // are not counted as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int widgets = widgetCount();
    for (int i = 0; i < 100; ++i) {
        cycle();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgetCount(), widgets);
    // Once closed and settled, the hidden window must leave nothing scheduled.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(MenuWindowTest, SignOutWindowClosesTheQuickAccessWindowAndPicksItsVariant) {
    // The factory makes a new card each time the code-confirmation variant is asked for.
    registerModalPopover(ModalViewControllerType::codeConfirmationSignOut,
                         [] { return new WrappedLinesCard; });
    QAUISignOutController signOut;
    // Closing a sign-out window that was never shown must be harmless and leave it hidden.
    signOut.close(); // never shown: nothing
    EXPECT_FALSE(signOut.isVisible());
    quickAccess.toggleMenu(item);
    signOut.show();
    // Showing the sign-out window hides the quick-access window.
    EXPECT_FALSE(quickAccess.isWindowVisible());
    ASSERT_TRUE(signOut.isVisible());
    // With the settings the driver starts with, the warning variant is chosen.
    EXPECT_EQ(signOut.modalViewController()->controllerType(), ModalViewControllerType::warningSignOut);
    EXPECT_TRUE(signOut.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    quickAccess.toggleMenu(item); // not while the sign-out window is up
    EXPECT_FALSE(quickAccess.isWindowVisible());

    signOut.modalViewController()->viewClicked(); // a click on the background
    EXPECT_FALSE(signOut.isVisible());

    PDSettings settings = VeltrixXPC::settings();
    // Turning alwaysOn on in the settings the driver reports makes the next show pick the
    // code-confirmation variant.
    settings.alwaysOn.value = true;
    driver.setSettings(settings);
    signOut.show();
    EXPECT_EQ(signOut.modalViewController()->controllerType(),
              ModalViewControllerType::codeConfirmationSignOut);
    // Grown from the shorter warning card: the code card gets its whole height, wrapped lines included.
    QWidget* card = signOut.modalViewController()->shownPopoverView();
    // Both layouts are activated now, so the card's geometry is final before it is compared with
    // its size hint and heightForWidth.
    signOut.window()->layout()->activate();
    signOut.modalViewController()->bgView()->layout()->activate();
    EXPECT_GE(card->width(), card->sizeHint().width());
    // The card must be tall enough for its wrapped text at its actual width, not only as tall as
    // the shorter warning card it replaced.
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    EXPECT_TRUE(signOut.window()->rect().contains(card->geometry()));
    // Canceling the popover closes the whole sign-out window.
    signOut.modalViewController()->popoverCanceled(nullptr);
    EXPECT_FALSE(signOut.isVisible());
}

TEST_F(MenuWindowTest, TheHeaderButtonBringsTheMainWindowBackOnBothPages) {
    // The same header button is looked up by object name on the signed-out page and then on the
    // signed-in page.
    for (bool signedIn : {false, true}) {
        signedIn ? quickAccess.showLoggedInPage() : quickAccess.showLoggedOutPage();
        quickAccess.toggleMenu(item);
        auto* maximize = quickAccess.window()->findChild<QAbstractButton*>(QStringLiteral("maximizeButton"));
        ASSERT_NE(maximize, nullptr);
        maximize->click();
        quickAccess.close();
    }
    // Each of the two clicks must reach the router once.
    EXPECT_EQ(router.count(QStringLiteral("enterForegroundMode")), 2);
}

// Without a compositor a window's clear corners reach the screen black: both windows with round corners are
// then drawn opaque, their corners in the window's own ground; over a compositor the corners stay clear.
TEST_F(MenuWindowTest, WindowsWithRoundCornersAreOpaqueAndSquareWithoutACompositor) {
    // One sign-out controller is shared by both passes over the sign-out card.
    QAUISignOutController signOut;
    struct Window {
        const char* what;
        std::function<QWidget*()> show;
        std::function<void()> close;
    };
    const Window windows[] = {
        {"quick-access window",
         [&] {
             quickAccess.toggleMenu(item);
             return quickAccess.window();
         },
         [&] { quickAccess.close(); }},
        {"sign-out card",
         [&] {
             signOut.show();
             return signOut.window();
         },
         [&] { signOut.close(); }},
    };
    for (const Window& window : windows) {
        // The unmodified pass runs again last, to check that switching back from a compositor
        // restores the opaque corners.
        for (const bool composited : {false, true, false}) {
            SCOPED_TRACE(testing::Message()
                         << window.what << (composited ? " over" : " without") << " a compositor");
            // Forces the compositor check to the value under test, in place of real detection.
            platform::Compositing::setActiveOverride(composited);
            QWidget* shown = window.show();
            ASSERT_TRUE(shown && shown->isVisible());
            const QImage image = shown->grab().toImage();
            // The top-left pixel lies inside the rounded corner, so its alpha tells round from
            // square.
            const QColor corner = image.pixelColor(0, 0);
            if (composited) {
                EXPECT_EQ(corner.alpha(), 0) << "round: what lies beneath shows at the corner";
            } else {
                EXPECT_EQ(corner.alpha(), 255);
                EXPECT_NE(corner, QColor(Qt::black));
                // Square: the edge goes on to the corner (within the blending of the edge's line).
                const QColor edge = image.pixelColor(0, image.height() / 2);
                for (const auto& [a, b] :
                     {std::pair{corner.red(), edge.red()}, std::pair{corner.green(), edge.green()},
                      std::pair{corner.blue(), edge.blue()}}) {
                    EXPECT_NEAR(a, b, 2)
                        << corner.name().toStdString() << " at the corner, " << edge.name().toStdString();
                }
            }
            window.close();
            ASSERT_FALSE(shown->isVisible());
        }
    }
    // Clears the override so later tests go back to real compositor detection.
    platform::Compositing::setActiveOverride(std::nullopt);
}
