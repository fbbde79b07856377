#include "remotelog/RLHttpClient.h"

#include "platform/TlsTrust.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>
#include <memory>

namespace remotelog {

RLHttpClient::RLHttpClient(std::chrono::milliseconds timeout, qint64 answerLimit)
    : m_timeout(timeout), m_answerLimit(answerLimit) {}

RLHttpClient::~RLHttpClient() {
    if (!m_requests) {
        return;
    }
    // The manager, its replies and the lookups still out go with it; their handlers are connected through it.
    if (m_requests->thread() == QThread::currentThread()) {
        delete m_requests;
    } else {
        m_requests->deleteLater();
    }
}

QObject* RLHttpClient::requests() {
    if (!m_requests) {
        m_requests = new QObject;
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
// next request (over https, the TLS connection's buffers and context). Posts come seconds apart at the most,
// so the next one connecting afresh costs less than keeping them; one sent meanwhile keeps the manager.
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

struct Post {
    QUrl url;
    RLHttpClient::Headers headers;
    QByteArray body;
    std::chrono::milliseconds timeout;
    qint64 answerLimit;
};

// Qt's transfer time-out starts again at every byte it hands to the system or receives: a large batch on a
// slow line goes through, a line that stops moving ends the post.
void send(QNetworkAccessManager* manager, const Post& post, RLHttpClient::Done done) {
    QNetworkRequest request(post.url);
    for (const auto& [name, value] : post.headers) {
        request.setRawHeader(name, value);
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(post.timeout.count()));
    if (post.url.scheme() == QLatin1String("https")) {
        request.setSslConfiguration(platform::tlsConfiguration());
    }
    QNetworkReply* reply = manager->post(request, post.body);

    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, limit = post.answerLimit](qint64 received, qint64) {
                         if (received > limit && !*tooLarge) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        RLHttpResponse response;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool broken = reply->error() != QNetworkReply::NoError;
        if (*tooLarge) {
            response.transportError = QStringLiteral("answer too large");
        } else if (status <= 0 || (broken && status >= 200 && status <= 299)) {
            // No status, or a 2xx whose body broke off: no complete answer.
            response.transportError = reply->errorString();
            if (response.transportError.isEmpty()) {
                response.transportError = QStringLiteral("no answer");
            }
        } else {
            response.status = status;
            response.body = reply->readAll();
            // A connection reset mid-answer can end without an error: the length tells.
            bool declared = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
            if (declared && response.body.size() < length) {
                response = {};
                response.transportError = QStringLiteral("answer cut off");
            }
        }
        // Before `done`, which may end the client and the manager with it.
        dropWhenIdle(reply->manager());
        done(response);
    });
}

} // namespace

void RLHttpClient::post(const QUrl& url, const Headers& headers, const QByteArray& body, Done done) {
    const Post post{url, headers, body, m_timeout, m_answerLimit};
    // An encrypted request loads the TLS stack (libssl, libcrypto and Qt's backend: about 6 MiB that stay
    // resident) before the name is looked up. Looked up first, a name that does not resolve, as the built-in
    // one, costs nothing of it. The lookup ends with the client.
    if (url.scheme() == QLatin1String("https") && QHostAddress(url.host()).isNull()) {
        // Bound to the requests' object, not to this client: a client dropped from another thread goes at
        // once, its object only later.
        QObject* const context = requests();
        QHostInfo::lookupHost(url.host(), context,
                              [context, post, done = std::move(done)](const QHostInfo& found) {
                                  if (found.error() != QHostInfo::NoError) {
                                      RLHttpResponse response;
                                      response.transportError = found.errorString();
                                      done(response);
                                      return;
                                  }
                                  send(managerIn(context), post, done);
                              });
        return;
    }
    send(managerIn(requests()), post, std::move(done));
}

} // namespace remotelog
