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
    std::size_t body_bytes_max = 4u << 20;
    int read_timeout_s = 30;
    int drain_timeout_ms = 10000;
    std::vector<int> cpus;  // pin the worker threads to these CPUs (empty: no pinning)
};

class HttpServer {
  public:
    HttpServer(Backend& backend, ServerConfig config);
    ~HttpServer();

    bool Start(std::string& error);
    std::uint16_t port() const;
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
