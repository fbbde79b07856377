#pragma once

// Shared by the fuzz targets: a quiet process, and checks that abort with the broken rule, so a wrong answer
// is a finding just as a crash is.

#include "sdk/VeltrixXPC.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::fuzz::fail(#condition, __FILE__, __LINE__);                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzz {

[[noreturn]] inline void fail(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "==fuzz== broken rule: %s (%s:%d)\n", rule, file, line);
    std::abort();
}

// Refusals are logged by the parsers; at thousands of inputs a second that is only noise.
inline void quietLogging() {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    VeltrixXPC::logger().setSink([](const VeltrixLogger::Record&) {});
}

// For parsers that need an application object (event loop, D-Bus).
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A folder for the files a target writes, removed at exit; under /dev/shm when there is one, for thousands of
// files a second. Call it once per target, with one name.
inline const QDir& scratchFolder(const char* name) {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/%1-XXXXXX").arg(QLatin1String(name))
                                 : QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(QLatin1String(name)));
    static QDir path(dir.path());
    return path;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// An input read as values one after another; past its end every byte is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_at++]; }
    template <typename T>
    T number() {
        T value{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::uint8_t& b : raw) {
            b = byte();
        }
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // D-Bus texts cannot hold NUL.
    QString text() {
        QByteArray bytes = data();
        bytes.replace('\0', ' ');
        return QString::fromUtf8(bytes);
    }
    QByteArray data() {
        const std::size_t length = std::min<std::size_t>(byte() % 32, m_size - std::min(m_at, m_size));
        QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), qsizetype(length));
        m_at += length;
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A bus of the target's own, peer to peer: a message sent on one end is marshalled by libdbus and read back
// on the other as one from another process. `listen` is given the receiving end, which puts what it
// receives in `received`.
class PeerBus : public QObject {
public:
    explicit PeerBus(const std::function<void(QDBusConnection& receiving)>& listen) {
        m_server = new QDBusServer(QStringLiteral("unix:dir=") + m_dir.path(), this);
        QObject::connect(m_server, &QDBusServer::newConnection, this,
                         [this, listen](const QDBusConnection& connection) {
                             m_receiving = connection;
                             listen(*m_receiving);
                         });
        m_sending = QDBusConnection::connectToPeer(m_server->address(), QStringLiteral("fuzz-sender"));
        waitFor([this] { return m_receiving.has_value(); });
        if (!m_sending.isConnected() || !m_receiving) {
            std::fprintf(stderr, "no peer-to-peer bus\n");
            std::abort();
        }
    }

    // The message as the receiving end got it; nothing when libdbus would not send it.
    std::optional<QDBusMessage> roundTrip(const QDBusMessage& message) {
        received.reset();
        if (!m_sending.send(message)) {
            return std::nullopt;
        }
        waitFor([this] { return received.has_value(); });
        FUZZ_CHECK(received.has_value());
        return received;
    }

    std::optional<QDBusMessage> received;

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
};

} // namespace fuzz
