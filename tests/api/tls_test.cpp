// The backend over HTTPS, as an operator serves it with a certificate from files: a client that
// trusts the certificate's CA is answered; plain HTTP on the TLS port is closed unanswered and
// logged while the server goes on serving; and plain HTTP is refused on any address but loopback
// unless the operator says a TLS proxy sits in front.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <thread>

#include "api_harness.h"
#include "raw_socket.h"
#include "tls_test_support.h"

namespace korvani::api::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct HttpsAnswer {
    int status = 0;
    std::string body;
    std::string error;  // the TLS or transport failure, when there is no answer
};

// One HTTPS request that trusts only `ca_file` and checks the certificate names 127.0.0.1.
HttpsAnswer HttpsPost(std::uint16_t port, const std::string& ca_file, const std::string& target,
                      const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
    HttpsAnswer out;
    try {
        net::io_context io;
        ssl::context context(ssl::context::tls_client);
        context.load_verify_file(ca_file);
        context.set_verify_mode(ssl::verify_peer);
        ssl::stream<tcp::socket> stream(io, context);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(stream.native_handle()), "127.0.0.1");
        stream.next_layer().connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
        stream.handshake(ssl::stream_base::client);
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, "127.0.0.1");
        for (const auto& [k, v] : headers)
            req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        out.status = res.result_int();
        out.body = res.body();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

class TlsServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok()) << h.error();
        certs = MakeTestCertificates(h.dir);
        ASSERT_EQ(certs.error, "");
        ServerConfig sc;
        sc.port = 0;
        sc.threads = 2;
        sc.internal_secret = h.secret;
        sc.read_timeout_s = 3;
        sc.tls_certificate_file = certs.certificate_file;
        sc.tls_key_file = certs.key_file;
        server = std::make_unique<HttpServer>(*h.backend, sc);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    // A web call over HTTPS as the relay forwards it; the first reply.
    json Rpc(const std::string& ca_file, const std::string& call, const json& data,
             const SignedIn& who) {
        const auto a = HttpsPost(server->port(), ca_file, "/rpc/" + call,
                                 json{{"Method", call}, {"ActionCode", 0}, {"Data", data}}.dump(),
                                 {{"X-Korvani-Internal", h.secret},
                                  {"Content-Type", "application/json"},
                                  {"X-Korvani-User", who.user_id},
                                  {"X-Korvani-Device", who.device},
                                  {"X-Korvani-Token", who.token}});
        last_error = a.error;
        const json r = json::parse(a.body, nullptr, false);
        if (!r.is_object() || !r.contains("Replies") || r["Replies"].empty()) return json();
        return r["Replies"][0];
    }

    CapturedLog log;  // before the server, so that it outlives every line the server writes
    Harness h{Store::Sqlite};
    TestCertificates certs;
    std::unique_ptr<HttpServer> server;
    std::string last_error;
};

TEST_F(TlsServerTest, AClientTrustingTheCaIsServedOverTls) {
    const auto player = h.NewPlayer("9400000001", "secret1", "phone-1");
    const json r = Rpc(certs.ca_file, "getuserdata", {{"UserId", player.user_id}}, player);
    ASSERT_TRUE(r.is_object()) << last_error;
    EXPECT_TRUE(r.value("Status", false)) << r.dump();

    // A client that does not trust the certificate gets nothing from it.
    EXPECT_TRUE(
        Rpc(certs.other_ca_file, "getuserdata", {{"UserId", player.user_id}}, player).is_null());
    EXPECT_NE(last_error.find("certificate verify failed"), std::string::npos) << last_error;
}

TEST_F(TlsServerTest, PlainHttpOnTheTlsPortIsClosedUnansweredAndLogged) {
    const auto player = h.NewPlayer("9400000002", "secret1", "phone-1");
    for (int i = 0; i < 3; ++i) {
        RawConnection plain(server->port());
        ASSERT_TRUE(plain.ok());
        ASSERT_TRUE(
            plain.Send("POST /rpc/getuserdata HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "X-Korvani-Internal: " +
                       h.secret + "\r\nContent-Length: 2\r\n\r\n{}"));
        const std::string got = plain.Read(4000);
        EXPECT_EQ(got.find("HTTP/"), std::string::npos) << got;
        EXPECT_EQ(got.find("Replies"), std::string::npos) << got;
    }
    // Half a handshake, then silence: closed by the read timeout, not held forever.
    RawConnection silent(server->port());
    ASSERT_TRUE(silent.Send(std::string("\x16\x03\x01\x00\x50", 5)));
    const auto silent_start = std::chrono::steady_clock::now();
    silent.Read(10000);
    EXPECT_LT(std::chrono::steady_clock::now() - silent_start, std::chrono::seconds(8));

    EXPECT_TRUE(Rpc(certs.ca_file, "getuserdata", {{"UserId", player.user_id}}, player)
                    .value("Status", false))
        << last_error;
    EXPECT_NE(log.Text().find("TLS handshake(s) failed and closed"), std::string::npos)
        << log.Text();
}

TEST_F(TlsServerTest, AStopDoesNotWaitForAConnectionThatNeverShakesHands) {
    RawConnection silent(server->port());
    ASSERT_TRUE(silent.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // accepted, handshake pending
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    server->Wait();
    // Closed at once, not after the read timeout (3 s here) or the drain time (10 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(ListenSecurity, PlainHttpIsServedOnLoopbackOnlyUnlessATlsProxyIsInFront) {
    struct Case {
        const char* address;
        bool certificate, key, proxy;
        bool refused;
    };
    for (const Case& c : {
             Case{"127.0.0.1", false, false, false, false},
             Case{"127.0.0.2", false, false, false, false},
             Case{"::1", false, false, false, false},
             Case{"0.0.0.0", false, false, false, true},
             Case{"::", false, false, false, true},
             Case{"192.168.1.20", false, false, false, true},
             Case{"::ffff:10.0.0.1", false, false, false, true},
             Case{"0.0.0.0", false, false, true, false},
             Case{"192.168.1.20", true, true, false, false},
             Case{"127.0.0.1", true, false, false, true},  // a certificate without its key
             Case{"127.0.0.1", false, true, false, true},
         }) {
        ServerConfig sc;
        sc.address = c.address;
        sc.tls_certificate_file = c.certificate ? "server.pem" : "";
        sc.tls_key_file = c.key ? "server.key" : "";
        sc.behind_tls_proxy = c.proxy;
        const std::string why = ListenSecurityError(sc);
        EXPECT_EQ(!why.empty(), c.refused)
            << c.address << " " << c.certificate << c.key << c.proxy << ": " << why;
    }
}

TEST(ListenSecurity, TheProgramRefusesPlainHttpOnANonLoopbackAddressBeforeListening) {
    const std::string dir = MakeTempDir("korvani-tls-refusal-");
    // 192.0.2.1 is a documentation address no machine holds: even a server that wrongly went on
    // could not listen there, so nothing here ever listens beyond loopback. Bounded all the same.
    const std::string command = "timeout 20 " + std::string(KORVANI_API_BINARY) +
                                " --listen 192.0.2.1 --port 0" + " --data-dir " + dir +
                                "/data --log-level warn 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        output += buf;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("refusing to serve plain HTTP on 192.0.2.1"), std::string::npos)
        << output;
    EXPECT_NE(output.find("--behind-tls-proxy"), std::string::npos) << output;
    // Refused before anything was made.
    EXPECT_FALSE(std::filesystem::exists(dir + "/data"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvani::api::test
