#pragma once

// Downloads the package of a newer client version from its full URL into a local file and reports how it
// goes. It installs nothing: both update paths hand the package to the SDK for that. When told to, it checks
// the vendor's signature on the package first, as the user, so that nobody is offered a package root would
// refuse.
//
// The transfer runs with libcurl on a thread of the updater's own and streams into a temporary file beside
// the destination that is renamed into place only when the package is complete, so a failed or cancelled
// download leaves no partial package and two updaters never write one file together.
// The 15-second inactivity time-out, the progress throttle and the retry wait are scheduler timers; curl's
// low-speed limit ends a trickle that keeps the inactivity time-out away. A package over its size limit is
// refused as it streams. A detached signature of the package, when one is set, is downloaded the same way
// just before it, and gpgv checks it on the transfer's thread once the package is in place. Every report
// reaches the delegate on the main queue, in the order the changes happened, and only while both still
// exist.

#include "platform/Scheduler.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Bundle;
class Timer;
} // namespace platform
namespace updates {
struct SignatureCheck;
}

class AUUpdater;
class QThread;

// Receives an updater's reports on the main queue. The updater holds it weakly: a delegate that is
// destroyed first receives nothing more.
class AUUpdaterDelegate {
public:
    AUUpdaterDelegate() = default;
    AUUpdaterDelegate(const AUUpdaterDelegate&) : AUUpdaterDelegate() {}
    AUUpdaterDelegate& operator=(const AUUpdaterDelegate&) { return *this; }
    virtual ~AUUpdaterDelegate() { *m_self = nullptr; }

    // The package is complete at the destination (and its signature checked, when asked for).
    virtual void updaterWantsToInstallUpdateWithCriticalStatus(AUUpdater& updater, bool critical) = 0;
    // `failed` comes when the download failed after its retry or the package was refused:
    // AUUpdater::lastFailure() says which and why.
    virtual void updaterDidChangeState(AUUpdater& updater, int state);
    virtual void updaterDidChangeProgress(AUUpdater& updater, double progress);

private:
    friend class AUUpdater;
    std::shared_ptr<AUUpdaterDelegate*> m_self = std::make_shared<AUUpdaterDelegate*>(this);
};

class AUUpdater {
public:
    // Stored states; `failed` is only ever reported, after the retry failed too. Nothing installs here any
    // more (the SDK does), so `installing` is never reached.
    enum State : int { idle = 0, downloading = 1, downloaded = 2, installing = 3, failed = 4 };

    static constexpr double inactivityTimeout = 15.0;
    // The most a package may be when the server announces no length; an announced length is a limit too.
    static constexpr qint64 maximumPackageBytes = 512LL * 1024 * 1024;
    static constexpr qint64 maximumSignatureBytes = 64 * 1024;
    static constexpr double defaultRetryInterval = 5.0;
    // A server that sends less than this many bytes in this long ends the attempt: a trickle that the
    // quiet time-out never sees would keep a download going for ever. A slow line is not a trickle.
    static constexpr long lowSpeedBytes = 1024;
    static constexpr long lowSpeedSeconds = 60;

    static std::unique_ptr<AUUpdater> updaterWithBundle(const platform::Bundle& bundle, const QString& host,
                                                        const QString& destination, const QString& channel,
                                                        qint64 percentile);
    AUUpdater(const platform::Bundle& bundle, QString host, QString destination, QString channel,
              qint64 percentile);
    // Cancels what runs and waits for the transfer thread; call it on the main thread. The thread also ends
    // when the application is destroyed, should the updater outlive it.
    ~AUUpdater();
    AUUpdater(const AUUpdater&) = delete;
    AUUpdater& operator=(const AUUpdater&) = delete;

    AUUpdaterDelegate* delegate() const;
    void setDelegate(AUUpdaterDelegate* delegate);

    const QString& host() const { return m_host; }
    const QString& destination() const { return m_destination; }
    const QString& channel() const { return m_channel; }
    qint64 percentile() const { return m_percentile; }
    double interval() const { return m_interval; }
    void setInterval(double seconds) { m_interval = seconds; }
    // Lowers (or raises) `maximumPackageBytes` for this updater.
    void setSizeLimit(qint64 bytes);
    // Shortens (or lengthens) `lowSpeedSeconds` for this updater's next requests.
    void setLowSpeedTime(long seconds);
    // Each package must carry the vendor's detached signature: downloaded from `url` to `destination` just
    // before the package, it must be a good one by a key of `keyring` (gpgv's judgement) before the package
    // is handed over. Without a `url` the package is refused before its download. An updater never told so
    // downloads the package alone and checks nothing.
    void setSignature(const QString& url, const QString& destination, const QString& keyring);

    // Why the last attempt reported `failed`.
    struct Failure {
        bool refused = false; // the package or its signature, not the download: not tried again
        QString message;      // a sentence for the user
    };
    const Failure& lastFailure() const { return m_failure; }

    int state() const;
    bool isCritical() const;
    // 0 while the server has not said how long the package is.
    qint64 totalBytes() const;
    qint64 downloadedBytes() const;
    qint64 attemptsIfDownloadFailed() const;
    double progress() const;

    // Downloads afresh, also after a finished or failed download: back to idle, a pending retry and its
    // count dropped, then checkForUpdates(). A transfer already running goes on instead.
    void downloadUpdate();
    // Starts a download when idle; otherwise changes nothing.
    void checkForUpdates();
    // Stops the transfer or the wait for its retry, and wins over a transfer that ends meanwhile: a package
    // whose wish to install has not been delivered is removed and never offered. Not a failure: nothing is
    // retried, and only the return to idle is reported (when a transfer was running or ending).
    void cancelUpdateDownload();
    // Removes the package at the destination; a missing file or a failed removal is ignored.
    void deleteDownloadedUpdate();
    // Leaves the refused package and its signature where they are until the next download of any updater,
    // in this run or a later one, removes them: at most one refused package stays on disk.
    void setAsideRefusedUpdate() const;

    // Ends every transfer thread, dropping what runs; done as the application ends, or when the quit road
    // asks before it.
    static void stopThreadsBeforeTheApplicationEnds();

private:
    struct Shared;
    class Transfer;

    void post(std::function<void(AUUpdater&, AUUpdaterDelegate*)> report) const;
    void reportState(int state) const;
    // False when the transfer cannot run: libcurl is missing or cannot be set up.
    bool ensureThread();
    // Ends the transfer thread, dropping what runs, and waits for it.
    void stopThread();
    void armInactivityTimer(std::uint64_t generation, double seconds);
    void onInactivityTimer(std::uint64_t generation);
    void onTransferFailed(std::uint64_t generation, const QString& reason, bool signatureMissing);
    void onTransferFinished(std::uint64_t generation);
    void onSignatureChecked(std::uint64_t generation, const updates::SignatureCheck& check);
    void handOver(std::uint64_t generation);
    // Ends the attempt without a retry; what it put in place stays, set aside.
    void refuse(const QString& message);
    void onTransferProgress(std::uint64_t generation);
    void reportProgress();
    // Makes every report of the current attempt stale; removes a package it put in place that was never
    // handed over.
    void dropAttempt();

    QString m_host;
    QString m_destination;
    QString m_signatureUrl;
    QString m_signatureDestination;
    std::optional<QString> m_keyring; // set: the signature is required and checked
    Failure m_failure;
    QString m_channel;
    qint64 m_percentile = 0;
    double m_interval = defaultRetryInterval;

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<AUUpdaterDelegate*> m_delegate;
    QThread* m_thread = nullptr;
    Transfer* m_transfer = nullptr;
    std::shared_ptr<platform::Timer> m_retryTimer;
    std::shared_ptr<platform::Timer> m_inactivityTimer;
    std::shared_ptr<platform::Timer> m_progressTimer;
    // Downloaded, with the wish to install still on the main queue.
    bool m_wishPending = false;
};
