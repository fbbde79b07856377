// A newer version offered to a signed-in client out of sight: the desktop's notification, its "Update Now",
// the update sheet as a window of the main window, and the package downloaded and handed to the SDK.
#include "DesktopScenario.h"
#include "Workspaces.h"
#include "support/ChildCost.h"
#include "support/LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

using namespace desktop;

namespace {

class UpdatesTest : public DesktopScenario {
protected:
    // The demo workspace signed in, its package and signature taken from the resources (the workspace is
    // written elsewhere).
    QStringList offeringWorkspace() {
        return workspaceArguments(*session, [](QJsonObject& workspace) {
            QJsonObject account = workspace.value(QStringLiteral("session")).toObject();
            account.insert(QStringLiteral("signedIn"), true);
            workspace.insert(QStringLiteral("session"), account);
            QJsonObject config = workspace.value(QStringLiteral("appConfig")).toObject();
            for (const char* key : {"packageUrl", "signatureUrl"}) {
                const QString file = qEnvironmentVariable("VELTRIX_RESOURCES") + QStringLiteral("/demo/") +
                                     config.value(QLatin1String(key)).toString();
                config.insert(QLatin1String(key), QUrl::fromLocalFile(file).toString());
            }
            workspace.insert(QStringLiteral("appConfig"), config);
        });
    }
    // The posted notification titled `summary` and the key of its action titled `action`.
    std::optional<std::pair<uint, QString>> postedAction(const QString& summary, const QString& action) {
        for (const auto& notification : session->notifications()->notifications) {
            const qsizetype title = notification.actions.indexOf(action);
            if (notification.summary == summary && title > 0 && title % 2 == 1) {
                return std::pair{notification.id, notification.actions.at(title - 1)};
            }
        }
        return std::nullopt;
    }
    QString postedSummaries() const {
        QStringList summaries;
        for (const auto& notification : session->notifications()->notifications) {
            summaries << notification.summary;
        }
        return summaries.join(QStringLiteral(" | "));
    }
    static bool isUpdateSheet(const WindowInfo& window) {
        return window.title == QLatin1String("Software Update");
    }
    // Presses the button titled `text` as a user does: a button that appeared under the pointer takes no
    // click for a moment, so it is pressed again until it acts.
    bool pressInSheet(const QString& text, const WindowInfo& sheet, const std::function<bool()>& done) {
        return waitFor([&] { return (clickText(text, sheet) && waitFor(done, 500)) || done(); });
    }
};

constexpr size_t packageBytes = 8 * 1024 * 1024;
constexpr size_t piece = 64 * 1024;
constexpr auto piecePause = std::chrono::microseconds(15625); // 64 KiB of 4 MiB/s
// Times curl's. A Debug build (scripts/bench measures Release) has its own code unoptimised: its bounds
// keep out a gross regression, such as a wakeup per piece on two threads.
#ifdef NDEBUG
constexpr double pacedProcessorBound = 1.5;
constexpr double pacedWakeupBound = 2.0;
#else
constexpr double pacedProcessorBound = 2.5;
constexpr double pacedWakeupBound = 2.5;
#endif

// curl fetching `url` (trusting `certificate`) into `output`; the event loop runs meanwhile, as the
// desktop's services in this process must keep answering.
std::optional<testsupport::ChildCost> curlCost(const QString& url, const QString& certificate,
                                               const QString& output) {
    std::optional<testsupport::ChildCost> cost;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        cost = testsupport::runToEnd({QStringLiteral("curl"), QStringLiteral("--silent"),
                                      QStringLiteral("--fail"), QStringLiteral("--cacert"), certificate,
                                      QStringLiteral("--output"), output, url});
        done = true;
    });
    waitFor([&] { return done.load(); }, startBoundMs);
    waiter.join();
    return cost;
}

} // namespace

// A silent update downloaded as a person's client downloads it: signed in with only its tray, from an https
// service that paces the package at 4 MiB/s, then curl on the same stream. The whole client over the
// transfer, every thread of it, against curl: at most 1.5 times its processor time and twice its wakeups.
TEST_F(UpdatesTest, ASilentDownloadOnAPacedStreamCostsLittleMoreThanCurlDoes) {
    QByteArray package(packageBytes, Qt::Uninitialized);
    for (size_t i = 0; i < packageBytes; ++i) {
        package[qsizetype(i)] = static_cast<char>((i * 31) >> 7);
    }
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    testsupport::LoopbackHttpServer server(testsupport::LoopbackHttpServer::Scheme::https);
    std::atomic<bool> released{false};
    server.route("GET", "/paced.pkg", [&](const httplib::Request&, httplib::Response& response) {
        auto start = std::make_shared<std::chrono::steady_clock::time_point>();
        response.set_content_provider(
            packageBytes, "application/octet-stream",
            [&package, &released, start](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    while (!released) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    *start = std::chrono::steady_clock::now();
                }
                std::this_thread::sleep_until(*start + piecePause * (offset / piece));
                return sink.write(package.constData() + offset,
                                  std::min<size_t>(piece, packageBytes - offset));
            });
    });
    // Released before the server stops, whatever ends the test.
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtTheEnd(&released,
                                                                            [&](void*) { released = true; });
    ASSERT_TRUE(server.isListening());

    DesktopOptions options;
    options.clientEnvironment.insert(QStringLiteral("SSL_CERT_FILE"),
                                     testsupport::LoopbackHttpServer::certificateFile());
    QString packagePath;
    ASSERT_NO_FATAL_FAILURE(startClient(options, [&](const DesktopSession& desktop) {
        packagePath = desktop.home() + QStringLiteral("/paced.pkg");
        return workspaceArguments(desktop, [&](QJsonObject& workspace) {
            QJsonObject account = workspace.value(QStringLiteral("session")).toObject();
            account.insert(QStringLiteral("signedIn"), true);
            workspace.insert(QStringLiteral("session"), account);
            QJsonObject config = workspace.value(QStringLiteral("appConfig")).toObject();
            config.insert(QStringLiteral("packageUrl"), server.url(QStringLiteral("/paced.pkg")).toString());
            config.insert(QStringLiteral("packageSha256"), sha256);
            config.insert(QStringLiteral("packagePath"), packagePath);
            // A signature, fetched before the stream: another package's, so gpgv refuses the package once
            // it is whole, and it stays on disk.
            config.insert(QStringLiteral("signatureUrl"),
                          QUrl::fromLocalFile(qEnvironmentVariable("VELTRIX_RESOURCES") +
                                              QStringLiteral("/demo/updates/veltrix-2.1.0.pkg.sig"))
                              .toString());
            config.insert(QStringLiteral("silent"), true);
            workspace.insert(QStringLiteral("appConfig"), config);
        });
    }));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    ASSERT_TRUE(waitForWindow(isQuickAccess, startBoundMs));
    for (const WindowInfo& window : session->clientWindows()) {
        session->x11().requestClose(window.id);
    }
    ASSERT_TRUE(waitFor([this] { return session->clientWindows().empty(); }));
    // The download asks at the first load; the stream starts once the start's own steps are done.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/paced.pkg") == 1; }, startBoundMs));
    runEventsFor(static_cast<int>(std::max<qint64>(0, session->clientStartedNs() + 9'000'000'000 - nowNs()) /
                                  1'000'000));

    const std::optional<ProcessSample> before = sampleProcess(session->clientPid());
    ASSERT_TRUE(before);
    released = true;
    ASSERT_TRUE(waitFor([&] { return QFileInfo(packagePath).size() == qint64(packageBytes); }, startBoundMs))
        << "the package never arrived whole";
    const std::optional<ProcessSample> after = sampleProcess(session->clientPid());
    ASSERT_TRUE(after);
    const Cost client = costBetween(*before, *after);
    const double clientSeconds = client.cpuPercent / 100.0 * client.seconds;
    const double clientWakeups = client.wakeupsPerSecond * client.seconds;

    // curl's own start (its library, OpenSSL's, the handshake) swings its figure: the median of three runs.
    std::vector<double> curlSeconds, curlWakeups;
    for (int run = 0; run < 3; ++run) {
        const std::optional<testsupport::ChildCost> curl =
            curlCost(server.url(QStringLiteral("/paced.pkg")).toString(),
                     testsupport::LoopbackHttpServer::certificateFile(),
                     session->home() + QStringLiteral("/curl.pkg"));
        ASSERT_TRUE(curl) << "curl could not fetch the package (scripts/install-deps installs it)";
        curlSeconds.push_back(curl->seconds);
        curlWakeups.push_back(static_cast<double>(curl->wakeups));
    }
    std::ranges::sort(curlSeconds);
    std::ranges::sort(curlWakeups);
    std::cout << "\n8 MiB over https at 4 MiB/s: client " << clientSeconds * 1000 << " ms of processor and "
              << clientWakeups << " wakeups over " << client.seconds << " s; curl " << curlSeconds[1] * 1000
              << " ms and " << curlWakeups[1] << "\n"
              << std::flush;
    EXPECT_LE(clientSeconds, pacedProcessorBound * curlSeconds[1]);
    EXPECT_LE(clientWakeups, pacedWakeupBound * curlWakeups[1]);
}

TEST_F(UpdatesTest, TheNotificationsUpdateNowBringsTheSheetOverTheMainWindowWhereRestartSaysWhyNot) {
    session = std::make_unique<DesktopSession>(readable());
    ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
    const QStringList arguments = offeringWorkspace();
    ASSERT_FALSE(arguments.isEmpty()) << "the demo workspace could not be read";
    ASSERT_TRUE(session->startClient(arguments));
    waitForTrayItem();
    // Signed in, the client opens its quick-access window once the workspace has loaded; the person closes
    // it with the icon and goes on in another program. The offer comes a few seconds after the load.
    ASSERT_TRUE(waitForWindow(isQuickAccess, startBoundMs));
    clickTrayIcon();
    ASSERT_TRUE(waitForNoWindow(isQuickAccess));
    ASSERT_TRUE(focusAnotherProgram()) << "the other program never had the focus";

    std::optional<std::pair<uint, QString>> update;
    ASSERT_TRUE(waitFor([&] {
        return (update = postedAction("Update available", "Update Now")).has_value();
    })) << "no update notification with an Update Now action: "
        << postedSummaries().toStdString();
    EXPECT_FALSE(waitForWindow(isUpdateSheet, 500)) << "the sheet waits for the user";

    emit session->notifications()->ActionInvoked(update->first, update->second);
    const std::optional<WindowInfo> sheet = waitForWindow(isUpdateSheet);
    ASSERT_TRUE(sheet) << "the update sheet opens";
    const std::optional<WindowInfo> main = waitForWindow(isMainWindow);
    ASSERT_TRUE(main) << "the main window comes forward under the sheet";
    EXPECT_EQ(sheet->transientFor, main->id) << "the sheet belongs to the main window";
    ASSERT_TRUE(waitFor([&] {
        return textsOf(*sheet)
                   .filter(QStringLiteral("2.1.0 is available. Do you want to update now?"))
                   .size() == 1;
    })) << textsOf(*sheet).join(", ").toStdString();

    ASSERT_TRUE(pressInSheet(QStringLiteral("Update Now"), *sheet,
                             [&] { return !textsOf(*sheet).contains(QStringLiteral("Update Now")); }));
    ASSERT_TRUE(waitForText(QStringLiteral("Ready to install"), *sheet))
        << textsOf(*sheet).join(", ").toStdString();
    ASSERT_TRUE(pressInSheet(QStringLiteral("Restart"), *sheet,
                             [&] { return !textsOf(*sheet).contains(QStringLiteral("Ready to install")); }));
    // A build running in place is not what the system's installer replaces: the sheet says so.
    ASSERT_TRUE(waitForText(QStringLiteral("Not installed"), *sheet))
        << textsOf(*sheet).join(", ").toStdString();
    EXPECT_FALSE(textsOf(*sheet).filter(QStringLiteral("build folder")).isEmpty())
        << textsOf(*sheet).join(", ").toStdString();
    ASSERT_TRUE(pressInSheet(QStringLiteral("Close"), *sheet, [&] {
        return std::ranges::none_of(session->clientWindows(), isUpdateSheet);
    })) << textsOf(*sheet).join(", ").toStdString();
    EXPECT_TRUE(waitForWindow(isMainWindow)) << "the main window stays";

    // Started again, the client has no installation to announce; the offer still stands.
    ASSERT_TRUE(session->stopClient());
    ASSERT_TRUE(session->startClient(arguments));
    waitForTrayItem();
    const std::optional<WindowInfo> quickAccess = waitForWindow(isQuickAccess, startBoundMs);
    ASSERT_TRUE(quickAccess);
    clickMainWindowButton(*quickAccess);
    const std::optional<WindowInfo> restarted = waitForWindow(isMainWindow);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(waitForText(QStringLiteral("Update available"), *restarted, startBoundMs))
        << textsOf(*restarted).join(", ").toStdString();
    EXPECT_TRUE(textsOf(*restarted).filter(QStringLiteral("has been successfully installed")).isEmpty())
        << textsOf(*restarted).join(", ").toStdString();
}
