#pragma once
// The backend's HTTP front: an asynchronous Boost.Beast server whose small pool of threads both
// run the sockets and execute the (blocking, short) backend handlers. It routes rpc/ and
// internal/ (only with the shared secret of the internal hop) and hands every other path to
// Backend::Http. Stop() is graceful: no new connections, requests in flight finish and are
// answered, idle keep-alive connections close. Owned by main (or a test); Start/Stop/Wait are
// called from one controlling thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/backend.h"

namespace korvani::api {

struct ServerConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8080;  // 0: any free port
    int threads = 4;
    std::string internal_secret;
    // A connection reads one request at a time, so this is also each connection's body budget.
    std::size_t body_bytes_max = 4u << 20;
    // Bodies larger than small_body_bytes_max draw their declared size (a chunked one:
    // body_bytes_max) from this budget shared by all connections while they are received; a
    // request that does not fit is answered 503. Small bodies (every web call) never wait for
    // it, so slow uploads cannot starve the calls; they are bounded by connections_max instead.
    std::size_t bodies_bytes_max = 64u << 20;
    std::size_t small_body_bytes_max = 64u << 10;
    // Open connections; one more is answered 503 and closed. Start() lowers it to stay below
    // the process's descriptor limit (the database, files and refusals need descriptors too).
    std::size_t connections_max = 512;
    int read_timeout_s = 30;  // for a whole request, header and body, and for writing an answer
    int drain_timeout_ms = 10000;
    // After the process ran out of descriptors, accepting pauses for up to this long.
    int accept_backoff_max_ms = 1000;
    std::vector<int> cpus;  // pin the worker threads to these CPUs (empty: no pinning)
    // HTTPS: with both files (PEM; the certificate file may hold the chain after it) every
    // connection speaks TLS, and plain HTTP on the port is closed unanswered.
    std::string tls_certificate_file;
    std::string tls_key_file;
    // Passwords, codes and session tokens cross this hop: plain HTTP is served on loopback
    // only, unless a TLS proxy in front of this server terminates the players' connections.
    bool behind_tls_proxy = false;
};

// Why `config` may not be served ("" when it may): a non-loopback address without TLS and
// without behind_tls_proxy, or only one of the two TLS files.
std::string ListenSecurityError(const ServerConfig& config);

class HttpServer {
  public:
    HttpServer(Backend& backend, ServerConfig config);
    ~HttpServer();

    bool Start(std::string& error);
    std::uint16_t port() const;
    // The connection limit in force (connections_max, lowered for the descriptor limit).
    std::size_t connections_max() const;
    void Stop();
    void Wait();

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Percent-decoding of a query or urlencoded form ("a=1&b=x%20y").
std::map<std::string, std::string> ParseUrlEncoded(const std::string& text);
// The fields of a multipart/form-data body (file parts give their content as the value).
std::map<std::string, std::string> ParseMultipart(const std::string& body,
                                                  const std::string& content_type);

}  // namespace korvani::api
