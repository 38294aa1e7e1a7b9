#pragma once
// A real browser for the tests of the payment page: Debian's `chromium`, started headless on
// loopback in a temporary profile and driven over its DevTools protocol (one WebSocket to the
// page), the way a player's web view would show and click the page. One process per object,
// stopped (its process group) and its profile removed when the object goes.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvani::api::test {

class HeadlessChromium {
  public:
    // The browser program: $KORVANI_CHROMIUM, else chromium on the usual paths; "" when absent.
    static std::string Program();

    // Starts the browser showing `url`; ok() tells whether it came up and its page answers.
    explicit HeadlessChromium(const std::string& url);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Loads another address in the same page.
    bool Navigate(const std::string& url);
    // The value of a JavaScript expression (returned by value), nullopt on an error.
    std::optional<nlohmann::json> Evaluate(const std::string& expression);
    // Waits (up to timeout_ms) until the expression is truthy; answers its last value.
    std::optional<nlohmann::json> WaitFor(const std::string& expression, int timeout_ms = 15000);
    // Moves the mouse onto the element matching `css_selector` and clicks it with the left
    // button, as a player would (the page receives real pointer events, not a script's click).
    bool Click(const std::string& css_selector);

  private:
    std::optional<nlohmann::json> Command(const std::string& method, const nlohmann::json& params);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace korvani::api::test
