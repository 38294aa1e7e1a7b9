// The relay's hop to the real backend (SQLite, in this process): the session a connection was
// authenticated with travels with every web call, a session is good only on its own device, and
// a forward that is repeated on the way (a lost answer, a request delivered twice) pays once.
// Between the relay and the backend sits a loopback forwarder that can lose answers or deliver a
// request twice.
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "api_harness.h"
#include "relay_harness.h"
#include "tls_test_support.h"

namespace korvani::relay::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Forwards each HTTP request of the relay to the backend on a connection of its own. For the
// path given to Misbehave it either loses the backend's answer (the relay's connection is closed
// without it) or delivers the request twice, a number of times.
class HopForwarder {
  public:
    enum class Fault { kNone, kLoseAnswer, kDeliverTwice };
    explicit HopForwarder(std::uint16_t upstream)
        : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), upstream_(upstream) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~HopForwarder() {
        stop_ = true;
        try {
            asio::io_context io;
            tcp::socket s(io);
            s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_));
        } catch (...) {
        }
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void Misbehave(const std::string& path, Fault fault, int times) {
        std::lock_guard lock(mu_);
        path_ = path;
        fault_ = fault;
        times_ = times;
    }
    // The X-Korvani-Request header of every request for `path` the relay sent, in order.
    std::vector<std::string> RequestIds(const std::string& path) {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& [p, id] : seen_)
            if (p == path) out.push_back(id);
        return out;
    }

  private:
    http::response<http::string_body> Exchange(const http::request<http::string_body>& request) {
        asio::io_context io;
        tcp::socket up(io);
        up.connect(tcp::endpoint(asio::ip::address_v4::loopback(), upstream_));
        http::write(up, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(up, buffer, response);
        beast::error_code ec;
        up.shutdown(tcp::socket::shutdown_both, ec);
        return response;
    }

    void Serve() {
        while (!stop_) {
            tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec || stop_) break;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(socket, buffer, request, ec);
            if (ec) continue;
            const std::string path(request.target());
            Fault fault = Fault::kNone;
            {
                std::lock_guard lock(mu_);
                seen_.emplace_back(path, std::string(request["X-Korvani-Request"]));
                if (path == path_ && times_ > 0) {
                    fault = fault_;
                    --times_;
                }
            }
            try {
                auto response = Exchange(request);
                if (fault == Fault::kDeliverTwice) response = Exchange(request);
                if (fault == Fault::kLoseAnswer) {
                    socket.close(ec);
                    continue;
                }
                http::write(socket, response, ec);
            } catch (const std::exception&) {
            }
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::uint16_t upstream_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::string path_;
    Fault fault_ = Fault::kNone;
    int times_ = 0;
    std::vector<std::pair<std::string, std::string>> seen_;
};

class RelayBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backend.ok()) << backend.error();
        forwarder = std::make_unique<HopForwarder>(backend.port);
        Config config;
        config.port = 0;
        config.status_port = 0;
        config.threads = 2;
        config.backend_url = forwarder->Url();
        config.internal_secret = backend.secret;
        config.backend_timeout_ms = 3000;
        relay = std::make_unique<RelayServer>(config, plugins);
        std::string error;
        ASSERT_TRUE(relay->Start(error)) << error;
    }
    void TearDown() override {
        probes.clear();
        if (relay) relay->Stop(std::chrono::milliseconds(500));
    }

    Probe* Connect(const std::string& token, const std::string& device) {
        probes.push_back(std::make_unique<Probe>());
        Probe* p = probes.back().get();
        relayclient::ClientSettings s;
        s.port = relay->Port();
        s.token = token;
        s.device_id = device;
        p->client.Connect(s);
        EXPECT_TRUE(WaitUntil([&] { return p->client.IsConnectedAndReady(); }));
        return p;
    }
    bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 8000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t ran = 0;
            for (auto& p : probes)
                ran += p->client.Poll();
            if (done()) return true;
            if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A web call as the client sends it; the reply record, or null after an error or no answer.
    json Call(Probe* p, const std::string& method, const json& data) {
        const std::size_t replies = p->rec.rpc_replies.size(), errors = p->rec.errors.size();
        p->client.WebRpc(method,
                         json{{"Method", method}, {"ActionCode", 0}, {"Data", data}}.dump());
        if (!WaitUntil([&] {
                return p->rec.rpc_replies.size() > replies || p->rec.errors.size() > errors;
            }))
            return json();
        if (p->rec.rpc_replies.size() == replies) return json();
        return json::parse(p->rec.rpc_replies[replies], nullptr, false);
    }
    // Signs `mobile` in on a connection that may name no device.
    Probe* SignIn(const std::string& mobile, const std::string& hello_device,
                  const std::string& device_param) {
        Probe* p = Connect("", hello_device);
        const json r = Call(p, "createuserprofile",
                            {{"registerType", "Login"},
                             {"userName", mobile},
                             {"password", "secret1"},
                             {"deviceId", device_param}});
        EXPECT_TRUE(r.is_object() && r.value("Status", false)) << r.dump();
        EXPECT_TRUE(WaitUntil([&] { return !p->rec.bound_token.empty(); }));
        return p;
    }
    api::Minor Winnings(const std::string& user) {
        return backend.backend->BalancesOf(user)->winnings;
    }
    int Withdrawals(const std::string& user) {
        int count = 0;
        backend.db->Read([&](soci::session& sql) {
            sql << "SELECT COUNT(*) FROM withdrawals WHERE user_id = :u", soci::use(user),
                soci::into(count);
        });
        return count;
    }

    api::test::Harness backend{api::test::Store::Sqlite};
    std::unique_ptr<HopForwarder> forwarder;
    PluginRegistry plugins;
    std::unique_ptr<RelayServer> relay;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(RelayBackendTest, AConnectionWhoseSessionWasReplacedHearsLogout) {
    const auto player = backend.NewPlayer("9300000001", "secret1", "phone-1");
    // The first connection names no device, as an old client or a hand-written one may do.
    Probe* first = SignIn(player.mobile, "", "phone-1");
    EXPECT_TRUE(Call(first, "getuserdata", {{"UserId", player.user_id}}).value("Status", false));

    Probe* second = SignIn(player.mobile, "phone-2", "phone-2");
    EXPECT_TRUE(Call(second, "getuserdata", {{"UserId", player.user_id}}).value("Status", false));

    const api::Minor bonus_before = backend.backend->BalancesOf(player.user_id)->bonus;
    for (const char* call : {"getuserdata", "colletoffer", "redeemvideobonus"}) {
        const json r = Call(first, call, {{"UserId", player.user_id}});
        ASSERT_TRUE(r.is_object()) << call;
        EXPECT_FALSE(r["Status"]) << call;
        // What the client's profile refresh reads as "signed in elsewhere": the exact message
        // with a non-null Data.
        EXPECT_EQ(r["Message"], "Logout") << call;
        EXPECT_TRUE(r["Data"].is_object()) << call;
        EXPECT_EQ(r["Method"], call);
    }
    EXPECT_EQ(backend.backend->BalancesOf(player.user_id)->bonus, bonus_before);
    EXPECT_TRUE(Call(second, "getuserdata", {{"UserId", player.user_id}}).value("Status", false));
}

TEST_F(RelayBackendTest, ATokenPresentedFromAnotherDeviceIsRefusedAtHello) {
    const auto player = backend.NewPlayer("9300000002", "secret1", "phone-1");
    Probe* signed_in = SignIn(player.mobile, "phone-1", "phone-1");
    const std::string token = signed_in->rec.bound_token;

    Probe* other = Connect(token, "phone-2");
    EXPECT_EQ(other->client.UserId(), "");
    EXPECT_EQ(other->client.Token(), "");  // the library forgets a refused token

    // What the relay says, read off the wire.
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), relay->Port()));
    ws.handshake("127.0.0.1", "/");
    ws.write(asio::buffer(json{
        {"op", "hello"},
        {"protocol", 1},
        {"game_version", "v2.1"},
        {"token", token},
        {"device", "phone-3"}}.dump()));
    beast::flat_buffer buffer;
    ws.read(buffer);
    const json welcome = json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(welcome["op"], "welcome");
    EXPECT_EQ(welcome["auth"], "rejected");
    EXPECT_EQ(welcome["user_id"], "");
    EXPECT_EQ(welcome["message"], "This sign-in belongs to another device, please sign in again");
    beast::error_code ec;
    ws.next_layer().close(ec);

    // The device that signed in may come back with it, and the session still serves it.
    Probe* again = Connect(token, "phone-1");
    EXPECT_EQ(again->client.UserId(), player.user_id);
    EXPECT_TRUE(Call(again, "getuserdata", {{"UserId", player.user_id}}).value("Status", false));
}

TEST_F(RelayBackendTest, AWithdrawalForwardedTwicePaysOnce) {
    const auto player = backend.NewPlayer("9300000003", "secret1", "phone-1");
    std::string error;
    ASSERT_TRUE(backend.backend->GrantGold(player.user_id, 1000 * api::kMinorPerUnit,
                                           api::Purse::Winnings, "e2e", error))
        << error;
    Probe* p = SignIn(player.mobile, "phone-1", "phone-1");
    ASSERT_TRUE(Call(p, "setupiid", {{"UserId", player.user_id}, {"UPIId", "player@upi"}})
                    .value("Status", false));
    const json withdrawal = {
        {"UserId", player.user_id}, {"Amount", "100"}, {"Method", "UPI"}, {"IsPaytmAc", "False"}};
    const std::string path = "/rpc/withdrawalrequest";
    struct Case {
        const char* what;
        HopForwarder::Fault fault;
    };
    int expected = 0;
    for (const Case& c : {Case{"answer lost", HopForwarder::Fault::kLoseAnswer},
                          Case{"delivered twice", HopForwarder::Fault::kDeliverTwice},
                          Case{"no fault", HopForwarder::Fault::kNone}}) {
        const api::Minor before = Winnings(player.user_id);
        const std::size_t ids_before = forwarder->RequestIds(path).size();
        forwarder->Misbehave(path, c.fault, 1);
        const json r = Call(p, "withdrawalrequest", withdrawal);
        ++expected;
        EXPECT_TRUE(r.is_object()) << c.what << ": no reply";
        EXPECT_TRUE(r.is_object() && r["Status"] == true) << c.what << " " << r.dump();
        EXPECT_EQ(before - Winnings(player.user_id), 100 * api::kMinorPerUnit) << c.what;
        EXPECT_EQ(Withdrawals(player.user_id), expected) << c.what;
        const auto ids = forwarder->RequestIds(path);
        ASSERT_GT(ids.size(), ids_before) << c.what;
        // Every attempt of one forward carries one id; a new call carries a new one.
        for (std::size_t i = ids_before; i < ids.size(); ++i) {
            EXPECT_FALSE(ids[i].empty()) << c.what;
            EXPECT_EQ(ids[i], ids[ids_before]) << c.what;
        }
        if (ids_before > 0) {
            EXPECT_NE(ids[ids_before], ids[ids_before - 1]) << c.what;
        }
        // One withdrawal waits for the operator at a time: pay this one before the next.
        for (const auto& w : json::parse(backend.backend->PendingWithdrawalsJson())) {
            std::string decide_error;
            EXPECT_TRUE(backend.backend->DecideWithdrawal(w["Id"], true, decide_error))
                << decide_error;
        }
    }
    EXPECT_TRUE(backend.LedgerBalanced());
}

// The hop over HTTPS: the backend serves a throw-away certificate, and the relay verifies it
// against the CA file it is given.
class RelayTlsBackendTest : public RelayBackendTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backend.ok()) << backend.error();
        certs = api::test::MakeTestCertificates(backend.dir);
        ASSERT_EQ(certs.error, "");
        api::ServerConfig sc;
        sc.port = 0;
        sc.threads = 2;
        sc.internal_secret = backend.secret;
        sc.tls_certificate_file = certs.certificate_file;
        sc.tls_key_file = certs.key_file;
        tls_backend = std::make_unique<api::HttpServer>(*backend.backend, sc);
        std::string error;
        ASSERT_TRUE(tls_backend->Start(error)) << error;
    }
    void StartRelay(const std::string& host, const std::string& ca_file) {
        Config config;
        config.port = 0;
        config.status_port = 0;
        config.threads = 2;
        config.backend_url = "https://" + host + ":" + std::to_string(tls_backend->port()) + "/";
        config.backend_ca_file = ca_file;
        config.internal_secret = backend.secret;
        config.backend_timeout_ms = 3000;
        relay = std::make_unique<RelayServer>(config, plugins);
        std::string error;
        ASSERT_TRUE(relay->Start(error)) << error;
    }

    // A sign-in through the relay whose forwarded call cannot reach the backend: refused, and the
    // connection stays unbound.
    void ExpectSignInFails(const std::string& mobile) {
        Probe* p = Connect("", "phone-1");
        const json r = Call(p, "createuserprofile",
                            {{"registerType", "Login"},
                             {"userName", mobile},
                             {"password", "secret1"},
                             {"deviceId", "phone-1"}});
        EXPECT_FALSE(r.is_object() && r.value("Status", false)) << r.dump();
        EXPECT_TRUE(p->rec.bound_token.empty());
    }

    api::test::CapturedLog log;
    api::test::TestCertificates certs;
    std::unique_ptr<api::HttpServer> tls_backend;
};

TEST_F(RelayTlsBackendTest, APlayerSignsInThroughAVerifiedHttpsBackendAndReadsTheProfile) {
    // By address (the certificate's IP name) and by host name (its DNS name).
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        StartRelay(host, certs.ca_file);
        const std::string mobile = host == "localhost" ? "9300000012" : "9300000011";
        const auto player = backend.NewPlayer(mobile, "secret1", "phone-1");
        Probe* p = SignIn(player.mobile, "phone-1", "phone-1");
        const json profile = Call(p, "getuserdata", {{"UserId", player.user_id}});
        EXPECT_TRUE(profile.value("Status", false)) << host << " " << profile.dump();
        probes.clear();
        relay->Stop(std::chrono::milliseconds(500));
    }
}

TEST_F(RelayTlsBackendTest, ABackendWhoseCertificateDoesNotVerifyFailsTheCallAndTheLogSaysWhy) {
    StartRelay("127.0.0.1", certs.other_ca_file);
    const auto player = backend.NewPlayer("9300000013", "secret1", "phone-1");
    ExpectSignInFails(player.mobile);
    const std::string text = log.Text();
    EXPECT_NE(text.find("TLS handshake failed"), std::string::npos) << text;
    EXPECT_NE(text.find("the backend's certificate is not trusted"), std::string::npos) << text;
}

TEST_F(RelayTlsBackendTest, ACertificateForAnotherHostFailsTheCall) {
    // The same backend and certificate (issued to 127.0.0.1 and localhost), reached at another
    // loopback address: the chain verifies, the name does not.
    api::ServerConfig sc;
    sc.address = "127.0.0.2";
    sc.port = 0;
    sc.threads = 1;
    sc.internal_secret = backend.secret;
    sc.tls_certificate_file = certs.certificate_file;
    sc.tls_key_file = certs.key_file;
    api::HttpServer elsewhere(*backend.backend, sc);
    std::string error;
    ASSERT_TRUE(elsewhere.Start(error)) << error;
    Config config;
    config.port = 0;
    config.status_port = 0;
    config.threads = 2;
    config.backend_url = "https://127.0.0.2:" + std::to_string(elsewhere.port()) + "/";
    config.backend_ca_file = certs.ca_file;
    config.internal_secret = backend.secret;
    config.backend_timeout_ms = 3000;
    relay = std::make_unique<RelayServer>(config, plugins);
    ASSERT_TRUE(relay->Start(error)) << error;
    const auto player = backend.NewPlayer("9300000014", "secret1", "phone-1");
    ExpectSignInFails(player.mobile);
    const std::string text = log.Text();
    EXPECT_NE(text.find("IP address mismatch"), std::string::npos) << text;
    probes.clear();
    relay->Stop(std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace korvani::relay::testing
