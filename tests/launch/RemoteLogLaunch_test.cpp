// The built client and the two outside log services: its session folders across a restart, and the reports
// of its crashes, read from what the loopback services receive.
#include "launch/LaunchHarness.h"

#include "platform/UserDefaults.h"
#include "support/RemoteLogService.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace {

// The second run's collector answers "ok" only on this path and counts requests to it, so a report
// counts only if the client fills the endpoint template below into exactly this path.
const QByteArray bulkPath = "/bulk/3f6c2a9e-8b41-4d07-9c5e-1a7b2d4e6f80/tag/OSX/";

// Checks done before the timeout, so a condition that is already true returns at once even with a
// zero timeout; otherwise it sleeps 20 ms between checks, without handling this thread's events,
// until done holds or more than timeoutMs has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// A base URL where nothing listens.
QUrl unreachable(const QString& path) {
    // The server is started only to get a loopback URL with a port, and stopped before the URL is
    // used, so connections to it are refused.
    testsupport::LoopbackHttpServer gone;
    const QUrl url = gone.url(path);
    gone.stop();
    return url;
}

class RemoteLogLaunchTest : public LaunchTest {
protected:
    // Only directories named session-* count, so sessionFolders().size() is the number of stored
    // sessions.
    QString storageRoot() const { return cacheDir() + QStringLiteral("/com.veltrix.remotelog"); }
    QStringList sessionFolders() const {
        return QDir(storageRoot()).entryList({QStringLiteral("session-*")}, QDir::Dirs);
    }
    void pointRemoteLogAt(const QUrl& base) {
        // The variable goes to the next start, and a later call replaces it, so each run is
        // pointed at its service before it starts.
        extraEnvironment.insert(QStringLiteral("REMOTELOG_API_ENDPOINT"), base.toString());
    }
    void stop(QProcess& client) {
        ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
        // SIGTERM goes straight to the child's pid; the check fails if the client has not exited
        // within patienceMs.
        EXPECT_TRUE(client.waitForFinished(testsupport::patienceMs));
    }
};

} // namespace

TEST_F(RemoteLogLaunchTest, AnOfflineRunsSessionArrivesFiveSecondsAfterTheNextStartAndItsFolderGoes) {
    // The first run cannot deliver its session, so it must leave exactly one folder holding
    // session.json, whose "time" is then the mark for the later delivery.
    pointRemoteLogAt(unreachable(QStringLiteral("/api/")));
    auto offline = start({}, QStringLiteral("offscreen"));
    ASSERT_TRUE(waitUntil([&] { return sessionFolders().size() == 1; }, testsupport::patienceMs));
    const QString earlier = storageRoot() + QLatin1Char('/') + sessionFolders().first();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(earlier + "/session.json"); }, testsupport::patienceMs));
    stop(*offline);
    QFile record(earlier + "/session.json");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString earlierTime = QJsonDocument::fromJson(record.readAll()).object().value("time").toString();

    remotelogtest::Service service;
    pointRemoteLogAt(service.base());
    QElapsedTimer sinceStart;
    sinceStart.start();
    auto online = start({}, QStringLiteral("offscreen"));
    // The first session request is the new run's own; the earlier run's follows, so the second
    // wait needs two, and the failure message adds the request order, the folders and the last
    // 3000 bytes of stderr.
    ASSERT_TRUE(waitUntil([&] { return service.count("session") == 1; }, testsupport::patienceMs));
    EXPECT_EQ(service.order().first(), "app/device-status");
    ASSERT_TRUE(waitUntil([&] { return service.count("session") >= 2; }, testsupport::patienceMs))
        << service.order().join(' ').constData() << " / " << sessionFolders().join(' ').toStdString() << " / "
        << online->readAllStandardError().right(3000).constData();
    EXPECT_GE(sinceStart.elapsed(), 5000) << "earlier runs wait five seconds";
    EXPECT_EQ(remotelogtest::Service::body(service.received("session").last()).value("time").toString(),
              earlierTime);
    EXPECT_TRUE(waitUntil([&] { return !QDir(earlier).exists(); }, testsupport::patienceMs))
        << "delivered, then deleted";
    // The one folder left belongs to the online run.
    EXPECT_EQ(sessionFolders().size(), 1);
    EXPECT_EQ(service.count("log/batch"), 0) << "the client's own lines do not go this way";
    stop(*online);
}

TEST_F(RemoteLogLaunchTest, ACrashIsReportedAtTheNextStartOnlyWhileCrashReportsAreAllowed) {
    // exceptionType is null where reports are not allowed, because the row then expects no report
    // at all.
    const struct {
        const char* crash;
        bool allowed;
        const char* exceptionType;
    } cases[] = {
        {"terminate", true, "std::terminate"},
        {"event", true, "std::runtime_error"},
        {"event", false, nullptr},
    };
    binary = QStringLiteral(VELTRIX_CRASH_PROBE_BINARY);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.crash) + (c.allowed ? " allowed" : " not allowed"));
        // Wiping home and calling SetUp again gives each case fresh defaults and storage, so no
        // earlier case's crash is still waiting to be reported.
        QDir(home.path()).removeRecursively();
        SetUp();
        platform::UserDefaults(home.filePath(".config/com.veltrix.Veltrix.ini"))
            .set(QStringLiteral("sendCrashReportsData"), c.allowed);
        remotelogtest::Service service; // its session request marks the end of start-up
        pointRemoteLogAt(service.base());
        // The crashing run gets a refused bulk endpoint, so its report cannot leave during that
        // run and has to wait for the next start; %1 and %2 are left for the client to fill.
        const QString downCollector =
            unreachable(QStringLiteral("/bulk/")).toString() + QStringLiteral("%1/tag/%2/");
        extraEnvironment.insert(QStringLiteral("VELTRIX_PROBE_BULK_ENDPOINT"), downCollector);
        extraEnvironment.insert(QStringLiteral("VELTRIX_PROBE_CRASH"), QString::fromLatin1(c.crash));

        auto crashing = start({}, QStringLiteral("offscreen"));
        ASSERT_TRUE(waitUntil([&] { return service.count("session") >= 1; }, testsupport::patienceMs));
        // A terminate crash must kill the process within 10 s; an event failure leaves it running,
        // so it is stopped by hand after 1.5 s.
        if (QByteArray(c.crash) == "terminate") {
            ASSERT_TRUE(crashing->waitForFinished(10000));
            EXPECT_EQ(crashing->exitStatus(), QProcess::CrashExit);
        } else {
            QThread::msleep(1500); // past the failure, which comes half a second after start-up
            EXPECT_EQ(crashing->state(), QProcess::Running) << "the quit rule keeps the client running";
            stop(*crashing);
        }

        testsupport::LoopbackHttpServer collector;
        collector.serveBody(bulkPath, "ok");
        extraEnvironment.insert(QStringLiteral("VELTRIX_PROBE_BULK_ENDPOINT"),
                                QStringLiteral("http://127.0.0.1:%1/bulk/%2/tag/%3/").arg(collector.port()));
        // The crash variable is dropped so the next run starts cleanly, and clearing the service's
        // requests makes count("session") see only the next run.
        extraEnvironment.remove(QStringLiteral("VELTRIX_PROBE_CRASH"));
        service.server.clearRequests();
        auto next = start({}, QStringLiteral("offscreen"));
        ASSERT_TRUE(waitUntil([&] { return service.count("session") >= 1; }, testsupport::patienceMs));
        // When allowed, the wait is up to 10 s for the report; when not, the 2 s wait is a grace
        // period in which nothing may arrive, and the assertion below decides either way.
        waitUntil([&] { return collector.requestCount(bulkPath) > 0; }, c.allowed ? 10000 : 2000);
        ASSERT_EQ(collector.requestCount(bulkPath), c.allowed ? 1 : 0);
        if (c.allowed) {
            const QJsonObject report = QJsonDocument::fromJson(collector.requests().first().body).object();
            EXPECT_EQ(report.value("ExceptionType").toString(), QString::fromLatin1(c.exceptionType));
            EXPECT_FALSE(report.value("StackTrace").toString().isEmpty());
            EXPECT_EQ(report.keys().size(), 7);
        }
        stop(*next);
    }
}
