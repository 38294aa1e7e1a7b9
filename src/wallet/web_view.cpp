/*
 * Chooses the web view for the payment page and passes addresses to the system. MakeWebView
 * prefers a view from WebViewFactory and falls back to SystemBrowserWebView, whose Load goes
 * through OpenInSystemBrowser. That function gives the address to SystemBrowserHandler when one is
 * set and otherwise starts a separate program. After Destroy the desktop view ignores further
 * loads.
 */
#include "wallet/web_view.h"

#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace korvani::wallet {

std::unique_ptr<IWebView> MakeWebView() {
    if (WebViewFactory)
        if (auto view = WebViewFactory()) return view;
    return std::make_unique<SystemBrowserWebView>();
}

void OpenInSystemBrowser(const std::string& url) {
    if (url.empty()) return;
    if (SystemBrowserHandler) {
        SystemBrowserHandler(url);
        return;
    }
    // A variable that is set but empty counts as unset, so xdg-open is started then too.
    const char* chosen = std::getenv("KORVANI_BROWSER");
    std::string program = chosen && *chosen ? chosen : "xdg-open";
    std::vector<std::string> args = {program, url};
    // The spawn call takes writable char pointers ended by a null. These point into args, which
    // must not change before the call returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: the browser outlives neither our terminal's signals nor us waiting.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        spdlog::warn("could not start {} for the payment page; open it yourself: {}", program, url);
        return;
    }
    spdlog::info("payment page handed to {}: {}", program, url);
    // xdg-open returns at once: reap the ones we started without blocking the frame (only our
    // own children, by id).
    static std::vector<pid_t> started;
    started.push_back(pid);
    // waitpid gives 0 while a child still runs, which keeps its id for a later call; a reaped
    // child or an error gives a nonzero value and drops the id.
    std::erase_if(started, [](pid_t p) {
        int status = 0;
        return ::waitpid(p, &status, WNOHANG) != 0;
    });
}

void SystemBrowserWebView::WaitUntilInitialised(std::function<void()> ready) {
    if (!destroyed_ && ready) ready();
}

void SystemBrowserWebView::Load(const std::string& url) {
    if (destroyed_) return;
    OpenInSystemBrowser(url);
    if (on_progress) on_progress(1.0f);
}

void SystemBrowserWebView::Destroy() {
    destroyed_ = true;
    on_popup = nullptr;
    on_progress = nullptr;
    on_close_request = nullptr;
}

}  // namespace korvani::wallet
