#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// How long a wait for a condition gives it by default: other work shares the machine (the sanitizers slow
// the client several times), and a healthy run never comes near.
constexpr int patienceMs = 30000;

// Spins the real event loop until `done` holds or `timeoutMs` passes; for tests on the Qt scheduler.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = patienceMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace testsupport
