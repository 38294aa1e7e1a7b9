/*
 * Hands a non-empty address to the installed handler, or logs it when none is set.
 */
#include "ui/open_url.h"

#include <spdlog/spdlog.h>

namespace korvani::ui {

void OpenUrl(const std::string& url) {
    if (url.empty()) return;
    if (OpenUrlHandler) {
        OpenUrlHandler(url);
        return;
    }
    spdlog::info("open in a browser: {}", url);
}

}  // namespace korvani::ui
