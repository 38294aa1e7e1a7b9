#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/coroutine.h"

namespace korvani::engine {

// Named limits of one request.
struct HttpTimeouts {
    long connect_timeout_ms = 10000;
    long total_timeout_ms = 30000;
};

enum class HttpMethod { kGet, kPost };

struct HttpRequestSpec {
    HttpMethod method = HttpMethod::kGet;
    std::string url;
    // POST form fields, sent as application/x-www-form-urlencoded (or multipart when
    // file_field is set).
    std::vector<std::pair<std::string, std::string>> form;
    // Optional file part for multipart uploads: field name, file name, bytes, content type.
    std::string file_field, file_name, file_bytes, file_content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    HttpTimeouts timeouts;
    std::size_t body_bytes_max = 32 * 1024 * 1024;
};

// The outcome. ok is false on a transport error (error = its text) and on an HTTP status of
// 400 or more (error = the status line, e.g. "HTTP/1.1 404 Not Found").
struct HttpResponse {
    bool ok = false;
    long status = 0;
    std::string status_line;
    std::string body;  // bytes; also set for error statuses
    std::string error;
};

class HttpRequest;

// Moves requests. Start begins one; Poll (once per frame, never blocking) completes finished
// ones through HttpRequest::Complete. Curl's multi interface does it for real; FakeHttp for tests.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    virtual void Start(const std::shared_ptr<HttpRequest>& request) = 0;
    virtual void Cancel(HttpRequest* request) = 0;
    virtual void Poll() = 0;
    virtual std::size_t InFlight() const = 0;
};

// One request in flight. The callback runs on the main loop when it ends (exactly once, unless
// aborted). co_await on a request (or its shared_ptr via Await) waits for the end in a coroutine.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
  public:
    using Callback = std::function<void(const HttpResponse&)>;
    explicit HttpRequest(HttpRequestSpec spec) : spec_(std::move(spec)) {}

    const HttpRequestSpec& Spec() const { return spec_; }
    bool IsDone() const { return done_; }
    const HttpResponse& Response() const { return response_; }
    void OnDone(Callback cb);  // runs at once when already done
    void Abort();              // no callback; response error "aborted"

    // Transports call this when the request ends.
    void Complete(HttpResponse response);

    // Opaque per-transport state.
    void* transport_data = nullptr;

  private:
    HttpRequestSpec spec_;
    HttpResponse response_;
    bool done_ = false;
    std::vector<Callback> callbacks_;
};
using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// Awaitable for a request: co_await Await(req) gives the response.
struct AwaitHttp : PolledWait {
    HttpRequestPtr request;
    explicit AwaitHttp(HttpRequestPtr r);
    // A copy: the awaitable (and maybe the last reference to the request) ends with the
    // co_await expression.
    HttpResponse await_resume() const { return request->Response(); }
};
inline AwaitHttp Await(HttpRequestPtr r) {
    return AwaitHttp(std::move(r));
}

// libcurl's multi interface polled from the frame loop; no threads. An https:// server's
// certificate chain and host name are always verified (libcurl's defaults, never turned off):
// against the system's trust store, or against the CA file set here.
class CurlTransport final : public HttpTransport {
  public:
    // Process-wide, for every transport and request started after it: a PEM file of the CA (or
    // the server's own certificate, pinned) that HTTPS servers must chain to instead of the
    // system's trust store (a development server's test certificate). Empty: the trust store.
    static void SetCaFile(std::string path);
    static const std::string& CaFile();

    CurlTransport();
    ~CurlTransport() override;
    void Start(const std::shared_ptr<HttpRequest>& request) override;
    void Cancel(HttpRequest* request) override;
    void Poll() override;
    std::size_t InFlight() const override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Answers requests from a handler, on the next Poll (so completion is asynchronous as with the
// real transport). Unanswered (handler returns nullopt) requests stay in flight until Answer.
class FakeHttp final : public HttpTransport {
  public:
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequestSpec&)>;
    void SetHandler(Handler h) { handler_ = std::move(h); }
    void Start(const std::shared_ptr<HttpRequest>& request) override;
    void Cancel(HttpRequest* request) override;
    void Poll() override;
    std::size_t InFlight() const override { return pending_.size(); }
    // Completes the oldest pending request matching the url.
    bool Answer(const std::string& url, HttpResponse response);
    const std::vector<HttpRequestSpec>& Seen() const { return seen_; }

  private:
    Handler handler_;
    std::vector<std::shared_ptr<HttpRequest>> pending_;
    std::vector<HttpRequestSpec> seen_;
};

// Static facade over the current Engine's transport.
class Http {
  public:
    static HttpRequestPtr Send(HttpRequestSpec spec);
    static HttpRequestPtr Get(const std::string& url, HttpTimeouts timeouts = {});
    static HttpRequestPtr PostForm(const std::string& url,
                                   std::vector<std::pair<std::string, std::string>> fields,
                                   HttpTimeouts timeouts = {});
    // Bytes of a picture (or any file); the body is the raw bytes.
    static HttpRequestPtr GetBytes(const std::string& url, HttpTimeouts timeouts = {});
    // Percent-encoding for query strings and form values.
    static std::string Escape(const std::string& text);
};

}  // namespace korvani::engine
