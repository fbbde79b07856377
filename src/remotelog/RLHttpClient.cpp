#include "remotelog/RLHttpClient.h"

#include "remotelog/RLHttpPost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace remotelog {

namespace {

// The https posts' child: beside the client's binary, or where the package installs it (relative to the
// client's binary, as the build tree has it too), named by the latter when neither holds it.
QString installedPostProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QStringLiteral("veltrix-post"));
    return QFileInfo(beside).isExecutable()
               ? beside
               : QDir::cleanPath(here.filePath(QStringLiteral(VELTRIX_POST_PROGRAM)));
}

// A child still running is killed and reaped, without its signals.
void endChild(QProcess* child) {
    child->disconnect();
    if (child->state() != QProcess::NotRunning) {
        child->kill();
        child->waitForFinished();
    }
}

// The requests' object: what is out goes with it, the https posts' children killed.
class Requests : public QObject {
public:
    ~Requests() override {
        for (QProcess* child : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            endChild(child);
        }
    }
};

} // namespace

RLHttpClient::RLHttpClient(std::chrono::milliseconds timeout, qint64 answerLimit, QString postProgram)
    : m_timeout(timeout), m_answerLimit(answerLimit), m_postProgram(std::move(postProgram)) {}

RLHttpClient::~RLHttpClient() {
    if (!m_requests) {
        return;
    }
    // The manager, its replies, the children and the lookups still out go with it; their handlers are
    // connected through it.
    if (m_requests->thread() == QThread::currentThread()) {
        delete m_requests;
    } else {
        m_requests->deleteLater();
    }
}

QString RLHttpClient::postProgram() const {
    return m_postProgram.isEmpty() ? installedPostProgram() : m_postProgram;
}

QObject* RLHttpClient::requests() {
    if (!m_requests) {
        m_requests = new Requests;
    }
    return m_requests;
}

namespace {

// Made for the first request sent, not for a lookup: a name that does not resolve costs no manager.
QNetworkAccessManager* managerIn(QObject* requests) {
    auto* manager = requests->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!manager) {
        manager = new QNetworkAccessManager(requests);
    }
    return manager;
}

// Once no request is out, the manager goes, and with it its thread and the connection it kept open for the
// next request. Posts come seconds apart at the most, so the next one connecting afresh costs less than
// keeping them; one sent meanwhile keeps the manager.
void dropWhenIdle(QNetworkAccessManager* manager) {
    QMetaObject::invokeMethod(
        manager,
        [manager] {
            const auto replies = manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
            if (std::ranges::none_of(replies, &QNetworkReply::isRunning)) {
                // Out of the next request's reach before it goes.
                manager->setParent(nullptr);
                manager->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

// The frame's lengths and a transport error's text around the body.
constexpr qint64 answerFrameOverhead = 64 * 1024;

// An https post, made by a child of its own: the TLS stack is loaded in the child for the post's duration
// only. The child is killed at the time-out, when its answer outgrows the limit, and when the client goes.
void postThroughChild(QObject* requests, const QString& program, const RLHttpPost& post,
                      RLHttpClient::Done done) {
    auto* child = new QProcess(requests);
    auto ended = std::make_shared<bool>(false);
    // Handed on through the event loop, so that `done` never runs within post() (a child that cannot start
    // says so within start()); queued on the child, it is dropped if the client goes first.
    const auto end = [child, ended, done = std::move(done)](const RLHttpResponse& response) {
        if (std::exchange(*ended, true)) {
            return;
        }
        child->disconnect();
        QMetaObject::invokeMethod(
            child,
            [child, done, response] {
                endChild(child);
                child->deleteLater();
                done(response);
            },
            Qt::QueuedConnection);
    };
    const auto failure = [](const QString& why) {
        RLHttpResponse response;
        response.transportError = why;
        return response;
    };

    if (!QFileInfo(program).isExecutable()) {
        end(failure(QStringLiteral("the program that makes https posts is missing: ") + program));
        return;
    }
    auto* timer = new QTimer(child);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, child,
                     [end, failure] { end(failure(QStringLiteral("timed out"))); });
    QObject::connect(child, &QProcess::readyReadStandardOutput, child,
                     [child, end, failure, limit = post.answerLimit] {
                         if (child->bytesAvailable() > limit + answerFrameOverhead) {
                             end(failure(QStringLiteral("answer too large")));
                         }
                     });
    QObject::connect(child, &QProcess::errorOccurred, child,
                     [child, end, failure](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             end(failure(QStringLiteral("the https post's program did not start: ") +
                                         child->errorString()));
                         }
                     });
    QObject::connect(
        child, &QProcess::finished, child,
        [child, end, failure, limit = post.answerLimit](int code, QProcess::ExitStatus status) {
            const std::optional<RLHttpResponse> answer = status == QProcess::NormalExit
                                                             ? decodeResponse(child->readAllStandardOutput())
                                                             : std::nullopt;
            if (!answer) {
                end(failure(QStringLiteral("the https post's program ended without an answer (%1)")
                                .arg(status == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(code)
                                                                    : child->errorString())));
            } else if (answer->body.size() > limit) {
                end(failure(QStringLiteral("answer too large")));
            } else {
                end(*answer);
            }
        });
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(program, {});
    if (child->state() != QProcess::NotRunning) {
        child->write(encodePost(post));
        child->closeWriteChannel();
    }
    timer->start(std::chrono::milliseconds(post.timeoutMs));
}

// Plain http in this process (the tests' loopback services); https through a child.
void send(QObject* requests, const QString& postProgram, const RLHttpPost& post, RLHttpClient::Done done) {
    if (post.url.scheme() == QLatin1String("https")) {
        postThroughChild(requests, postProgram, post, std::move(done));
        return;
    }
    QNetworkAccessManager* manager = managerIn(requests);
    sendPost(manager, post, [manager, done = std::move(done)](const RLHttpResponse& response) {
        // Before `done`, which may end the client and the manager with it.
        dropWhenIdle(manager);
        done(response);
    });
}

} // namespace

void RLHttpClient::post(const QUrl& url, const Headers& headers, const QByteArray& body, Done done) {
    const RLHttpPost post{url, headers, body, m_timeout.count(), m_answerLimit};
    // Looked up first, a name that does not resolve, as the built-in one, costs no child. The lookup ends
    // with the client.
    if (url.scheme() == QLatin1String("https") && QHostAddress(url.host()).isNull()) {
        // Bound to the requests' object, not to this client: a client dropped from another thread goes at
        // once, its object only later.
        QObject* const context = requests();
        QHostInfo::lookupHost(
            url.host(), context,
            [context, program = postProgram(), post, done = std::move(done)](const QHostInfo& found) {
                if (found.error() != QHostInfo::NoError) {
                    RLHttpResponse response;
                    response.transportError = found.errorString();
                    done(response);
                    return;
                }
                send(context, program, post, done);
            });
        return;
    }
    send(requests(), postProgram(), post, std::move(done));
}

} // namespace remotelog
