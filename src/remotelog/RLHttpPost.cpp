#include "remotelog/RLHttpPost.h"

#include "platform/TlsTrust.h"

#include <QDataStream>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace remotelog {

void sendPost(QNetworkAccessManager* manager, const RLHttpPost& post, RLHttpClient::Done done) {
    QNetworkRequest request(post.url);
    for (const auto& [name, value] : post.headers) {
        request.setRawHeader(name, value);
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(post.timeoutMs));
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
        done(response);
    });
}

namespace {

// Both ends are built from this tree: one version, fixed.
constexpr auto streamVersion = QDataStream::Qt_6_0;

template <typename Write>
QByteArray encoded(Write write) {
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    write(out);
    return frame;
}

template <typename Read>
auto decoded(const QByteArray& frame, Read read)
    -> std::optional<decltype(read(std::declval<QDataStream&>()))> {
    QDataStream in(frame);
    in.setVersion(streamVersion);
    auto value = read(in);
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QByteArray encodePost(const RLHttpPost& post) {
    return encoded([&](QDataStream& out) {
        out << post.url << post.headers << post.body << post.timeoutMs << post.answerLimit;
    });
}

std::optional<RLHttpPost> decodePost(const QByteArray& frame) {
    return decoded(frame, [](QDataStream& in) {
        RLHttpPost post;
        in >> post.url >> post.headers >> post.body >> post.timeoutMs >> post.answerLimit;
        return post;
    });
}

QByteArray encodeResponse(const RLHttpResponse& response) {
    return encoded([&](QDataStream& out) {
        out << qint32(response.status) << response.body << response.transportError;
    });
}

std::optional<RLHttpResponse> decodeResponse(const QByteArray& frame) {
    return decoded(frame, [](QDataStream& in) {
        RLHttpResponse response;
        qint32 status = 0;
        in >> status >> response.body >> response.transportError;
        response.status = status;
        return response;
    });
}

} // namespace remotelog
