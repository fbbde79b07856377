#include "menus/QAUIMenuWindowController.h"

#include "core/AppRouterProtocol.h"
#include "menus/QAUISignOutController.h"
#include "platform/Application.h"
#include "platform/Scheduler.h"
#include "platform/StatusBar.h"
#include "platform/Storyboard.h"
#include "sdk/VeltrixXPC.h"
#include "toolkit/AppKitExtensions.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <set>
#include <utility>

namespace {

std::set<QAUIMenuWindowController*>& shownMenuWindows() {
    static std::set<QAUIMenuWindowController*> shown;
    return shown;
}

template <class T>
T* instantiateChild(const QString& identifier, QObject* parent) {
    std::unique_ptr<T> controller =
        platform::Storyboard::named(QStringLiteral("QAUIMenu")).instantiate<T>(identifier);
    if (!controller) {
        return nullptr;
    }
    controller->setParent(parent);
    return controller.release();
}

// Whether the user is in another of the client's windows, or about to be: a window just shown takes the
// focus a moment later. In background mode the client's windows are tool windows.
bool anotherWindowInUse(const QWidget* menuWindow) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const QWidget* active = QApplication::activeWindow();
    return (active && active != menuWindow && !menuWindow->isAncestorOf(active)) ||
           std::any_of(windows.begin(), windows.end(), [menuWindow](const QWidget* window) {
               const Qt::WindowType type = window->windowType();
               return window != menuWindow && window->parentWidget() != menuWindow && window->isVisible() &&
                      (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
           });
}

} // namespace

void closeMenuWindows() {
    const auto shown = shownMenuWindows();
    for (QAUIMenuWindowController* controller : shown) {
        controller->close();
    }
}

QAUIMenuWindowController::QAUIMenuWindowController(QObject* parent) : platform::WindowController(parent) {
    m_networks =
        instantiateChild<QAUINetworksWindowController>(QStringLiteral("QAUINetworksWindowController"), this);
    // Esc in the networks window closes it alone; a network chosen there hides it. The keyboard goes back to
    // this window first, so that it passes from one window to the other once, and no window manager puts it
    // elsewhere as the networks window goes.
    m_networks->onCancel = [this] {
        focusAfterNetworksWindow();
        closeNetworksWindow();
    };
    m_networks->onNetworkChosen = [this] { focusAfterNetworksWindow(); };
    // The pages load when first needed, after the tray item: the window shows only on a click.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* focused) { giveWayTo(focused); });
    }
    // Shown for a glance from the tray, hidden most of the time: its buffers are not kept meanwhile.
    setReleasesNativeWindowWhenHidden(true);
    m_networks->setReleasesNativeWindowWhenHidden(true);
}

QAUIMenuWindowController::~QAUIMenuWindowController() {
    shownMenuWindows().erase(this);
    noteWindowShown(this, ShownWindowKind::menuWindow, false);
    setContentViewController(nullptr);
}

QWidget* QAUIMenuWindowController::loadWindow() {
    auto* window = new StatusItemMenuWindow;
    window->setFixedWidth(qaui::windowWidth);
    window->resize(qaui::windowWidth, 236);
    m_contentHost = scrollingContentHost(window);
    window->onCancel = [this] { close(); };
    window->installEventFilter(this);
    return window;
}

QWidget* QAUIMenuWindowController::contentHost() {
    return m_contentHost;
}

void QAUIMenuWindowController::windowDidLoad() {
    if (auto* app = platform::Application::instance()) {
        connect(app, &platform::Application::didResignActive, this,
                &QAUIMenuWindowController::didResignActive);
    }
    m_loggedIn =
        instantiateChild<QAUILoggedInViewController>(QStringLiteral("QAUILoggedInViewController"), this);
    if (m_loggedIn) {
        m_loggedIn->view();
        m_loggedIn->setDelegate(m_delegate);
        m_loggedIn->setDataSource(m_dataSource);
        m_loggedIn->setRoutingDelegate(this);
    }
}

void QAUIMenuWindowController::setDataSource(MenuControllerDataSource* dataSource) {
    m_dataSource = dataSource;
    if (m_loggedIn) {
        m_loggedIn->setDataSource(dataSource);
    }
}

void QAUIMenuWindowController::setDelegate(MenuControllerDelegate* delegate) {
    m_delegate = delegate;
    if (m_loggedIn) {
        m_loggedIn->setDelegate(delegate);
    }
}

// Showing and closing --------------------------------------------------------------------------------------

void QAUIMenuWindowController::place() {
    const QRect anchor = statusItemAnchor(m_statusItem);
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QWidget* menuWindow = window();
    const MenuWindowPlacement placement = placeMenuWindow(anchor, menuWindow->size(), freeAreaOf(screen));
    setKeepsBottomEdge(menuWindow, placement.keepsBottomEdge);
    menuWindow->setGeometry(placement.frame);
}

void QAUIMenuWindowController::showWindow() {
    if (isSignOutWindowVisible()) {
        return;
    }
    place();
    // Opened beside a window in use it is no place for the focus either: a window manager hands the focus
    // on to it when that window closes, on the way to the next one.
    window()->setWindowFlag(Qt::WindowDoesNotAcceptFocus, m_opensWithoutFocus);
    if (m_opensWithoutFocus) {
        platform::WindowController::showWindowWithoutFocus();
    } else {
        platform::WindowController::showWindow();
    }
    shownMenuWindows().insert(this);
    noteWindowShown(this, ShownWindowKind::menuWindow, true);
    // The other windows are closed by the click that opens this one (the status item), not here: the
    // client also opens it itself right after showing the main or sign-in window, which must stay.
    // No background blur on this platform: the window paints its own opaque card.
}

void QAUIMenuWindowController::toggleMenu(platform::StatusItem* relativeTo) {
    if (isWindowVisible()) {
        close();
        return;
    }
    if (m_closedByFocusLoss) {
        const auto since = platform::Scheduler::shared().now() - *m_closedByFocusLoss;
        m_closedByFocusLoss.reset();
        if (since < std::chrono::duration<double>(reopenGuardSeconds)) {
            return; // the click that took the focus away already closed it
        }
    }
    if (relativeTo) {
        m_statusItem = relativeTo;
    }
    showWindow();
    if (auto* app = platform::Application::instance(); app && isWindowVisible()) {
        app->activate(true);
    }
}

void QAUIMenuWindowController::openMenuKeepingFocus(platform::StatusItem* relativeTo) {
    if (isWindowVisible()) {
        return;
    }
    // Only for the person's own action (a notification's), with none of the client's windows in use, does it
    // take the focus as a click would give it: opened at start or from a callback it leaves the keyboard in
    // the program the person types in.
    if (platform::UserAction::isUnderWay() && !anotherWindowInUse(window())) {
        toggleMenu(relativeTo);
        return;
    }
    if (relativeTo) {
        m_statusItem = relativeTo;
    }
    place();
    if (wouldCover(QApplication::focusWidget())) {
        return;
    }
    const QScopedValueRollback withoutFocus(m_opensWithoutFocus, true);
    showWindow();
    m_givesWay = isWindowVisible();
}

bool QAUIMenuWindowController::wouldCover(const QWidget* control) {
    const QWidget* menuWindow = window();
    if (!control || !control->isVisible() || control->window() == menuWindow) {
        return false;
    }
    const QRect controlOnScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    return menuWindow->frameGeometry().intersects(controlOnScreen);
}

void QAUIMenuWindowController::giveWayTo(const QWidget* focused) {
    if (m_givesWay && isWindowVisible() && wouldCover(focused)) {
        close();
    }
}

void QAUIMenuWindowController::toggleFromKeyboard(platform::StatusItem* relativeTo) {
    if (isWindowVisible() && window()->isActiveWindow()) {
        close();
        return;
    }
    if (m_givesWay) {
        close(); // opened by the client, it takes no focus: it comes again with it
    }
    m_statusItem = relativeTo;
    showWindow();
}

void QAUIMenuWindowController::didResignActive() {
    if (!isWindowVisible()) {
        return;
    }
    m_closedByFocusLoss = platform::Scheduler::shared().now();
    close();
}

void QAUIMenuWindowController::windowWillClose() {
    m_givesWay = false;
    shownMenuWindows().erase(this);
    noteWindowShown(this, ShownWindowKind::menuWindow, false);
    m_networks->setParentView(nullptr);
    closeNetworksWindow();
    if (QWidget* focused = window()->focusWidget()) {
        focused->clearFocus();
    }
}

bool QAUIMenuWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (isWindowLoaded() && watched == window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeNetworksWindow();
    }
    return platform::WindowController::eventFilter(watched, event);
}

// Pages ----------------------------------------------------------------------------------------------------

QAUILoggedInViewController* QAUIMenuWindowController::loggedInPage() {
    window(); // makes the page with the window
    return m_loggedIn;
}

QAUILoggedOutViewController* QAUIMenuWindowController::loggedOutPage() {
    if (!m_loggedOut) {
        m_loggedOut = instantiateChild<QAUILoggedOutViewController>(
            QStringLiteral("QAUILoggedOutViewController"), this);
        if (m_loggedOut) {
            m_loggedOut->view();
        }
    }
    return m_loggedOut;
}

void QAUIMenuWindowController::showLoggedOutPage() {
    if (auto* page = loggedOutPage()) {
        setContentViewController(page);
        page->updateWindowHeight(false);
    }
}

void QAUIMenuWindowController::showLoggedInPage() {
    if (auto* page = loggedInPage()) {
        setContentViewController(page);
        page->updateWindowHeight(false);
    }
    // Signed in, the page is not needed until a sign-out: made again then.
    if (m_loggedOut && contentViewController() != m_loggedOut) {
        std::exchange(m_loggedOut, nullptr)->deleteLater();
    }
}

void QAUIMenuWindowController::showOnboardingPage() {
    std::unique_ptr<platform::ViewController> page =
        platform::Storyboard::named(QStringLiteral("QAUIMenu"))
            .instantiate<platform::ViewController>(QStringLiteral("QAUIOnBoardingPageViewController"));
    if (!page) {
        return;
    }
    setContentViewController(page.get());
    m_onboarding = std::move(page); // the previous one goes after its view left the window
    resizeMenuWindow(window(), qaui::onboardingPageHeight, false);
}

void QAUIMenuWindowController::showErrorNotification(const QString& title, const QString& description,
                                                     std::optional<bool> animated) {
    const bool animate = animated.value_or(isMenuWindowShown());
    QPointer<QAUILoggedOutViewController> page = loggedOutPage();
    runOnMainQueue(500, [page, title, description, animate] {
        if (page) {
            page->errorView()->addNotification(title, description, animate);
        }
    });
}

void QAUIMenuWindowController::hideNotifications(std::optional<bool> animated) {
    const bool animate = animated.value_or(isMenuWindowShown());
    QPointer<QAUILoggedOutViewController> page = m_loggedOut;
    runOnMainQueue(500, [page, animate] {
        if (page) {
            page->errorView()->removeAllNotifications(animate);
        }
    });
}

// Hub updates ----------------------------------------------------------------------------------------------

void QAUIMenuWindowController::updateGroupedLocations() {
    if (auto* page = loggedInPage()) {
        page->updateGroupedLocations();
    }
}

void QAUIMenuWindowController::updateLocationLists() {
    if (auto* page = loggedInPage()) {
        page->updateLocationLists();
    }
    const PDNetworksModelPtr networks = VeltrixXPC::networks();
    const std::optional<QAUINetworkGroupsViewItem> shown = m_networks->networkItemType();
    if (!networks || !shown || !m_networks->isWindowVisible()) {
        return;
    }
    const bool empty = *shown == QAUINetworkGroupsViewItem::sharedNetworks
                           ? networks->sharedNetworks().isEmpty()
                           : networks->privateNetworks().isEmpty();
    if (empty) {
        closeNetworksWindow();
        return;
    }
    m_networks->content()->reload(); // the open list follows the new lists
    placeNetworksWindow();
}

void QAUIMenuWindowController::setConnectedState() {
    if (auto* page = loggedInPage()) {
        page->setConnectedState();
    }
}

void QAUIMenuWindowController::setConnectingState() {
    if (auto* page = loggedInPage()) {
        page->setConnectingState();
    }
}

void QAUIMenuWindowController::setDisconnectedState() {
    if (auto* page = loggedInPage()) {
        page->setDisconnectedState();
    }
}

void QAUIMenuWindowController::updateIPAddress(const PDPublicIPInfoPtr& info) {
    if (auto* page = loggedInPage()) {
        page->updateIPAddress(info);
    }
}

void QAUIMenuWindowController::updateTimeConnected(const QString& timeConnected) {
    if (auto* page = loggedInPage()) {
        page->updateTimeConnected(timeConnected);
    }
}

void QAUIMenuWindowController::updateStatusView() {
    if (auto* page = loggedInPage()) {
        page->refreshStatusView();
    }
}

void QAUIMenuWindowController::updateNetworkGroups() {
    if (auto* page = loggedInPage()) {
        page->updateNetworkGroups();
    }
}

void QAUIMenuWindowController::showProgressIndicator() {
    if (auto* page = loggedOutPage()) {
        page->showProgressIndicator();
    }
}

void QAUIMenuWindowController::hideProgressIndicator() {
    if (m_loggedOut) {
        m_loggedOut->hideProgressIndicator();
    }
}

// Child window ---------------------------------------------------------------------------------------------

void QAUIMenuWindowController::closeNetworksWindow() {
    if (!m_networks->isWindowVisible()) {
        return;
    }
    m_networks->setDelegate(nullptr);
    m_networks->setDataSource(nullptr);
    m_networks->close();
}

void QAUIMenuWindowController::focusAfterNetworksWindow() {
    if (!isWindowVisible()) {
        return;
    }
    platform::Application::activateWindow(window());
    auto* row = qobject_cast<TableRowView*>(m_childAnchor.data());
    if (TableView* table = row ? row->tableView() : nullptr; table && row->row() >= 0) {
        table->setCurrentRow(row->row());
        table->setFocus(Qt::OtherFocusReason);
    } else if (m_childAnchor) {
        m_childAnchor->setFocus(Qt::OtherFocusReason);
    }
}

void QAUIMenuWindowController::networkGroupSelected(QAUINetworkGroupsViewItem item, QWidget* sender) {
    if (!sender) {
        return;
    }
    if (m_networks->isWindowVisible()) {
        closeNetworksWindow();
        m_networks->setParentView(nullptr);
        return;
    }
    if (qobject_cast<SelectableTableRowView*>(sender)) {
        m_networks->setParentView(sender);
    }
    m_childAnchor = sender;
    m_networks->setDelegate(m_delegate);
    m_networks->setDataSource(m_dataSource);
    m_networks->setNetworkItemType(item);
    QWidget* child = m_networks->window();
    // A tool window transient for this one: it stays above it and goes with it.
    if (child->parentWidget() != window()) {
        child->setParent(window(), child->windowFlags());
    }
    placeNetworksWindow();
    m_networks->showWindow();
}

void QAUIMenuWindowController::placeNetworksWindow() {
    if (!m_childAnchor || !m_networks->isWindowLoaded()) {
        return;
    }
    QWidget* menuWindow = window();
    QWidget* child = m_networks->window();
    const QRect rowInWindow(m_childAnchor->mapTo(menuWindow, QPoint(0, 0)), m_childAnchor->size());
    const QRect row(menuWindow->mapToGlobal(rowInWindow.topLeft()), rowInWindow.size());
    const QScreen* screen = menuWindow->screen();
    const bool shared = m_networks->networkItemType() == QAUINetworkGroupsViewItem::sharedNetworks;
    child->setGeometry(
        childWindowFrame(row, menuWindow->geometry(), child->size(), shared, freeAreaOf(screen)));
}
