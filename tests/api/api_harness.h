#pragma once
// Test harness: a real backend (HTTP front included) on a free loopback port over SQLite in a
// temporary directory or over a PostgreSQL cluster started for this test process, with a manual
// clock, a seeded random source, the in-memory outbox and the local social provider.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/backend.h"
#include "api/database.h"
#include "api/http_server.h"

namespace korvani::api::test {

using json = nlohmann::json;

enum class Store { Sqlite, Postgres };
std::string StoreName(Store store);

struct HttpResult {
    int status = 0;
    std::string body;
    std::string content_type;
    json Json() const { return json::parse(body, nullptr, false); }
};

// One keep-alive connection; reconnects when the server closed it.
class HttpClient {
  public:
    explicit HttpClient(std::uint16_t port);
    ~HttpClient();
    HttpResult Request(const std::string& method, const std::string& target,
                       const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A PostgreSQL cluster in a temporary directory, run as the postgres user; one per process.
class PgCluster {
  public:
    static PgCluster* Get();  // null when the binaries are missing or start failed (see Why())
    static std::string Why();
    // A fresh, empty database on the cluster.
    std::string NewDatabaseUrl();

  private:
    std::string dir_;
    int port_ = 0;
    int next_db_ = 0;
};

struct SignedIn {
    std::string user_id;
    std::string token;
    std::string mobile;
    std::string device;
};

// Sandbox: the development store receipts and payment page are on (as scripts/play runs the
// server); None: the server as built, with no payment provider.
enum class Payments { Sandbox, None };

class Harness {
  public:
    explicit Harness(Store store, bool seed = true, Payments payments = Payments::Sandbox);
    ~Harness();
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Web call through the internal hop, as the relay forwards it.
    json RpcRaw(const std::string& call, const json& data, const std::string& user = "",
                const std::string& device = "", const std::string& request_id = "",
                const std::string& token = "", const std::string& client_address = "");
    // The first reply of a web call.
    json Rpc(const std::string& call, const json& data, const SignedIn& who,
             const std::string& request_id = "");
    json Internal(const std::string& name, const json& body);
    HttpResult Get(const std::string& target, const std::string& bearer = "");
    HttpResult PostForm(const std::string& target, const std::string& body,
                        const std::string& content_type, const std::string& bearer = "");

    // Signs up and verifies a new player by the code from the outbox.
    SignedIn NewPlayer(const std::string& mobile, const std::string& password = "secret1",
                       const std::string& device = "");
    std::string LastCode(const std::string& mobile);
    bool LedgerBalanced();

    ManualClock clock;
    SeededRandom random{42};
    OutboxSmsSender sms;
    LocalSocialVerifier social;
    SandboxReceiptVerifier receipts;
    std::string dir;
    std::string secret = "test-internal-secret-0123456789";
    std::unique_ptr<Database> db;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<HttpClient> client;
    std::uint16_t port = 0;

  private:
    bool ok_ = false;
    std::string error_;
};

// The payment page of a shop item as "getshopitem" hands it to `who`: the path and query, ending
// in "userid=" for the client to append its id ("" when the item is not listed).
std::string ShopPath(Harness& h, const SignedIn& who, const std::string& item_id);

std::string MakeTempDir(const std::string& prefix);
std::string SeedFile();

}  // namespace korvani::api::test
