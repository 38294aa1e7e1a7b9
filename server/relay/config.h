// The settings of the relay service. korvani-relay fills them from its flags; tests build them
// directly (with short time-to-lives and port 0 for a free port).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvani::relay {

struct Config {
    std::string listen_address = "127.0.0.1";
    std::uint16_t port = 5055;         // 0 picks a free port (see RelayServer::Port)
    std::uint16_t status_port = 5056;  // the status page, always on loopback; 0 picks a free one
    bool status_enabled = true;
    int threads = 2;

    std::string backend_url = "http://127.0.0.1:8080/";
    // For an https:// backend: the CA (or the backend's own certificate, pinned) its certificate
    // must chain to; empty: the system's trust store.
    std::string backend_ca_file;
    std::string internal_secret;  // sent on every backend request (read from the secret file)
    int backend_timeout_ms = 5000;
    std::size_t backend_body_bytes_max = 4 << 20;
    // This process's name on the internal hop; empty: a new random one at every start, so a
    // restarted relay never renews the lease of the matches its previous run held.
    std::string instance_id;
    int lease_renew_ms_max = 5000;  // renewed at least this often (a third of the lease if less)

    std::vector<std::string> game_versions = {"v2.1"};  // versions this relay serves

    // Per connection.
    std::size_t message_bytes_max = 64 * 1024;
    double messages_per_second_max = 60;
    double messages_burst_max = 120;
    // What a client does not read stays queued in this process: a connection this far behind
    // is dropped, and so is one whose write has waited write_timeout_ms for the peer to read.
    std::size_t outgoing_bytes_max = 1 << 20;
    int write_timeout_ms = 10000;
    // All connections' queues together. Past it, a connection more than outgoing_bytes_max / 16
    // behind is dropped when its queue grows (one that keeps up holds next to nothing).
    std::size_t outgoing_bytes_total_max = 64 << 20;
    // A client over its message rate hears "Too many messages" once per interval, not once per
    // dropped message (an answer per tiny frame would multiply what it sends).
    int rate_error_interval_ms = 1000;
    // Connections that have not signed in (before hello, or anonymous after it): at most this
    // many at once, each closed when it has not signed in within sign_in_timeout_ms (long enough
    // to sign up with a texted code).
    std::size_t anonymous_connections_max = 2000;
    int sign_in_timeout_ms = 600000;
    int hello_timeout_ms = 10000;
    int idle_timeout_ms = 30000;  // without any frame (pings included) the connection is dropped
    int rpc_pending_max = 8;

    // Rooms.
    int members_max = 16;
    int player_ttl_min_ms = 60000;  // a room asking less gets this (rejoin must stay possible)
    int player_ttl_max_ms = 3600000;
    int empty_room_ttl_max_ms = 3600000;
    std::size_t rooms_max = 200000;
    std::size_t connections_max = 50000;
    std::size_t room_name_bytes_max = 128;
    std::size_t properties_bytes_max = 16 * 1024;  // a room's or member's properties as JSON
    int room_list_interval_ms = 500;               // room lists go out at most this often per lobby
    std::size_t room_list_rooms_max = 500;
    bool anonymous_rooms = false;  // let unauthenticated connections use rooms (load tests)
    // Lobbies whose names start with one of these pool the game's public tables (random joins
    // land there): a room in them must run a plug-in, so that no room without a referee can take
    // a searching player and keep them waiting for a match that never starts.
    std::vector<std::string> refereed_lobby_prefixes = {"multiplayer", "private_table_"};
    // Lobbies of tables that friends enter by a code (private tables, team-up rooms): the code
    // is the only key to the table, so these lobbies never hand out a room list and never seat
    // a random join. A client asks for one table by its name (`find_room`) instead.
    std::vector<std::string> unlisted_lobby_prefixes = {"private_table", "team_up"};
};

}  // namespace korvani::relay
