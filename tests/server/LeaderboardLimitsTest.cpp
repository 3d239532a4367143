// What guards the server beyond the protocol itself: rate limits by address and by player, and TLS.
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>

namespace sl::test {
namespace {

using nlohmann::json;

TEST(LeaderboardLimits, AnAddressAndAPlayerOverTheirRateGet429UntilTheBucketRefills) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    std::atomic<int64_t> now{1800000000000};
    server::ServerConfig config;
    config.api.addressPerSecond = 10;
    config.api.addressBurst = 10;
    config.api.playerPerSecond = 1;
    config.api.playerBurst = 3;
    config.api.clock = [&] { return now.load(); };
    TestServer server(*store, config);
    auto client = server.Client();

    auto session = [&](const char* secret) {
        return Call(*client, "POST", "/v1/session", json{{"deviceSecret", secret}}.dump())
            .body.value("token", "");
    };
    std::string a = session("rate-device-aaaaaaaa");
    std::string b = session("rate-device-bbbbbbbb");
    auto me = [&](const std::string& token) {
        return Call(*client, "GET", "/v1/boards/LiveLeader/me", "", token).status;
    };
    EXPECT_EQ(me(a), 404);
    EXPECT_EQ(me(a), 404);
    EXPECT_EQ(me(a), 404);
    auto limited = client->Get("/v1/boards/LiveLeader/me", {{"Authorization", "Bearer " + a}});
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "1");
    EXPECT_TRUE(json::parse(limited->body, nullptr, false).contains("error")) << limited->body;
    EXPECT_EQ(me(b), 404) << "another player on the same address has a bucket of their own";

    // Seven of the address's ten are spent; three more and the address is out too.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Call(*client, "GET", "/v1/boards/LiveLeader/top").status, 200);
    EXPECT_EQ(Call(*client, "GET", "/v1/boards/LiveLeader/top").status, 429);
    EXPECT_EQ(
        Call(*client, "POST", "/v1/session", json{{"deviceSecret", "rate-device-cccccccc"}}.dump()).status,
        429);
    EXPECT_EQ(Call(*client, "GET", "/health").status, 200) << "health checks are never limited";

    now += 1000;
    EXPECT_EQ(me(a), 404);
    EXPECT_EQ(me(a), 429);
    store->Close();
}

TEST(LeaderboardLimits, WithACertificateAndKeyTheServerSpeaksHttpsOnly) {
    server::ServerLog::SetQuiet(true);
    TempDir dir;
    const std::string cert = dir.str() + "/cert.pem", key = dir.str() + "/key.pem";
    ProcessResult made =
        RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                   "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                   key + " -out " + cert);
    ASSERT_EQ(made.code, 0) << made.output;
    auto store = server::LeaderboardStore::Open(dir.str() + "/lb.db");
    server::ServerConfig config;
    config.tlsCert = cert;
    config.tlsKey = key;
    TestServer server(*store, config);

    httplib::SSLClient tls("127.0.0.1", server.port());
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    auto health = tls.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    auto session =
        tls.Post("/v1/session", json{{"deviceSecret", "tls-device-0123456789"}}.dump(), "application/json");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 200);

    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(2);
    auto refused = plain.Get("/health");
    EXPECT_TRUE(!refused || refused->status != 200) << "plain HTTP was answered on the HTTPS port";
    store->Close();
}

} // namespace
} // namespace sl::test
