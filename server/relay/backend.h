// The relay's side of the internal hop to the backend (docs/internal-api.md): POST requests with
// the shared secret, the authenticated user, its session token, the device and the request id,
// JSON both ways.
//
// IBackend is what rooms and sessions use; HttpBackend speaks HTTP/1.1 (or HTTPS, with the
// backend's certificate and host name verified) over one short-lived connection per request. `done`
// runs on an executor of the backend's io_context, never inline; callers hop to their own strand.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

namespace boost::asio::ssl {
class context;
}

namespace korvani::relay {

struct BackendRequest {
    // Every part after the body may be left out.
    BackendRequest(std::string path_in, nlohmann::json body_in, std::string user_id_in = {},
                   std::string device_id_in = {}, std::string token_in = {},
                   std::string request_id_in = {}, int attempts_max_in = 1)
        : path(std::move(path_in)),
          body(std::move(body_in)),
          user_id(std::move(user_id_in)),
          device_id(std::move(device_id_in)),
          token(std::move(token_in)),
          request_id(std::move(request_id_in)),
          attempts_max(attempts_max_in) {}

    std::string path;  // relative to the base URL, e.g. "rpc/getuserdata"
    nlohmann::json body;
    std::string user_id;     // X-Korvani-User, omitted when empty
    std::string device_id;   // X-Korvani-Device, omitted when empty
    std::string token;       // X-Korvani-Token: the session the user was authenticated with
    std::string request_id;  // X-Korvani-Request: the same on every attempt of this request
    // Attempts when the backend could not be reached or its answer was lost on the way. More
    // than one only for requests the backend recognises as repeats by `request_id` (or that
    // change nothing), since a lost answer may follow a request that was carried out.
    int attempts_max = 1;
    // X-Korvani-Client-Address: the player's network address, omitted when empty.
    std::string client_address;
};

// A request id that no other request of this or any other relay process carries: a random
// prefix drawn once per process and a counter.
std::string NewRequestId();

class IBackend {
  public:
    virtual ~IBackend() = default;
    // `done` gets the answer body of a 200 answer that is JSON, or nothing.
    using Done = std::function<void(std::optional<nlohmann::json>)>;
    virtual void Post(BackendRequest request, Done done) = 0;
};

struct BackendUrl {
    std::string host;
    std::string port;
    std::string base_path;  // starts and ends with '/'
    bool tls = false;       // https://
};
// Reads "http://host[:port][/base/]" or "https://..." (port 443 by default); nothing for
// anything else.
std::optional<BackendUrl> ParseBackendUrl(const std::string& url);

// The client TLS context of an https:// backend: peers are verified against `ca_file` (PEM: a
// private CA or the backend's own certificate, pinned) or, when it is empty, the system's trust
// store. Null with `error` set when the file cannot be read.
std::shared_ptr<boost::asio::ssl::context> MakeBackendTlsContext(const std::string& ca_file,
                                                                 std::string& error);

// True for texts safe inside an HTTP header value and a log line: printable ASCII, at most
// `bytes_max` bytes, not empty.
bool IsHeaderSafe(const std::string& text, std::size_t bytes_max = 128);

class HttpBackend : public IBackend {
  public:
    // `instance` is this relay process's id, sent on every request as X-Korvani-Relay: the
    // backend knows by it which relay holds a staked match (docs/internal-api.md).
    // `tls` (from MakeBackendTlsContext) is required when `url` is https://.
    HttpBackend(boost::asio::io_context& io, BackendUrl url, std::string secret, int timeout_ms,
                std::size_t body_bytes_max, std::string instance = "",
                std::shared_ptr<boost::asio::ssl::context> tls = nullptr);
    void Post(BackendRequest request, Done done) override;
    // Requests on their way or waiting for their answer.
    int InFlight() const { return in_flight_->load(); }

  private:
    boost::asio::io_context& io_;
    BackendUrl url_;
    std::string secret_;
    std::string instance_;
    int timeout_ms_;
    std::size_t body_bytes_max_;
    std::shared_ptr<boost::asio::ssl::context> tls_;  // shared with the exchanges, like in_flight_
    // Shared with every exchange, which may outlive this object while the pool winds down.
    std::shared_ptr<std::atomic<int>> in_flight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace korvani::relay
