// The web-view layer the payment page stands on: a phone's web view plugs in through
// WebViewFactory and gets the page, its zoom on every progress notice, its pop-ups in a view of
// their own that closes back to the page; the desktop stand-in hands the address to the
// system's browser program as its only argument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lobby/lobby_fixture.h"
#include "wallet/shop_dialog.h"
#include "wallet/web_view.h"

namespace korvani::wallet {
namespace {

// A web view as a phone has one, recording what the page asked of it.
struct FakeWebView : IWebView {
    struct Log {
        std::vector<std::string> loaded;
        int zoom_outs = 0;
        int destroyed = 0;
        std::vector<FakeWebView*> views;
    };
    explicit FakeWebView(Log& log) : log(log) { log.views.push_back(this); }
    void WaitUntilInitialised(std::function<void()> ready) override { ready(); }
    bool SupportsPopups() const override { return true; }
    void ZoomOut() override { ++log.zoom_outs; }
    void Load(const std::string& url) override { log.loaded.push_back(url); }
    void Destroy() override { ++log.destroyed; }
    Log& log;
};

class WebViewTest : public online::testing::LobbyFixture {
  protected:
    void TearDown() override {
        WebViewFactory = nullptr;
        LobbyFixture::TearDown();
    }
    BrowserController* Page() { return Lobby()->ShopDialog->PaymentOption->browser; }
};

TEST_F(WebViewTest, APhonesWebViewShowsThePageItsPopupsAndClosesThemBack) {
    FakeWebView::Log log;
    WebViewFactory = [&log] { return std::make_unique<FakeWebView>(log); };
    BrowserController* page = Page();
    page->LoadPage("http://127.0.0.1:1/pay/shop?item=p&userid=42", "Shop");
    EXPECT_TRUE(page->Root->ActiveSelf());
    EXPECT_EQ(page->TxtTitle->text, "Shop");
    ASSERT_EQ(log.views.size(), 1u);
    EXPECT_EQ(log.loaded, std::vector<std::string>{"http://127.0.0.1:1/pay/shop?item=p&userid=42"});
    FakeWebView* main = log.views[0];
    EXPECT_EQ(page->Focused(), main);
    const int zoomed = log.zoom_outs;
    main->on_progress(0.5f);
    main->on_progress(1.0f);
    EXPECT_EQ(log.zoom_outs, zoomed + 2);

    // The page opens a pop-up: a view of its own takes the focus until it asks to close.
    main->on_popup("http://127.0.0.1:1/pay/bank");
    ASSERT_EQ(log.views.size(), 2u);
    FakeWebView* popup = log.views[1];
    EXPECT_EQ(page->Focused(), popup);
    EXPECT_EQ(log.loaded.back(), "http://127.0.0.1:1/pay/bank");
    popup->on_close_request();
    EXPECT_EQ(page->Focused(), main);
    EXPECT_EQ(log.destroyed, 1);

    // Closing the page takes the view down.
    page->BtnClose->Click();
    EXPECT_FALSE(page->Root->ActiveSelf());
    EXPECT_EQ(log.destroyed, 2);
    EXPECT_EQ(page->Focused(), nullptr);
}

TEST_F(WebViewTest, TheDesktopHandsTheAddressToTheBrowserProgramAsItsOnlyArgument) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("korvani-browser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "browser.sh";
    const auto out = dir / "opened.txt";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("KORVANI_BROWSER", script.c_str(), 1);
    // A shell would split or expand this; the browser must get it whole.
    const std::string address = "http://127.0.0.1:1/pay/shop?item=a b&x=$(id)&userid=42";
    Page()->LoadPage(address, "Shop");
    ::unsetenv("KORVANI_BROWSER");
    std::string seen;
    for (int i = 0; i < 200 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(out);
        std::getline(in, seen);
    }
    EXPECT_EQ(seen, "1|" + address);
    EXPECT_EQ(Page()->TxtMessage->text, "Finish the payment in your browser");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvani::wallet
