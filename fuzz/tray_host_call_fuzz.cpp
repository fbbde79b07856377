// A call to the tray icon as a host (or any program) may send it: the input names a member and describes
// its arguments, which are marshalled and sent over a private peer-to-peer bus, received as the click
// monitor receives them, and read as it reads them. Only two int32 for Activate and ContextMenu and one
// string for ProvideXdgActivationToken are read, and read as sent; every other call is ignored.

#include "FuzzSupport.h"

#include "platform/StatusBar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstring>
#include <optional>

using platform::HostCall;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_at++]; }
    template <typename T>
    T number() {
        std::uint8_t raw[sizeof(T)] = {};
        for (std::uint8_t& b : raw) {
            b = byte();
        }
        T value{};
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // D-Bus texts cannot hold NUL.
    QString text() {
        const std::size_t length = std::min<std::size_t>(byte() % 64, m_size - std::min(m_at, m_size));
        QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), qsizetype(length));
        m_at += length;
        bytes.replace('\0', ' ');
        return QString::fromUtf8(bytes);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

QVariant argument(Input& in) {
    switch (in.byte() % 10) {
    case 0:
        return in.number<int>();
    case 1:
        return in.number<uint>();
    case 2:
        return QVariant::fromValue(in.number<short>());
    case 3:
        return in.number<qlonglong>();
    case 4:
        return in.number<double>();
    case 5:
        return bool(in.byte() & 1);
    case 6:
        return in.text();
    case 7:
        return QVariant::fromValue(QDBusVariant(in.number<int>()));
    case 8:
        return QVariant::fromValue(QDBusVariant(in.text()));
    default:
        return QStringList{in.text()};
    }
}

class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        received = message;
        return true;
    }
    std::optional<QDBusMessage> received;
};

// A sending and a receiving end of a bus of their own, the receiving one listening where the icon is.
class Peers : public QObject {
public:
    Peers() {
        m_server = new QDBusServer(QStringLiteral("unix:dir=") + m_dir.path(), this);
        QObject::connect(
            m_server, &QDBusServer::newConnection, this, [this](const QDBusConnection& connection) {
                m_receiving = connection;
                m_receiving->registerVirtualObject(QStringLiteral("/StatusNotifierItem"), &m_receiver);
            });
        m_sending = QDBusConnection::connectToPeer(m_server->address(), QStringLiteral("fuzz-sender"));
        waitFor([this] { return m_receiving.has_value(); });
        if (!m_sending.isConnected() || !m_receiving) {
            std::fprintf(stderr, "no peer-to-peer bus\n");
            std::abort();
        }
    }

    // The call as the monitor gets it; nothing when libdbus would not send it.
    std::optional<QDBusMessage> roundTrip(const QDBusMessage& message) {
        m_receiver.received.reset();
        if (!m_sending.send(message)) {
            return std::nullopt;
        }
        waitFor([this] { return m_receiver.received.has_value(); });
        FUZZ_CHECK(m_receiver.received.has_value());
        return m_receiver.received;
    }

private:
    template <typename Done>
    static void waitFor(Done done) {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }

    QTemporaryDir m_dir;
    QDBusServer* m_server = nullptr;
    QDBusConnection m_sending{QString()};
    std::optional<QDBusConnection> m_receiving;
    Receiver m_receiver;
};

Peers* peers = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    fuzz::application();
    peers = new Peers;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    static const char* const members[] = {"Activate", "ContextMenu", "ProvideXdgActivationToken", "Scroll"};
    const QString member = QString::fromLatin1(members[in.byte() % 4]);
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), member);
    QVariantList sent;
    for (int n = in.byte() % 4; n > 0; --n) {
        sent << argument(in);
    }
    call.setArguments(sent);
    const std::optional<QDBusMessage> received = peers->roundTrip(call);
    if (!received) {
        return 0;
    }
    const std::optional<HostCall> read = platform::readHostCall(received->member(), received->arguments());

    // The wire's own word on the types is the rule.
    const QString signature = received->signature();
    const bool position = (member == QLatin1String("Activate") || member == QLatin1String("ContextMenu")) &&
                          signature == QLatin1String("ii");
    const bool token =
        member == QLatin1String("ProvideXdgActivationToken") && signature == QLatin1String("s");
    FUZZ_CHECK(read.has_value() == (position || token));
    if (position) {
        FUZZ_CHECK(read->kind == (member == QLatin1String("Activate") ? HostCall::Kind::activate
                                                                      : HostCall::Kind::contextMenu));
        FUZZ_CHECK(read->position == QPoint(sent[0].toInt(), sent[1].toInt()));
    }
    if (token) {
        FUZZ_CHECK(read->kind == HostCall::Kind::activationToken && read->token == sent[0].toString());
    }
    return 0;
}
