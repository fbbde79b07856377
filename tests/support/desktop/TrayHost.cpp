#include "support/desktop/TrayHost.h"

#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBus.h"
#include "support/desktop/BusCall.h"
#include "support/desktop/Wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace desktop {

namespace {

constexpr int callTimeoutMs = reactionBoundMs;
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

} // namespace

TrayHost::TrayHost(PrivateBus& bus, Host host)
    : m_watcher(std::make_unique<FakeStatusNotifierWatcher>(host == Host::present)),
      m_watcherBus(bus.connect()), m_hostBus(bus.connect()) {
    m_running = m_watcher->start(m_watcherBus);
    if (host == Host::present) {
        m_running =
            m_running &&
            m_hostBus.registerService(
                QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));
    }
    for (const char* member : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus", "NewAttentionIcon",
                               "NewOverlayIcon", "NewMenu"}) {
        m_hostBus.connect({}, {}, itemInterface, QString::fromLatin1(member), this,
                          SLOT(recordSignal(QDBusMessage)));
    }
    for (const char* member : {"LayoutUpdated", "ItemsPropertiesUpdated", "ItemActivationRequested"}) {
        m_hostBus.connect({}, {}, menuInterface, QString::fromLatin1(member), this,
                          SLOT(recordSignal(QDBusMessage)));
    }
    auto* gone = new QDBusServiceWatcher(this);
    gone->setConnection(m_hostBus);
    gone->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &FakeStatusNotifierWatcher::StatusNotifierItemRegistered, this, [this, gone] {
        m_itemGone = false;
        m_menuPath.clear();
        gone->setWatchedServices({m_watcher->item});
    });
    connect(gone, &QDBusServiceWatcher::serviceUnregistered, this, [this] { m_itemGone = true; });
}

TrayHost::~TrayHost() {
    m_watcher->stop();
}

bool TrayHost::hasItem() const {
    return !m_watcher->item.isEmpty();
}

std::optional<qint64> TrayHost::itemRegisteredNs() const {
    if (!m_watcher->registeredAt) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_watcher->registeredAt->time_since_epoch())
        .count();
}

QDBusMessage TrayHost::callItem(const QString& interface, const QString& method,
                                const QVariantList& arguments) {
    const QString path = interface == menuInterface ? menuPath() : m_watcher->itemPath;
    if (!hasItem() || path.isEmpty()) {
        return QDBusMessage::createError(QDBusError::ServiceUnknown, QStringLiteral("no item registered"));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_watcher->item, path, interface, method);
    call.setArguments(arguments);
    // Events go on while waiting: the item may call the desktop's services in this process meanwhile.
    return callWithin(m_hostBus, call, callTimeoutMs);
}

QVariant TrayHost::itemProperty(const QString& name) {
    if (!hasItem()) {
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_watcher->item, m_watcher->itemPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << itemInterface << name;
    const QDBusMessage reply = callWithin(m_hostBus, call, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString TrayHost::menuPath() {
    if (m_menuPath.isEmpty()) {
        m_menuPath = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    }
    return m_menuPath;
}

qint64 TrayHost::activate(QPoint position) {
    return sendAt(QStringLiteral("Activate"), position);
}

void TrayHost::contextMenu(QPoint position) {
    sendAt(QStringLiteral("ContextMenu"), position);
}

qint64 TrayHost::sendAt(const QString& method, QPoint position) {
    const qint64 sent = nowNs();
    send(method, {position.x(), position.y()});
    return sent;
}

void TrayHost::send(const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_watcher->item, m_watcher->itemPath, itemInterface, method);
    call.setArguments(arguments);
    m_hostBus.asyncCall(call, callTimeoutMs);
}

std::optional<TrayHost::MenuEntry> TrayHost::menu() {
    const QDBusMessage reply = callItem(menuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return std::nullopt;
    }
    return MenuEntry::read(reply.arguments().at(1).value<QDBusArgument>());
}

std::optional<TrayHost::MenuEntry> TrayHost::openSubmenu(int id) {
    if (!aboutToShow(id)) {
        return std::nullopt;
    }
    const QDBusMessage reply = callItem(menuInterface, QStringLiteral("GetLayout"), {id, -1, QStringList{}});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return std::nullopt;
    }
    return MenuEntry::read(reply.arguments().at(1).value<QDBusArgument>());
}

QVariantMap TrayHost::entryProperties(int id) {
    const QDBusMessage reply = callItem(menuInterface, QStringLiteral("GetGroupProperties"),
                                        {QVariant::fromValue(QList<int>{id}), QStringList{}});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    const QDBusArgument items = reply.arguments().constFirst().value<QDBusArgument>();
    QVariantMap properties;
    items.beginArray();
    while (!items.atEnd()) {
        int itemId = 0;
        QVariantMap itemProperties;
        items.beginStructure();
        items >> itemId >> itemProperties;
        items.endStructure();
        if (itemId == id) {
            properties = itemProperties;
        }
    }
    items.endArray();
    return properties;
}

bool TrayHost::aboutToShow(int id) {
    return callItem(menuInterface, QStringLiteral("AboutToShow"), {id}).type() == QDBusMessage::ReplyMessage;
}

bool TrayHost::click(int id) {
    const QDBusMessage reply =
        callItem(menuInterface, QStringLiteral("Event"),
                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool TrayHost::clickEntry(const QString& text) {
    const std::optional<MenuEntry> root = menu();
    const MenuEntry* entry = root ? root->find(text) : nullptr;
    return entry && entry->visible && entry->enabled && click(entry->id);
}

int TrayHost::signalCount(const QString& member, qint64 sinceNs) const {
    return static_cast<int>(std::ranges::count_if(m_signals, [&](const BusSignal& recorded) {
        return recorded.member == member && recorded.atNs >= sinceNs;
    }));
}

void TrayHost::recordSignal(const QDBusMessage& message) {
    m_signals.push_back({message.member(), nowNs()});
}

} // namespace desktop
