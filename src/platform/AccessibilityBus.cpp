#include "platform/AccessibilityBus.h"

#include "platform/Scheduler.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <functional>
#include <optional>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAccessibilityBus, "veltrix.platform.accessibility")

namespace platform {

namespace {

// The name Qt's bridge opens its bus's connection under: asked for a connection of that name, Qt gives
// the one that stands.
const QString bridgeConnection = QStringLiteral("a11y");
const QString launcherService = QStringLiteral("org.a11y.Bus");

struct LocalSocketAddress {
    QString name;
    bool abstract = false;
};

// The first local socket of a D-Bus address ("unix:path=/run/user/1000/at-spi/bus_0,guid=..."; entries
// separated by ';', values percent-escaped).
std::optional<LocalSocketAddress> localSocketOf(const QString& address) {
    for (const QString& entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:"))) {
            continue;
        }
        for (const QString& pair : entry.mid(5).split(QLatin1Char(','))) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = QString::fromUtf8(
                QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8()));
            if ((key == QLatin1String("path") || key == QLatin1String("abstract")) && !value.isEmpty()) {
                return LocalSocketAddress{value, key == QLatin1String("abstract")};
            }
        }
    }
    return std::nullopt;
}

// Finds the bus, checks that its daemon answers on a socket of its own (a connection of Qt's would hold
// every bus of the process while it waits), then connects under the bridge's name and checks that the
// registry answers. Silent, it never settles.
class Probe : public QObject {
public:
    explicit Probe(std::function<void()> settled) : m_settled(std::move(settled)) {}

    std::optional<AccessibilityBus> outcome;

    void start() {
        if (const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS"); !address.isEmpty()) {
            reach(address);
            return;
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected() || !session.interface()->isServiceRegistered(launcherService)) {
            settle(AccessibilityBus::absent);
            return;
        }
        const QDBusMessage getAddress = QDBusMessage::createMethodCall(
            launcherService, QStringLiteral("/org/a11y/bus"), launcherService, QStringLiteral("GetAddress"));
        onReply(session.asyncCall(getAddress), [this](const QDBusMessage& reply) {
            const QString address = reply.arguments().value(0).toString();
            address.isEmpty() ? settle(AccessibilityBus::silent) : reach(address);
        });
    }

private:
    void reach(const QString& address) {
        const std::optional<LocalSocketAddress> local = localSocketOf(address);
        if (!local) {
            settle(AccessibilityBus::silent);
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (local->abstract) {
            socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        }
        // The daemon's first answer to a client's authentication shows that it runs.
        connect(socket, &QLocalSocket::connected, socket, [socket] {
            socket->write(QByteArray("\0AUTH EXTERNAL ", 15) + QByteArray::number(::getuid()).toHex() +
                          "\r\n");
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, address] {
            socket->disconnect(this);
            socket->abort();
            connectBus(address);
        });
        connect(socket, &QLocalSocket::errorOccurred, this, [this] { settle(AccessibilityBus::silent); });
        socket->connectToServer(local->name);
    }

    void connectBus(const QString& address) {
        if (outcome) {
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address, bridgeConnection);
        if (!bus.isConnected()) {
            settle(AccessibilityBus::silent);
            return;
        }
        // Any answer will do, an error too: the bridge's registration then waits on nothing either.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        onReply(bus.asyncCall(ping), [this](const QDBusMessage&) { settle(AccessibilityBus::answering); });
    }

    template <class Handler>
    void onReply(const QDBusPendingCall& call, Handler&& handler) {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, handler = std::forward<Handler>(handler)](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (!outcome) {
                        handler(finished->reply());
                    }
                });
    }

    void settle(AccessibilityBus found) {
        if (!outcome) {
            outcome = found;
            m_settled();
        }
    }

    std::function<void()> m_settled;
};

} // namespace

AccessibilityBus prepareAccessibilityBus(std::chrono::milliseconds bound) {
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    QEventLoop wait;
    Probe probe([&wait] { wait.quit(); });
    QPointer<QEventLoop> waiting = &wait;
    Scheduler::shared().post(
        DispatchQueue::main(),
        [waiting] {
            if (waiting) {
                waiting->quit();
            }
        },
        bound);
    probe.start();
    if (!probe.outcome) {
        wait.exec();
    }
    const AccessibilityBus found = probe.outcome.value_or(AccessibilityBus::silent);
    if (found == AccessibilityBus::silent) {
        // Any connection of the bridge's name, a half-made one too, gives way to one that failed at once.
        QDBusConnection::disconnectFromBus(bridgeConnection);
        QDBusConnection::connectToBus(QStringLiteral("none:"), bridgeConnection);
        qCWarning(lcAccessibilityBus, "The desktop's accessibility bus did not answer: screen readers will "
                                      "not hear this client until it starts again");
    }
    return found;
}

} // namespace platform
