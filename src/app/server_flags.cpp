#include <CLI/CLI.hpp>

#include <string>

#include "app/app_settings.h"
#include "records/constants.h"

namespace korvani::app {

// --backend URL: where the game's backend is (loopback by default). Takes effect while the
// command line is read, before the first scene runs its checks. (--relay HOST:PORT is the
// auto-play flags'.)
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
                  },
                  nullptr});
}

}  // namespace korvani::app
