// Runs the built client as a person would from a terminal: without a display, with --help and --version,
// twice in a row, after a copy was killed, and stopped with SIGTERM at any moment.
#include "launch/LaunchHarness.h"
#include "platform/FileAccess.h"
#include "support/GrownWorkspace.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

#include <csignal>

TEST_F(LaunchTest, WithoutADisplayItSaysSoInOneLineAndExits1) {
    const Outcome outcome = run({});
    EXPECT_EQ(outcome.status, QProcess::NormalExit) << "no abort, no core dump";
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("X11 or Wayland")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("xvfb-run")) << outcome.err.toStdString();
    EXPECT_FALSE(lockTouched());

    const Outcome unreachable = [&] {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = environment({});
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987")); // set, but nobody serves it
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(VELTRIX_CLIENT_BINARY), {});
        process->waitForFinished(10000);
        return Outcome{process->exitStatus(),
                       process->exitCode(),
                       {},
                       QString::fromUtf8(process->readAllStandardError())};
    }();
    EXPECT_EQ(unreachable.status, QProcess::NormalExit);
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_TRUE(unreachable.err.contains("X11 or Wayland")) << unreachable.err.toStdString();
}

TEST_F(LaunchTest, HelpAndVersionPrintAndExitBeforeAnyLockOrWindow) {
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: veltrix")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--workspace FILE"));
    const Outcome version = run({QStringLiteral("--version")}, QStringLiteral("offscreen"));
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("veltrix ")) << version.out.toStdString();
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
    EXPECT_FALSE(lockTouched());
}

TEST_F(LaunchTest, TwoLaunchesJustApartLeaveOneRunningCopyUntilSigterm) {
    const QString offscreen = QStringLiteral("offscreen");
    auto first = start({}, offscreen);
    QThread::msleep(20);
    auto second = start({QStringLiteral("--workspace"), QStringLiteral("/nonexistent.json")}, offscreen);

    // On a busy machine the later launch may win the race for the lock; then the earlier one hands over.
    QElapsedTimer waited;
    waited.start();
    while (first->state() == QProcess::Running && second->state() == QProcess::Running &&
           waited.elapsed() < 10000) {
        first->waitForFinished(50);
        second->waitForFinished(50);
    }
    const bool secondHandedOver = second->state() != QProcess::Running;
    QProcess& leaver = secondHandedOver ? *second : *first;
    QProcess& stayer = secondHandedOver ? *first : *second;
    ASSERT_NE(leaver.state(), QProcess::Running) << "one copy hands its launch over and exits";
    EXPECT_EQ(leaver.exitStatus(), QProcess::NormalExit);
    const QString leaverErr = QString::fromUtf8(leaver.readAllStandardError());
    EXPECT_EQ(leaver.exitCode(), 0) << leaverErr.toStdString();
    if (secondHandedOver) {
        EXPECT_TRUE(leaverErr.contains("--workspace applies only when the client starts"))
            << leaverErr.toStdString();
    }

    EXPECT_FALSE(stayer.waitForFinished(4500))
        << "the other copy keeps running: " << stayer.readAllStandardError().toStdString();
    ASSERT_EQ(stayer.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".config/autostart/com.veltrix.Veltrix.desktop")))
        << "a client run from its build tree leaves the user's start-at-login entry alone";

    // Through its quit road: one held past the grace time would end by the signal instead. How soon is
    // measured by scripts/bench (the desktop tier's SIGTERM to exit).
    ::kill(static_cast<pid_t>(stayer.processId()), SIGTERM);
    ASSERT_TRUE(stayer.waitForFinished(testsupport::patienceMs));
    EXPECT_EQ(stayer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stayer.exitCode(), 0);
}

TEST_F(LaunchTest, ACopyInAnotherSessionRunsBesideTheFirst) {
    const QString offscreen = QStringLiteral("offscreen");
    auto first = start({}, offscreen);
    ASSERT_FALSE(first->waitForFinished(1000)) << "the first copy runs";
    // Another runtime folder is another session (a test's copy, another log-in): neither copy gives way.
    QTemporaryDir otherRuntime;
    auto second = start({}, offscreen, otherRuntime.path());
    EXPECT_FALSE(second->waitForFinished(4000)) << second->readAllStandardError().toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(first->state(), QProcess::Running) << "the older copy stays";
    for (QProcess* copy : {first.get(), second.get()}) {
        ::kill(static_cast<pid_t>(copy->processId()), SIGTERM);
        EXPECT_TRUE(copy->waitForFinished(testsupport::patienceMs));
    }
}

namespace {

// Whether process `pid` has a handler of its own for SIGTERM (the client from its main()'s first line).
bool catchesSigterm(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    const qsizetype at = text.indexOf("SigCgt:");
    return at >= 0 && (text.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
}

// Whether the running copy in `runtime` takes a later launch (a reopen) within `timeoutMs`: its event loop
// runs and its socket serves.
bool servesALaterLaunch(const QString& runtime, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(runtime + QStringLiteral("/com.veltrix.Veltrix.socket"));
        if (socket.waitForConnected(100)) {
            socket.write(QByteArray("\0\0\0\x02[]", 6));
            while (socket.bytesAvailable() == 0 && socket.waitForReadyRead(50) == false &&
                   socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < timeoutMs) {
            }
            if (socket.read(1) == "K") {
                return true;
            }
        }
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST_F(LaunchTest, NoLockLeftByAKilledCopyHoldsUpTheNextStart) {
    const QString instanceLock = runtimeDir() + QStringLiteral("/com.veltrix.Veltrix.lock");
    const QString preferencesLock = home.filePath(QStringLiteral(".config/com.veltrix.Veltrix.ini.lock"));
    const QString offscreen = QStringLiteral("offscreen");
    const QList<std::pair<const char*, std::function<void()>>> leftovers{
        {"a copy killed the moment its lock appeared",
         [&] {
             auto killed = start({}, offscreen);
             QElapsedTimer waited;
             waited.start();
             while (!QFile::exists(instanceLock) && waited.elapsed() < 10000) {
                 QThread::usleep(200);
             }
             ::kill(pid_t(killed->processId()), SIGKILL);
             killed->waitForFinished();
         }},
        {"the empty lock file of a copy killed right after making it",
         [&] { QFile(instanceLock).open(QIODevice::WriteOnly); }},
        {"the empty lock of a preferences write killed as it began",
         [&] {
             QDir().mkpath(QFileInfo(preferencesLock).absolutePath());
             QFile(preferencesLock).open(QIODevice::WriteOnly);
         }},
    };
    // A lock that held would leave the start a guest that exits, or its preferences unwritten: a first
    // start writes that it has run.
    const QString preferences = home.filePath(QStringLiteral(".config/com.veltrix.Veltrix.ini"));
    for (const auto& [what, leave] : leftovers) {
        SCOPED_TRACE(what);
        QFile::remove(preferences);
        leave();
        auto client = start({}, offscreen);
        EXPECT_TRUE(servesALaterLaunch(runtimeDir(), testsupport::patienceMs));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            QFile file(preferences);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("\nappLaunchedFirstTime=");
        })) << "the start's preferences written";
        EXPECT_EQ(client->state(), QProcess::Running) << client->readAllStandardError().toStdString();
        ::kill(pid_t(client->processId()), SIGTERM);
        EXPECT_TRUE(client->waitForFinished(testsupport::patienceMs));
    }
}

TEST_F(LaunchTest, SigtermEndsTheClientAtAnyMomentOfItsStart) {
    // What once held a start for 30 s: the empty lock of a preferences write that was killed.
    const QString preferencesLock = home.filePath(QStringLiteral(".config/com.veltrix.Veltrix.ini.lock"));
    QDir().mkpath(QFileInfo(preferencesLock).absolutePath());
    for (const int afterMs : {0, 50, 150, 300, 600, 1000, 1500}) {
        SCOPED_TRACE(afterMs);
        QFile(preferencesLock).open(QIODevice::WriteOnly);
        auto client = start({}, QStringLiteral("offscreen"));
        QThread::msleep(afterMs);
        ::kill(pid_t(client->processId()), SIGTERM);
        EXPECT_TRUE(client->waitForFinished(20000)) << "not held for the 30 s";
    }
    // Into the outline of a workspace of 100,000 networks and 30,000 trusted Wi-Fi networks, which the start
    // waits for, or into the load of its networks: either is abandoned; the running copy answers later
    // launches meanwhile.
    QFile(preferencesLock).remove();
    QJsonObject workspace = testsupport::demoWorkspace();
    ASSERT_FALSE(workspace.isEmpty());
    testsupport::growWorkspace(workspace, 50000);
    QJsonArray ssids;
    for (int i = 0; i < 30000; ++i) {
        ssids.append(QJsonObject{{"ssid", QString::number(i)}});
    }
    workspace.insert("settings", QJsonObject{{"trustedNetworksList", QJsonObject{{"networks", ssids}}}});
    QFile large(home.filePath(QStringLiteral("large.json")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QJsonDocument(workspace).toJson(QJsonDocument::Compact));
    large.close();
    for (const int afterMs : {100, 500, 2000}) {
        SCOPED_TRACE(afterMs);
        auto client = start({QStringLiteral("--workspace"), large.fileName()}, QStringLiteral("offscreen"));
        // Counted from its main(): before, the loader maps the libraries, a while on a busy machine.
        ASSERT_TRUE(testsupport::waitUntil([&] { return catchesSigterm(pid_t(client->processId())); }));
        QThread::msleep(afterMs);
        if (afterMs == 2000) {
            EXPECT_TRUE(servesALaterLaunch(runtimeDir(), 5000));
        }
        ::kill(pid_t(client->processId()), SIGTERM);
        ASSERT_TRUE(client->waitForFinished(10000));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().toStdString();
    }
    // With every log line on, Qt's own among them.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        auto client = start({QStringLiteral("--verbose")}, QStringLiteral("offscreen"));
        EXPECT_TRUE(servesALaterLaunch(runtimeDir(), 5000));
        ::kill(pid_t(client->processId()), SIGTERM);
        ASSERT_TRUE(client->waitForFinished(10000));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
    }
}

// Ctrl+C before the event loop (here while the client waits for the running copy, the test's, to take its
// launch) ends the client by SIGINT, so that a shell loop around it stops too.
TEST_F(LaunchTest, SigintBeforeTheEventLoopEndsTheClientBySigint) {
    platform::FileLock lock(runtimeDir() + "/com.veltrix.Veltrix.lock");
    ASSERT_EQ(lock.tryLock(), platform::FileLock::Result::locked);
    QLocalServer running;
    ASSERT_TRUE(running.listen(runtimeDir() + "/com.veltrix.Veltrix.socket"));
    auto client = start({}, QStringLiteral("offscreen"));
    ASSERT_TRUE(running.waitForNewConnection(testsupport::patienceMs));
    ::kill(pid_t(client->processId()), SIGINT);
    ASSERT_TRUE(client->waitForFinished(testsupport::patienceMs));
    EXPECT_EQ(client->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(client->exitCode(), SIGINT);
}

TEST_F(LaunchTest, AWorkspaceThatIsNoFileHoldsUpNoStart) {
    const QString fifo = home.filePath(QStringLiteral("workspace.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& workspace : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(workspace.toStdString());
        auto client = start({QStringLiteral("--workspace"), workspace}, QStringLiteral("offscreen"));
        EXPECT_TRUE(servesALaterLaunch(runtimeDir(), testsupport::patienceMs))
            << "it starts, signed out, and says why";
        ::kill(pid_t(client->processId()), SIGTERM);
        EXPECT_TRUE(client->waitForFinished(testsupport::patienceMs));
        EXPECT_TRUE(client->readAllStandardError().contains("not a regular file"));
    }
}
