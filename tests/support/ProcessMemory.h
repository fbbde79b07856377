#pragma once

// What a process's memory costs the machine, from the kernel's sum over its mappings
// (/proc/PID/smaps_rollup). Private_Dirty is what is judged: pages only this process holds and has written
// (heap, stacks, relocated data), which the system cannot drop or share. Resident memory also counts the
// clean pages of shared libraries and fonts, which other programs share and the system drops under
// pressure; Pss divides the shared ones among the processes that map them. Both are printed beside it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace testsupport {

struct ProcessMemory {
    qint64 rssKiB = 0;
    qint64 pssKiB = 0;
    qint64 privateDirtyKiB = 0;
};

// Of the process `pid`, this one when 0; nothing when it is gone.
inline std::optional<ProcessMemory> readProcessMemory(qint64 pid = 0) {
    QFile file(pid == 0 ? QStringLiteral("/proc/self/smaps_rollup")
                        : QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    ProcessMemory memory;
    bool read = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        qint64* field = name == "Rss"             ? &memory.rssKiB
                        : name == "Pss"           ? &memory.pssKiB
                        : name == "Private_Dirty" ? &memory.privateDirtyKiB
                                                  : nullptr;
        if (field) {
            *field = line.mid(colon + 1).trimmed().split(' ').constFirst().toLongLong();
            read = true;
        }
    }
    // A process that has ended, or a zombie, has no mappings left to sum.
    return read ? std::optional(memory) : std::nullopt;
}

} // namespace testsupport
