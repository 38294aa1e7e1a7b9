/*
 * Runs HTTP requests without blocking the frame loop: Http builds a spec, wraps it in a shared
 * HttpRequest and hands it to the current Engine's transport. The transport holds a reference
 * until a later Poll finds the outcome and passes it to HttpRequest::Complete, which stores the
 * response and runs the callbacks. CurlTransport keeps a Transfer per curl handle for the buffers
 * libcurl points into, while FakeHttp answers from a handler or by hand. Transports drop their own
 * record of a request before completing it, because callbacks may start or cancel others.
 */
#include "engine/http.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>

#include "engine/engine.h"

namespace korvani::engine {

// ---------------------------------------------------------------- request

void HttpRequest::OnDone(Callback cb) {
    // Empty callbacks are dropped here, so Complete can call each stored one without a test.
    if (!cb) return;
    // An aborted request counts as done too, so a callback added after Abort runs at once with the
    // error "aborted"; those added before it never run.
    if (done_) {
        cb(response_);
        return;
    }
    callbacks_.push_back(std::move(cb));
}

void HttpRequest::Abort() {
    if (done_) return;
    // The transport lets go first, so it has nothing left to complete. With no current Engine,
    // just the request's own state changes.
    if (Engine* e = Engine::Current()) e->HttpTransportRef().Cancel(this);
    callbacks_.clear();
    done_ = true;
    response_.ok = false;
    response_.error = "aborted";
}

// The first outcome wins: a second Complete, or one arriving after Abort, is ignored. done_ and
// response_ are set before the callbacks run, so a callback that calls OnDone again is answered at
// once and does not grow the list being walked.
void HttpRequest::Complete(HttpResponse response) {
    if (done_) return;
    done_ = true;
    response_ = std::move(response);
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    // Keep this request alive while its callbacks run (they may drop the last reference).
    auto self = weak_from_this().lock();
    for (auto& cb : callbacks)
        cb(response_);
}

// The raw pointer stays valid because the request member holds a reference for as long as the
// awaitable lives, and moving the awaitable does not move the request. The request must not be
// null.
AwaitHttp::AwaitHttp(HttpRequestPtr r) : request(std::move(r)) {
    auto* raw = request.get();
    ready = [raw] { return raw->IsDone(); };
}

// ---------------------------------------------------------------- curl

struct CurlTransport::Impl {
    // Everything one curl handle points into while it runs. It lives behind a unique_ptr so its
    // address stays the same when it is moved into the map; libcurl keeps pointers to this struct,
    // to error_buffer and to post_fields.
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        std::string body;
        std::string status_line;
        curl_slist* headers = nullptr;
        curl_mime* mime = nullptr;
        std::string post_fields;
        bool too_big = false;
        std::size_t body_bytes_max = 0;
        // libcurl's own account of a failure ("SSL certificate problem: ..."), more precise
        // than the error code's text.
        char error_buffer[CURL_ERROR_SIZE] = {};
    };
    CURLM* multi = nullptr;
    // Owns the transfers in flight. An entry leaves through Finish, Cancel or the transport's
    // destructor, and each of them also frees the curl handle and lists.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    static size_t OnBody(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * n;
        // The limit is checked before appending, so the body never exceeds it. With a limit of 10
        // and 8 bytes held, a chunk of 2 fits, while a chunk of 3 would make 11 and stops the
        // transfer.
        if (t->body.size() + bytes > t->body_bytes_max) {
            t->too_big = true;
            return 0;  // aborts the transfer
        }
        t->body.append(data, bytes);
        return bytes;
    }

    // libcurl passes one header line per call. Lines other than the status line are ignored, but
    // their full size must still be returned or libcurl treats it as an error.
    static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string line(data, size * n);
        if (line.rfind("HTTP/", 0) == 0) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            t->status_line = line;  // the last one wins (after redirects and 100-continue)
        }
        return size * n;
    }

    // Turns an ended transfer into a response, frees its curl resources and completes the request.
    // The status must be read before the easy handle is cleaned up.
    void Finish(CURL* easy, CURLcode code) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        curl_multi_remove_handle(multi, easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        HttpResponse r;
        r.status = status;
        r.status_line = t->status_line;
        r.body = std::move(t->body);
        // Tested before the code, since refusing a chunk also makes libcurl report a write error,
        // which would hide the real reason.
        if (t->too_big) {
            r.ok = false;
            r.error = "response body too large";
        } else if (code != CURLE_OK) {
            r.ok = false;
            r.error = t->error_buffer[0] ? t->error_buffer : curl_easy_strerror(code);
        } else if (status >= 400) {
            // The transfer worked but the server refused: a 404 gives ok false with the body kept,
            // and "HTTP 404" as the error if no status line was seen.
            r.ok = false;
            r.error = t->status_line.empty() ? "HTTP " + std::to_string(status) : t->status_line;
        } else {
            r.ok = true;
        }
        if (t->headers) curl_slist_free_all(t->headers);
        if (t->mime) curl_mime_free(t->mime);
        curl_easy_cleanup(easy);
        t->request->transport_data = nullptr;
        // Query strings can carry tokens or one-time codes: log the path only.
        const std::string& url = t->request->Spec().url;
        spdlog::debug("http {} -> {} {}", url.substr(0, url.find('?')), status,
                      r.ok ? "ok" : r.error);
        // Last on purpose: callbacks may start or cancel requests, and by now the map and the
        // handle no longer know this one.
        t->request->Complete(std::move(r));
    }
};

namespace {
std::string& CaFileSetting() {
    static std::string path;
    return path;
}
}  // namespace

void CurlTransport::SetCaFile(std::string path) {
    CaFileSetting() = std::move(path);
}

const std::string& CurlTransport::CaFile() {
    return CaFileSetting();
}

CurlTransport::CurlTransport() : impl_(std::make_unique<Impl>()) {
    // The static local runs curl's global start once per process, however many transports are
    // built.
    static const bool global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!global_ok) spdlog::error("curl failed to start");
    impl_->multi = curl_multi_init();
}

// Drops running transfers without completing their requests, so no callbacks run. Clearing
// transport_data keeps a later Abort from handing a dead handle to another transport. The multi
// handle goes last, after its easy handles have been removed.
CurlTransport::~CurlTransport() {
    for (auto& [easy, t] : impl_->transfers) {
        curl_multi_remove_handle(impl_->multi, easy);
        if (t->headers) curl_slist_free_all(t->headers);
        if (t->mime) curl_mime_free(t->mime);
        curl_easy_cleanup(easy);
        t->request->transport_data = nullptr;
    }
    impl_->transfers.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

void CurlTransport::Start(const std::shared_ptr<HttpRequest>& request) {
    const HttpRequestSpec& spec = request->Spec();
    CURL* easy = curl_easy_init();
    if (!easy || !impl_->multi) {
        // Completes before Start returns. Through Http::Send the caller has no callback attached
        // yet, so its later OnDone runs at once with this error.
        HttpResponse r;
        r.error = "cannot start a request";
        request->Complete(std::move(r));
        return;
    }
    auto t = std::make_unique<Impl::Transfer>();
    t->request = request;
    t->body_bytes_max = spec.body_bytes_max;
    curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Verification stays on (libcurl's default); only the trust anchor may be chosen.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error_buffer);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile().empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, CaFile().c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, spec.timeouts.connect_timeout_ms);
    // This covers the whole transfer, connecting included, so it also cuts off a slow download
    // that is still making progress.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, spec.timeouts.total_timeout_ms);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    for (const auto& [k, v] : spec.headers)
        t->headers = curl_slist_append(t->headers, (k + ": " + v).c_str());
    // libcurl does not copy this list, so it stays in the Transfer and is freed when the transfer
    // ends.
    if (t->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    if (spec.method == HttpMethod::kPost) {
        // A file field selects multipart, otherwise the form is URL-encoded. Either way the final
        // option also switches the handle to POST, so no separate method option is set.
        if (!spec.file_field.empty()) {
            t->mime = curl_mime_init(easy);
            for (const auto& [k, v] : spec.form) {
                curl_mimepart* part = curl_mime_addpart(t->mime);
                curl_mime_name(part, k.c_str());
                curl_mime_data(part, v.data(), v.size());
            }
            curl_mimepart* file = curl_mime_addpart(t->mime);
            curl_mime_name(file, spec.file_field.c_str());
            curl_mime_filename(file, spec.file_name.c_str());
            curl_mime_data(file, spec.file_bytes.data(), spec.file_bytes.size());
            if (!spec.file_content_type.empty())
                curl_mime_type(file, spec.file_content_type.c_str());
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, t->mime);
        } else {
            for (const auto& [k, v] : spec.form) {
                if (!t->post_fields.empty()) t->post_fields += '&';
                // Fields (a, "x y") and (b, "1&2") become "a=x%20y&b=1%262"; the escaping keeps
                // the & inside a value from splitting it.
                t->post_fields += Http::Escape(k) + "=" + Http::Escape(v);
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->post_fields.size()));
            // libcurl keeps this pointer and does not copy the text, so post_fields must not
            // change or go away before the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->post_fields.c_str());
        }
    }
    request->transport_data = easy;
    impl_->transfers[easy] = std::move(t);
    curl_multi_add_handle(impl_->multi, easy);
}

// Quietly does nothing for a request that has no handle or is not in this transport's map. It does
// not complete the request; Abort sets the outcome itself.
void CurlTransport::Cancel(HttpRequest* request) {
    auto* easy = static_cast<CURL*>(request->transport_data);
    if (!easy) return;
    auto it = impl_->transfers.find(easy);
    if (it == impl_->transfers.end()) return;
    std::unique_ptr<Impl::Transfer> t = std::move(it->second);
    impl_->transfers.erase(it);
    curl_multi_remove_handle(impl_->multi, easy);
    if (t->headers) curl_slist_free_all(t->headers);
    if (t->mime) curl_mime_free(t->mime);
    curl_easy_cleanup(easy);
    request->transport_data = nullptr;
}

void CurlTransport::Poll() {
    if (!impl_->multi || impl_->transfers.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        // Finish removes the handle, which invalidates msg, so the handle and result are passed by
        // value and msg is not touched afterwards.
        if (msg->msg == CURLMSG_DONE) impl_->Finish(msg->easy_handle, msg->data.result);
    }
}

std::size_t CurlTransport::InFlight() const {
    return impl_->transfers.size();
}

// ---------------------------------------------------------------- fake

void FakeHttp::Start(const std::shared_ptr<HttpRequest>& request) {
    // Keeps a copy of the spec, so Seen still lists requests that were answered or cancelled.
    seen_.push_back(request->Spec());
    pending_.push_back(request);
}

void FakeHttp::Cancel(HttpRequest* request) {
    std::erase_if(pending_, [request](const auto& r) { return r.get() == request; });
}

void FakeHttp::Poll() {
    // Walks a copy because callbacks may change pending_. A request started by a callback waits
    // for the next Poll; one aborted meanwhile may still reach the handler, but Complete ignores
    // the answer.
    auto pending = pending_;
    for (const auto& r : pending) {
        if (!handler_) break;
        auto answer = handler_(r->Spec());
        if (!answer) continue;
        std::erase(pending_, r);
        r->Complete(std::move(*answer));
    }
}

bool FakeHttp::Answer(const std::string& url, HttpResponse response) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if ((*it)->Spec().url != url) continue;
        // The copy keeps the request alive once its entry is erased. Erasing invalidates the
        // iterator, so the loop must return after completing.
        auto r = *it;
        pending_.erase(it);
        r->Complete(std::move(response));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- facade

HttpRequestPtr Http::Send(HttpRequestSpec spec) {
    auto r = std::make_shared<HttpRequest>(std::move(spec));
    Engine::Get().HttpTransportRef().Start(r);
    return r;
}

HttpRequestPtr Http::Get(const std::string& url, HttpTimeouts timeouts) {
    HttpRequestSpec s;
    s.url = url;
    s.timeouts = timeouts;
    return Send(std::move(s));
}

HttpRequestPtr Http::PostForm(const std::string& url,
                              std::vector<std::pair<std::string, std::string>> fields,
                              HttpTimeouts timeouts) {
    HttpRequestSpec s;
    s.method = HttpMethod::kPost;
    s.url = url;
    s.form = std::move(fields);
    s.timeouts = timeouts;
    return Send(std::move(s));
}

HttpRequestPtr Http::GetBytes(const std::string& url, HttpTimeouts timeouts) {
    // Same as Get: the body is a std::string, which holds zero bytes as well as text.
    return Get(url, timeouts);
}

std::string Http::Escape(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned matters: bytes from 128 up would be negative in a signed char, which std::isalnum
    // does not accept and which would break the table index. A space (32) becomes %20, and the
    // UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace korvani::engine
