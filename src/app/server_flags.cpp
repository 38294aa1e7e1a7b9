#include <CLI/CLI.hpp>

#include <string>

#include "app/app_settings.h"
#include "engine/http.h"
#include "records/constants.h"

namespace korvani::app {

// --backend URL: where the game's backend is (loopback by default); --ca-file FILE: the CA an
// https:// backend's certificate must chain to instead of the system's trust store (a
// development certificate). Take effect while the command line is read, before the first scene
// runs its checks. (--relay HOST:PORT is the auto-play flags'.)
void RegisterServerFlags(FlagRegistry& registry) {
    registry.Add(
        {"servers",
         [](CLI::App& cli, AppSettings&) {
             cli.add_option_function<std::string>(
                 "--backend",
                 [](const std::string& url) {
                     records::Constants::BASE_URL = url;
                     if (url.empty() || url.back() != '/') records::Constants::BASE_URL += '/';
                 },
                 "Backend base address (default http://127.0.0.1:8080/)");
             cli.add_option_function<std::string>(
                    "--ca-file",
                    [](const std::string& path) { engine::CurlTransport::SetCaFile(path); },
                    "PEM file of the CA (or the server's own certificate) that an "
                    "https:// backend must be verified against instead of the system's "
                    "trust store (development certificates)")
                 ->check(CLI::ExistingFile);
         },
         nullptr});
}

}  // namespace korvani::app
