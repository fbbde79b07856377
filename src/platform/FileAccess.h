#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace platform {

// A file read whole, when it is a regular file of at most `maxBytes`. A FIFO, a device or a folder at the
// path is refused without reading from it or waiting on it, a larger file before any of it is read.
struct RegularFileRead {
    enum class Outcome { read, missing, denied, notRegular, tooLarge, failed };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;
    QString errorString;   // why it was not read, for people
    bool cutShort = false; // with `Oversize::readStart`: the file goes on past `bytes`
    bool ok() const { return outcome == Outcome::read; }
};
// With `Links::refuse` a symbolic link at the path is `notRegular` and never read through.
enum class Links { follow, refuse };
// A larger file is refused, or its first `maxBytes` are read.
enum class Oversize { refuse, readStart };
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes, Links links = Links::follow,
                                Oversize oversize = Oversize::refuse);
// The same file mapped into memory instead of read: `bytes` views the mapping while `file` lives. A file
// shortened meanwhile would fault where it was cut, so only one that nobody writes while it is read is
// mapped.
struct RegularFileMap {
    RegularFileRead::Outcome outcome = RegularFileRead::Outcome::failed;
    QString errorString;
    QByteArray bytes;
    std::unique_ptr<QFile> file;
    bool ok() const { return outcome == RegularFileRead::Outcome::read; }
};
RegularFileMap mapRegularFile(const QString& path, qint64 maxBytes);

// The entries of one of the client's own folders (QDir's `filters` and name filters, sorted by name),
// without the symbolic links found there: those are removed, as entries, never followed. A folder that is
// itself a link is removed and has no entries.
QStringList ownFolderEntries(const QString& folder, QDir::Filters filters,
                             const QStringList& nameFilters = {});
// Makes `folder` (its parents as usual) readable by its owner alone, 0700 whatever the umask, and narrows an
// existing one to that. A link in its place is removed as an entry and a folder made there, never followed.
// False, with `error` saying why, when no such folder can be had.
bool makePrivateFolder(const QString& folder, QString* error = nullptr);
// Removes a file or a folder with everything in it; a link inside, or at `path`, goes as an entry, and
// nothing it points to is touched. True when nothing is left at `path`.
bool removeWithoutFollowingLinks(const QString& path);

// How many copies set aside from one file are kept: the newest.
inline constexpr int kKeptAsideCopies = 5;
// Moves whatever is at `path` (a file, a folder, a FIFO) aside within its folder as "<name><tag><stamp>",
// the stamp the scheduler's date, a number after it for a later copy of the same second and never over
// an entry there; then removes the oldest of its copies beyond kKeptAsideCopies, links as entries. The
// copy's path, or empty when nothing could be moved.
QString setAside(const QString& path, QStringView tag);

// An exclusive lock held by the kernel on an open file: it ends with the process, however the process ends,
// so nothing a crash leaves behind can block a later taker. The file's content means nothing. Not shared
// between threads.
class FileLock {
public:
    enum class Result { locked, busy, failed };

    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock, creating the file when missing, trying again for up to `patience` while another
    // holder has it. A file that cannot be opened is `failed` (see errorString()).
    Result tryLock(std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    bool isLocked() const { return m_fd >= 0; }
    // Writes `text` into the held file, for people and tools to see who holds it; the lock never reads it.
    void describeHolder(const QByteArray& text);
    // Gives the lock up; with `removeFile`, the file goes first, while still held, so that no later taker
    // locks a file about to disappear.
    void unlock(bool removeFile = false);

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    Result lockOnce();

    const QString m_path;
    int m_fd = -1;
    QString m_error;
};

} // namespace platform
