#include "support/desktop/ProcessCost.h"

#include "support/desktop/Wait.h"

#include <QDir>
#include <QFile>

#include <time.h>

#include <algorithm>

namespace desktop {

namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of "name:" in a /proc status file, or -1.
qint64 statusField(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').constFirst().toLongLong();
        }
    }
    return -1;
}

} // namespace

std::optional<ProcessSample> sampleProcess(qint64 pid) {
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    const QByteArray stat = readProcFile(dir + QStringLiteral("/stat"));
    if (stat.isEmpty()) {
        return std::nullopt;
    }
    // The command name may hold spaces and parentheses: fields are counted from the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13 || fields.at(0) == "Z") {
        return std::nullopt;
    }
    ProcessSample sample;
    sample.atNs = nowNs();
    const std::optional<qint64> processor = processorTimeNs(pid);
    const std::optional<testsupport::ProcessMemory> memory = testsupport::readProcessMemory(pid);
    if (!processor || !memory) {
        return std::nullopt;
    }
    sample.cpuNs = *processor;
    sample.memory = *memory;
    for (const QString& task :
         QDir(dir + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString taskDir = dir + QStringLiteral("/task/") + task;
        sample.voluntarySwitches[task] = std::max<qint64>(
            0, statusField(readProcFile(taskDir + QStringLiteral("/status")), "voluntary_ctxt_switches"));
    }
    return sample;
}

std::optional<qint64> processorTimeNs(qint64 pid) {
    clockid_t clock{};
    timespec time{};
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &time) != 0) {
        return std::nullopt;
    }
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Cost costBetween(const ProcessSample& first, const ProcessSample& last) {
    Cost cost;
    cost.seconds = static_cast<double>(last.atNs - first.atNs) / 1e9;
    if (cost.seconds <= 0) {
        return cost;
    }
    // Per thread: its wakeups since the first sample, or since it started within the window.
    qint64 switches = 0;
    for (auto it = last.voluntarySwitches.cbegin(); it != last.voluntarySwitches.cend(); ++it) {
        switches += std::max<qint64>(0, *it - first.voluntarySwitches.value(it.key()));
    }
    const qint64 cpuNs = last.cpuNs - first.cpuNs;
    cost.processorMs = static_cast<double>(cpuNs) / 1e6;
    cost.cpuPercent = cost.processorMs / 1e3 / cost.seconds * 100.0;
    cost.wakeupsPerSecond = static_cast<double>(switches) / cost.seconds;
    cost.privateDirtyMiB = static_cast<double>(last.memory.privateDirtyKiB) / 1024.0;
    cost.pssMiB = static_cast<double>(last.memory.pssKiB) / 1024.0;
    cost.rssMiB = static_cast<double>(last.memory.rssKiB) / 1024.0;
    cost.valid = true;
    return cost;
}

Cost measureCost(qint64 pid, int windowMs) {
    return measureCosts({pid}, windowMs).front();
}

std::vector<Cost> measureCosts(const std::vector<qint64>& pids, int windowMs) {
    std::vector<std::optional<ProcessSample>> first;
    for (qint64 pid : pids) {
        first.push_back(sampleProcess(pid));
    }
    runEventsFor(windowMs);
    std::vector<Cost> costs;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const std::optional<ProcessSample> last = sampleProcess(pids[i]);
        costs.push_back(first[i] && last ? costBetween(*first[i], *last) : Cost{});
    }
    return costs;
}

void CostTable::add(const QString& row, const Cost& cost) {
    m_rows.push_back({row, cost, 0});
}

void CostTable::addTime(const QString& row, double milliseconds) {
    m_rows.push_back({row, std::nullopt, milliseconds});
}

QString CostTable::text() const {
    qsizetype width = 5;
    for (const Row& row : m_rows) {
        width = std::max(width, row.name.size());
    }
    QString text = QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                       .arg(QStringLiteral("state"), -static_cast<int>(width))
                       .arg(QStringLiteral("CPU %"), 6)
                       .arg(QStringLiteral("wakeups/s"), 9)
                       .arg(QStringLiteral("Private_Dirty MiB"), 17)
                       .arg(QStringLiteral("Pss"), 6)
                       .arg(QStringLiteral("RSS"), 6);
    for (const Row& row : m_rows) {
        const QString name = QStringLiteral("%1").arg(row.name, -static_cast<int>(width));
        if (!row.cost) {
            text += QStringLiteral("%1  %2 ms\n").arg(name).arg(row.milliseconds, 8, 'f', 1);
        } else if (!row.cost->valid) {
            text += name + QStringLiteral("  (process gone)\n");
        } else {
            text += QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                        .arg(name)
                        .arg(row.cost->cpuPercent, 6, 'f', 2)
                        .arg(row.cost->wakeupsPerSecond, 9, 'f', 1)
                        .arg(row.cost->privateDirtyMiB, 17, 'f', 1)
                        .arg(row.cost->pssMiB, 6, 'f', 1)
                        .arg(row.cost->rssMiB, 6, 'f', 1);
        }
    }
    return text;
}

} // namespace desktop
