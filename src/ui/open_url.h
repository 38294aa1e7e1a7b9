#pragma once

#include <functional>
#include <string>

namespace korvani::ui {

// Opens an address outside the game (store pages, terms, privacy). The desktop build has no
// browser hand-off of its own: by default the address is only logged for the player to open;
// a platform layer or a test sets `OpenUrlHandler` to do more. Main thread only.
inline std::function<void(const std::string& url)> OpenUrlHandler;
void OpenUrl(const std::string& url);

}  // namespace korvani::ui
