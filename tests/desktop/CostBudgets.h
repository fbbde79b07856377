#pragma once

// What the cost scenarios share: the builds they measure, the bare window's start and end timed as the
// client's are, and the judging of memory and time against the bare window measured in the same run.
//
// Memory is judged as Private_Dirty beyond the bare window's on the same desktop: what the client alone
// holds and the system can neither share nor drop. Time is judged as a ratio to the bare window's in the same
// rounds, which holds on a machine of any speed and clock.

#include "support/desktop/DesktopSession.h"
#include "support/desktop/ProcessCost.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace desktop {

// A client build measured: this tree's, and the starting point a change is judged against when
// VELTRIX_COST_BASELINE names its binary (an optimised build in a tree of its own), run the same way in the
// same run, on a desktop of its own beside a bare window of its own.
struct Build {
    QString binary; // empty: this tree's
    QString name;   // its rows' prefix
    bool startingPoint() const { return !binary.isEmpty(); }
};

inline std::vector<Build> measuredBuilds() {
    std::vector<Build> builds{{}};
    const QString baseline = qEnvironmentVariable("VELTRIX_COST_BASELINE");
    if (!baseline.isEmpty()) {
        builds.push_back({baseline, QStringLiteral("starting point, ")});
    }
    return builds;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return std::nan("");
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Processor time in milliseconds that the reaped children used in all.
inline double childrenProcessorMs() {
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const timeval& user = children.ru_utime;
    const timeval& system = children.ru_stime;
    return double(user.tv_sec + system.tv_sec) * 1e3 + double(user.tv_usec + system.tv_usec) / 1e3;
}

struct Timed {
    double wallMs = 0;
    double processorMs = 0;
};

// The bare window started on `session`, timed from its start to its window mapped; null when it did not map.
inline QProcess* startBareWindow(DesktopSession& session, Timed* start = nullptr) {
    const qint64 started = nowNs();
    QProcess* bare =
        session.startProgram(DesktopSession::bareWindowBinary(), {QStringLiteral("bare window")});
    if (!bare) {
        ADD_FAILURE() << "the bare window did not start";
        return nullptr;
    }
    const qint64 pid = bare->processId();
    std::optional<qint64> processor;
    const bool mapped = waitFor(
        [&] {
            if (session.x11().mappedWindows(pid).empty()) {
                return false;
            }
            processor = processorTimeNs(pid);
            return true;
        },
        startBoundMs);
    if (!mapped || !processor) {
        ADD_FAILURE() << "the bare window did not map: "
                      << (bare->state() == QProcess::Running
                              ? "still running"
                              : "it ended with " + std::to_string(bare->exitCode()))
                      << "\n"
                      << session.programLog(bare).toStdString();
        return nullptr;
    }
    if (start) {
        *start = {double(nowNs() - started) / 1e6, double(*processor) / 1e6};
    }
    return bare;
}

// A SIGTERM to the process `pid` that `stop` sends and waits out: how long to its end, and the processor time
// it took (all the reaped child used, less what it had used before the signal).
template <class Stop>
std::optional<Timed> timeTheEnd(qint64 pid, Stop stop) {
    const double childrenBefore = childrenProcessorMs();
    const std::optional<qint64> before = processorTimeNs(pid);
    const qint64 terminated = nowNs();
    if (!before || !stop()) {
        return std::nullopt;
    }
    return Timed{double(nowNs() - terminated) / 1e6,
                 childrenProcessorMs() - childrenBefore - double(*before) / 1e6};
}
inline std::optional<Timed> timeTheEnd(QProcess& program) {
    return timeTheEnd(program.processId(), [&] {
        program.terminate();
        return program.waitForFinished(reactionBoundMs);
    });
}

// Figures beside the bare window's, by state and build: each judged for this tree's build, and printed with
// the starting point's beside it. With the starting point measured, an optimised build also checks each
// memory budget: none may be looser than what the starting point holds by more than a MiB.
class Judged {
public:
    // Private_Dirty beyond the bare window's, in MiB.
    void memory(const Build& build, const QString& state, double overBareMiB) {
        m_memory[state][build.startingPoint()] = overBareMiB;
    }
    void memory(const Build& build, const QString& state, const Cost& client, const Cost& bare) {
        memory(build, state, client.privateDirtyMiB - bare.privateDirtyMiB);
    }
    // A time over the bare window's.
    void ratio(const Build& build, const QString& what, double client, double bare) {
        m_ratios[what][build.startingPoint()] = client / bare;
    }

    void memoryWithin(const QString& state, double budgetMiB) {
        const std::map<bool, double>& figures = m_memory[state];
        const auto now = figures.find(false);
        ASSERT_NE(now, figures.end()) << "not measured: " << state.toStdString();
        m_text << "Private_Dirty over the bare window, " << state.toStdString() << ": " << fixed(now->second)
               << " MiB (budget " << significant(budgetMiB) << ")";
        EXPECT_LE(now->second, budgetMiB) << state.toStdString();
        if (const auto start = figures.find(true); start != figures.end()) {
            m_text << ", starting point " << fixed(start->second);
#ifdef NDEBUG
            EXPECT_LE(budgetMiB, start->second + 1.0)
                << state.toStdString() << ": the budget is looser than the starting point's figure and a MiB";
#endif
        }
        m_text << "\n";
    }
    void ratioWithin(const QString& what, double bound) {
        const std::map<bool, double>& figures = m_ratios[what];
        const auto now = figures.find(false);
        ASSERT_NE(now, figures.end()) << "not measured: " << what.toStdString();
        m_text << what.toStdString() << ": " << significant(now->second) << "x the bare window's (bound "
               << significant(bound) << "x)";
        EXPECT_LE(now->second, bound) << what.toStdString() << " over the bare window's";
        if (const auto start = figures.find(true); start != figures.end()) {
            m_text << ", starting point " << significant(start->second) << "x";
        }
        m_text << "\n";
    }
    std::string text() const {
        return m_text.str();
    }

private:
    static std::string fixed(double value) {
        std::ostringstream out;
        out.precision(1);
        out << std::fixed << value;
        return out.str();
    }
    static std::string significant(double value) {
        std::ostringstream out;
        out.precision(3);
        out << value;
        return out.str();
    }

    std::map<QString, std::map<bool, double>> m_memory; // by state, then by whether the starting point's
    std::map<QString, std::map<bool, double>> m_ratios;
    std::ostringstream m_text;
};

} // namespace desktop
