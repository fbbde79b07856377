#pragma once

#include "core/MenuControllerProtocol.h"
#include "core/ShownWindows.h"
#include "menus/QAUILoggedInViewController.h"
#include "menus/QAUILoggedOutViewController.h"
#include "menus/QAUINetworksWindowController.h"
#include "platform/WindowController.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class StatusItem;
class ViewController;
} // namespace platform

// Closes the quick-access window when it is shown.
void closeMenuWindows();

// The quick-access window that the status item opens: the logged-out, logged-in or onboarding page as
// content, and the child window of a network group beside it.
class QAUIMenuWindowController : public platform::WindowController,
                                 public MenuControllerProtocol,
                                 public QAUINetworkGroupsViewDelegate {
    Q_OBJECT
public:
    // A toggle this soon after the window closed for losing the focus is the same click.
    static constexpr double reopenGuardSeconds = 0.4;

    explicit QAUIMenuWindowController(QObject* parent = nullptr);
    ~QAUIMenuWindowController() override;

    // Places the window at the status item and shows it, unless the sign-out window is up.
    void showWindow() override;

    // 0.5 s later the logged-out page shows a toast; animated defaults to whether the window is shown now.
    void showErrorNotification(const QString& title, const QString& description,
                               std::optional<bool> animated);
    void hideNotifications(std::optional<bool> animated);
    void showLoggedOutPage();
    void showLoggedInPage();
    void showOnboardingPage();
    void closeNetworksWindow();
    // Asked for by keys from another of the client's windows, which stays: opens under `relativeTo` with the
    // focus, or takes the focus when open without it; closes when it has the focus.
    void toggleFromKeyboard(platform::StatusItem* relativeTo);
    // The client lost the focus.
    void didResignActive();

    // The window and its signed-in page are made when first needed: shown, or told of a change.
    QAUILoggedInViewController* loggedInController() { return loggedInPage(); }
    // Made when first shown or asked for a toast or the sign-in progress; none while signed in.
    QAUILoggedOutViewController* loggedOutController() const { return m_loggedOut; }
    QAUINetworksWindowController* networksWindowController() const { return m_networks; }

    // MenuControllerProtocol
    MenuControllerDataSource* dataSource() const override { return m_dataSource; }
    void setDataSource(MenuControllerDataSource* dataSource) override;
    MenuControllerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(MenuControllerDelegate* delegate) override;
    void toggleMenu(platform::StatusItem* relativeTo) override;
    void openMenuKeepingFocus(platform::StatusItem* relativeTo) override;
    void setLoggedInState() override {}
    void setLoggedOutState() override {}
    void updateGroupedLocations() override;
    void updateLocationLists() override;
    void setConnectedState() override;
    void setDisconnectedState() override;
    void setConnectingState() override;
    void setUpgradeState() override {}
    void updateIPAddress(const PDPublicIPInfoPtr& info) override;
    void updateTimeConnected(const QString& timeConnected) override;
    void updateShowApplicationItem() override {}
    void updateStatusView() override;
    void updateStatusOptions() override { updateStatusView(); }
    void updateStatusOptionStates() override { updateStatusView(); }
    void updateNetworkGroups() override;
    void showErrorNotification(const QString& title, const QString& message) override {
        showErrorNotification(title, message, true);
    }
    void hideNotifications(bool animated) override { hideNotifications(std::optional<bool>(animated)); }
    void showProgressIndicator() override;
    void hideProgressIndicator() override;

    void networkGroupSelected(QAUINetworkGroupsViewItem item, QWidget* sender) override;

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;
    QWidget* contentHost() override;
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAUILoggedInViewController* loggedInPage();
    QAUILoggedOutViewController* loggedOutPage();
    void place();
    void placeNetworksWindow();
    // Back from the networks window, the focus returns here, to the row that opened it.
    void focusAfterNetworksWindow();
    // Opened by the client beside a window in use, it lies over none of that window's focused controls:
    // whether it would lie over `control`, and it closes when the focus goes to one beneath it.
    bool wouldCover(const QWidget* control);
    void giveWayTo(const QWidget* focused);

    MenuControllerDataSource* m_dataSource = nullptr;
    MenuControllerDelegate* m_delegate = nullptr;
    QAUILoggedInViewController* m_loggedIn = nullptr;
    QAUILoggedOutViewController* m_loggedOut = nullptr;
    QAUINetworksWindowController* m_networks = nullptr;
    std::unique_ptr<platform::ViewController> m_onboarding;
    QPointer<platform::StatusItem> m_statusItem;
    QPointer<QWidget> m_childAnchor;
    bool m_opensWithoutFocus = false;
    bool m_givesWay = false; // opened by the client, without the focus, while another window is in use
    QPointer<QWidget> m_contentHost;
    std::optional<std::chrono::steady_clock::time_point> m_closedByFocusLoss;
    bool m_closingForFocusLoss = false;
};
