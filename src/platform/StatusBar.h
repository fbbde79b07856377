#pragma once

#include "platform/Scheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QDBusVirtualObject;
class QSystemTrayIcon;

namespace platform {

class DBusMenuExporter;

class StatusItem;

// A call a tray host makes to an item that the client reads: a click (Activate), a request for the menu
// (ContextMenu), both at a position in the screen's pixels, or the activation token for the click that
// follows. None for any other member, and for arguments of other types than the protocol's.
struct HostCall {
    enum class Kind { activate, contextMenu, activationToken };
    Kind kind = Kind::activate;
    QPoint position;
    QString token;
};
std::optional<HostCall> readHostCall(const QString& member, const QVariantList& arguments);

// The system status bar: the desktop's tray. A tray is there when the desktop's StatusNotifierWatcher says
// that a host shows items (a watcher without a host is no tray). Qt decides once per process whether a
// tray exists, so no tray icon is made before then. The client counts as being in the tray only once the
// watcher also lists its item; until then it must keep its windows reachable some other way.
class StatusBar : public QObject {
    Q_OBJECT

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";

    // The bar on the session bus, made on first use on the GUI thread and destroyed with the application;
    // or the bar a test installed with setSystem().
    static StatusBar& system();
    // Tests that play the desktop on a bus of their own install their bar (not owned; null: the real one).
    static void setSystem(StatusBar* bar);

    // A bar that watches `bus` for the tray (tests pass a private bus).
    explicit StatusBar(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusBar() override;

    // A new item in the bar, owned by the bar until removeStatusItem().
    StatusItem* statusItem();
    void removeStatusItem(StatusItem* item);

    // The watcher has answered once (or there is no bus to ask): whether there is a tray is known.
    bool isTrayKnown() const { return m_trayKnown; }
    // The watcher reports a host: items can be shown.
    bool isTrayAvailable() const { return m_hostRegistered; }
    // ... and it lists an item of this process: the client is in the tray.
    bool isTrayPresent() const { return m_hostRegistered && m_itemRegistered; }

    // Whether clicks on the icon and requests for its menu come with the position the host reports (see
    // listenForClicks()).
    bool hearsClickPositions() const;

    // Whether the bus connection with that unique name is the tray's: the watcher's, or a host's, as last
    // found. Only their calls to the icon are heard and only they may use its menu.
    bool isHost(const QString& sender) const { return m_hosts.contains(sender); }

signals:
    void trayAvailabilityChanged(bool available);
    void trayPresenceChanged(bool present);

private slots:
    // The watcher's news: asked about once the loop turns, and then at most once per answer.
    void askWatcherSoon();

private:
    friend class StatusItem;
    void askWatcher();
    void setTrayState(bool hostRegistered, bool itemRegistered);
    void whenAnswered(const QDBusMessage& message, std::function<void(const QDBusMessage&)> answered);
    // The hosts' connections: the watcher's and those of the programs holding a host's name.
    void findHosts(quint64 question);
    // A monitor of the calls to the icons' connections as they are now (none without a shown icon).
    void listenForClicks();
    // A connection for the next monitor, made off the GUI thread.
    void prepareMonitor();
    bool spareMonitorOpen() const;
    // The monitor's connection asks the bus for the copies.
    void becomeMonitor();
    void stopListening();
    // A host's call to the icon, as the monitor copied it.
    void heard(const QDBusMessage& message);
    // Calls heard are kept only as long as a click may still pair with them.
    void forgetHeardLater();
    void forgetStale();
    // Qt's icon says it was clicked (or asked for its menu); the host's copy gives the position.
    void activated(StatusItem* item, bool menu);
    void runActivation(StatusItem* item, bool menu, const QPoint& position);
    // A click whose copy did not come: the pointer stands in.
    void runUnpaired(quint64 number);

    // An Activate or ContextMenu copied, waiting for Qt's word that it was addressed to our icon.
    struct HeardCall {
        bool menu = false;
        QPoint position;
        Scheduler::Clock::time_point at;
    };
    // Qt's word of a click whose copy has not come yet.
    struct WaitingActivation {
        QPointer<StatusItem> item;
        bool menu = false;
        quint64 number = 0;
    };

    QDBusConnection m_bus;
    quint64 m_watcherQuestion = 0;
    // The questions whose answers were taken last; an older answer that comes later is dropped.
    quint64 m_stateQuestion = 0;
    quint64 m_hostsQuestion = 0;
    bool m_asking = false;
    bool m_askQueued = false;
    bool m_trayKnown = false;
    bool m_hostRegistered = false;
    bool m_itemRegistered = false;
    std::vector<StatusItem*> m_items;
    // The hosts' connections as last found; only their calls to the icons are heard.
    QStringList m_hosts;
    QStringList m_monitoredIcons;
    // The monitor's connection, a new one whenever its rules change; none while it does not listen.
    QString m_monitorName;
    // The next monitor's connection, being opened until m_spareOpened is ready.
    QString m_spareMonitor;
    std::future<void> m_spareOpened;
    quint64 m_monitors = 0;
    std::unique_ptr<QDBusVirtualObject> m_clickListener;
    bool m_clicksRefused = false;
    bool m_forgetScheduled = false;
    std::deque<HeardCall> m_heardCalls;
    std::optional<std::pair<QString, Scheduler::Clock::time_point>> m_heardToken;
    std::deque<WaitingActivation> m_waiting;
    quint64 m_activations = 0;
};

// One icon in the status bar. All of its state is kept here, so it can be read back whether or not a real
// tray icon exists; the QSystemTrayIcon is made and kept in step once the bar has a tray.
class StatusItem : public QObject {
    Q_OBJECT

public:
    ~StatusItem() override;

    // Loads the bundle image `name`. A template image is a monochrome shape, drawn light inside a thin dark
    // outline so that it reads on dark and light panels alike. A missing image leaves the item as it was
    // and gives false.
    bool setImage(const QString& name, bool isTemplate = true);
    QString imageName() const { return m_imageName; }
    bool isTemplateImage() const { return m_isTemplate; }
    // The icon as the tray shows it.
    QIcon icon() const { return m_icon; }

    void setToolTip(const QString& toolTip);
    QString toolTip() const { return m_toolTip; }

    // Left click on the icon.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // Runs the action as a left click would.
    void performClick();

    // The context menu (right click); not owned. Hosts read it over D-Bus (DBusMenuExporter), each level
    // as they open it: a submenu hears aboutToShow when the host opens it and aboutToHide when it closes,
    // and the menu itself when the host is about to show it.
    void setMenu(QMenu* menu);
    // The menu given; null when none was given or it is gone.
    QMenu* menu() const { return m_menu; }
    // Shows the menu as a popup at `position` (global coordinates), for a host that asks the item to show
    // its menu (ContextMenu) instead of showing the exported one itself.
    void showMenu(const QPoint& position);

    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // Whether the icon is in the tray now: shown, and listed by the desktop's tray.
    bool isTrayIconShown() const;

    // Where the icon is on screen, in global coordinates, for placing windows under it: the tray's word
    // when it gives one, else where the last click on it was, else usualIconGeometry().
    QRect buttonGeometry() const;
    // Where a tray icon usually is: the middle of an icon at the right end of a panel along the top of the
    // primary screen (or along its bottom, when the screen has a panel there only).
    static QRect usualIconGeometry();
    static constexpr int usualPanelHeight = 28;
    // The tray's own word on where the icon is; StatusNotifier trays give none.
    std::optional<QRect> trayGeometry() const;
    // Where the last click on the icon was, as the host reported it (or the pointer, where it reports
    // nothing); none before the first click.
    std::optional<QPoint> lastClickPosition() const { return m_lastClickPosition; }
    // Runs the action as a click at `position` (global coordinates) would.
    void performClick(const QPoint& position);

private:
    friend class StatusBar;
    explicit StatusItem(StatusBar& bar);

    void renderIcon();
    void syncTrayIcon();
    // The bar's click monitor follows the connection of Qt's icon while it is shown.
    void followIconConnection();
    // Hosts read the menu from the exporter, where Qt's tray icon put its own export.
    void serveMenu();

    StatusBar& m_bar;
    QString m_imageName;
    bool m_isTemplate = false;
    QIcon m_source;
    QIcon m_icon;
    QString m_toolTip;
    std::function<void()> m_action;
    // Given to Qt's tray icon, which then names a menu to hosts; it stays empty, and what hosts read there
    // is the exporter's.
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<DBusMenuExporter> m_exporter;
    QPointer<QMenu> m_menu;
    bool m_visible = true;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    // The unique name of Qt's icon's connection, to which hosts' calls come; none while it is hidden.
    QString m_iconConnection;
    std::optional<QPoint> m_lastClickPosition;
};

} // namespace platform
