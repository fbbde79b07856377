#include "core/AUUpdater.h"

#include "core/Log.h"
#include "core/UpdateResponse.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/FileAccess.h"
#include "platform/Scheduler.h"
#include "platform/Timer.h"
#include "platform/TlsTrust.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

void AUUpdaterDelegate::updaterDidChangeState(AUUpdater&, int) {}
void AUUpdaterDelegate::updaterDidChangeProgress(AUUpdater&, double) {}

namespace {

using Clock = platform::Scheduler::Clock;

// Bytes Qt may hold for the reply before we read them: a slow disk never makes the download pile up in
// memory.
constexpr qint64 kReplyBuffer = 1024 * 1024;
constexpr qint64 kReadChunk = 256 * 1024;
// A stream slower than half a buffer per interval is held: Qt passes on a byte and keeps the rest in its
// network thread, so this thread wakes a few times an interval instead of once a piece. A faster one is read
// in batches.
constexpr qint64 kHeldBuffer = 1;
// Qt's network thread passes data on piece by piece as it decrypts (a TLS record at a time): a thread waiting
// in its event loop would wake for each, one that sleeps a while finds them queued. What a released backlog
// takes to come, and the sleep between batches of a fast stream: longer lets Qt's thread fill the buffer
// and wait, which slows the stream.
constexpr unsigned long kBacklogMicroseconds = 2000;
constexpr unsigned long kBatchMicroseconds = 1500;
// A stream bringing less than this a sleep (two TLS records) saves too few wakes to pay for the sleep: it is
// read as it comes until the next pacing window.
constexpr qint64 kSmallestBatch = 32 * 1024;
constexpr auto kHoldInterval = std::chrono::milliseconds(100);
constexpr qint64 kHeldRate = kReplyBuffer / 2; // bytes per interval
constexpr int kMaximumRedirects = 5;
// Progress reaches the main thread at most this often: the sheet's bar moves a pixel per megabyte or so.
constexpr double kProgressInterval = 0.1;

Clock::rep ticksNow() {
    return platform::Scheduler::shared().now().time_since_epoch().count();
}

// Updaters whose transfer thread runs; main thread only.
std::vector<AUUpdater*>& updatersWithThreads() {
    static std::vector<AUUpdater*> updaters;
    return updaters;
}
bool stopsWithTheApplication = false;

} // namespace

// What the transfer thread and the main thread share. The updater's state changes on the main thread only;
// the atomics let any thread read it, and carry the transfer's running count and last activity across.
struct AUUpdater::Shared {
    AUUpdater* owner = nullptr; // main thread only; null once the updater is gone
    std::atomic<int> state{idle};
    std::atomic<bool> critical{false};
    std::atomic<qint64> totalBytes{0};
    std::atomic<qint64> downloadedBytes{0};
    std::atomic<qint64> attempts{0};
    // The number of the current attempt; reports of any other are stale and dropped.
    std::atomic<std::uint64_t> generation{0};
    // Written by the transfer thread as data arrives.
    std::atomic<qint64> received{0};
    std::atomic<Clock::rep> lastActivity{0};
    std::atomic<bool> progressPosted{false};
    std::atomic<qint64> sizeLimit{AUUpdater::maximumPackageBytes};
    // Held while the package is put in place and while an attempt is dropped, so a cancel either comes
    // first and nothing is put in place, or comes second and knows the package is there.
    std::mutex commitMutex;
    std::uint64_t committedGeneration = 0; // under commitMutex

    // Runs `step` on the main queue while the updater exists.
    static void onMain(const std::shared_ptr<Shared>& shared, std::function<void(AUUpdater&)> step) {
        platform::DispatchQueue::main().async([shared, step = std::move(step)] {
            if (AUUpdater* owner = shared->owner) {
                step(*owner);
            }
        });
    }
};

// The transfer itself, on the updater's thread: one reply at a time, streamed into an AtomicFile.
class AUUpdater::Transfer : public QObject {
public:
    explicit Transfer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {
        m_release.setSingleShot(true);
        m_release.setInterval(kHoldInterval);
        connect(&m_release, &QTimer::timeout, this, [this] { release(); });
    }
    ~Transfer() override {
        stop();
        std::lock_guard lock(m_inboxMutex); // what the last posts left, dropped under the lock they used
        m_inbox.clear();
    }

    // Runs `task` on the transfer's thread. The task travels through a queue of our own and Qt's event only
    // wakes the thread, so what the task carries is handed over under a lock that thread checkers see.
    void post(std::function<void(Transfer&)> task) {
        {
            std::lock_guard lock(m_inboxMutex);
            m_inbox.push_back(std::move(task));
        }
        QCoreApplication::postEvent(this, new QEvent(inboxEvent()));
    }

    // The signature, when there is one, comes first: it is small, and the package is of no use without it.
    void start(std::uint64_t generation, const QString& host, const QString& destination,
               const QString& signatureHost, const QString& signatureDestination) {
        stop();
        m_generation = generation;
        m_packageHost = host;
        m_packageDestination = destination;
        m_signing = !signatureHost.isEmpty();
        begin(m_signing ? signatureHost : host, m_signing ? signatureDestination : destination);
    }
    void begin(const QString& host, const QString& destination) {
        m_responded = false;
        m_refusedStatus = 0;
        m_total = 0;
        m_received = 0;
        m_shared->received = 0;
        const auto url = updates::packageUrl(host);
        if (!url) {
            fail(QStringLiteral("the package address is not an https or file URL"));
            return;
        }
        const QFileInfo target(destination);
        if (destination.isEmpty() || !platform::makePrivateFolder(target.absolutePath())) {
            fail(QStringLiteral("the package folder cannot be made"));
            return;
        }
        m_file = std::make_unique<platform::AtomicFile>(target.absoluteFilePath());
        if (!m_file->open()) {
            fail(QStringLiteral("the package cannot be written: ") + m_file->errorString());
            return;
        }
        m_redirects = 0;
        request(*url);
    }
    // Drops the current transfer and its temporary file without a report.
    void stop() {
        if (m_reply) {
            dropReply();
        }
        if (m_file) {
            m_file->cancel();
            m_file.reset(); // removes the temporary file
        }
    }

    void stop(std::uint64_t generation) {
        if (generation == m_generation) {
            stop();
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != inboxEvent()) {
            return QObject::event(event);
        }
        std::deque<std::function<void(Transfer&)>> tasks;
        {
            std::lock_guard lock(m_inboxMutex);
            tasks.swap(m_inbox);
        }
        for (auto& task : tasks) {
            task(*this);
        }
        return true;
    }

private:
    qint64 sizeLimit() const {
        return m_signing ? AUUpdater::maximumSignatureBytes : m_shared->sizeLimit.load();
    }

    // Redirects are followed here, each with a reply of its own: Qt, following them itself, could leave the
    // redirect's headers (its length among them) on the final answer.
    void request(const QUrl& url) {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Asked for as stored and kept as received: Qt decodes nothing when the header is ours.
        request.setRawHeader("Accept-Encoding", "identity");
        if (url.scheme() == QLatin1String("https")) {
            request.setSslConfiguration(platform::tlsConfiguration());
        }
        m_current = url;
        m_reply = m_manager->get(request);
        m_reply->setReadBufferSize(kReplyBuffer);
        m_holding = false;
        m_releasing = false;
        startWindow();
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onResponse(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onData(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void dropReply() {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        m_release.stop();
        disconnect(reply, nullptr, this, nullptr);
        if (reply->isRunning() && reply->error() == QNetworkReply::NoError) {
            reply->abort();
        }
        reply->deleteLater();
    }

    // Sends the next request to the redirect's target, or fails; false either way for the current reply.
    bool followRedirect(int status) {
        const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (location.isEmpty()) {
            m_refusedStatus = status; // a 3xx without a target (304 and the like) is no package
            return false;
        }
        if (++m_redirects > kMaximumRedirects) {
            fail(QStringLiteral("more than %1 redirects").arg(kMaximumRedirects));
            return false;
        }
        const QUrl target = m_current.resolved(location);
        if (!updates::isAllowedRedirect(m_current, target)) {
            fail(QStringLiteral("a redirect to another scheme or host kind was refused"));
            return false;
        }
        dropReply();
        request(target);
        return false;
    }

    static QEvent::Type inboxEvent() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    bool isHttp() const { return m_current.scheme().startsWith(QLatin1String("http")); }

    void fail(const QString& reason) {
        vlog::warning(QStringLiteral("Update download failed: ") + reason);
        stop();
        const std::uint64_t generation = m_generation;
        Shared::onMain(m_shared, [generation](AUUpdater& updater) { updater.onTransferFailed(generation); });
    }

    // The final answer's status and headers; true while the transfer goes on.
    bool onResponse() {
        if (m_refusedStatus || !m_reply) {
            return false;
        }
        if (m_responded) {
            return true;
        }
        bool critical = false;
        if (isHttp()) {
            const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusValue.isValid()) {
                return true;
            }
            const int status = statusValue.toInt();
            const updates::ResponseHead head =
                updates::readResponseHead(status, m_reply->rawHeaderPairs(), sizeLimit());
            switch (head.kind) {
            case updates::ResponseHead::Kind::redirect:
                return followRedirect(status);
            case updates::ResponseHead::Kind::refused:
                // Qt ends such a reply with its own error; aborting it as well only makes Qt warn.
                m_refusedStatus = status;
                return false;
            case updates::ResponseHead::Kind::tooLarge:
                fail(QStringLiteral("the package announces %1 bytes, over the limit of %2")
                         .arg(head.length)
                         .arg(sizeLimit()));
                return false;
            case updates::ResponseHead::Kind::package:
                critical = head.critical;
                m_total = head.length;
                break;
            }
        }
        m_responded = true;
        if (m_signing) {
            return true; // the progress is the package's
        }
        const std::uint64_t generation = m_generation;
        const qint64 total = m_total;
        Shared::onMain(m_shared, [generation, critical, total](AUUpdater& updater) {
            if (updater.m_shared->generation != generation || updater.state() != downloading) {
                return;
            }
            updater.m_shared->critical = critical;
            updater.m_shared->totalBytes = total;
            updater.m_shared->downloadedBytes = 0;
            updater.post([](AUUpdater& self, AUUpdaterDelegate* delegate) {
                if (delegate) {
                    delegate->updaterDidChangeProgress(self, self.progress());
                }
            });
        });
        return true;
    }

    // What arrived is read at once and to the last byte, and counts for the progress and the time limits.
    void onData(bool everything = false) {
        if (!onResponse() || !m_responded) {
            return;
        }
        const qint64 limit = m_total > 0 ? m_total : sizeLimit();
        if (m_received + m_reply->bytesAvailable() > limit) {
            fail(QStringLiteral("the server sent more than %1 bytes").arg(limit));
            return;
        }
        bool waitForBatch = false;
        if (everything) {
            m_release.stop();
            if (!drain()) {
                return;
            }
        } else if (m_batching) {
            return; // taken with its batch
        } else if (m_releasing) {
            // What Qt kept while the stream was held, let out by the release.
            m_releasing = false;
            const qint64 backlog = m_reply->bytesAvailable();
            if (!drain()) {
                return;
            }
            if (backlog < kHeldRate) {
                hold();
            } else {
                startWindow();
            }
        } else if (!m_holding) {
            const qint64 batch = m_reply->bytesAvailable();
            if (!drain()) {
                return;
            }
            paceWindow();
            // Half a buffer or more: this thread is what Qt waits for, and a sleep would only slow the
            // stream.
            waitForBatch = m_batchesPay && !m_holding && batch < kReplyBuffer / 2;
        }
        noteArrival();
        if (waitForBatch) {
            takeBatches();
        }
    }

    // While Qt's network thread is the slower side, this thread sleeps between reads and runs what was queued
    // meanwhile itself: it wakes once a batch, not in its event loop for each piece. It goes back to that
    // loop when a batch is small or half a buffer or more, when the stream is held, and when the reply ends.
    void takeBatches() {
        const QNetworkReply* const reply = m_reply;
        m_batching = true;
        for (;;) {
            QThread::usleep(kBatchMicroseconds);
            QCoreApplication::sendPostedEvents();
            if (!m_reply || m_reply != reply) {
                break;
            }
            const qint64 batch = m_reply->bytesAvailable();
            if (batch == 0) {
                m_batchesPay = !windowSlowerThanBatches();
                break;
            }
            const qint64 limit = m_total > 0 ? m_total : sizeLimit();
            if (m_received + batch > limit) {
                fail(QStringLiteral("the server sent more than %1 bytes").arg(limit));
                break;
            }
            if (!drain()) {
                break;
            }
            paceWindow();
            noteArrival();
            if (batch < kSmallestBatch) {
                m_batchesPay = !windowSlowerThanBatches();
            }
            if (!m_batchesPay || m_holding || batch >= kReplyBuffer / 2) {
                break;
            }
        }
        m_batching = false;
    }

    // Whether the stream has brought less than the smallest batch per sleep since the window began: one
    // small batch of a fast stream (Qt's thread held up a moment) is no reason to wake for each piece.
    bool windowSlowerThanBatches() const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - m_windowStart);
        const qint64 seen = m_received + (m_reply ? m_reply->bytesAvailable() : 0) - m_windowSeen;
        return seen * static_cast<qint64>(kBatchMicroseconds) < kSmallestBatch * elapsed.count();
    }

    void startWindow() {
        m_batchesPay = true;
        m_windowStart = std::chrono::steady_clock::now();
        m_windowSeen = m_received + m_reply->bytesAvailable();
    }

    // A window of at least an interval that saw less than the held rate holds the stream.
    void paceWindow() {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_windowStart);
        if (elapsed < kHoldInterval) {
            return;
        }
        const bool slow = (m_received + m_reply->bytesAvailable() - m_windowSeen) * kHoldInterval.count() <
                          kHeldRate * elapsed.count();
        startWindow();
        if (slow) {
            hold();
        }
    }

    void hold() {
        m_holding = true;
        m_reply->setReadBufferSize(kHeldBuffer);
        m_release.start();
    }

    // Opens the buffer again and reads what waits; Qt's backlog follows.
    void release() {
        if (!m_reply) {
            return;
        }
        m_holding = false;
        m_releasing = true;
        m_reply->setReadBufferSize(kReplyBuffer);
        if (drain()) {
            noteArrival();
            QThread::usleep(kBacklogMicroseconds);
        }
    }

    // Reads the reply dry. Qt's network thread hears that the buffer has room again only from a read that
    // finds it empty: a remainder left for later would keep the rest of the body, and with it the end of one
    // whose length was never announced (the last chunk, the close), in that thread for good.
    bool drain() {
        for (;;) {
            const qint64 got = m_reply->read(m_chunk.data(), m_chunk.size());
            if (got > 0) {
                if (!m_file->write(QByteArrayView(m_chunk.constData(), got))) {
                    fail(QStringLiteral("the package cannot be written: ") + m_file->errorString());
                    return false;
                }
                m_received += got;
            }
            if (got < m_chunk.size()) {
                return true;
            }
        }
    }

    void noteArrival() {
        m_shared->lastActivity = ticksNow();
        if (m_signing) {
            return;
        }
        m_shared->received = m_received + m_reply->bytesAvailable();
        if (!m_shared->progressPosted.exchange(true)) {
            const std::uint64_t generation = m_generation;
            Shared::onMain(m_shared,
                           [generation](AUUpdater& updater) { updater.onTransferProgress(generation); });
        }
    }

    void onFinished() {
        QNetworkReply* const finishing = m_reply;
        if (!finishing) {
            return;
        }
        if (m_refusedStatus) {
            fail(QStringLiteral("the server answered %1").arg(m_refusedStatus));
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
            return;
        }
        onData(true);
        if (m_reply != finishing) {
            return; // failed, or gone on to a redirect's target
        }
        if (!m_responded) {
            fail(QStringLiteral("the server sent no answer"));
            return;
        }
        // Qt can end a reply that a close or reset cut short without an error.
        if (m_total > 0 && m_received != m_total) {
            fail(QStringLiteral("%1 of %2 bytes arrived").arg(m_received).arg(m_total));
            return;
        }
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
        if (m_signing) {
            std::unique_lock commitLock(m_shared->commitMutex);
            if (m_shared->generation != m_generation) {
                commitLock.unlock();
                stop(); // cancelled as the last bytes came
                return;
            }
            const bool placed = m_file->commit();
            commitLock.unlock();
            const QString error = m_file->errorString();
            m_file.reset();
            if (!placed) {
                fail(QStringLiteral("the signature could not be put in place: ") + error);
                return;
            }
            m_signing = false;
            begin(m_packageHost, m_packageDestination);
            return;
        }
        std::unique_lock commitLock(m_shared->commitMutex);
        if (m_shared->generation != m_generation) {
            commitLock.unlock();
            stop(); // cancelled as the last bytes came
            return;
        }
        const bool committed = m_file->commit();
        if (committed) {
            m_shared->committedGeneration = m_generation;
        }
        commitLock.unlock();
        const QString error = m_file->errorString();
        m_file.reset();
        if (!committed) {
            fail(QStringLiteral("the package could not be put in place: ") + error);
            return;
        }
        const std::uint64_t generation = m_generation;
        Shared::onMain(m_shared,
                       [generation](AUUpdater& updater) { updater.onTransferFinished(generation); });
    }

    std::shared_ptr<Shared> m_shared;
    std::mutex m_inboxMutex;
    std::deque<std::function<void(Transfer&)>> m_inbox;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<platform::AtomicFile> m_file;
    QUrl m_current;
    QString m_packageHost;
    QString m_packageDestination;
    bool m_signing = false; // the signature is what streams now
    std::uint64_t m_generation = 0;
    bool m_responded = false;
    int m_refusedStatus = 0;
    int m_redirects = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
    QByteArray m_chunk{kReadChunk, Qt::Uninitialized};
    QTimer m_release{this}; // moves to the transfer's thread with it
    bool m_holding = false;
    bool m_releasing = false;
    bool m_batching = false;
    bool m_batchesPay = true; // until a batch in this window came out small
    std::chrono::steady_clock::time_point m_windowStart;
    qint64 m_windowSeen = 0; // received and available when the window began
};

std::unique_ptr<AUUpdater> AUUpdater::updaterWithBundle(const platform::Bundle& bundle, const QString& host,
                                                        const QString& destination, const QString& channel,
                                                        qint64 percentile) {
    return std::make_unique<AUUpdater>(bundle, host, destination, channel, percentile);
}

// The bundle served only the install script; the SDK installs.
AUUpdater::AUUpdater(const platform::Bundle&, QString host, QString destination, QString channel,
                     qint64 percentile)
    : m_host(std::move(host)), m_destination(std::move(destination)), m_channel(std::move(channel)),
      m_percentile(percentile), m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

AUUpdater::~AUUpdater() {
    m_shared->owner = nullptr;
    if (m_retryTimer) {
        m_retryTimer->invalidate();
    }
    if (m_inactivityTimer) {
        m_inactivityTimer->invalidate();
    }
    if (m_progressTimer) {
        m_progressTimer->invalidate();
    }
    stopThread();
}

void AUUpdater::stopThread() {
    if (!m_thread) {
        return;
    }
    std::erase(updatersWithThreads(), this);
    m_transfer->post([](Transfer& transfer) { transfer.stop(); });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_transfer = nullptr; // deleted on its thread as that finished
}

// An updater may outlive the application (the silent update's lives as long as the process), but its thread
// must not: Qt Network working on while the application and Qt's globals are torn down crashes the exit.
// What was under way is dropped without a report.
void AUUpdater::stopThreadsBeforeTheApplicationEnds() {
    stopsWithTheApplication = false;
    const std::vector<AUUpdater*> updaters = updatersWithThreads();
    for (AUUpdater* updater : updaters) {
        updater->dropAttempt();
        updater->m_shared->attempts = 0;
        updater->m_shared->state = idle;
        if (updater->m_retryTimer) {
            updater->m_retryTimer->invalidate();
        }
        updater->stopThread();
    }
}

AUUpdaterDelegate* AUUpdater::delegate() const {
    return m_delegate ? *m_delegate : nullptr;
}

void AUUpdater::setDelegate(AUUpdaterDelegate* delegate) {
    m_delegate = delegate ? delegate->m_self : nullptr;
}

int AUUpdater::state() const {
    return m_shared->state;
}
bool AUUpdater::isCritical() const {
    return m_shared->critical;
}
qint64 AUUpdater::totalBytes() const {
    return m_shared->totalBytes;
}
qint64 AUUpdater::downloadedBytes() const {
    return m_shared->downloadedBytes;
}
qint64 AUUpdater::attemptsIfDownloadFailed() const {
    return m_shared->attempts;
}
double AUUpdater::progress() const {
    return updates::progressFraction(downloadedBytes(), totalBytes());
}

void AUUpdater::post(std::function<void(AUUpdater&, AUUpdaterDelegate*)> report) const {
    Shared::onMain(m_shared,
                   [report = std::move(report)](AUUpdater& updater) { report(updater, updater.delegate()); });
}

void AUUpdater::reportState(int state) const {
    post([state](AUUpdater& updater, AUUpdaterDelegate* delegate) {
        if (delegate) {
            delegate->updaterDidChangeState(updater, state);
        }
    });
}

void AUUpdater::ensureThread() {
    if (m_thread) {
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("AutoUpdate.UpdateQueue"));
    m_transfer = new Transfer(m_shared);
    m_transfer->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_transfer, &QObject::deleteLater);
    m_thread->start();
    updatersWithThreads().push_back(this);
    if (!stopsWithTheApplication) {
        qAddPostRoutine(&AUUpdater::stopThreadsBeforeTheApplicationEnds);
        stopsWithTheApplication = true;
    }
}

void AUUpdater::downloadUpdate() {
    if (state() == downloading) {
        return; // one transfer at a time; the time limits end one that hangs
    }
    if (m_retryTimer) {
        m_retryTimer->invalidate();
    }
    m_shared->attempts = 0;
    m_shared->state = idle;
    checkForUpdates();
}

void AUUpdater::checkForUpdates() {
    if (state() != idle) {
        return;
    }
    m_shared->state = downloading;
    m_shared->critical = false;
    m_shared->totalBytes = 0;
    m_shared->downloadedBytes = 0;
    m_shared->received = 0;
    m_shared->progressPosted = false;
    m_shared->lastActivity = ticksNow();
    const std::uint64_t generation = ++m_shared->generation;
    m_wishPending = false;
    // The address without what may be private in it.
    vlog::info(
        QStringLiteral("Update download started: ") +
        QUrl(m_host).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    reportState(downloading);
    ensureThread();
    m_transfer->post([generation, host = m_host, destination = m_destination, signatureHost = m_signatureUrl,
                      signatureDestination = m_signatureDestination](Transfer& transfer) {
        transfer.start(generation, host, destination, signatureHost, signatureDestination);
    });
    armInactivityTimer(generation, inactivityTimeout);
}

void AUUpdater::setSizeLimit(qint64 bytes) {
    m_shared->sizeLimit = bytes;
}

void AUUpdater::setSignature(const QString& url, const QString& destination) {
    m_signatureUrl = url;
    m_signatureDestination = destination;
}

void AUUpdater::dropAttempt() {
    const bool handedOver = state() == downloaded && !m_wishPending;
    bool committed = false;
    {
        std::lock_guard lock(m_shared->commitMutex);
        committed = m_shared->committedGeneration == m_shared->generation;
        ++m_shared->generation;
    }
    if (m_progressTimer) {
        m_progressTimer->invalidate();
    }
    if (m_inactivityTimer) {
        m_inactivityTimer->invalidate();
    }
    m_wishPending = false;
    if (committed) {
        QFile::remove(m_destination); // complete, but nobody will be told of it
    }
    if (!handedOver && !m_signatureDestination.isEmpty()) {
        QFile::remove(m_signatureDestination); // of no use without its package
    }
}

void AUUpdater::armInactivityTimer(std::uint64_t generation, double seconds) {
    if (m_inactivityTimer) {
        m_inactivityTimer->invalidate();
    }
    std::weak_ptr<Shared> weak = m_shared;
    m_inactivityTimer = platform::Timer::scheduledTimer(seconds, false, [weak, generation](platform::Timer&) {
        if (const auto shared = weak.lock(); shared && shared->owner) {
            shared->owner->onInactivityTimer(generation);
        }
    });
}

// Fifteen seconds without data fail the attempt, however long the whole takes: a slow line that keeps
// bringing data finishes any package. When the timer fires early it waits out the rest from the last data.
void AUUpdater::onInactivityTimer(std::uint64_t generation) {
    if (m_shared->generation != generation || state() != downloading) {
        return;
    }
    const auto lastActivity = Clock::time_point(Clock::duration(m_shared->lastActivity));
    const double quietSeconds =
        std::chrono::duration<double>(platform::Scheduler::shared().now() - lastActivity).count();
    if (quietSeconds < inactivityTimeout) {
        armInactivityTimer(generation, inactivityTimeout - quietSeconds);
        return;
    }
    const QString reason = QStringLiteral("nothing arrived for %1 seconds").arg(inactivityTimeout);
    vlog::warning(QStringLiteral("Update download failed: ") + reason);
    m_transfer->post([generation](Transfer& transfer) { transfer.stop(generation); });
    onTransferFailed(generation);
}

// The transfer posts once until this has run; reports then follow at most every `kProgressInterval`
// while data keeps coming, so the main thread wakes for progress no more than ten times a second.
void AUUpdater::onTransferProgress(std::uint64_t generation) {
    if (m_shared->generation != generation || state() != downloading) {
        m_shared->progressPosted = false;
        return;
    }
    reportProgress();
    std::weak_ptr<Shared> weak = m_shared;
    m_progressTimer =
        platform::Timer::scheduledTimer(kProgressInterval, false, [weak, generation](platform::Timer&) {
            const auto shared = weak.lock();
            if (!shared || !shared->owner) {
                return;
            }
            shared->progressPosted = false;
            if (shared->received != shared->downloadedBytes && !shared->progressPosted.exchange(true)) {
                shared->owner->onTransferProgress(generation);
            }
        });
}

void AUUpdater::reportProgress() {
    const qint64 received = m_shared->received;
    if (received == m_shared->downloadedBytes) {
        return;
    }
    m_shared->downloadedBytes = received;
    post([](AUUpdater& updater, AUUpdaterDelegate* delegate) {
        if (delegate) {
            delegate->updaterDidChangeProgress(updater, updater.progress());
        }
    });
}

void AUUpdater::onTransferFinished(std::uint64_t generation) {
    if (m_shared->generation != generation || state() != downloading) {
        return;
    }
    if (m_inactivityTimer) {
        m_inactivityTimer->invalidate();
    }
    if (m_progressTimer) {
        m_progressTimer->invalidate();
    }
    {
        std::lock_guard lock(m_shared->commitMutex);
        m_shared->committedGeneration = 0; // handed over: a later cancel leaves it to the delegate
    }
    reportProgress();
    vlog::info(QStringLiteral("Update download finished: %1 bytes").arg(m_shared->downloadedBytes.load()));
    m_shared->attempts = 0;
    m_shared->state = downloaded;
    reportState(downloaded);
    const bool critical = isCritical();
    m_wishPending = true;
    post([critical, generation](AUUpdater& updater, AUUpdaterDelegate* delegate) {
        if (updater.m_shared->generation != generation || !std::exchange(updater.m_wishPending, false)) {
            return; // cancelled first
        }
        if (delegate) {
            delegate->updaterWantsToInstallUpdateWithCriticalStatus(updater, critical);
        }
    });
}

void AUUpdater::onTransferFailed(std::uint64_t generation) {
    if (m_shared->generation != generation || state() != downloading) {
        return;
    }
    dropAttempt(); // whatever the failed attempt still sends is stale
    m_shared->totalBytes = 0;
    m_shared->downloadedBytes = 0;
    m_shared->state = idle;
    reportState(idle);
    if (m_shared->attempts < 1) {
        ++m_shared->attempts;
        vlog::info(QStringLiteral("Update download retried in %1 seconds").arg(m_interval));
        std::weak_ptr<Shared> weak = m_shared;
        m_retryTimer = platform::Timer::scheduledTimer(m_interval, false, [weak](platform::Timer&) {
            if (const auto shared = weak.lock(); shared && shared->owner) {
                shared->owner->checkForUpdates();
            }
        });
        return;
    }
    m_shared->attempts = 0;
    reportState(failed);
}

// Wins over whatever the transfer does meanwhile: a package put in place as the cancel came, or one whose
// wish to install is still on its way, is removed and never offered.
void AUUpdater::cancelUpdateDownload() {
    const bool transferring = state() == downloading;
    const bool retryPending = m_retryTimer && m_retryTimer->isValid();
    const bool offerPending = state() == downloaded && m_wishPending;
    if (!transferring && !retryPending && !offerPending) {
        return;
    }
    if (offerPending) {
        QFile::remove(m_destination);
    }
    dropAttempt();
    m_shared->attempts = 0;
    if (m_retryTimer) {
        m_retryTimer->invalidate();
    }
    if (!transferring && !offerPending) {
        return;
    }
    if (transferring) {
        m_transfer->post([](Transfer& transfer) { transfer.stop(); });
        vlog::info(QStringLiteral("Update download cancelled"));
    }
    m_shared->totalBytes = 0;
    m_shared->downloadedBytes = 0;
    m_shared->state = idle;
    reportState(idle);
}

void AUUpdater::deleteDownloadedUpdate() {
    QFile::remove(m_destination);
    if (!m_signatureDestination.isEmpty()) {
        QFile::remove(m_signatureDestination);
    }
}
