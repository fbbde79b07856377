#include "platform/FileAccess.h"

#include "platform/Scheduler.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

RegularFileRead refusal(RegularFileRead::Outcome outcome, QString why) {
    RegularFileRead result;
    result.outcome = outcome;
    result.errorString = std::move(why);
    return result;
}

RegularFileRead openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return refusal(RegularFileRead::Outcome::missing, systemError(error));
    case EACCES:
    case EPERM:
        return refusal(RegularFileRead::Outcome::denied, systemError(error));
    default:
        return refusal(RegularFileRead::Outcome::failed, systemError(error));
    }
}

RegularFileRead notRegular() {
    return refusal(RegularFileRead::Outcome::notRegular, QStringLiteral("not a regular file"));
}

RegularFileRead tooLarge(qint64 maxBytes) {
    return refusal(RegularFileRead::Outcome::tooLarge,
                   QStringLiteral("larger than %1 MiB").arg(maxBytes / (1024 * 1024)));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

namespace {

// The descriptor of a regular file of at most `maxBytes` at `path`, opened for reading, or why not.
RegularFileRead openRegular(const QString& path, qint64 maxBytes, Links links, Oversize oversize,
                            int* descriptor, struct stat* status) {
    const QByteArray name = QFile::encodeName(path);
    // A device is not even opened: opening some has effects of its own.
    const int looked =
        links == Links::follow ? ::stat(name.constData(), status) : ::lstat(name.constData(), status);
    if (looked != 0) {
        return openFailure(errno);
    }
    if (!S_ISREG(status->st_mode)) {
        return notRegular();
    }
    // What was checked by name may have been replaced since: the open descriptor decides. Opening a FIFO
    // without O_NONBLOCK would wait for a writer.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (file.get() < 0) {
        return openFailure(errno);
    }
    if (::fstat(file.get(), status) != 0) {
        return refusal(RegularFileRead::Outcome::failed, systemError(errno));
    }
    if (!S_ISREG(status->st_mode)) {
        return notRegular();
    }
    if (status->st_size > maxBytes && oversize == Oversize::refuse) {
        return tooLarge(maxBytes);
    }
    *descriptor = file.release();
    return refusal(RegularFileRead::Outcome::read, {});
}

} // namespace

RegularFileMap mapRegularFile(const QString& path, qint64 maxBytes) {
    RegularFileMap mapped;
    int descriptor = -1;
    struct stat status {};
    RegularFileRead opened =
        openRegular(path, maxBytes, Links::follow, Oversize::refuse, &descriptor, &status);
    mapped.outcome = opened.outcome;
    mapped.errorString = std::move(opened.errorString);
    if (!opened.ok()) {
        return mapped;
    }
    mapped.file = std::make_unique<QFile>();
    if (!mapped.file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {RegularFileRead::Outcome::failed, mapped.file->errorString(), {}, {}};
    }
    if (status.st_size == 0) {
        return mapped;
    }
    const uchar* data = mapped.file->map(0, status.st_size);
    if (!data) {
        return {RegularFileRead::Outcome::failed, mapped.file->errorString(), {}, {}};
    }
    mapped.bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(status.st_size));
    return mapped;
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes, Links links, Oversize oversize) {
    int descriptor = -1;
    struct stat status {};
    RegularFileRead opened = openRegular(path, maxBytes, links, oversize, &descriptor, &status);
    if (!opened.ok()) {
        return opened;
    }
    const Descriptor file(descriptor);
    RegularFileRead result;
    result.bytes.resize(qsizetype(std::min<qint64>(status.st_size, maxBytes)) + 1);
    qint64 total = 0;
    // One byte more than the limit tells a file that grew while it was read.
    while (total <= maxBytes) {
        if (total == result.bytes.size()) {
            result.bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, total * 2 + 4096)));
        }
        const ssize_t got =
            ::read(file.get(), result.bytes.data() + total, size_t(result.bytes.size() - total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return refusal(RegularFileRead::Outcome::failed, systemError(errno));
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    if (total > maxBytes) {
        if (oversize == Oversize::refuse) {
            return tooLarge(maxBytes);
        }
        result.cutShort = true;
        total = maxBytes;
    }
    result.bytes.truncate(qsizetype(total));
    result.outcome = RegularFileRead::Outcome::read;
    return result;
}

QStringList ownFolderEntries(const QString& folder, QDir::Filters filters, const QStringList& nameFilters) {
    const QDir dir(folder);
    QStringList entries;
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        ::unlink(QFile::encodeName(folder).constData());
        return entries;
    }
    for (const QFileInfo& entry : dir.entryInfoList(nameFilters, filters | QDir::System, QDir::Name)) {
        if (entry.isSymLink()) {
            ::unlink(QFile::encodeName(entry.filePath()).constData());
        } else if (!(filters & QDir::System) && !entry.isFile() && !entry.isDir()) {
            continue; // a FIFO, socket or device: not the client's
        } else {
            entries.append(entry.fileName());
        }
    }
    return entries;
}

bool makePrivateFolder(const QString& folder, QString* error) {
    const QByteArray name = QFile::encodeName(folder);
    const auto failed = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    struct stat status {};
    if (::lstat(name.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        ::unlink(name.constData());
    }
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        return failed(QStringLiteral("no folder above it"));
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return failed(systemError(errno));
    }
    // Checked and narrowed on the open folder itself: what is at the name may have been replaced since.
    const Descriptor opened(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0) {
        return failed(errno == ENOTDIR || errno == ELOOP ? QStringLiteral("not a folder")
                                                         : systemError(errno));
    }
    if (::fstat(opened.get(), &status) != 0) {
        return failed(systemError(errno));
    }
    if ((status.st_mode & 07777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
        return failed(systemError(errno));
    }
    return true;
}

bool removeWithoutFollowingLinks(const QString& path) {
    // remove_all takes a link as the entry it is, at the top and inside.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return !error;
}

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock() {
    unlock();
}

FileLock::Result FileLock::tryLock(std::chrono::milliseconds patience) {
    if (isLocked()) {
        return Result::locked;
    }
    QDeadlineTimer deadline(patience);
    for (;;) {
        const Result result = lockOnce();
        if (result != Result::busy || deadline.hasExpired()) {
            return result;
        }
        QThread::msleep(10);
    }
}

FileLock::Result FileLock::lockOnce() {
    const QByteArray name = QFile::encodeName(m_path);
    // A holder that lets go removes the file, and a new one may take its place: the lock counts only on
    // the file that is at the path once it is held. Each such turn means another taker made progress.
    for (int turn = 0; turn < 100; ++turn) {
        constexpr int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::open(name.constData(), O_RDWR | flags, 0600);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            fd = ::open(name.constData(), O_RDONLY | flags, 0600); // locks as well; only says nothing
        }
        if (fd < 0) {
            m_error = systemError(errno);
            return Result::failed;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            m_error = QStringLiteral("not a regular file");
            ::close(fd);
            return Result::failed;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                return Result::busy;
            }
            m_error = systemError(error);
            return Result::failed;
        }
        struct stat atPath {};
        if (::stat(name.constData(), &atPath) == 0 && atPath.st_dev == held.st_dev &&
            atPath.st_ino == held.st_ino) {
            m_fd = fd;
            m_error.clear();
            return Result::locked;
        }
        ::close(fd);
    }
    return Result::busy;
}

void FileLock::describeHolder(const QByteArray& text) {
    // Written, then cut to its length: a file emptied before it is written is flushed to the disk when
    // closed (ext4 guards replaced files so), even after its removal at the end of the run, which then waits
    // for that write.
    if (m_fd >= 0 && ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) == text.size()) {
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, text.size());
    }
}

void FileLock::unlock(bool removeFile) {
    if (m_fd < 0) {
        return;
    }
    if (removeFile) {
        ::unlink(QFile::encodeName(m_path).constData());
    }
    ::close(m_fd);
    m_fd = -1;
}

namespace {

const QString kAsideStamp = QStringLiteral("yyyyMMdd-HHmmss");

// Copies aside sort by their time, then by the number that tells apart those of the same second.
std::pair<QString, int> asideOrder(const QString& name, qsizetype prefixSize) {
    const QString stamp = name.mid(prefixSize, kAsideStamp.size());
    const QString number = name.mid(prefixSize + kAsideStamp.size() + 1);
    return {stamp, number.isEmpty() ? 1 : number.toInt()};
}

} // namespace

QString setAside(const QString& path, QStringView tag) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/';
    const QString prefix = info.fileName() + tag.toString();
    // Listed, never followed: the folder may be the user's own (a linked config folder stays linked).
    QStringList copies = QDir(folder).entryList({prefix + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                     QDir::Hidden | QDir::System);
    std::sort(copies.begin(), copies.end(), [&](const QString& a, const QString& b) {
        return asideOrder(a, prefix.size()) < asideOrder(b, prefix.size());
    });
    const QString stamp = Scheduler::shared().currentDate().toString(kAsideStamp);
    // After the newest of the same second, so that the order of the names stays the order of the copies.
    const auto newest =
        copies.isEmpty() ? std::pair<QString, int>() : asideOrder(copies.last(), prefix.size());
    int number = newest.first == stamp ? newest.second + 1 : 1;
    QString aside;
    do {
        aside = prefix + stamp + (number > 1 ? u'-' + QString::number(number) : QString());
        ++number;
    } while (QFileInfo::exists(folder + aside) || QFileInfo(folder + aside).isSymLink());
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(folder + aside).constData()) !=
        0) {
        return {};
    }
    copies.append(aside);
    for (qsizetype i = 0; i + kKeptAsideCopies < copies.size(); ++i) {
        removeWithoutFollowingLinks(folder + copies[i]);
    }
    return folder + aside;
}

} // namespace platform
