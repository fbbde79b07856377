#pragma once

#include "remotelog/RLHttpClient.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace remotelog {

// One POST as RLHttpClient makes it, in its own process (plain http) or in the short-lived child that makes
// its https ones (app/post), and the frames the two exchange over the child's standard input and output.
struct RLHttpPost {
    QUrl url;
    RLHttpClient::Headers headers;
    QByteArray body;
    qint64 timeoutMs = 0;
    qint64 answerLimit = 0;
};

// Sends `post` through `manager` (no cache, its transfer time-out, the client's TLS trust over https) and
// ends in `done` once, on the manager's thread: an answer over the limit, a 2xx broken off or one shorter
// than its declared length is no answer.
void sendPost(QNetworkAccessManager* manager, const RLHttpPost& post, RLHttpClient::Done done);

// Length-prefixed frames (QDataStream). A frame that does not read whole, or has bytes after it, is none.
QByteArray encodePost(const RLHttpPost& post);
std::optional<RLHttpPost> decodePost(const QByteArray& frame);
QByteArray encodeResponse(const RLHttpResponse& response);
std::optional<RLHttpResponse> decodeResponse(const QByteArray& frame);

} // namespace remotelog
