// korvani-relay: the realtime relay service. Flags set the listener, the backend and the limits;
// SIGTERM or SIGINT stops it gracefully (rooms closed, clients told, connections closed).
#include <sched.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "relay/plugin_registry.h"
#include "relay/relay_server.h"
#include "relay/secret.h"
#if KORVANI_HAVE_REFEREE
#include "referee/register.h"
#endif

int main(int argc, char** argv) {
    using korvani::relay::Config;
    Config config;
    std::string data_dir = "data";
    std::string secret_file;
    std::string log_level = "info";
    // One worker per core this process may run on (taskset narrows it), not per core present.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The affinity call fails when the kernel's CPU mask does not fit in cpu_set_t; then the core
    // count is used, which may be 0 when unknown, hence the floor of 1. Under taskset -c 0-3 the
    // result is 4.
    config.threads = sched_getaffinity(0, sizeof(cpus), &cpus) == 0
                         ? std::max(1, CPU_COUNT(&cpus))
                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // Each option writes straight into the variable it is bound to, and capture_default_str copies
    // that variable's present value into the help text. Defaults, the computed thread count
    // included, must therefore be set before this point.
    CLI::App app{"korvani-relay: rooms, events and web calls for Korvani clients"};
    app.add_option("--listen", config.listen_address, "Address to listen on")
        ->capture_default_str();
    app.add_option("--port", config.port, "WebSocket port")->capture_default_str();
    app.add_option("--status-port", config.status_port, "Status page port (on 127.0.0.1)")
        ->capture_default_str();
    app.add_option("--threads", config.threads, "Worker threads")->capture_default_str();
    app.add_option("--backend", config.backend_url, "Backend base URL (http:// or https://)")
        ->capture_default_str();
    app.add_option("--backend-ca-file", config.backend_ca_file,
                   "For an https:// backend: PEM file of the CA (or the backend's own "
                   "certificate) to verify it against; default: the system's trust store");
    app.add_option("--data-dir", data_dir, "Data directory")->capture_default_str();
    app.add_option("--internal-secret-file", secret_file,
                   "File holding the internal hop's secret (default <data-dir>/internal.secret)");
    app.add_option("--game-version", config.game_versions, "Game versions served")
        ->capture_default_str();
    app.add_option("--message-bytes-max", config.message_bytes_max)->capture_default_str();
    app.add_option("--messages-per-second-max", config.messages_per_second_max)
        ->capture_default_str();
    app.add_option("--messages-burst-max", config.messages_burst_max)->capture_default_str();
    app.add_option("--outgoing-bytes-max", config.outgoing_bytes_max,
                   "A connection with this much queued for it (it does not read) is dropped")
        ->capture_default_str();
    app.add_option("--outgoing-bytes-total-max", config.outgoing_bytes_total_max,
                   "Budget of all connections' queues: past it, the ones behind are dropped")
        ->capture_default_str();
    app.add_option("--write-timeout-ms", config.write_timeout_ms,
                   "A connection whose write waits this long for the client to read is dropped")
        ->capture_default_str();
    app.add_option("--rate-error-interval-ms", config.rate_error_interval_ms,
                   "A client over its message rate hears one error per interval")
        ->capture_default_str();
    app.add_option("--anonymous-connections-max", config.anonymous_connections_max,
                   "Connections not signed in (before hello included) held at once")
        ->capture_default_str();
    app.add_option("--sign-in-timeout-ms", config.sign_in_timeout_ms,
                   "An anonymous connection that has not signed in by then is closed")
        ->capture_default_str();
    app.add_option("--idle-timeout-ms", config.idle_timeout_ms)->capture_default_str();
    app.add_option("--hello-timeout-ms", config.hello_timeout_ms)->capture_default_str();
    app.add_option("--backend-timeout-ms", config.backend_timeout_ms)->capture_default_str();
    app.add_option("--rpc-pending-max", config.rpc_pending_max)->capture_default_str();
    // A value outside 200 ms to 10 minutes ends the start with a parse error: 100 is refused, not
    // raised to 200.
    app.add_option("--lease-renew-ms-max", config.lease_renew_ms_max,
                   "Longest wait between renewals of this process's lease at the backend (a "
                   "third of the lease when that is shorter)")
        ->check(CLI::Range(200, 600000))
        ->capture_default_str();
    app.add_option("--members-max", config.members_max)->capture_default_str();
    // ReadRoomSettings applies the maximum first and this minimum last, so the minimum wins if the
    // two cross: with a minimum of 20000 and a maximum of 10000 every room gets 20000.
    app.add_option("--player-ttl-min-ms", config.player_ttl_min_ms,
                   "Least time a dropped member may rejoin in")
        ->capture_default_str();
    app.add_option("--player-ttl-max-ms", config.player_ttl_max_ms)->capture_default_str();
    app.add_option("--empty-room-ttl-max-ms", config.empty_room_ttl_max_ms)->capture_default_str();
    app.add_option("--rooms-max", config.rooms_max)->capture_default_str();
    app.add_option("--connections-max", config.connections_max)->capture_default_str();
    app.add_option("--room-list-interval-ms", config.room_list_interval_ms)->capture_default_str();
    app.add_flag("--anonymous-rooms", config.anonymous_rooms,
                 "Let connections that did not sign in use rooms (load tests only)");
    app.add_option("--log-level", log_level)->capture_default_str();
#if KORVANI_HAVE_REFEREE
    // Declared only in builds with the referee, under the same condition as the Register call that
    // reads it; elsewhere the flag is unknown and refused.
    int pace_percent = 100;
    app.add_option("--referee-pace-percent", pace_percent,
                   "Scales the referee's animation pauses and the walk speed it announces "
                   "(load runs only)")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
#endif
    // Returns from main by itself: with 0 after --help, with an error code after a bad flag.
    // Nothing above it has touched the disk or the network.
    CLI11_PARSE(app, argc, argv);

    // Every connection is a descriptor: take all the process may have.
    rlimit files{};
    // Raising the soft limit up to the hard one needs no privilege: 1024 with a hard limit of
    // 524288 becomes 524288. If either call fails the relay goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // spdlog turns a level name it does not know into off, which silences the error messages below
    // as well.
    spdlog::set_level(spdlog::level::from_str(log_level));
    // The data directory is created only when the secret's path is derived from it. With
    // --internal-secret-file the given path is used as it stands.
    if (secret_file.empty()) {
        std::error_code ec;
        // The error_code form reports failure without throwing; a directory that already exists is
        // no error.
        std::filesystem::create_directories(data_dir, ec);
        if (ec) {
            spdlog::error("cannot create the data directory {}: {}", data_dir, ec.message());
            return 1;
        }
        secret_file = (std::filesystem::path(data_dir) / "internal.secret").string();
    }
    auto secret = korvani::relay::LoadOrCreateSecret(secret_file);
    if (!secret.secret) {
        spdlog::error("no internal secret: {}", secret.error);
        return 1;
    }
    // Stored before the server is built from config.
    config.internal_secret = *secret.secret;

    // Block the stop signals in every thread; this one waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // A thread inherits the mask of the one that creates it, so this has to come before any thread
    // is started. A thread with the signals unblocked could receive SIGTERM and end the process at
    // once, without Stop. A signal that arrives during Start stays pending and is picked up by
    // sigwait.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    korvani::relay::PluginRegistry plugins;
#if KORVANI_HAVE_REFEREE
    korvani::referee::Register(
        plugins, korvani::referee::ScaledPacing(korvani::referee::RefereeConfig{}, pace_percent));
#endif
    // Declared after config and plugins and so destroyed before them, which keeps both alive for
    // as long as the server exists.
    korvani::relay::RelayServer server(config, plugins);
    std::string error;
    if (!server.Start(error)) {
        spdlog::error("{}", error);
        return 1;
    }
    int signal = 0;
    // The signal is taken here as an ordinary return value, not in a handler, so the code after it
    // may log, lock and join threads. The signals remain blocked during Stop, and a second SIGTERM
    // does not cut it short.
    sigwait(&stop_signals, &signal);
    spdlog::info("relay: signal {}, stopping", signal);
    server.Stop();
    return 0;
}
