/*
 * Starts a Chromium process and drives one of its pages with JSON commands over a WebSocket. The
 * constructor spawns the browser, polls for its DevTools port, asks that port over HTTP for a page
 * target and connects to it. From then on Evaluate, Navigate and the mouse events of Click go
 * through Command, which sends one request and blocks until its answer arrives; WaitFor repeats
 * Evaluate, and Click uses WaitFor to find its element. The connection, the process id and the id
 * counter are shared without a lock, so calls on one object must not overlap. Failures leave their
 * text in error_.
 */
#include "headless_chromium.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "api_harness.h"

// Handed to posix_spawn so that the browser inherits the environment of the test process.
extern char** environ;

namespace korvani::api::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using json = nlohmann::json;

namespace {

constexpr int kChromiumStartTimeoutMs = 30000;
// Also sets how long the destructor waits: its 100 tries of 50 ms give the browser about 5 seconds
// to stop.
constexpr int kChromiumPollMs = 50;
constexpr int kChromiumCommandTimeoutS = 20;

// Sends one GET on a fresh connection and returns the body whatever the HTTP status. A refused
// connection throws inside and comes back as nullopt, which the start loop takes as "not up yet".
std::optional<std::string> DevToolsGet(std::uint16_t port, const std::string& target) {
    try {
        net::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(5));
        stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        http::request<http::empty_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1");
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        // The error code keeps a failed shutdown from throwing, which would lose the body already
        // read.
        beast::error_code ec;
        stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
        return res.body();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

struct HeadlessChromium::Impl {
    // Above 0 while there is a child still to be stopped and reaped, -1 otherwise.
    pid_t pid = -1;
    std::string profile_dir;
    // Must stay declared before ws: members are destroyed in reverse order, and the stream needs
    // its io_context until it is gone.
    net::io_context io;
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    // Starts at 1 because Command reads a message without an id as 0, so an event can never match
    // a request.
    int next_id = 1;
};

std::string HeadlessChromium::Program() {
    // A variable set to the empty string counts as unset. Its path is not checked here, so a wrong
    // one shows up when the browser is started.
    if (const char* env = std::getenv("KORVANI_CHROMIUM"); env && *env) return env;
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// The failures handled here set error_ and return with ok_ false instead of throwing. The object
// is then fully constructed, so its destructor still stops a started browser and removes the
// profile.
HeadlessChromium::HeadlessChromium(const std::string& url) : impl_(std::make_unique<Impl>()) {
    const std::string program = Program();
    if (program.empty()) {
        error_ = "chromium is not installed";
        return;
    }
    impl_->profile_dir = MakeTempDir("korvani-chromium");
    // Loopback only: every host name but 127.0.0.1 fails to resolve (our pages are addressed
    // by it), and the background services that would call home are off.
    std::vector<std::string> args = {program,
                                     "--headless=new",
                                     "--remote-debugging-address=127.0.0.1",
                                     "--remote-debugging-port=0",
                                     "--user-data-dir=" + impl_->profile_dir,
                                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--disable-extensions",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--metrics-recording-only",
                                     "--no-pings",
                                     "--dns-prefetch-disable",
                                     "--disable-domain-reliability",
                                     "--disable-client-side-phishing-detection",
                                     "--disable-breakpad",
                                     "--disable-features=OptimizationHints,MediaRouter,Translate",
                                     "--no-service-autorun",
                                     "--password-store=basic",
                                     "--no-sandbox",  // the tests may run as root
                                     "--window-size=800,600",
                                     url};
    // These pointers refer to the strings in args, which must not change or go away before
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = impl_->profile_dir + "/chromium.log";
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added: stdout must already be the log when stderr is
    // duplicated from it.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that its helper processes stop with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, which is why the destructor can signal the
    // group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawn(&impl_->pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // The pid is unspecified after a failed spawn; resetting it keeps the destructor from
        // signalling an unrelated group.
        impl_->pid = -1;
        error_ = "cannot start " + program;
        return;
    }
    // The browser writes its DevTools port into the profile once it listens.
    std::uint16_t port = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kChromiumStartTimeoutMs);
    std::string page_ws;
    // Two stages share this deadline: first the port is read from the file and kept, then the
    // target list is asked for until it names a page.
    while (std::chrono::steady_clock::now() < deadline) {
        if (port == 0) {
            // A missing or empty file fails the extraction, so port stays 0 and the next round
            // tries again.
            std::ifstream in(impl_->profile_dir + "/DevToolsActivePort");
            int p = 0;
            if (in >> p && p > 0 && p < 65536) port = static_cast<std::uint16_t>(p);
        }
        if (port != 0) {
            if (auto list = DevToolsGet(port, "/json/list")) {
                // With exceptions off, bad JSON gives a discarded value that is not an array, and
                // the loop goes on polling.
                const json targets = json::parse(*list, nullptr, false);
                if (targets.is_array())
                    for (const auto& t : targets)
                        if (t.value("type", "") == "page")
                            page_ws = t.value("webSocketDebuggerUrl", "");
            }
            if (!page_ws.empty()) break;
        }
        int status = 0;
        // Notices an early exit without blocking. The child is reaped by this call, so pid is
        // cleared and the destructor will not signal a number that may since have been reused.
        if (::waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
            impl_->pid = -1;
            error_ = "chromium exited at start (see " + log + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kChromiumPollMs));
    }
    if (page_ws.empty()) {
        error_ = "chromium's DevTools did not come up (see " + log + ")";
        return;
    }
    // ws://127.0.0.1:PORT/devtools/page/ID
    const auto path = page_ws.find("/devtools/");
    if (path == std::string::npos) {
        error_ = "unexpected DevTools address " + page_ws;
        return;
    }
    try {
        impl_->ws.emplace(impl_->io);
        auto& layer = beast::get_lowest_layer(*impl_->ws);
        layer.expires_after(std::chrono::seconds(5));
        layer.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        layer.expires_never();
        // 64 << 20 is 67,108,864 bytes (64 MiB); a longer message makes the read fail, and with it
        // the command.
        impl_->ws->read_message_max(64u << 20);
        impl_->ws->handshake("127.0.0.1:" + std::to_string(port), page_ws.substr(path));
    } catch (const std::exception& e) {
        error_ = std::string("DevTools connection failed: ") + e.what();
        return;
    }
    ok_ = true;
}

// The browser is stopped before its profile is removed, since it may write there as long as it
// runs.
HeadlessChromium::~HeadlessChromium() {
    if (impl_->ws) {
        beast::error_code ec;
        beast::get_lowest_layer(*impl_->ws).socket().close(ec);
    }
    if (impl_->pid > 0) {
        ::kill(-impl_->pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
                impl_->pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kChromiumPollMs));
        }
        // Still running after the grace period. SIGKILL cannot be ignored, so the blocking wait
        // below is there to reap the child.
        if (impl_->pid > 0) {
            ::kill(-impl_->pid, SIGKILL);
            int status = 0;
            ::waitpid(impl_->pid, &status, 0);
        }
    }
    if (!impl_->profile_dir.empty()) {
        // The error code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(impl_->profile_dir, ec);
    }
}

// Returns the "result" of the answer, or an empty object if it has none. A script that throws is
// not an error at this level; Evaluate looks for that itself.
std::optional<json> HeadlessChromium::Command(const std::string& method, const json& params) {
    if (!ok_) return std::nullopt;
    const int id = impl_->next_id++;
    try {
        auto& layer = beast::get_lowest_layer(*impl_->ws);
        layer.expires_after(std::chrono::seconds(kChromiumCommandTimeoutS));
        impl_->ws->text(true);
        impl_->ws->write(
            net::buffer(json{{"id", id}, {"method", method}, {"params", params}}.dump()));
        // Events may come first; the answer carries our id.
        for (;;) {
            beast::flat_buffer buffer;
            impl_->ws->read(buffer);
            const json message =
                json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            // Skips events, unparsable messages and answers carrying another id. With id 7
            // pending, an event reads as 0 and is dropped.
            if (!message.is_object() || message.value("id", 0) != id) continue;
            layer.expires_never();
            if (message.contains("error")) {
                error_ = method + ": " + message["error"].dump();
                return std::nullopt;
            }
            return message.value("result", json::object());
        }
    } catch (const std::exception& e) {
        error_ = method + ": " + e.what();
        return std::nullopt;
    }
}

// True means the browser answered without a protocol error, not that the page has loaded; use
// WaitFor for something on the new page.
bool HeadlessChromium::Navigate(const std::string& url) {
    return Command("Page.navigate", {{"url", url}}).has_value();
}

std::optional<json> HeadlessChromium::Evaluate(const std::string& expression) {
    // returnByValue makes objects arrive as plain JSON instead of a handle to an object in the
    // page.
    auto r = Command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (!r) return std::nullopt;
    if (r->contains("exceptionDetails")) {
        error_ = "script failed: " + (*r)["exceptionDetails"].dump();
        return std::nullopt;
    }
    // An undefined result carries no value and becomes JSON null, which differs from the nullopt
    // of a failure.
    return (*r)["result"].value("value", json());
}

std::optional<json> HeadlessChromium::WaitFor(const std::string& expression, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::optional<json> last;
    while (std::chrono::steady_clock::now() < deadline) {
        // A page being replaced has no context for a moment: try again.
        last = Evaluate(expression);
        // Null, false, "" and 0 keep it waiting, as does a failed evaluation. Empty arrays and
        // objects count as truthy, as in JavaScript.
        if (last && !last->is_null() && *last != false && *last != "" && *last != 0) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(kChromiumPollMs));
    }
    // Replaces whatever error the last Evaluate left.
    error_ = "timed out waiting for " + expression;
    return std::nullopt;
}

bool HeadlessChromium::Click(const std::string& css_selector) {
    // Dumping the selector as JSON yields a quoted and escaped JavaScript string, so a[href="x"]
    // stays intact. Scrolling comes before measuring because the rectangle is relative to the
    // viewport, as are the mouse coordinates. An element at x 100 with width 40 is clicked at x
    // 120.
    const auto box =
        WaitFor("(() => { const e = document.querySelector(" + json(css_selector).dump() +
                "); if (!e) return null; e.scrollIntoView(); const r = "
                "e.getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + "
                "r.height / 2}; })()");
    if (!box || !box->is_object()) return false;
    const double x = (*box)["x"].get<double>(), y = (*box)["y"].get<double>();
    // buttons is the mask of buttons held during the event: 1 for the left one while pressed, 0
    // before and after.
    auto mouse = [&](const char* type, int buttons) {
        return Command("Input.dispatchMouseEvent", {{"type", type},
                                                    {"x", x},
                                                    {"y", y},
                                                    {"button", "left"},
                                                    {"buttons", buttons},
                                                    {"clickCount", 1}})
            .has_value();
    };
    // The order matters, and && stops at the first event that fails, leaving its error in error_.
    return mouse("mouseMoved", 0) && mouse("mousePressed", 1) && mouse("mouseReleased", 0);
}

}  // namespace korvani::api::test
