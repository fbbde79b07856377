// The service's client against the loopback service: what goes out, and what each kind of answer becomes.
#include "remotelog/RLApiClient.h"

#include "support/RemoteLogService.h"

#include <QFile>

#include <chrono>

#include <gtest/gtest.h>

using namespace remotelog;
using remotelogtest::Service;
using remotelogtest::waitFor;

namespace {

struct ApiClientTest : ::testing::Test {
    Service service;
    RLHttpClient http{std::chrono::milliseconds(700)};
    RLApiClient api{service.base(), http};

    // Sends an issue and waits for its answer.
    std::optional<RLError> sendIssue() {
        bool answered = false;
        std::optional<RLError> result;
        api.sendIssue({{"title", "t"}, {"session_id", 12}}, [&](const std::optional<RLError>& error) {
            result = error;
            answered = true;
        });
        EXPECT_TRUE(waitFor(nullptr, [&] { return answered; }));
        return result;
    }
};

} // namespace

TEST_F(ApiClientTest, EveryAnswerButAJsonTwoHundredIsAnErrorOfItsKind) {
    const auto stall = [](Service& s) { s.server.serveStall("/api/issue", "{", 100); };
    const auto reset = [](Service& s) { s.server.serveReset("/api/issue", "{\"a\"", 100); };
    const struct {
        const char* name;
        std::function<void(Service&)> answer;
        std::optional<QString> domain;
        int code;
    } cases[] = {
        {"json", [](Service& s) { s.answerJson("issue", "{}"); }, std::nullopt, 0},
        {"empty 204", [](Service& s) { s.server.serveBody("/api/issue", {}, {}, 204); }, RLJsonErrorDomain,
         1},
        {"not json", [](Service& s) { s.answerJson("issue", "ok"); }, RLJsonErrorDomain, 1},
        {"404", [](Service& s) { s.answerStatus("issue", 404); }, RLApiClientErrorDomain, 404},
        {"408", [](Service& s) { s.answerStatus("issue", 408); }, RLApiClientErrorDomain, 408},
        {"429", [](Service& s) { s.answerStatus("issue", 429); }, RLApiClientErrorDomain, 429},
        {"503", [](Service& s) { s.answerStatus("issue", 503); }, RLApiClientErrorDomain, 503},
        {"stall", stall, RLNetworkErrorDomain, 0},
        {"reset", reset, RLNetworkErrorDomain, 0},
        {"over the limit", [](Service& s) { s.answerJson("issue", QByteArray(1024 * 1024 + 1, ' ')); },
         RLNetworkErrorDomain, 0},
    };
    for (const auto& c : cases) {
        c.answer(service);
        const auto error = sendIssue();
        EXPECT_EQ(error.has_value(), c.domain.has_value()) << c.name;
        if (error && c.domain) {
            EXPECT_EQ(error->domain, *c.domain) << c.name;
            EXPECT_EQ(error->code, c.code) << c.name;
        }
        service.server.releaseStalls();
    }
    EXPECT_EQ(RLError({RLApiClientErrorDomain, 404, {}}).isFinalRejection(), true);
    EXPECT_EQ(RLError({RLApiClientErrorDomain, 408, {}}).isFinalRejection(), false);
    EXPECT_EQ(RLError({RLApiClientErrorDomain, 429, {}}).isFinalRejection(), false);
}

TEST_F(ApiClientTest, RequestsCarryTheLibrarysHeadersAndTheSessionOnlyWhereTheBodyHasOne) {
    api.setAppToken(QStringLiteral("KEY"));
    api.setAppToken(std::nullopt); // an absent key keeps the one set
    bool done = false;
    api.sendSession({{"time", "now"}}, [&](const std::optional<RLError>& error, qint64 id) {
        EXPECT_FALSE(error);
        EXPECT_EQ(id, 1);
        done = true;
    });
    ASSERT_TRUE(waitFor(nullptr, [&] { return done; }));
    sendIssue();

    const auto session = service.received("session");
    const auto issue = service.received("issue");
    ASSERT_EQ(session.size(), 1);
    ASSERT_EQ(issue.size(), 1);
    for (const auto& request : {session.first(), issue.first()}) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("accept"), "application/json");
        EXPECT_EQ(request.header("x-app-token"), "KEY");
        EXPECT_TRUE(request.header("user-agent").endsWith(" remotelog-linux/37"))
            << request.header("user-agent").constData();
    }
    EXPECT_FALSE(session.first().headers.contains("x-app-session"));
    EXPECT_EQ(issue.first().header("x-app-session"), "12");
    EXPECT_EQ(Service::body(session.first()), (QJsonObject{{"time", "now"}}));
}

TEST_F(ApiClientTest, DeviceStatusAndSessionAnswersAreReadAndAMissingBatchSendsNothing) {
    service.answerJson("app/device-status",
                       R"({"logger_enabled":false,"latest_sdk_version":{"linux":38.5}})");
    bool answered = false;
    api.sendAppToken(QStringLiteral("KEY"), {{"udid", "d"}},
                     [&](bool enabled, const std::optional<RLError>& error, double latest) {
                         EXPECT_FALSE(enabled);
                         EXPECT_FALSE(error);
                         EXPECT_DOUBLE_EQ(latest, 38.5);
                         answered = true;
                     });
    ASSERT_TRUE(waitFor(nullptr, [&] { return answered; }));
    EXPECT_EQ(Service::body(service.received("app/device-status").first()),
              (QJsonObject{{"app_token", "KEY"}, {"device", QJsonObject{{"udid", "d"}}}}));

    service.answerJson("session", R"({"name":"no id"})");
    answered = false;
    api.sendSession({}, [&](const std::optional<RLError>& error, qint64) {
        EXPECT_TRUE(error) << "a session answer without an id is no success";
        answered = true;
    });
    ASSERT_TRUE(waitFor(nullptr, [&] { return answered; }));

    std::optional<RLError> missing;
    api.sendLogs(std::nullopt, [&](const std::optional<RLError>& error) { missing = error; });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain, RLApiClientErrorInvalidParametersDomain);
    EXPECT_EQ(missing->code, 1001);
    EXPECT_EQ(service.count("log/batch"), 0);
}

TEST(RLApiClientBase, TheEnvironmentsBaseIsTakenWithItsLastSlashAndWithoutItTheBuiltInNeverResolves) {
    const QByteArray previous = qgetenv("REMOTELOG_API_ENDPOINT");
    const struct {
        const char* set;
        const char* base;
    } cases[] = {
        {"http://127.0.0.1:9/api/", "http://127.0.0.1:9/api/session"},
        {"http://127.0.0.1:9/api", "http://127.0.0.1:9/api/session"},
    };
    for (const auto& c : cases) {
        qputenv("REMOTELOG_API_ENDPOINT", c.set);
        EXPECT_EQ(RLApiClient::defaultHost().resolved(QUrl("session")).toString(),
                  QString::fromLatin1(c.base))
            << c.set;
    }
    qunsetenv("REMOTELOG_API_ENDPOINT");
    EXPECT_TRUE(RLApiClient::defaultHost().host().endsWith(QStringLiteral(".example")));
    EXPECT_TRUE(RLApiClient::defaultHost().path().endsWith(QStringLiteral("api/")));
    qputenv("REMOTELOG_API_ENDPOINT", previous);
}

// The TLS stack stays resident once loaded: a name that never resolves (the built-in one) must not load it.
// (The test binary links libssl for its loopback servers; the client does not: Qt's backend tells.)
TEST(RLHttpClientTls, AnEncryptedPostToANameThatDoesNotResolveFailsWithoutLoadingTheTlsStack) {
    RLHttpClient http{std::chrono::milliseconds(2000)};
    std::optional<RLHttpResponse> answer;
    http.post(QUrl(QStringLiteral("https://remotelog.veltrix.invalid/api/session")), {}, "{}",
              [&](const RLHttpResponse& response) { answer = response; });
    ASSERT_TRUE(waitFor(nullptr, [&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->completed());
    EXPECT_FALSE(answer->transportError.isEmpty());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("opensslbackend"));
}

// The manager goes once no request is out: a post from an answer keeps its connection, a later one not.
TEST(RLHttpClientManager, APostFromAnAnswerKeepsTheConnectionAndOneAfterTheQuietConnectsAfresh) {
    Service service;
    RLHttpClient http{std::chrono::milliseconds(5000)};
    const QUrl session = service.base().resolved(QUrl(QStringLiteral("session")));
    int answered = 0;
    const RLHttpClient::Done count = [&](const RLHttpResponse& answer) { answered += answer.succeeded(); };
    http.post(session, {}, "{}", [&](const RLHttpResponse&) { http.post(session, {}, "{}", count); });
    ASSERT_TRUE(waitFor(nullptr, [&] { return answered == 1; }));
    remotelogtest::settle(nullptr, 100);
    http.post(session, {}, "{}", count);
    ASSERT_TRUE(waitFor(nullptr, [&] { return answered == 2; }));
    const auto requests = service.received(QByteArrayLiteral("session"));
    EXPECT_EQ(requests.value(1).clientPort, requests.value(0).clientPort);
    EXPECT_NE(requests.value(2).clientPort, requests.value(1).clientPort);
}

// An https post is made here as a plain one is. A 4 MiB batch read slowly but steadily goes through; one that
// the server stops reading ends a time-out after the last byte moved, not after its start; a client that goes
// hears nothing. Qt's time-out runs on real time, so the line and the time-out are 20 times the 48 KiB/s and
// the 60 s of a person's slow line.
TEST(RLHttpClientHttps, APostLastsWhileItsLineMovesAndEndsATimeOutAfterItStops) {
    EXPECT_EQ(RLHttpClient().timeout(), std::chrono::seconds(60));
    const QByteArray trusted = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(testsupport::LoopbackHttpServer::certificateFile()));
    using Server = testsupport::LoopbackHttpServer;
    constexpr auto timeout = std::chrono::seconds(3);
    constexpr qint64 line = 20 * 48 * 1024;
    const QByteArray batch(4 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        qint64 stallAfter;
        int status;
    } cases[] = {
        {"moving", -1, 200},
        {"stopped", 3 * 1024 * 1024, 0},
    };
    for (const auto& c : cases) {
        Server server(Server::Scheme::https, {line, c.stallAfter});
        server.serveBody("/api/log/batch", "{}");
        RLHttpClient http{timeout};
        std::optional<RLHttpResponse> answer;
        http.post(server.url(QStringLiteral("/api/log/batch")), {}, batch,
                  [&](const RLHttpResponse& response) { answer = response; });
        ASSERT_TRUE(waitFor(nullptr, [&] { return answer.has_value(); })) << c.name;
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->transportError.toStdString();
        if (c.status == 0) {
            // The client's last byte went into its system's send queue, a little before the server read it.
            EXPECT_GE(ended - server.lastBodyRead(), timeout / 2) << c.name;
        } else {
            EXPECT_EQ(server.requests().value(0).body.size(), batch.size()) << c.name;
        }
    }

    Server stalled(Server::Scheme::https, {line, 0});
    std::optional<RLHttpResponse> late;
    {
        RLHttpClient http{std::chrono::seconds(1)};
        http.post(stalled.url(QStringLiteral("/api/log/batch")), {}, batch,
                  [&](const RLHttpResponse& response) { late = response; });
        ASSERT_TRUE(
            waitFor(nullptr, [&] { return stalled.lastBodyRead() != decltype(stalled.lastBodyRead())(); }));
    }
    remotelogtest::settle(nullptr, 2000);
    EXPECT_FALSE(late.has_value()) << late->transportError.toStdString();
    qputenv("SSL_CERT_FILE", trusted);
}
