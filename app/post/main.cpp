// veltrix-post: makes one of the client's https posts and ends. The client starts it for each one so that
// the TLS stack (OpenSSL and Qt's backend, about 6 MiB that stay once loaded) and the parsing of what the
// service sends over it live only as long as the post. It reads the post's frame on its standard input and
// writes the answer's on its standard output (remotelog/RLHttpPost.h); the body never goes on the command
// line or in the environment.
#include "remotelog/RLHttpPost.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The only regular expression this program compiles is Qt's TLS backend's, matched against the
    // certificate folders' names once: Qt's just-in-time engine would be 0.2 MiB for it.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    }
    QCoreApplication application(argc, argv);
    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly)) {
        return 2;
    }
    const auto answer = [&](const remotelog::RLHttpResponse& response) {
        output.write(remotelog::encodeResponse(response));
        output.flush();
    };
    const std::optional<remotelog::RLHttpPost> post = remotelog::decodePost(input.readAll());
    if (!post) {
        remotelog::RLHttpResponse unread;
        unread.transportError = QStringLiteral("the post could not be read");
        answer(unread);
        return 1;
    }
    QNetworkAccessManager manager;
    remotelog::sendPost(&manager, *post, [&](const remotelog::RLHttpResponse& response) {
        answer(response);
        application.quit();
    });
    return application.exec();
}
