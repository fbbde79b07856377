#include "platform/AccessibilityBus.h"

#include "platform/Scheduler.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcAccessibilityBus, "veltrix.platform.accessibility")

namespace platform {

namespace {

// The name Qt's bridge opens its bus's connection under: asked for a connection of that name, Qt gives
// the one that stands.
const QString bridgeConnection = QStringLiteral("a11y");
const QString launcherService = QStringLiteral("org.a11y.Bus");
// Qt's bridge reads it once, as it first finds the desktop's accessibility service (as it is made, or as the
// service comes later); the programs the client starts get the environment without it after that.
constexpr const char* alwaysOn = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";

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

void serve();

// What the probe's thread, the bound's timer and the GUI thread share. The first word counts: the probe's, or
// silent once the bound has passed; the GUI thread then serves.
class Finding {
public:
    void report(AccessibilityBus found) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_found) {
                return;
            }
            m_found = found;
        }
        m_changed.notify_all();
        DispatchQueue::main().async(serve);
    }
    bool isReported() const {
        const std::lock_guard lock(m_mutex);
        return m_found.has_value();
    }
    AccessibilityBus wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_found.has_value(); });
        return *m_found;
    }

    // The desktop's accessibility service was registered on the session bus: Qt's bridge, made after, reads
    // the status (and its variable) as it starts.
    std::atomic<bool> serviceSeen = false;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<AccessibilityBus> m_found;
};

// On its own thread: finds the bus, checks that its daemon answers on a socket of its own (a connection of
// Qt's would hold every bus of the process while it waits), then connects under the bridge's name and checks
// that the registry answers. Silent, it never reports.
class Probe : public QObject {
public:
    explicit Probe(std::shared_ptr<Finding> finding) : m_finding(std::move(finding)) {}

    void start() {
        if (const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS"); !address.isEmpty()) {
            reach(address);
            return;
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected() || !session.interface()->isServiceRegistered(launcherService)) {
            m_finding->report(AccessibilityBus::absent);
            return;
        }
        m_finding->serviceSeen = true;
        const QDBusMessage getAddress = QDBusMessage::createMethodCall(
            launcherService, QStringLiteral("/org/a11y/bus"), launcherService, QStringLiteral("GetAddress"));
        onReply(session.asyncCall(getAddress), [this](const QDBusMessage& reply) {
            const QString address = reply.arguments().value(0).toString();
            address.isEmpty() ? m_finding->report(AccessibilityBus::silent) : reach(address);
        });
    }

private:
    void reach(const QString& address) {
        const std::optional<LocalSocketAddress> local = localSocketOf(address);
        if (!local) {
            m_finding->report(AccessibilityBus::silent);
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
        connect(socket, &QLocalSocket::errorOccurred, this,
                [this] { m_finding->report(AccessibilityBus::silent); });
        socket->connectToServer(local->name);
    }

    void connectBus(const QString& address) {
        if (m_finding->isReported()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address, bridgeConnection);
        if (!bus.isConnected()) {
            m_finding->report(AccessibilityBus::silent);
            return;
        }
        // Any answer will do, an error too: the bridge's registration then waits on nothing either.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        onReply(bus.asyncCall(ping),
                [this](const QDBusMessage&) { m_finding->report(AccessibilityBus::answering); });
    }

    template <class Handler>
    void onReply(const QDBusPendingCall& call, Handler&& handler) {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, handler = std::forward<Handler>(handler)](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (!m_finding->isReported()) {
                        handler(finished->reply());
                    }
                });
    }

    std::shared_ptr<Finding> m_finding;
};

// Lets the variable go once Qt's bridge has read it: the bridge turns active only after that, and only after
// the desktop's service was seen does the bridge read it (before, it finds the bus through the X server).
class AlwaysOnRelease : public QAccessible::ActivationObserver {
public:
    explicit AlwaysOnRelease(std::shared_ptr<Finding> finding) : m_finding(std::move(finding)) {
        m_serviceWatcher = new QDBusServiceWatcher(launcherService, QDBusConnection::sessionBus(),
                                                   QDBusServiceWatcher::WatchForRegistration, qApp);
        QObject::connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, m_serviceWatcher,
                         [finding = m_finding] { finding->serviceSeen = true; });
        QAccessible::installActivationObserver(this);
    }

    void accessibilityActiveChanged(bool active) override {
        if (active && m_finding->serviceSeen) {
            // Not while Qt walks its observers.
            DispatchQueue::main().async([this] { release(); });
        }
    }

private:
    void release() {
        if (!m_serviceWatcher) {
            return;
        }
        qunsetenv(alwaysOn);
        QAccessible::removeActivationObserver(this);
        delete m_serviceWatcher;
        m_serviceWatcher = nullptr;
    }

    std::shared_ptr<Finding> m_finding;
    QDBusServiceWatcher* m_serviceWatcher = nullptr;
};

// The GUI thread's side, for the process's life once prepared.
struct Preparation {
    std::shared_ptr<Finding> finding = std::make_shared<Finding>();
    std::optional<AccessibilityBus> outcome;
    QThread* thread = nullptr;
    Probe* probe = nullptr; // on `thread`
    // The application's start asked Qt's bridge to serve from this object meanwhile.
    QPointer<QObject> root;
    QAccessible::RootObjectHandler previousRootHandler = nullptr;
    std::unique_ptr<AlwaysOnRelease> alwaysOnRelease;
};
Preparation* preparation = nullptr;

// Asked first for every object's accessible interface until the bus is found: the first query is what makes
// Qt's bridge, right after it.
QAccessibleInterface* settleFirst(const QString&, QObject*) {
    settleAccessibilityBus();
    return nullptr;
}

// The application's start (the event loop's first step) makes Qt's bridge: held until the bus is found.
void holdRoot(QObject* root) {
    preparation->root = root;
    // The client's own factories came meanwhile: the first query must reach this one before them.
    QAccessible::removeFactory(&settleFirst);
    QAccessible::installFactory(&settleFirst);
}

// Once the bus is found, or the bound has passed: Qt's bridge is made now where the start asked for it.
void serve() {
    if (!preparation) {
        return;
    }
    settleAccessibilityBus();
    if (QObject* root = std::exchange(preparation->root, nullptr)) {
        QAccessible::setRootObject(root);
    }
}

} // namespace

void prepareAccessibilityBus(std::chrono::milliseconds bound) {
    const QString platformName = QGuiApplication::platformName();
    if (preparation || !(platformName.startsWith(QLatin1String("xcb")) ||
                         platformName.startsWith(QLatin1String("wayland")))) {
        return;
    }
    preparation = new Preparation;
    Preparation& p = *preparation;
    // Found through the environment, the bus serves the bridge without the status or the variable.
    if (!qEnvironmentVariableIsSet(alwaysOn) && qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        qputenv(alwaysOn, "1");
        p.alwaysOnRelease = std::make_unique<AlwaysOnRelease>(p.finding);
    }
    p.previousRootHandler = QAccessible::installRootObjectHandler(&holdRoot);
    QAccessible::installFactory(&settleFirst);
    p.thread = new QThread;
    p.thread->setObjectName(QStringLiteral("platform.accessibility"));
    QObject::connect(p.thread, &QThread::finished, p.thread, &QObject::deleteLater);
    p.probe = new Probe(p.finding);
    p.probe->moveToThread(p.thread);
    p.thread->start();
    QMetaObject::invokeMethod(p.probe, &Probe::start, Qt::QueuedConnection);
    Scheduler::shared().post(
        DispatchQueue::global(), [finding = p.finding] { finding->report(AccessibilityBus::silent); }, bound);
}

AccessibilityBus settleAccessibilityBus() {
    if (!preparation) {
        return AccessibilityBus::absent;
    }
    Preparation& p = *preparation;
    if (p.outcome) {
        return *p.outcome;
    }
    p.outcome = p.finding->wait();
    if (*p.outcome == AccessibilityBus::silent) {
        // Any connection of the bridge's name, a half-made one too, gives way to one that failed at once.
        QDBusConnection::disconnectFromBus(bridgeConnection);
        QDBusConnection::connectToBus(QStringLiteral("none:"), bridgeConnection);
        qCWarning(lcAccessibilityBus, "The desktop's accessibility bus did not answer: screen readers will "
                                      "not hear this client until it starts again");
    }
    QAccessible::installRootObjectHandler(p.previousRootHandler);
    // Its thread ends, unless a call on a bus that went silent holds it.
    p.probe->deleteLater();
    p.thread->quit();
    // Not while Qt walks its factories.
    DispatchQueue::main().async([] { QAccessible::removeFactory(&settleFirst); });
    return *p.outcome;
}

} // namespace platform
