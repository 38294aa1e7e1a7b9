#pragma once
// The embedded web view the payment page is shown in: a platform facility this desktop build
// does not have, so the screens talk to it through IWebView and a phone build puts a real web
// view there (WebViewFactory). The desktop stand-in opens every address in the system browser
// (`xdg-open`, or the program in $KORVANI_BROWSER, or SystemBrowserHandler in tests) while the
// game shows its own panel with a close button. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace korvani::wallet {

class IWebView {
  public:
    virtual ~IWebView() = default;
    // Runs `ready` once the view can load (at once when it already can).
    virtual void WaitUntilInitialised(std::function<void()> ready) = 0;
    // Whether pages may open pop-up pages (in a new view, see on_popup).
    virtual bool SupportsPopups() const = 0;
    virtual void ZoomOut() = 0;
    virtual void Load(const std::string& url) = 0;
    // Takes the view down; nothing is reported after it.
    virtual void Destroy() = 0;

    // A page asks to open `url` in a new view.
    std::function<void(const std::string& url)> on_popup;
    // Load progress of the current page, 0 to 1.
    std::function<void(float progress)> on_progress;
    // The page asks to close itself.
    std::function<void()> on_close_request;
};

// Makes the platform's web view; the desktop one unless a platform layer set another.
inline std::function<std::unique_ptr<IWebView>()> WebViewFactory;
std::unique_ptr<IWebView> MakeWebView();

// Hands an address to the system (a browser, or the UPI app for a payment-intent link).
// Tests set SystemBrowserHandler; otherwise $KORVANI_BROWSER or `xdg-open` is started with the
// address as its only argument (no shell), detached from the game.
inline std::function<void(const std::string& url)> SystemBrowserHandler;
void OpenInSystemBrowser(const std::string& url);

// The desktop stand-in: loading hands the address to the system browser; it is ready at once,
// reports a finished load, has no pop-ups and never asks to close (the game's panel does).
class SystemBrowserWebView final : public IWebView {
  public:
    void WaitUntilInitialised(std::function<void()> ready) override;
    bool SupportsPopups() const override { return false; }
    void ZoomOut() override {}
    void Load(const std::string& url) override;
    void Destroy() override;

  private:
    bool destroyed_ = false;
};

}  // namespace korvani::wallet
