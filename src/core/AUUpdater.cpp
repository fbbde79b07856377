#include "core/AUUpdater.h"

#include "core/LocalizedStrings.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/UpdateResponse.h"
#include "core/UpdateSignature.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/FileAccess.h"
#include "platform/Scheduler.h"
#include "platform/Timer.h"
#include "platform/TlsTrust.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

void AUUpdaterDelegate::updaterDidChangeState(AUUpdater&, int) {}
void AUUpdaterDelegate::updaterDidChangeProgress(AUUpdater&, double) {}

namespace {

using Clock = platform::Scheduler::Clock;

// What curl reads from the connection at a time, and what the file is written in: large writes, few calls.
constexpr long kReceiveBuffer = 256 * 1024;
constexpr qint64 kWriteBatch = 512 * 1024;
// The thread's wait while nothing runs; a post wakes it at once.
constexpr int kIdleWaitMs = 60 * 60 * 1000;
constexpr int kMaximumRedirects = 5;
// Progress reaches the main thread at most this often: the sheet's bar moves a pixel per megabyte or so.
constexpr double kProgressInterval = 0.1;

Clock::rep ticksNow() {
    return platform::Scheduler::shared().now().time_since_epoch().count();
}

// libcurl, loaded at the first download and kept: linked, it and the 18 libraries it brings (TLS, LDAP, SSH
// and more) would cost every start, also the many that never download (docs/architecture.md). Its functions
// keep the types its header gives them.
#define VELTRIX_CURL_FUNCTIONS(X)                                                                            \
    X(global_init)                                                                                           \
    X(multi_init)                                                                                            \
    X(multi_cleanup)                                                                                         \
    X(multi_wakeup)                                                                                          \
    X(multi_perform)                                                                                         \
    X(multi_info_read)                                                                                       \
    X(multi_poll)                                                                                            \
    X(multi_add_handle)                                                                                      \
    X(multi_remove_handle)                                                                                   \
    X(multi_strerror)                                                                                        \
    X(easy_init)                                                                                             \
    X(easy_cleanup)                                                                                          \
    X(easy_setopt)                                                                                           \
    X(easy_getinfo)                                                                                          \
    X(easy_strerror)                                                                                         \
    X(easy_option_by_id)
struct Curl {
#define VELTRIX_CURL_POINTER(name) decltype(&curl_##name) name = nullptr;
    VELTRIX_CURL_FUNCTIONS(VELTRIX_CURL_POINTER)
#undef VELTRIX_CURL_POINTER
};

// Null when libcurl cannot be loaded or set up; main thread.
const Curl* loadCurl() {
    static const Curl* const loaded = []() -> const Curl* {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        static Curl functions;
        const auto resolve = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            return function != nullptr;
        };
#define VELTRIX_CURL_RESOLVE(name) &&resolve(functions.name, "curl_" #name)
        if (!(library VELTRIX_CURL_FUNCTIONS(VELTRIX_CURL_RESOLVE))) {
            vlog::warning(QStringLiteral("libcurl cannot be loaded: ") + QString::fromLocal8Bit(::dlerror()));
            return nullptr;
        }
#undef VELTRIX_CURL_RESOLVE
        if (const CURLcode result = functions.global_init(CURL_GLOBAL_DEFAULT); result != CURLE_OK) {
            vlog::warning(QStringLiteral("libcurl cannot be set up: ") +
                          QString::fromUtf8(functions.easy_strerror(result)));
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}
#undef VELTRIX_CURL_FUNCTIONS

// Updaters whose transfer thread runs; main thread only.
std::vector<AUUpdater*>& updatersWithThreads() {
    static std::vector<AUUpdater*> updaters;
    return updaters;
}
bool stopsWithTheApplication = false;

// The next download, whoever makes it, removes the package last set aside as refused, and its signature;
// one to the same place replaces it.
void removeSetAsideUpdate(const QString& destination) {
    auto& defaults = platform::UserDefaults::standard();
    const QVariantList files = defaults.arrayForKey(SettingsUserDefaults::refusedUpdateFiles);
    if (files.isEmpty()) {
        return;
    }
    if (files.constFirst().toString() != destination) {
        for (const QVariant& file : files) {
            QFile::remove(file.toString());
        }
    }
    defaults.removeObject(SettingsUserDefaults::refusedUpdateFiles);
}

// The download's reason in a sentence that fits the sheet's three lines.
QString downloadFailureMessage(QString reason) {
    constexpr qsizetype kLongestReason = 90;
    reason = reason.simplified();
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    if (reason.size() > kLongestReason) {
        reason = reason.left(kLongestReason - 1) + QChar(0x2026);
    }
    return reason.isEmpty() ? L10n::auto_update_download_failed_msg()
                            : L10n::format(L10n::auto_update_download_failed_reason_msg(), {reason});
}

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
    std::atomic<long> lowSpeedSeconds{AUUpdater::lowSpeedSeconds};
    // Set as the transfer's thread is asked to end: what it waits on is dropped.
    std::atomic<bool> ending{false};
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

// The transfer itself, on the updater's thread: one request at a time, streamed into an AtomicFile. The
// thread waits in curl_multi_poll, which a post wakes, so a cancel stops a transfer that receives nothing.
class AUUpdater::Transfer {
public:
    Transfer(std::shared_ptr<Shared> shared, const Curl& curl)
        : m_shared(std::move(shared)), m_curl(curl), m_multi(curl.multi_init()) {}
    ~Transfer() {
        stop();
        m_curl.multi_cleanup(m_multi);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // False when curl could not make its multi handle.
    bool canRun() const { return m_multi != nullptr; }

    // Runs `task` on the transfer's thread.
    void post(std::function<void(Transfer&)> task) {
        {
            std::lock_guard lock(m_inboxMutex);
            m_inbox.push_back(std::move(task));
        }
        m_curl.multi_wakeup(m_multi);
    }

    // The thread's body: ends, dropping what runs, once a posted quit() has run.
    void run() {
        while (!m_quitting) {
            runPosted();
            if (m_quitting) {
                break;
            }
            if (m_easy) {
                int running = 0;
                m_curl.multi_perform(m_multi, &running);
                int left = 0;
                while (const CURLMsg* message = m_curl.multi_info_read(m_multi, &left)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
                        onDone(message->data.result);
                        break; // a next request, if any, starts on the next turn
                    }
                }
            }
            // curl shortens the wait to its own next deadline.
            m_curl.multi_poll(m_multi, nullptr, 0, kIdleWaitMs, nullptr);
        }
        stop();
    }
    void quit() { m_quitting = true; }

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
        m_pending.reserve(kWriteBatch);
        m_redirects = 0;
        request(*url);
    }
    // Drops the current transfer and its temporary file without a report.
    void stop() {
        dropRequest();
        m_pending.clear();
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

private:
    qint64 sizeLimit() const {
        return m_signing ? AUUpdater::maximumSignatureBytes : m_shared->sizeLimit.load();
    }

    void runPosted() {
        std::deque<std::function<void(Transfer&)>> tasks;
        {
            std::lock_guard lock(m_inboxMutex);
            tasks.swap(m_inbox);
        }
        for (auto& task : tasks) {
            task(*this);
        }
    }

    // Redirects are followed here, each with a request of its own, so that each target is checked first.
    void request(QUrl url) {
        m_current = url;
        m_headers.clear();
        m_headEnded = false;
        m_responded = false;
        m_refusedStatus = 0;
        m_redirectTarget.clear();
        m_failure.clear();
        m_error[0] = '\0';
        m_easy = m_curl.easy_init();
        if (!m_easy) {
            fail(QStringLiteral("the transfer could not be set up"));
            return;
        }
        const QByteArray address = url.toEncoded();
        set<CURLOPT_URL>(address.constData());
        set<CURLOPT_PROTOCOLS_STR>("http,https,file");
        set<CURLOPT_NOSIGNAL>(1L);
        set<CURLOPT_PROXY>(""); // as Qt's requests: no proxy from the environment
        set<CURLOPT_BUFFERSIZE>(kReceiveBuffer);
        set<CURLOPT_ERRORBUFFER>(m_error);
        set<CURLOPT_HEADERFUNCTION>(&Transfer::onHeaderLine);
        set<CURLOPT_HEADERDATA>(this);
        set<CURLOPT_WRITEFUNCTION>(&Transfer::onBody);
        set<CURLOPT_WRITEDATA>(this);
        // A server that keeps the line open but sends next to nothing; the updater's own limit ends one
        // that sends nothing at all.
        m_lowSpeedSeconds = m_shared->lowSpeedSeconds;
        // curl's limit is an average rate over the time: rounded down, so that a line that carries the
        // bytes in the time is never ended.
        set<CURLOPT_LOW_SPEED_LIMIT>(std::max(1L, AUUpdater::lowSpeedBytes / m_lowSpeedSeconds));
        set<CURLOPT_LOW_SPEED_TIME>(m_lowSpeedSeconds);
        if (const QByteArray bundle = platform::trustedCertificateFile(); !bundle.isEmpty()) {
            set<CURLOPT_CAINFO>(bundle.constData());
            set<CURLOPT_CAPATH>(nullptr);
        }
        if (m_failure.isEmpty()) {
            if (const CURLMcode added = m_curl.multi_add_handle(m_multi, m_easy); added != CURLM_OK) {
                m_failure = QStringLiteral("curl could not start the transfer: ") +
                            QString::fromUtf8(m_curl.multi_strerror(added));
            }
        }
        if (!m_failure.isEmpty()) {
            fail(m_failure);
        }
    }

    // One option of the request; the first that curl refuses is the request's failure. The value's type
    // is checked against the option's kind here: curl's own check is for C only.
    template <CURLoption option, class Value>
    void set(Value value) {
        constexpr int kind = option / 10000 * 10000;
        static_assert(kind == CURLOPTTYPE_LONG    ? std::is_same_v<Value, long>
                      : kind == CURLOPTTYPE_OFF_T ? std::is_same_v<Value, curl_off_t>
                      : kind == CURLOPTTYPE_FUNCTIONPOINT
                          ? std::is_function_v<std::remove_pointer_t<Value>>
                          : std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                      "a value of the wrong type for the option");
        if (!m_failure.isEmpty()) {
            return;
        }
        if (const CURLcode result = m_curl.easy_setopt(m_easy, option, value); result != CURLE_OK) {
            const curl_easyoption* known = m_curl.easy_option_by_id(option);
            m_failure = QStringLiteral("curl refused the option %1: %2")
                            .arg(known ? QLatin1String("CURLOPT_") + QLatin1String(known->name)
                                       : QString::number(option),
                                 QString::fromUtf8(m_curl.easy_strerror(result)));
        }
    }

    void dropRequest() {
        if (m_easy) {
            m_curl.multi_remove_handle(m_multi, m_easy);
            m_curl.easy_cleanup(m_easy);
            m_easy = nullptr;
        }
    }

    bool isHttp() const { return m_current.scheme().startsWith(QLatin1String("http")); }

    // `signatureMissing`: the server has no signature for the package, which no retry changes.
    void fail(const QString& reason, bool signatureMissing = false) {
        vlog::warning(QStringLiteral("Update download failed: ") + reason);
        stop();
        const std::uint64_t generation = m_generation;
        Shared::onMain(m_shared, [generation, reason, signatureMissing](AUUpdater& updater) {
            updater.onTransferFailed(generation, reason, signatureMissing);
        });
    }

    // Collects the answer's header fields; the blank line that ends them decides. Every status line starts
    // an answer afresh (an interim 1xx has headers of its own).
    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            transfer.m_headers.clear();
            transfer.m_headEnded = false;
        } else if (line.isEmpty()) {
            transfer.m_headEnded = true;
            return transfer.onHead() ? size * count : 0;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            transfer.m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return size * count;
    }

    // The answer's status and headers; false ends the request, with what to do next noted for onDone().
    bool onHead() {
        if (!isHttp()) {
            return true;
        }
        long status = 0;
        m_curl.easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 && status >= 100) {
            return true; // interim
        }
        const updates::ResponseHead head = updates::readResponseHead(int(status), m_headers, sizeLimit());
        switch (head.kind) {
        case updates::ResponseHead::Kind::redirect: {
            QByteArray location;
            for (const auto& [name, value] : std::as_const(m_headers)) {
                if (name.compare("Location", Qt::CaseInsensitive) == 0) {
                    location = value;
                }
            }
            if (location.isEmpty()) {
                m_refusedStatus = int(status); // a 3xx without a target (304 and the like) is no package
            } else {
                m_redirectTarget = m_current.resolved(QUrl::fromEncoded(location));
            }
            return false;
        }
        case updates::ResponseHead::Kind::refused:
            m_refusedStatus = int(status);
            return false;
        case updates::ResponseHead::Kind::tooLarge:
            m_failure = QStringLiteral("the package announces %1 bytes, over the limit of %2")
                            .arg(head.length)
                            .arg(sizeLimit());
            return false;
        case updates::ResponseHead::Kind::package:
            respond(head.critical, head.length);
            return true;
        }
        return true;
    }

    void respond(bool critical, qint64 total) {
        m_responded = true;
        m_total = total;
        if (m_signing) {
            return; // the progress is the package's
        }
        const std::uint64_t generation = m_generation;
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
    }

    // What arrived counts for the progress and the time limits at once; it reaches the file in batches.
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const qint64 bytes = qint64(size * count);
        if (!transfer.m_responded) {
            transfer.respond(false, 0); // a file: no length, nothing critical
        }
        const qint64 limit = transfer.m_total > 0 ? transfer.m_total : transfer.sizeLimit();
        if (transfer.m_received + bytes > limit) {
            transfer.m_failure = QStringLiteral("the server sent more than %1 bytes").arg(limit);
            return 0;
        }
        if (!transfer.store(QByteArrayView(data, bytes))) {
            return 0;
        }
        transfer.m_received += bytes;
        transfer.noteArrival();
        return size_t(bytes);
    }

    bool store(QByteArrayView bytes) {
        if (m_pending.size() + bytes.size() > kWriteBatch && !flush()) {
            return false;
        }
        if (bytes.size() >= kWriteBatch) {
            return write(bytes);
        }
        m_pending.append(bytes);
        return true;
    }
    bool flush() {
        const bool written = m_pending.isEmpty() || write(m_pending);
        m_pending.resize(0); // keeps its capacity, which clear() would free
        return written;
    }
    bool write(QByteArrayView bytes) {
        if (m_file->write(bytes)) {
            return true;
        }
        m_failure = QStringLiteral("the package cannot be written: ") + m_file->errorString();
        return false;
    }

    void noteArrival() {
        m_shared->lastActivity = ticksNow();
        if (m_signing) {
            return;
        }
        m_shared->received = m_received;
        if (!m_shared->progressPosted.exchange(true)) {
            const std::uint64_t generation = m_generation;
            Shared::onMain(m_shared,
                           [generation](AUUpdater& updater) { updater.onTransferProgress(generation); });
        }
    }

    // curl's own words, unless they would mislead.
    QString reasonFor(CURLcode result) const {
        // Once the answer has come, curl's only time limit is the low-speed one: the updater keeps its own
        // for connecting and for quiet.
        if (result == CURLE_OPERATION_TIMEDOUT && m_responded) {
            return QStringLiteral("the server sent less than 1 KiB in %1 seconds").arg(m_lowSpeedSeconds);
        }
        // curl reports a header line longer than it takes as a failed allocation, and says no more.
        if (result == CURLE_OUT_OF_MEMORY && isHttp() && !m_headEnded) {
            return QStringLiteral("the server sent a header line longer than curl takes (%1 KiB)")
                .arg(CURL_MAX_HTTP_HEADER / 1024);
        }
        return QString::fromUtf8(m_error[0] ? m_error : m_curl.easy_strerror(result));
    }

    // Sends the next request to the redirect's target, or fails.
    void followRedirect() {
        dropRequest();
        if (++m_redirects > kMaximumRedirects) {
            fail(QStringLiteral("more than %1 redirects").arg(kMaximumRedirects));
            return;
        }
        if (!updates::isAllowedRedirect(m_current, m_redirectTarget)) {
            fail(QStringLiteral("a redirect to another scheme or host kind was refused"));
            return;
        }
        request(std::exchange(m_redirectTarget, QUrl()));
    }

    void onDone(CURLcode result) {
        if (!m_failure.isEmpty()) {
            fail(m_failure);
            return;
        }
        if (!m_redirectTarget.isEmpty()) {
            followRedirect();
            return;
        }
        if (m_refusedStatus) {
            fail(QStringLiteral("the server answered %1").arg(m_refusedStatus),
                 m_signing && (m_refusedStatus == 404 || m_refusedStatus == 410));
            return;
        }
        if (result != CURLE_OK) {
            fail(reasonFor(result));
            return;
        }
        if (!m_responded) {
            if (isHttp()) {
                fail(QStringLiteral("the server sent no answer"));
                return;
            }
            respond(false, 0); // an empty file
        }
        if (m_total > 0 && m_received != m_total) {
            fail(QStringLiteral("%1 of %2 bytes arrived").arg(m_received).arg(m_total));
            return;
        }
        if (!flush()) {
            fail(m_failure);
            return;
        }
        dropRequest();
        noteArrival();
        std::unique_lock commitLock(m_shared->commitMutex);
        if (m_shared->generation != m_generation) {
            commitLock.unlock();
            stop(); // cancelled as the last bytes came
            return;
        }
        const bool committed = m_file->commit();
        if (committed && !m_signing) {
            m_shared->committedGeneration = m_generation;
        }
        commitLock.unlock();
        const QString error = m_file->errorString();
        m_file.reset();
        if (!committed) {
            fail((m_signing ? QStringLiteral("the signature could not be put in place: ")
                            : QStringLiteral("the package could not be put in place: ")) +
                 error);
            return;
        }
        if (m_signing) {
            m_signing = false;
            begin(m_packageHost, m_packageDestination);
            return;
        }
        const std::uint64_t generation = m_generation;
        Shared::onMain(m_shared,
                       [generation](AUUpdater& updater) { updater.onTransferFinished(generation); });
    }

    std::shared_ptr<Shared> m_shared;
    const Curl& m_curl;
    std::mutex m_inboxMutex;
    std::deque<std::function<void(Transfer&)>> m_inbox;
    bool m_quitting = false;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    std::unique_ptr<platform::AtomicFile> m_file;
    QByteArray m_pending; // received, not yet written
    QUrl m_current;
    QString m_packageHost;
    QString m_packageDestination;
    bool m_signing = false; // the signature is what streams now
    std::uint64_t m_generation = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    bool m_headEnded = false; // the blank line after the current answer's header fields came
    bool m_responded = false;
    // What the request's end leads to, noted as the answer came.
    int m_refusedStatus = 0;
    QUrl m_redirectTarget;
    QString m_failure;
    int m_redirects = 0;
    long m_lowSpeedSeconds = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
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
    m_shared->ending = true;
    m_transfer->post([](Transfer& transfer) { transfer.quit(); });
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    delete m_transfer; // its thread has ended
    m_transfer = nullptr;
}

// An updater may outlive the application (the silent update's lives as long as the process), but its thread
// must not: a transfer working on while the application and the globals its reports and log use are torn down
// crashes the exit.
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

bool AUUpdater::ensureThread() {
    if (m_thread) {
        return true;
    }
    const Curl* curl = loadCurl();
    if (!curl) {
        return false;
    }
    auto transfer = std::make_unique<Transfer>(m_shared, *curl);
    if (!transfer->canRun()) {
        vlog::warning(QStringLiteral("libcurl cannot make a transfer"));
        return false;
    }
    m_shared->ending = false;
    m_transfer = transfer.release();
    m_thread = QThread::create([transfer = m_transfer] { transfer->run(); });
    m_thread->setObjectName(QStringLiteral("AutoUpdate.UpdateQueue"));
    m_thread->start();
    updatersWithThreads().push_back(this);
    if (!stopsWithTheApplication) {
        qAddPostRoutine(&AUUpdater::stopThreadsBeforeTheApplicationEnds);
        stopsWithTheApplication = true;
    }
    return true;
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
    removeSetAsideUpdate(m_destination);
    if (m_keyring && m_signatureUrl.isEmpty()) {
        refuse(updates::refusalReason(updates::SignatureVerdict::missing));
        return;
    }
    if (!ensureThread()) {
        onTransferFailed(generation, QStringLiteral("libcurl cannot be loaded"), false);
        return;
    }
    m_transfer->post([generation, host = m_host, destination = m_destination, signatureHost = m_signatureUrl,
                      signatureDestination = m_signatureDestination](Transfer& transfer) {
        transfer.start(generation, host, destination, signatureHost, signatureDestination);
    });
    armInactivityTimer(generation, inactivityTimeout);
}

void AUUpdater::setSizeLimit(qint64 bytes) {
    m_shared->sizeLimit = bytes;
}

void AUUpdater::setLowSpeedTime(long seconds) {
    m_shared->lowSpeedSeconds = seconds;
}

void AUUpdater::setSignature(const QString& url, const QString& destination, const QString& keyring) {
    m_signatureUrl = url;
    m_signatureDestination = destination;
    m_keyring = keyring;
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
    onTransferFailed(generation, reason, false);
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
    reportProgress();
    vlog::info(QStringLiteral("Update download finished: %1 bytes").arg(m_shared->downloadedBytes.load()));
    if (!m_keyring) {
        handOver(generation);
        return;
    }
    // Checked before anyone hears the package is ready, on the transfer's thread, which has nothing else to
    // do now: the main thread never waits on gpgv. A cancel meanwhile removes the package.
    m_transfer->post([shared = m_shared, generation, package = m_destination,
                      signature = m_signatureDestination, keyring = *m_keyring](Transfer&) {
        const updates::SignatureCheck check =
            updates::checkSignature(package, signature, keyring, [&shared, generation] {
                return shared->ending || shared->generation != generation;
            });
        Shared::onMain(shared, [generation, check](AUUpdater& updater) {
            updater.onSignatureChecked(generation, check);
        });
    });
}

void AUUpdater::onSignatureChecked(std::uint64_t generation, const updates::SignatureCheck& check) {
    if (m_shared->generation != generation || state() != downloading) {
        return;
    }
    if (check.verdict != updates::SignatureVerdict::good) {
        refuse(updates::refusalReason(check.verdict, check.problem));
        return;
    }
    handOver(generation);
}

void AUUpdater::handOver(std::uint64_t generation) {
    {
        std::lock_guard lock(m_shared->commitMutex);
        m_shared->committedGeneration = 0; // handed over: a later cancel leaves it to the delegate
    }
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

void AUUpdater::onTransferFailed(std::uint64_t generation, const QString& reason, bool signatureMissing) {
    if (m_shared->generation != generation || state() != downloading) {
        return;
    }
    if (signatureMissing && m_keyring) {
        refuse(updates::refusalReason(updates::SignatureVerdict::missing));
        return;
    }
    m_failure = {false, downloadFailureMessage(reason)};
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

void AUUpdater::refuse(const QString& message) {
    vlog::warning(QStringLiteral("Update refused: ") + message);
    {
        std::lock_guard lock(m_shared->commitMutex);
        m_shared->committedGeneration = 0;
        ++m_shared->generation; // whatever the attempt still sends is stale
    }
    if (m_progressTimer) {
        m_progressTimer->invalidate();
    }
    if (m_inactivityTimer) {
        m_inactivityTimer->invalidate();
    }
    setAsideRefusedUpdate();
    m_failure = {true, message};
    m_shared->attempts = 0;
    m_shared->state = idle;
    reportState(idle);
    reportState(failed);
}

void AUUpdater::setAsideRefusedUpdate() const {
    QVariantList files;
    for (const QString& file : {m_destination, m_signatureDestination}) {
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            files.append(file);
        }
    }
    if (!files.isEmpty()) {
        platform::UserDefaults::standard().set(SettingsUserDefaults::refusedUpdateFiles, files);
    }
}

void AUUpdater::deleteDownloadedUpdate() {
    QFile::remove(m_destination);
    if (!m_signatureDestination.isEmpty()) {
        QFile::remove(m_signatureDestination);
    }
}
