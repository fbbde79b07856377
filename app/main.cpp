// Starts the client: one running copy, the SDK stand-in on the demo workspace (or --workspace FILE), and
// the application delegate that runs everything else.
#include "app/AppDelegate.h"
#include "app/ClientLaunch.h"
#include "platform/AccessibilityBus.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/GraphicalSession.h"
#include "platform/Scheduler.h"
#include "platform/StatusBar.h"
#include "platform/UrlEvents.h"
#include "sdk/SimulatedWorkspace.h"
#include "toolkit/TextAttributes.h"

#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* helpText =
    "Usage: veltrix [options] [sign-in callback URL]\n"
    "\n"
    "The desktop client of the secure-network-access service, on a simulated workspace.\n"
    "\n"
    "  --workspace FILE   load the workspace from FILE (also $VELTRIX_WORKSPACE); default: the demo\n"
    "  --verbose          write info and debug lines too (QT_LOGGING_RULES works as usual)\n"
    "  --locations        open the locations window too, once the workspace has loaded\n"
    "  -RunAsAgent        count this start as an automatic start at log-in\n"
    "  -USE_STAGING_ENV, -USE_INTEGRATION_ENV, -USE_CUSTOM_MTU MTU,\n"
    "  -USE_CUSTOM_ENV DOMAIN SDP_HOST API_HOST PORT   endpoint choices handed to the SDK\n"
    "  --help, --version  print this or the version and exit\n"
    "\n"
    "One copy runs per user: a later start hands its URL (or a reopen) to it and exits.\n";

bool hasArgument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == wanted) {
            return true;
        }
    }
    return false;
}

// Arguments that only shape a starting client; the running copy cannot take them over.
QStringList startOnlyArguments(const QStringList& arguments) {
    static const QStringList switches = {"--workspace",     "--verbose",        "--locations",
                                         "-RunAsAgent",     "-USE_STAGING_ENV", "-USE_INTEGRATION_ENV",
                                         "-USE_CUSTOM_MTU", "-USE_CUSTOM_ENV"};
    QStringList found;
    for (const QString& argument : arguments.mid(1)) {
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (switches.contains(name) && !found.contains(name)) {
            found.append(name);
        }
    }
    return found;
}

// Variables set for Qt's start alone, which it reads as the application object is made (its X11 plugin's
// connection, its choice of plugin), and put back as they were once it exists: the programs the client
// starts (xdg-open and the browser it runs, pkexec, the client started again after an update) get the
// environment the client was started with.
class StartOnlyEnvironment {
public:
    void set(const char* name, const QByteArray& value) {
        m_before.emplace_back(name,
                              qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    void restore() {
        for (const auto& [name, before] : m_before) {
            before ? qputenv(name, *before) : qunsetenv(name);
        }
        m_before.clear();
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

// While the application object is made: a display that is set but cannot be reached ends the start
// the same plain way, without a core dump.
void failStartWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        const QString problem =
            platform::GraphicalSession::problemOf(platform::GraphicalSession::Outcome::noSession);
        std::fprintf(stderr, "veltrix: %s\n", qPrintable(problem));
        ::_exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Until the application runs, a SIGTERM ends the start at once, with status 0, as it ends the running
    // client: nothing of it is worth finishing yet, and a large workspace's read is not waited out. A SIGINT
    // (Ctrl+C) ends it by its own default action, so that the shell that started it (a loop, a script) sees
    // the interrupt and stops too.
    struct sigaction endAtOnce {};
    endAtOnce.sa_handler = +[](int) { ::_exit(0); };
    sigemptyset(&endAtOnce.sa_mask);
    ::sigaction(SIGTERM, &endAtOnce, nullptr);
    std::signal(SIGINT, SIG_DFL);
    // Answered before any lock, window or workspace is touched.
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (hasArgument(argc, argv, "--version")) {
        std::printf("veltrix %s (build %s)\n", VELTRIX_VERSION_STRING, VELTRIX_BUILD_NUMBER);
        return 0;
    }
    // Qt aborts, leaving a core dump, when its platform plugin finds no display: tell the person instead.
    const auto session = platform::GraphicalSession::decide(platform::GraphicalSession::currentOffer());
    if (const QString problem = session.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "veltrix: %s\n", qPrintable(problem));
        return 1;
    }
    // A terminal shows warnings and what a person must act on; the running commentary (info and debug
    // lines) only on request. QT_LOGGING_RULES, read after these rules, still decides over them.
    QLoggingCategory::setFilterRules(hasArgument(argc, argv, "--verbose")
                                         ? QStringLiteral("*.debug=true")
                                         : QStringLiteral("*.debug=false\n*.info=false"));

    // One allocator arena for every thread: the client's threads allocate little and seldom, and an arena
    // per thread (the SDK's, the logs', the image decoders') kept about 1.5 MiB of freed memory resident
    // that no trim gave back. Set before any thread starts.
    mallopt(M_ARENA_MAX, 1);
    // A workspace of thousands of networks takes a while to read: it is read while the application starts.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    sdk::SimulatedWorkspace::preload(arguments);

    // With shared memory, Qt's X11 backing store waits for the X server before it repaints an area it showed
    // last, so each frame of an animation woke the client twice and Qt's X reader once; copied updates
    // wake it once. The client's repaints are small, and the X server is local.
    StartOnlyEnvironment forQtStart;
    if (qEnvironmentVariableIsEmpty("QT_XCB_NO_MITSHM")) {
        forQtStart.set("QT_XCB_NO_MITSHM", "1");
    }
    // The desktop's tokens for this launch, read before Qt's X11 plugin takes DESKTOP_STARTUP_ID for its own.
    const QString waylandToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    const QtMessageHandler previousHandler = qInstallMessageHandler(failStartWithoutDisplay);
    // The platform chosen here is the application's only: programs the client starts choose their own.
    if (!session.qtPlatform.isEmpty()) {
        forQtStart.set("QT_QPA_PLATFORM", session.qtPlatform.toLatin1());
    }
    platform::Application app(argc, argv);
    forQtStart.restore();
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("Veltrix"));
    // The installed desktop entry's name: panels and Wayland compositors match the windows to its icon.
    QApplication::setDesktopFileName(platform::Bundle::main().bundleIdentifier());
    setApplicationFont();
    QApplication::setWindowIcon(platform::Bundle::main().image(QStringLiteral("AppIcon")));

    auto& urlEvents = platform::UrlEvents::shared();
    const bool onWayland = platform::GraphicalSession::isNativeWayland();
    switch (urlEvents.claim(QCoreApplication::arguments(), onWayland ? waylandToken : startupId)) {
    case platform::UrlEvents::LaunchDecision::primary:
        // Only the copy that runs says what the session keeps from it; one that hands over says nothing.
        if (!session.limitation.isEmpty()) {
            std::fprintf(stderr, "veltrix: %s\n", qPrintable(session.limitation));
        }
        break;
    case platform::UrlEvents::LaunchDecision::secondaryForwarded:
        for (const QString& name : startOnlyArguments(QCoreApplication::arguments())) {
            std::fprintf(stderr,
                         "veltrix: %s applies only when the client starts; the running copy keeps its own\n",
                         qPrintable(name));
        }
        return 0;
    case platform::UrlEvents::LaunchDecision::secondaryRefused:
        std::fprintf(
            stderr,
            "veltrix: an argument (a sign-in link, say) is longer than the %lld KiB a launch can hand to "
            "the running copy; refused\n",
            static_cast<long long>(platform::UrlEvents::maxMessageBytes / 1024));
        return 1;
    case platform::UrlEvents::LaunchDecision::secondaryFailed:
        qCritical("Another copy of the client is running and did not answer");
        return 1;
    }

    // Looked for while the start goes on; Qt's accessibility bridge, which would wait on a silent bus as long
    // as it kept silent, waits this much of the start at most, counted from here.
    platform::prepareAccessibilityBus(std::chrono::milliseconds(500));
    // The simulated browser hands its sign-in callback to the same path a forwarded launch takes.
    sdk::SimulatedWorkspace::instance().setBrowser(
        [](const QUrl& url) { platform::UrlEvents::shared().deliver(url); });
    AppDelegate delegate;
    app.setDelegate(&delegate);
    clientlaunch::wire(delegate, urlEvents, platform::StatusBar::system());
    // While it runs, the application takes the signals the orderly way; after, one would cut short an end
    // under way.
    const int status = app.run();
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    app.setDelegate(nullptr);
    app.endProcess(status);
    return status;
}
