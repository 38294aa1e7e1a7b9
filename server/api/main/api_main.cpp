// korvani-api: the game backend server. Flags or a config file (--config FILE, INI syntax with
// the flag names as keys) set the listen address, the data directory and the database.
#include <signal.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>

#include "api/backend.h"
#include "api/database.h"
#include "api/http_server.h"
#include "api/private_files.h"
#include "api/secrets.h"

using namespace korvani::api;

// Starts in a fixed order: parse flags, start libsodium, block the stop signals, check the listen
// address, then build the data directory, secrets, database, verifiers, backend and HTTP server,
// each needing the ones before it. A failed step logs a critical message and returns 1, so nothing
// later runs half-configured. Once the server has started, the main thread only waits for SIGTERM
// or SIGINT, then drains the server and returns 0.
int main(int argc, char** argv) {
    CLI::App app{"Korvani game backend"};
    app.set_config("--config", "", "config file (INI: key = value, keys are the flag names)");
    std::string listen = "127.0.0.1";
    int port = 8080;
    // HOME can be unset, for instance under a service manager, and building a std::string from a
    // null pointer is undefined. The fallback is ".", which gives ./.local/share/korvani/server
    // under the working directory.
    const char* home = std::getenv("HOME");
    std::string data_dir = std::string(home ? home : ".") + "/.local/share/korvani/server";
    std::string database_url;
    int threads = 4;
    std::string internal_secret_file;
    std::string payment_secret_file;
    std::string public_url;
    std::string seed_file = KORVANI_API_SEED_FILE;
    std::string log_level = "info";
    bool fast_hash = false;
    std::string port_file;
    app.add_option("--listen", listen, "listen address (loopback by default)");
    app.add_option("--port", port, "listen port (0 picks a free one)");
    app.add_option("--data-dir", data_dir, "data directory (database, pictures, outbox, secrets)");
    app.add_option("--database-url", database_url,
                   "postgresql://... ; SQLite in the data directory when empty");
    app.add_option("--threads", threads, "worker threads");
    app.add_option("--internal-secret-file", internal_secret_file,
                   "secret of the relay hop (default <data-dir>/internal.secret)");
    app.add_option("--payment-secret-file", payment_secret_file,
                   "payment callback key (default <data-dir>/payment.secret)");
    app.add_option("--public-url", public_url,
                   "address players reach this server at (payment pages)");
    app.add_option("--seed-file", seed_file, "content loaded into an empty database");
    app.add_option("--log-level", log_level, "trace, debug, info, warn, error");
    app.add_flag("--fast-password-hash", fast_hash,
                 "cheapest Argon2id cost (tests and benchmarks only)");
    bool dev_social = false;
    app.add_flag(
        "--dev-social-sign-in", dev_social,
        "accept the development Facebook/Google tokens \"google:dev-<name>\" (own machine only)");
    bool dev_payments = false;
    app.add_flag(
        "--dev-sandbox-payments", dev_payments,
        "sandbox store receipts and payment page: gold without payment (own machine only)");
    bool dev_adverts = false;
    app.add_flag("--dev-sandbox-adverts", dev_adverts,
                 "sandbox video adverts (the game's own 5 s panel): video bonus gold without any "
                 "advert network (own machine only)");
    app.add_option("--port-file", port_file, "write the listening port to this file once ready");
    // The options below write straight into this struct and into BackendConfig further down, so
    // both must stay in scope until parsing is done. capture_default_str shows the value a field
    // holds at that moment, so the defaults in --help are those of the structs.
    ServerConfig server_config;
    app.add_option("--tls-certificate-file", server_config.tls_certificate_file,
                   "serve HTTPS with this certificate (PEM, chain after it); with --tls-key-file");
    app.add_option("--tls-key-file", server_config.tls_key_file,
                   "private key of --tls-certificate-file (PEM)");
    app.add_flag("--behind-tls-proxy", server_config.behind_tls_proxy,
                 "serve plain HTTP on a non-loopback --listen address because a TLS proxy in "
                 "front of this server encrypts every connection (refused otherwise)");
    app.add_option("--body-bytes-max", server_config.body_bytes_max,
                   "largest request body (one request at a time per connection)")
        ->capture_default_str();
    app.add_option("--bodies-bytes-max", server_config.bodies_bytes_max,
                   "request bodies above --small-body-bytes-max received at once, all "
                   "connections together; more are answered 503")
        ->capture_default_str();
    app.add_option("--small-body-bytes-max", server_config.small_body_bytes_max,
                   "bodies up to this size do not count against --bodies-bytes-max")
        ->capture_default_str();
    app.add_option("--connections-max", server_config.connections_max,
                   "open connections; more are answered 503 (lowered below the descriptor limit)")
        ->capture_default_str();
    app.add_option("--read-timeout-s", server_config.read_timeout_s,
                   "time to receive a whole request, or to write an answer")
        ->capture_default_str();
    BackendConfig config;
    // The lease is in milliseconds and must lie between 1000 (one second) and 3600000 (one hour),
    // both included. A value such as 500 fails while parsing, before anything is opened.
    app.add_option("--relay-lease-ms", config.relay_lease_ms,
                   "a relay that has not renewed its lease for this long is gone: the stakes of "
                   "its matches are returned")
        ->check(CLI::Range(std::int64_t{1000}, std::int64_t{3600 * 1000}))
        ->capture_default_str();
    // The macro returns from main on a parse error and also after --help. The bound variables hold
    // the user's values only below this line, so whatever depends on them is worked out later.
    CLI11_PARSE(app, argc, argv);

    spdlog::set_level(spdlog::level::from_str(log_level));
    // sodium_init returns 0 on success, 1 when already initialised and -1 on failure, so only a
    // negative result is an error. It has to come before the random source and password hashing
    // are used.
    if (sodium_init() < 0) {
        spdlog::critical("libsodium failed to start");
        return 1;
    }
    // Worker threads inherit this mask; the main thread waits for the stop signal itself.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocking comes before any worker thread is started, because a thread takes its mask from its
    // creator and an unblocked one could be killed by the default action. A stop signal that
    // arrives during start-up stays pending until sigwait picks it up.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the peer has closed would otherwise end the whole process; with
    // SIGPIPE ignored the write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    // The address has to be in server_config before the check below, which reads it from there; an
    // empty answer means the settings are accepted.
    server_config.address = listen;
    // Refused before anything is opened or created.
    if (const std::string why = ListenSecurityError(server_config); !why.empty()) {
        spdlog::critical("{}", why);
        return 1;
    }
    // The default secret files, the SMS outbox and an SQLite database all live in this directory,
    // so it must exist before any of them is opened.
    if (!MakePrivateDirectory(data_dir, error)) {
        spdlog::critical("{}", error);
        return 1;
    }
    SystemClock clock;
    SodiumRandom random;
    // The defaults are filled in here and not at the declaration because they follow --data-dir,
    // which is known only after parsing.
    if (internal_secret_file.empty()) internal_secret_file = data_dir + "/internal.secret";
    if (payment_secret_file.empty()) payment_secret_file = data_dir + "/payment.secret";
    auto internal_secret = LoadOrCreateSecret(internal_secret_file, random, error);
    // The second secret is tried only if the first one loaded, so error still describes the
    // failure that is logged below.
    auto payment_secret =
        internal_secret ? LoadOrCreateSecret(payment_secret_file, random, error) : std::nullopt;
    if (!internal_secret || !payment_secret) {
        spdlog::critical("{}", error);
        return 1;
    }
    // Secrets made by an older version may be readable by others.
    for (const auto& file : {internal_secret_file, payment_secret_file})
        if (!MakePrivateFile(file, CreateIfMissing::No, error)) spdlog::warn("{}", error);
    // A session for each worker and each password-hashing thread, and two to spare.
    const int hash_threads = BackendConfig{}.pwhash_threads;
    // With the default 4 workers and, say, 2 hashing threads this asks for 4 + 2 + 2 = 8 sessions.
    // The hashing count is read from a default BackendConfig, which matches config as long as no
    // flag changes pwhash_threads.
    auto db = Database::Open(database_url, data_dir,
                             static_cast<std::size_t>(threads + hash_threads) + 2, error);
    if (!db) {
        spdlog::critical("cannot open the database: {}", error);
        return 1;
    }
    spdlog::info("database {} at schema version {}",
                 db->kind() == DbKind::Postgres ? "PostgreSQL" : "SQLite", db->SchemaVersion());
    OutboxSmsSender sms(std::filesystem::path(data_dir) / "sms-outbox.jsonl");
    RefusingSocialVerifier refusing_social;
    DevelopmentSocialVerifier development_social;
    // The two verifiers are different types, so one side is cast to the base to give the
    // conditional a common type. The reference points at a local of main, which outlives the
    // backend.
    SocialVerifier& social =
        dev_social ? static_cast<SocialVerifier&>(development_social) : refusing_social;
    if (dev_social)
        spdlog::warn(
            "development Facebook/Google sign-in is on: anyone reaching this server can "
            "sign in as any \"dev-\" account");
    SandboxReceiptVerifier sandbox_receipts;
    // No real store is wired in yet: without the development flag purchases are refused.
    ReceiptVerifier* receipts = dev_payments ? &sandbox_receipts : nullptr;
    if (dev_payments)
        spdlog::warn(
            "development sandbox payments are on: anyone reaching this server can credit "
            "themselves gold with a made-up receipt or the sandbox payment page");
    // The random string is drawn afresh at each start and is not stored here.
    SandboxAdVerifier sandbox_adverts(random.Hex(32), random);
    AdVerifier* adverts = dev_adverts ? &sandbox_adverts : nullptr;
    if (dev_adverts)
        spdlog::warn(
            "development sandbox adverts are on: the video bonus pays for the game's own advert "
            "panel, with no advert network behind it");
    if (fast_hash) spdlog::warn("cheapest password hash cost is on (tests and benchmarks only)");
    config.sandbox_payments = dev_payments;
    config.data_dir = data_dir;
    config.payment_secret = *payment_secret;
    // An explicit --public-url wins. Otherwise the address is built from the listen address and
    // port, with https when a certificate file is set and http when not; the default port gives an
    // ending of ":8080/".
    config.public_base_url =
        public_url.empty() ? (server_config.tls_certificate_file.empty() ? "http://" : "https://") +
                                 listen + ":" + std::to_string(port) + "/"
                           : public_url;
    // back() needs a non-empty string, which holds because an empty --public-url was replaced
    // above. The slash is added only when missing, so the base always ends in one.
    if (config.public_base_url.back() != '/') config.public_base_url += '/';
    if (fast_hash) {
        config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
        config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    }
    // The backend receives pointers to locals declared above it. Locals are destroyed in reverse
    // order, so the server goes first, then the backend, then what they use; keep the declarations
    // in this order.
    Backend backend(*db, {&clock, &random, &sms, &social, receipts, adverts}, config);
    // Seeding comes before Start, so the first request already finds the content.
    backend.SeedFromFileIfEmpty(seed_file);

    server_config.address = listen;
    server_config.port = static_cast<std::uint16_t>(port);
    server_config.threads = threads;
    server_config.internal_secret = *internal_secret;
    HttpServer server(backend, server_config);
    if (!server.Start(error)) {
        spdlog::critical("{}", error);
        return 1;
    }
    if (!port_file.empty()) {
        // The number goes to a ".part" file that is then renamed, so a process waiting for the
        // port file never reads it half-written. The temporary stream closes at the end of its
        // statement, which flushes it before the rename. server.port() is written, not the flag,
        // because port 0 lets the system choose.
        const std::string temp = port_file + ".part";
        std::ofstream(temp) << server.port() << "\n";
        std::filesystem::rename(temp, port_file);
    }
    int signal_number = 0;
    // sigwait relies on both signals having been blocked earlier; it takes one that is pending or
    // waits for the next.
    sigwait(&stop_signals, &signal_number);
    spdlog::info("stopping on signal {}: finishing requests in flight", signal_number);
    // Stop comes first and Wait then holds main until the server has finished, since requests
    // still use the backend and database that go away on return. The signals stay blocked, so a
    // second SIGTERM does not cut this short.
    server.Stop();
    server.Wait();
    spdlog::info("stopped");
    return 0;
}
