/*
 * Runs a whole backend inside the test process and talks to it over real HTTP. Harness opens a
 * database, builds the backend on it, seeds it, starts the server on a port the system picks and
 * then connects an HttpClient; teardown goes the other way. PostgreSQL tests share one cluster,
 * started on first use and stopped at process exit, with a new database for each harness. The call
 * helpers differ in the headers they send, which decide who the server takes the caller to be.
 */
#include "api_harness.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

// Beast's response parser trips GCC's maybe-uninitialized analysis under the sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace korvani::api::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string StoreName(Store store) {
    return store == Store::Sqlite ? "Sqlite" : "Postgres";
}

std::string MakeTempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string. An empty
    // result means that the directory could not be made.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::string SeedFile() {
    return KORVANI_API_SEED_FILE;
}

// The connection state kept between requests. The buffer lives as long as the connection because a
// read may take in more bytes than one response needs.
struct HttpClient::Impl {
    net::io_context ioc;
    std::optional<beast::tcp_stream> stream;
    std::uint16_t port;
    beast::flat_buffer buffer;

    bool Connect() {
        stream.emplace(ioc);
        beast::error_code ec;
        stream->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
        // Requests are small and each waits for its answer, so Nagle's delay is switched off to
        // keep the tests quick.
        if (!ec) stream->socket().set_option(tcp::no_delay(true), ec);
        return !ec;
    }
};

HttpClient::HttpClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->port = port;
}
HttpClient::~HttpClient() = default;

HttpResult HttpClient::Request(const std::string& method, const std::string& target,
                               const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
    // A kept-alive connection that the server has closed shows up only as a failed write or read.
    // The first failure therefore drops the stream and the second round connects anew; after two
    // failures the caller gets a result with status 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!impl_->stream && !impl_->Connect()) return {};
        http::request<http::string_body> req{http::string_to_verb(method), target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.keep_alive(true);
        for (const auto& [k, v] : headers)
            req.set(k, v);
        req.body() = body;
        req.prepare_payload();
        beast::error_code ec;
        http::write(*impl_->stream, req, ec);
        http::response_parser<http::string_body> parser;
        // 16u << 20 is 16,777,216 bytes, so a response body of up to 16 MiB is accepted.
        parser.body_limit(16u << 20);
        if (!ec) http::read(*impl_->stream, impl_->buffer, parser, ec);
        if (ec) {
            impl_->stream.reset();
            // Bytes left from the broken connection would otherwise be parsed as the start of the
            // next response.
            impl_->buffer.clear();
            continue;
        }
        auto res = parser.release();
        HttpResult r{static_cast<int>(res.result_int()), res.body(),
                     std::string(res[http::field::content_type])};
        // When the server announces that it will close, the stream is dropped now, so the next
        // request connects at once instead of losing an attempt.
        if (!res.keep_alive()) impl_->stream.reset();
        return r;
    }
    return {};
}

namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Guards the cluster state below while Get and Why use it.
std::mutex pg_mutex;
std::unique_ptr<PgCluster> pg_cluster;
std::string pg_why;
// Set before the first try, so a failed start is remembered as well: later calls return null at
// once instead of running initdb again for every test.
bool pg_tried = false;
// Copies for the exit handler, which takes no arguments. They stay empty until the cluster runs,
// and StopCluster does nothing while the directory is empty.
std::string pg_dir_for_exit;
std::string pg_prefix_for_exit;

// Binding to port 0 lets the system choose a free port. The acceptor closes on return, which
// releases the port for the cluster to bind.
int FreePort() {
    net::io_context ioc;
    tcp::acceptor a(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// Immediate mode ends the server without a clean shutdown, which costs nothing here because the
// data directory is deleted straight afterwards.
void StopCluster() {
    if (pg_dir_for_exit.empty()) return;
    const std::string cmd = pg_prefix_for_exit + std::string(kPgBin) + "/pg_ctl -D " +
                            pg_dir_for_exit + "/data -m immediate stop > /dev/null 2>&1";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
    std::error_code ec;
    std::filesystem::remove_all(pg_dir_for_exit, ec);
}

}  // namespace

// Starts the cluster on the first call and returns the same pointer, or the same null, from then
// on. The lock is held throughout, so a second thread waits for the start to finish.
PgCluster* PgCluster::Get() {
    std::lock_guard lock(pg_mutex);
    if (pg_tried) return pg_cluster.get();
    pg_tried = true;
    if (!std::filesystem::exists(std::string(kPgBin) + "/initdb")) {
        pg_why = std::string("PostgreSQL binaries not found under ") + kPgBin;
        return nullptr;
    }
    auto cluster = std::make_unique<PgCluster>();
    cluster->dir_ = MakeTempDir("korvani-pg-");
    // PostgreSQL refuses to run as root: as root, everything runs as the postgres user.
    std::string prefix;
    if (geteuid() == 0) {
        prefix = "runuser -u postgres -- ";
        // The directory was made by root for its owner alone, so initdb running as postgres could
        // not create the data directory in it without this change of owner.
        const std::string chown = "chown postgres:postgres " + cluster->dir_;
        if (std::system(chown.c_str()) != 0) {
            pg_why = "cannot hand the cluster directory to the postgres user";
            return nullptr;
        }
    }
    cluster->port_ = FreePort();
    const std::string log = cluster->dir_ + "/setup.log";
    // Trust authentication lets the tests connect without a password. Skipping the sync saves time
    // on data that need not survive a crash.
    const std::string init = prefix + kPgBin + "/initdb -D " + cluster->dir_ +
                             "/data -A trust -U postgres --no-sync > " + log + " 2>&1";
    // -w waits up to 30 seconds for the server to be ready, so connections can be made once the
    // command succeeds. The socket goes into the temporary directory through -k, and the
    // durability settings are off for speed.
    const std::string start =
        prefix + kPgBin + "/pg_ctl -D " + cluster->dir_ + "/data -w -t 30 -l " + cluster->dir_ +
        "/server.log -o \"-p " + std::to_string(cluster->port_) + " -k " + cluster->dir_ +
        " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
        "-c full_page_writes=off -c max_connections=200\" start >> " +
        log + " 2>&1";
    // A failed initdb skips the start. Either failure leaves the directory in place, so the log
    // named in the message can still be read.
    if (std::system(init.c_str()) != 0 || std::system(start.c_str()) != 0) {
        pg_why = "PostgreSQL did not start (see " + log + ")";
        return nullptr;
    }
    pg_dir_for_exit = cluster->dir_;
    pg_prefix_for_exit = prefix;
    // Registered only after a successful start. The strings that the handler reads were
    // constructed earlier, so they are destroyed after it has run.
    std::atexit(StopCluster);
    pg_cluster = std::move(cluster);
    return pg_cluster.get();
}

std::string PgCluster::Why() {
    std::lock_guard lock(pg_mutex);
    return pg_why;
}

std::string PgCluster::NewDatabaseUrl() {
    const std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_);
    // The process id and a rising counter make the name: process 4711 gets korvani_4711_0 first
    // and korvani_4711_1 next, so harnesses in one process do not share data.
    const std::string name =
        "korvani_" + std::to_string(getpid()) + "_" + std::to_string(next_db_++);
    soci::session admin(
        *soci::factory_postgresql(),
        "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=postgres");
    admin << "CREATE DATABASE " + name;
    return base + "/" + name;
}

// Every early return leaves ok_ false, so a test must check ok() before it uses the members, some
// of which may still be null.
Harness::Harness(Store store, bool seed, Payments payments) {
    if (sodium_init() < 0) {
        error_ = "libsodium";
        return;
    }
    spdlog::set_level(spdlog::level::warn);
    dir = MakeTempDir("korvani-api-");
    std::string url;
    if (store == Store::Postgres) {
        PgCluster* pg = PgCluster::Get();
        if (!pg) {
            error_ = PgCluster::Why();
            return;
        }
        url = pg->NewDatabaseUrl();
    }
    db = Database::Open(url, dir, 8, error_);
    if (!db) return;
    BackendConfig config;
    config.data_dir = dir;
    config.payment_secret = "test-payment-secret";
    // The lowest hashing cost libsodium allows keeps the many sign-ups and logins in the tests
    // fast.
    config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
    config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    config.sandbox_payments = payments == Payments::Sandbox;
    // The backend gets pointers to the harness's own clock, outbox and verifiers, so a test can
    // steer and inspect them while the server runs. Without sandbox payments the receipt verifier
    // is null.
    backend =
        std::make_unique<Backend>(*db,
                                  Environment{&clock, &random, &sms, &social,
                                              payments == Payments::Sandbox ? &receipts : nullptr},
                                  config);
    if (seed) {
        std::ifstream in(SeedFile());
        // With exceptions turned off, a missing or malformed seed file yields a discarded value,
        // which the next check catches.
        auto j = json::parse(in, nullptr, false);
        if (j.is_discarded() || !backend->Seed(j, error_)) return;
    }
    ServerConfig sc;
    // Port 0 lets the system pick, so harnesses can run side by side. The real number is known
    // only after Start and is read back below.
    sc.port = 0;
    sc.threads = 4;
    sc.internal_secret = secret;
    server = std::make_unique<HttpServer>(*backend, sc);
    if (!server->Start(error_)) return;
    port = server->port();
    client = std::make_unique<HttpClient>(port);
    ok_ = true;
}

// Shuts down from the outside in: the server must have finished before the backend it refers to
// goes, and the backend before its database. The directory is removed last, once the database is
// closed. The null checks cover a constructor that stopped early.
Harness::~Harness() {
    client.reset();
    if (server) {
        server->Stop();
        server->Wait();
    }
    server.reset();
    backend.reset();
    db.reset();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// Sends the internal secret every time but an identity header only for a value that is not empty.
// With the defaults the call therefore arrives as an anonymous one.
json Harness::RpcRaw(const std::string& call, const json& data, const std::string& user,
                     const std::string& device, const std::string& request_id,
                     const std::string& token, const std::string& client_address) {
    std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Korvani-Internal", secret}, {"Content-Type", "application/json"}};
    if (!user.empty()) headers.emplace_back("X-Korvani-User", user);
    if (!device.empty()) headers.emplace_back("X-Korvani-Device", device);
    if (!request_id.empty()) headers.emplace_back("X-Korvani-Request", request_id);
    if (!token.empty()) headers.emplace_back("X-Korvani-Token", token);
    if (!client_address.empty()) headers.emplace_back("X-Korvani-Client-Address", client_address);
    const json request = {{"Method", call}, {"ActionCode", 0}, {"Data", data}};
    return client->Request("POST", "/rpc/" + call, request.dump(), headers).Json();
}

json Harness::Rpc(const std::string& call, const json& data, const SignedIn& who,
                  const std::string& request_id) {
    json r = RpcRaw(call, data, who.user_id, who.device, request_id, who.token);
    // A failed request has no JSON body and parses to a discarded value, which is no object, so it
    // ends as a null value here just like an answer without replies.
    if (!r.is_object() || !r.contains("Replies") || r["Replies"].empty()) return json();
    return r["Replies"][0];
}

json Harness::Internal(const std::string& name, const json& body) {
    return client
        ->Request("POST", "/internal/" + name, body.dump(),
                  {{"X-Korvani-Internal", secret}, {"Content-Type", "application/json"}})
        .Json();
}

// Sends no internal secret, so the request arrives as one from outside the hop, identified by the
// bearer token if there is one.
HttpResult Harness::Get(const std::string& target, const std::string& bearer) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!bearer.empty()) headers.emplace_back("Authorization", "Bearer " + bearer);
    return client->Request("GET", target, "", headers);
}

HttpResult Harness::PostForm(const std::string& target, const std::string& body,
                             const std::string& content_type, const std::string& bearer) {
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", content_type}};
    if (!bearer.empty()) headers.emplace_back("Authorization", "Bearer " + bearer);
    return client->Request("POST", target, body, headers);
}

// Reads the digits after the first " is " in the newest message to the number and stops at the
// first other character, so "code is 123456." gives 123456. The result is empty when there is no
// message or no digit follows.
std::string Harness::LastCode(const std::string& mobile) {
    auto m = sms.Last(mobile);
    if (!m) return {};
    // "... code is 123456." or "... password is 123456."
    const auto at = m->text.find(" is ");
    if (at == std::string::npos) return {};
    std::string code;
    for (std::size_t i = at + 4;
         i < m->text.size() && std::isdigit(static_cast<unsigned char>(m->text[i])); ++i)
        code += m->text[i];
    return code;
}

// Runs the same two calls as a real sign-up. If either is refused, the result has a mobile and a
// device but no user id or token, which callers can test for.
SignedIn Harness::NewPlayer(const std::string& mobile, const std::string& password,
                            const std::string& device) {
    SignedIn who;
    who.mobile = mobile;
    who.device = device.empty() ? "device-" + mobile : device;
    json r = RpcRaw("createuserprofile",
                    {{"registerType", "Signup"},
                     {"userName", "player" + mobile.substr(mobile.size() - 4)},
                     {"Nickname", "p"},
                     {"password", password},
                     {"emailid", "p" + mobile + "@example.com"},
                     {"MobileNo", mobile},
                     {"ReferralCode", ""},
                     {"deviceId", who.device},
                     {"deviceType", "Android"}},
                    "", who.device);
    if (!r.is_object() || r["Replies"].empty()) return who;
    const std::string user = r["Replies"][0]["Data"].value("UserId", "");
    // Codes may only be asked for so often; a test creating many players moves the clock on.
    clock.AdvanceMs(1);
    json v =
        RpcRaw("otpvarification",
               {{"UserId", user}, {"MobileNo", mobile}, {"OTP", LastCode(mobile)}}, "", who.device);
    // Bind carries the new session and is taken as the sign that the code was accepted.
    if (v.is_object() && v.contains("Bind")) {
        who.user_id = v["Bind"]["UserId"];
        who.token = v["Bind"]["Token"];
    }
    return who;
}

std::string ShopPath(Harness& h, const SignedIn& who, const std::string& item_id) {
    json items = h.Rpc("getshopitem", {}, who)["Data"];
    if (!items.is_array()) return {};
    for (const auto& item : items) {
        if (!item.is_object() || item.value("Id", "") != item_id) continue;
        const std::string url = item.value("Url", "");
        // Cuts off the scheme and host, because HttpClient is already connected and needs only the
        // path and query.
        const auto path = url.find("/pay/");
        return path == std::string::npos ? std::string() : url.substr(path);
    }
    return {};
}

// The entries must sum to zero, no account may differ from its entries, and no player may be below
// zero; one failure is enough to make this false.
bool Harness::LedgerBalanced() {
    const auto a = backend->Audit();
    return a.entries_sum == 0 && a.mismatched_accounts == 0 && a.negative_players == 0;
}

}  // namespace korvani::api::test
