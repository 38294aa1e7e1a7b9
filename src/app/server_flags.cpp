#include <CLI/CLI.hpp>

#include <charconv>
#include <string>

#include "app/app_settings.h"
#include "online/relay_manager.h"
#include "records/constants.h"

namespace korvani::app {

namespace {

// "host:port" -> the relay's connection settings; an error text when it is not of that form.
std::string ApplyRelayAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return "expected HOST:PORT";
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc() || end != last || port == 0 || port > 65535) return "bad port";
    auto& settings = online::RelayManager::ConnectionSettings();
    settings.host = text.substr(0, colon);
    settings.port = static_cast<std::uint16_t>(port);
    return "";
}

}  // namespace

// --backend URL and --relay HOST:PORT: where the game's services are (loopback by default).
// Both take effect while the command line is read, before the first scene runs its checks.
void RegisterServerFlags(FlagRegistry& registry) {
    registry.Add({"servers",
                  [](CLI::App& cli, AppSettings&) {
                      cli.add_option_function<std::string>(
                          "--backend",
                          [](const std::string& url) {
                              records::Constants::BASE_URL = url;
                              if (url.empty() || url.back() != '/')
                                  records::Constants::BASE_URL += '/';
                          },
                          "Backend base address (default http://127.0.0.1:8080/)");
                      cli.add_option_function<std::string>(
                             "--relay", [](const std::string&) {},
                             "Relay address HOST:PORT (default 127.0.0.1:5055)")
                          ->check(ApplyRelayAddress);
                  },
                  nullptr});
}

}  // namespace korvani::app
