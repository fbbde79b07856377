// The end of the display under a running client, as at a log-out: the X server or the Wayland compositor
// goes. Neither Xlib nor Qt gives the event loop back once the connection broke (Xlib exits from its I/O
// error handler, Qt's X and Wayland backends end the process right after a warning), so the quit road is
// taken where they stop, and the process then ends with status 0 before any static object is destroyed.
#include "platform/Application.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>

// Xlib last: its macros (None, Bool, Status) collide with Qt's names.
#include <X11/Xlib.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDisplay, "veltrix.platform.display")

// Whether the road was asked for on the main thread, and whether it runs there.
std::atomic<bool> roadPosted{false};
std::atomic<bool> roadTaken{false};
QtMessageHandler messageHandlerBefore = nullptr;

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

[[noreturn]] void endProcess() {
    std::fflush(nullptr);
    ::_exit(0);
}

// On the main thread: once, since the road may touch the broken connection again and what notices it then
// ends the process.
[[noreturn]] void takeRoadAndEnd() {
    if (!roadTaken.exchange(true)) {
        if (Application* app = Application::instance()) {
            app->quitForLostDisplay();
        }
    }
    endProcess();
}

[[noreturn]] void endForLostDisplay() {
    if (onMainThread()) {
        takeRoadAndEnd();
    }
    // Noticed on one of Qt's reading threads, which ends the process once this returns: the road is taken
    // on the main thread meanwhile, and waited for as long as SIGTERM's grace lasts.
    if (Application* app = Application::instance(); app && !roadPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            app, [] { takeRoadAndEnd(); }, Qt::QueuedConnection);
    }
    QThread::sleep(Application::terminationGraceSeconds);
    endProcess();
}

// Qt's own checks of the connection end the process right after one of these warnings: X's event
// processing and the I/O error handler Qt gives Xlib (exit(1)), the Wayland display (_exit).
bool announcesLostDisplay(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (messageHandlerBefore) {
        messageHandlerBefore(type, context, message);
    }
    if (type == QtWarningMsg && announcesLostDisplay(message)) {
        endForLostDisplay();
    }
}

int onXlibIOError(Display*) {
#if !VELTRIX_HAVE_XLIB_IO_ERROR_EXIT_HANDLER
    endForLostDisplay();
#endif
    return 0;
}

#if VELTRIX_HAVE_XLIB_IO_ERROR_EXIT_HANDLER
void onXlibIOErrorExit(Display*, void*) {
    endForLostDisplay();
}
#endif

} // namespace

void Application::endOnDisplayLoss() {
    if (m_endsOnDisplayLoss) {
        return;
    }
    m_endsOnDisplayLoss = true;
    messageHandlerBefore = qInstallMessageHandler(onMessage);
    auto* x11 = nativeInterface<QNativeInterface::QX11Application>();
    if (Display* display = x11 ? x11->display() : nullptr) {
        // In place of Qt's handler, which has Xlib exit with status 1 while the client's threads still run.
        XSetIOErrorHandler(onXlibIOError);
#if VELTRIX_HAVE_XLIB_IO_ERROR_EXIT_HANDLER
        XSetIOErrorExitHandler(display, onXlibIOErrorExit, nullptr);
#endif
    }
}

void Application::quitForLostDisplay() {
    qCInfo(lcDisplay) << "The display is gone: quitting";
    terminateForSystem(QuitReason::logOut);
}

} // namespace platform
