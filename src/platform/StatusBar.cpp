#include "platform/StatusBar.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/DBusMenuExporter.h"
#include "platform/PaintedImage.h"

#include <QApplication>
#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <future>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcTray, "veltrix.platform.tray")

constexpr int busCallTimeoutMs = 5000;
// Sizes panels ask for, at 1x and 2x.
constexpr int iconSizes[] = {16, 22, 24, 32, 44, 48, 64};

// Trays show the pixmaps as given, on panels dark or light: a template shape is drawn light inside a thin
// dark outline, which reads on both.
const QColor templateFill(0xFF, 0xFF, 0xFF);
const QColor templateOutline(0x10, 0x14, 0x2C, 0xD0);

// The shape's alpha painted in one colour.
QImage shapeIn(const QIcon& source, int size, const QColor& color) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    source.paint(&painter, image.rect());
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// Template icons are kept per image, so an animation's frames neither re-read their SVG nor repaint it.
QIcon templateIcon(const QString& name, const QIcon& source) {
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    QIcon result;
    for (int size : iconSizes) {
        const QImage outline = shapeIn(source, size, templateOutline);
        const int width = std::max(1, qRound(size / 22.0)); // one pixel at the panels' usual 22
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int dx = -width; dx <= width; ++dx) {
            for (int dy = -width; dy <= width; ++dy) {
                if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= width * width + 1) {
                    painter.drawImage(dx, dy, outline);
                }
            }
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, shapeIn(source, size, templateFill));
        painter.end();
        result.addPixmap(QPixmap::fromImage(withoutPaintEngine(image)));
    }
    cache.insert(name, result);
    return result;
}

// The bundle's images by name, each read once.
QIcon bundleImage(const QString& name) {
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    QIcon image = Bundle::main().image(name);
    if (!image.isNull()) {
        cache.insert(name, image);
    }
    return image;
}

// On X the host reports the screen's own pixels; under a scale factor Qt's coordinates are fewer. Qt keeps
// each screen's top left corner and scales from there. (X screens have no ratio of their own, so the
// screen's whole ratio is Qt's scale; a Wayland compositor's positions are not the client's to place by.)
QPoint fromScreenPixels(const QPoint& position) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return position;
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        if (QRect(logical.topLeft(), logical.size() * ratio).contains(position)) {
            return logical.topLeft() + (position - logical.topLeft()) / ratio;
        }
    }
    return position;
}

// Qt's tray icon answers the host's Activate(x, y) and ContextMenu(x, y) but drops the position (and
// shows no menu for the latter), and it does not know ProvideXdgActivationToken(token), which a host sends
// before a click so that the window the click opens may take the focus. A second connection of the
// client's, made a monitor of the hosts' calls to the icon's connection, reads them: the bus copies each
// such call to it, and it never answers (a monitor may not send).
class ClickListener : public QDBusVirtualObject {
public:
    using Heard = std::function<void(const QDBusMessage& message)>;
    explicit ClickListener(Heard heard) : m_heard(std::move(heard)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        m_heard(message);
        return true;
    }

private:
    Heard m_heard;
};

// How long a copied call and Qt's word of the same click wait for each other: they come on two
// connections, in either order, within milliseconds.
constexpr auto pairingBound = std::chrono::milliseconds(250);
// Calls and clicks kept waiting for their pair, the newest: a few clicks in a row pair up, a flood of calls
// costs nothing.
constexpr std::size_t waitingBound = 4;

constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
// Hosts own a name of this form, and register it with the watcher.
constexpr const char* hostNamePrefixes[] = {"org.kde.StatusNotifierHost-",
                                            "org.freedesktop.StatusNotifierHost-"};

template <typename T>
void keepNewest(std::deque<T>& waiting) {
    while (waiting.size() > waitingBound) {
        waiting.pop_front();
    }
}

QDBusMessage busCall(const QString& method,
                     const QString& interface = QStringLiteral("org.freedesktop.DBus")) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"), interface, method);
}

} // namespace

std::optional<HostCall> readHostCall(const QString& member, const QVariantList& arguments) {
    // D-Bus's int32 and string arrive as int and QString; any other type is another signature.
    const auto are = [&](std::initializer_list<QMetaType> types) {
        return std::ranges::equal(arguments, types, {}, &QVariant::metaType);
    };
    const QMetaType int32 = QMetaType::fromType<int>();
    if (member == QLatin1String("ProvideXdgActivationToken") && are({QMetaType::fromType<QString>()})) {
        return HostCall{HostCall::Kind::activationToken, {}, arguments[0].toString()};
    }
    const bool activate = member == QLatin1String("Activate");
    if ((activate || member == QLatin1String("ContextMenu")) && are({int32, int32})) {
        return HostCall{activate ? HostCall::Kind::activate : HostCall::Kind::contextMenu,
                        QPoint(arguments[0].toInt(), arguments[1].toInt()),
                        {}};
    }
    return std::nullopt;
}

namespace {
QPointer<StatusBar> installedSystemBar;
}

StatusBar& StatusBar::system() {
    if (installedSystemBar) {
        return *installedSystemBar;
    }
    static QPointer<StatusBar> bar;
    if (!bar) {
        bar = new StatusBar(QDBusConnection::sessionBus(), QCoreApplication::instance());
    }
    return *bar;
}

void StatusBar::setSystem(StatusBar* bar) {
    installedSystemBar = bar;
}

StatusBar::StatusBar(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected()) {
        // Without a bus there is no StatusNotifier tray to wait for; what Qt finds (an XEmbed tray) is all.
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        qCInfo(lcTray) << "No session bus; system tray available:" << available;
        m_trayKnown = true;
        m_hostRegistered = available;
        m_itemRegistered = available;
        return;
    }
    auto* owner = new QDBusServiceWatcher(QString::fromLatin1(watcherService), m_bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusBar::askWatcherSoon);
    for (const char* news : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered",
                             "StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"}) {
        m_bus.connect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                      QString::fromLatin1(watcherInterface), QString::fromLatin1(news), this,
                      SLOT(askWatcherSoon()));
    }
    askWatcher();
    prepareMonitor(); // ready before the icon and its hosts are known
}

void StatusBar::askWatcherSoon() {
    // Every program's icon coming or going is news: a burst of it costs one question, asked once the loop
    // turns, and news while a question is out asks once more when it is answered.
    if (m_askQueued) {
        return;
    }
    m_askQueued = true;
    if (!m_asking) {
        QTimer::singleShot(0, this, &StatusBar::askWatcher);
    }
}

void StatusBar::askWatcher() {
    // Asked without blocking, one question at a time; an answer is taken only when no later one was, so
    // news is never overtaken by an older answer.
    m_askQueued = false;
    m_asking = true;
    const quint64 question = ++m_watcherQuestion;
    findHosts(question);
    auto message = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << QString::fromLatin1(watcherInterface);
    whenAnswered(message, [this, question](const QDBusMessage& reply) {
        m_asking = false;
        m_stateQuestion = question;
        if (m_askQueued) {
            QTimer::singleShot(0, this, &StatusBar::askWatcher);
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            setTrayState(false, false); // no watcher, or one that does not answer: no tray
            return;
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        const bool host = properties.value(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
        const QStringList items =
            properties.value(QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
        // Items register by a bus name made of the process's id, or by the name of the connection they
        // use, which the bus can tie to its process.
        const QString ownName =
            QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
        QStringList connections;
        for (const QString& item : items) {
            if (item.startsWith(ownName)) {
                setTrayState(host, true);
                return;
            }
            if (item.startsWith(QLatin1Char(':'))) {
                connections << item.section(QLatin1Char('/'), 0, 0);
            }
        }
        if (connections.isEmpty()) {
            setTrayState(host, false);
            return;
        }
        // Decided once a connection is found to be this process's, or all of them are found not to be.
        auto unanswered = std::make_shared<qsizetype>(connections.size());
        for (const QString& connection : connections) {
            auto asked = busCall(QStringLiteral("GetConnectionUnixProcessID"));
            asked << connection;
            whenAnswered(asked, [this, question, host, unanswered](const QDBusMessage& pid) {
                if (question != m_stateQuestion || *unanswered == 0) {
                    return;
                }
                const bool own =
                    pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty() &&
                    pid.arguments().constFirst().toLongLong() == QCoreApplication::applicationPid();
                --*unanswered;
                if (own) {
                    *unanswered = 0;
                    setTrayState(host, true);
                } else if (*unanswered == 0) {
                    setTrayState(host, false);
                }
            });
        }
    });
}

void StatusBar::whenAnswered(const QDBusMessage& message, std::function<void(const QDBusMessage&)> answered) {
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, busCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                answered(call->reply());
            });
}

StatusBar::~StatusBar() {
    for (StatusItem* item : m_items) {
        delete item;
    }
    stopListening();
    if (!m_spareMonitor.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_spareMonitor);
    }
}

void StatusBar::findHosts(quint64 question) {
    if (m_bus.name() != QDBusConnection::sessionBus().name()) {
        m_clicksRefused = true; // Qt's icon is on the session bus only
        return;
    }
    whenAnswered(busCall(QStringLiteral("ListNames")), [this, question](const QDBusMessage& reply) {
        if (question < m_hostsQuestion || reply.arguments().isEmpty()) {
            return;
        }
        QStringList names{QString::fromLatin1(watcherService)};
        for (const QString& name : reply.arguments().constFirst().toStringList()) {
            if (std::ranges::any_of(hostNamePrefixes, [&](const char* prefix) {
                    return name.startsWith(QLatin1String(prefix));
                })) {
                names << name;
            }
        }
        auto owners = std::make_shared<QStringList>();
        auto unanswered = std::make_shared<qsizetype>(names.size());
        for (const QString& name : std::as_const(names)) {
            auto asked = busCall(QStringLiteral("GetNameOwner"));
            asked << name;
            whenAnswered(asked, [this, question, owners, unanswered](const QDBusMessage& owner) {
                if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()) {
                    *owners << owner.arguments().constFirst().toString();
                }
                if (--*unanswered == 0 && question >= m_hostsQuestion) {
                    m_hostsQuestion = question;
                    owners->sort();
                    owners->removeDuplicates();
                    const bool newHost = std::ranges::any_of(
                        *owners, [this](const QString& owner) { return !m_hosts.contains(owner); });
                    m_hosts = *owners;
                    if (newHost) {
                        for (StatusItem* item : m_items) {
                            item->m_exporter->announceLayout(); // it may have been refused until now
                        }
                    }
                }
            });
        }
    });
}

void StatusBar::listenForClicks() {
    QStringList icons;
    for (const StatusItem* item : m_items) {
        if (!item->m_iconConnection.isEmpty()) {
            icons << item->m_iconConnection;
        }
    }
    if (m_clicksRefused) {
        return;
    }
    if (icons != m_monitoredIcons) {
        // A monitor's rules are set once: another icon takes a new monitor.
        stopListening();
        m_monitoredIcons = icons;
    }
    // The icon's first click follows its registration closely: a connection ready beforehand becomes
    // the monitor at once, and the next one is made meanwhile.
    if (m_monitorName.isEmpty() && !icons.isEmpty() && spareMonitorOpen()) {
        m_monitorName = std::exchange(m_spareMonitor, {});
        becomeMonitor();
    }
    prepareMonitor();
}

bool StatusBar::spareMonitorOpen() const {
    return !m_spareMonitor.isEmpty() &&
           m_spareOpened.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void StatusBar::prepareMonitor() {
    if (m_clicksRefused || !m_spareMonitor.isEmpty()) {
        return;
    }
    // Connecting waits for the bus's answers: it is done off the GUI thread. Its end is read from the GUI
    // thread directly, not only once the loop turns: the icon may be shown within the same turn.
    const QString name = QStringLiteral("veltrix-tray-clicks-%1").arg(++m_monitors);
    auto opened = std::make_shared<std::promise<void>>();
    m_spareMonitor = name;
    m_spareOpened = opened->get_future();
    DispatchQueue::global(QoS::utility).async([self = QPointer<StatusBar>(this), name, opened] {
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        opened->set_value();
        DispatchQueue::main().async([self, name] {
            if (!self) {
                QDBusConnection::disconnectFromBus(name);
                return;
            }
            self->listenForClicks();
        });
    });
}

void StatusBar::becomeMonitor() {
    const QString name = m_monitorName;
    QDBusConnection monitor(name);
    m_clickListener =
        std::make_unique<ClickListener>([this](const QDBusMessage& message) { heard(message); });
    if (!monitor.isConnected() ||
        !monitor.registerVirtualObject(QString::fromLatin1(itemPath), m_clickListener.get())) {
        m_clicksRefused = true;
        return;
    }
    // The bus copies only the calls to the icon's connection, whoever makes them: the rules need not wait
    // for the hosts to be found, and heard() keeps only theirs. Calls to other programs' icons are never
    // delivered.
    QStringList rules;
    for (const QString& icon : std::as_const(m_monitoredIcons)) {
        for (const char* member : {"Activate", "ContextMenu", "ProvideXdgActivationToken"}) {
            rules << QStringLiteral(
                         "type='method_call',destination='%1',path='%2',interface='%3',member='%4'")
                         .arg(icon, QLatin1String(itemPath), QLatin1String(itemInterface),
                              QLatin1String(member));
        }
    }
    auto become = busCall(QStringLiteral("BecomeMonitor"), QStringLiteral("org.freedesktop.DBus.Monitoring"));
    become << rules << 0u;
    auto* call = new QDBusPendingCallWatcher(monitor.asyncCall(become, busCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (name != m_monitorName) {
            return;
        }
        // Refused (another user's bus, a bus without monitors): the pointer stands in for the position.
        m_clicksRefused = call->isError();
        qCDebug(lcTray) << "Click positions heard:" << !m_clicksRefused << call->error().message();
        while (m_clicksRefused && !m_waiting.empty()) {
            runUnpaired(m_waiting.front().number);
        }
    });
}

void StatusBar::stopListening() {
    if (m_monitorName.isEmpty()) {
        return;
    }
    QDBusConnection(m_monitorName).unregisterObject(QString::fromLatin1(itemPath));
    QDBusConnection::disconnectFromBus(m_monitorName);
    m_monitorName.clear();
    m_clickListener.reset();
}

bool StatusBar::hearsClickPositions() const {
    // Until the hosts are found every copy would be dropped: a click then waits for none.
    return !m_clicksRefused && !m_hosts.isEmpty() && !m_monitorName.isEmpty() &&
           QDBusConnection(m_monitorName).isConnected();
}

void StatusBar::heard(const QDBusMessage& message) {
    // Any program may call the icon; only the hosts say where the tray was clicked.
    const std::optional<HostCall> call = readHostCall(message.member(), message.arguments());
    if (!call || !isHost(message.service())) {
        return;
    }
    const auto now = Scheduler::shared().now();
    forgetHeardLater();
    if (call->kind == HostCall::Kind::activationToken) {
        m_heardToken = {call->token, now};
        return;
    }
    const HeardCall heard{call->kind == HostCall::Kind::contextMenu, fromScreenPixels(call->position), now};
    if (!m_waiting.empty() && m_waiting.front().menu == heard.menu) {
        const WaitingActivation waiting = m_waiting.front();
        m_waiting.pop_front();
        if (waiting.item) {
            runActivation(waiting.item, heard.menu, heard.position);
        }
        return;
    }
    m_heardCalls.push_back(heard);
    keepNewest(m_heardCalls);
}

void StatusBar::forgetHeardLater() {
    if (m_forgetScheduled) {
        return;
    }
    m_forgetScheduled = true;
    DispatchQueue::main().asyncAfter(std::chrono::duration<double>(pairingBound).count(),
                                     [self = QPointer<StatusBar>(this)] {
                                         if (self) {
                                             self->m_forgetScheduled = false;
                                             self->forgetStale();
                                             if (!self->m_heardCalls.empty() || self->m_heardToken) {
                                                 self->forgetHeardLater();
                                             }
                                         }
                                     });
}

void StatusBar::forgetStale() {
    const auto now = Scheduler::shared().now();
    std::erase_if(m_heardCalls, [&](const HeardCall& old) { return now - old.at > pairingBound; });
    if (m_heardToken && now - m_heardToken->second > pairingBound) {
        m_heardToken.reset();
    }
}

void StatusBar::activated(StatusItem* item, bool menu) {
    forgetStale();
    if (!m_heardCalls.empty() && m_heardCalls.front().menu == menu) {
        const QPoint position = m_heardCalls.front().position;
        m_heardCalls.pop_front();
        runActivation(item, menu, position);
        return;
    }
    if (!hearsClickPositions()) {
        runActivation(item, menu, QCursor::pos());
        return;
    }
    // The copy is on its way on the monitor's connection; the pointer stands in if it never comes.
    const quint64 number = ++m_activations;
    m_waiting.push_back({item, menu, number});
    keepNewest(m_waiting);
    DispatchQueue::main().asyncAfter(std::chrono::duration<double>(pairingBound).count(),
                                     [self = QPointer<StatusBar>(this), number] {
                                         if (self) {
                                             self->runUnpaired(number);
                                         }
                                     });
}

void StatusBar::runUnpaired(quint64 number) {
    const auto found = std::ranges::find(m_waiting, number, &WaitingActivation::number);
    if (found == m_waiting.end()) {
        return;
    }
    const WaitingActivation waiting = *found;
    m_waiting.erase(found);
    if (waiting.item) {
        runActivation(waiting.item, waiting.menu, QCursor::pos());
    }
}

void StatusBar::runActivation(StatusItem* item, bool menu, const QPoint& position) {
    // A host sends the token just before the click it is for.
    if (m_heardToken && Scheduler::shared().now() - m_heardToken->second <= pairingBound) {
        if (auto* app = Application::instance()) {
            app->setActivationToken(m_heardToken->first);
        }
    }
    m_heardToken.reset();
    const UserAction click;
    if (menu) {
        item->showMenu(position);
    } else {
        item->performClick(position);
    }
}

StatusItem* StatusBar::statusItem() {
    auto* item = new StatusItem(*this);
    m_items.push_back(item);
    listenForClicks(); // its icon may be shown already
    return item;
}

void StatusBar::removeStatusItem(StatusItem* item) {
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    if (found == m_items.end()) {
        return;
    }
    m_items.erase(found);
    delete item;
    listenForClicks();
}

void StatusBar::setTrayState(bool hostRegistered, bool itemRegistered) {
    const bool wasAvailable = isTrayAvailable();
    const bool wasPresent = isTrayPresent();
    m_trayKnown = true;
    m_hostRegistered = hostRegistered;
    m_itemRegistered = itemRegistered;
    if (wasAvailable != isTrayAvailable()) {
        qCInfo(lcTray) << "Tray host:" << isTrayAvailable();
        for (StatusItem* item : m_items) {
            item->syncTrayIcon();
        }
        emit trayAvailabilityChanged(isTrayAvailable());
    }
    if (wasPresent != isTrayPresent()) {
        qCInfo(lcTray) << "In the tray:" << isTrayPresent();
        emit trayPresenceChanged(isTrayPresent());
    }
}

StatusItem::StatusItem(StatusBar& bar)
    : m_bar(bar), m_trayMenu(std::make_unique<QMenu>()),
      m_exporter(
          std::make_unique<DBusMenuExporter>([&bar](const QString& sender) { return bar.isHost(sender); })) {
    syncTrayIcon();
}

StatusItem::~StatusItem() = default;

bool StatusItem::setImage(const QString& name, bool isTemplate) {
    QIcon source = bundleImage(name);
    if (source.isNull()) {
        qCWarning(lcTray) << "No status image named" << name;
        return false;
    }
    m_imageName = name;
    m_isTemplate = isTemplate;
    m_source = std::move(source);
    renderIcon();
    return true;
}

void StatusItem::renderIcon() {
    m_icon = m_isTemplate ? templateIcon(m_imageName, m_source) : m_source;
    if (m_tray) {
        m_tray->setIcon(m_icon);
    }
    syncTrayIcon(); // shown once it has an icon
}

void StatusItem::setToolTip(const QString& toolTip) {
    m_toolTip = toolTip;
    if (m_tray) {
        m_tray->setToolTip(toolTip);
    }
}

void StatusItem::performClick() {
    if (m_action) {
        m_action();
    }
}

void StatusItem::performClick(const QPoint& position) {
    m_lastClickPosition = position;
    performClick();
}

void StatusItem::showMenu(const QPoint& position) {
    if (m_menu && !m_menu->actions().isEmpty()) {
        m_menu->popup(position);
    }
}

void StatusItem::setMenu(QMenu* menu) {
    m_menu = menu;
    m_exporter->setMenu(menu);
}

void StatusItem::serveMenu() {
    if (const std::optional<QDBusConnection> connection = qtTrayIconConnection()) {
        if (!m_exporter->serve(*connection, QStringLiteral("/MenuBar"))) {
            qCWarning(lcTray) << "The tray menu could not be exported";
        }
    }
}

void StatusItem::setVisible(bool visible) {
    m_visible = visible;
    syncTrayIcon();
}

bool StatusItem::isTrayIconShown() const {
    return m_visible && !m_icon.isNull() && m_bar.isTrayPresent();
}

std::optional<QRect> StatusItem::trayGeometry() const {
    if (m_tray) {
        const QRect geometry = m_tray->geometry();
        if (!geometry.isEmpty()) {
            return geometry;
        }
    }
    return std::nullopt;
}

QRect StatusItem::buttonGeometry() const {
    if (const std::optional<QRect> geometry = trayGeometry()) {
        return *geometry;
    }
    if (m_lastClickPosition) {
        // A click lands about the middle of a usual panel's icon.
        constexpr int half = usualPanelHeight / 2;
        return {*m_lastClickPosition - QPoint(half, half), QSize(usualPanelHeight, usualPanelHeight)};
    }
    return usualIconGeometry();
}

QRect StatusItem::usualIconGeometry() {
    // StatusNotifier trays do not tell where the icon is. Panels with a tray run along the top (or the
    // bottom) of the screen with the tray at their right end: the icon is taken as a usual panel's square
    // just beyond the available area, or over the screen's top when the panel reserves no room.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    const bool panelAtTheBottom = available.top() == full.top() && available.bottom() < full.bottom();
    const bool panelAtTheTop = available.top() > full.top();
    const int top = panelAtTheBottom ? available.bottom() + 1
                    : panelAtTheTop  ? available.top() - usualPanelHeight
                                     : full.top();
    return {available.right() - usualPanelHeight + 1, top, usualPanelHeight, usualPanelHeight};
}

void StatusItem::syncTrayIcon() {
    if (!m_bar.isTrayAvailable()) {
        return;
    }
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_toolTip);
        // Given once, as Qt makes its export of the menu here (it crashes when given back a menu it
        // exported before); the exporter takes its place before the icon registers.
        m_tray->setContextMenu(m_trayMenu.get());
        serveMenu();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
                        m_bar.activated(this, reason == QSystemTrayIcon::Context);
                    }
                });
    }
    // A tray icon without an image is no icon at all; it appears with the first one.
    const bool shown = m_visible && !m_icon.isNull();
    if (shown && !m_tray->isVisible()) {
        // Qt registers its connection with the watcher as it shows the icon, and a host may click at once:
        // the monitor is asked for that connection first, so the bus copies even the first click.
        followIconConnection();
    }
    m_tray->setVisible(shown);
    if (m_tray->isVisible()) {
        serveMenu(); // shown again, Qt's icon has a new connection with its own export
    }
    followIconConnection();
}

void StatusItem::followIconConnection() {
    QString iconConnection;
    if (m_visible && !m_icon.isNull()) {
        if (const std::optional<QDBusConnection> connection = qtTrayIconConnection()) {
            iconConnection = connection->baseService();
        }
    }
    if (iconConnection != m_iconConnection) {
        m_iconConnection = iconConnection;
        m_bar.listenForClicks();
    }
}

} // namespace platform
