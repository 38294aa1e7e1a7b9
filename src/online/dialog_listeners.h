#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/ui.h"
#include "online/click_sound.h"

namespace korvani::online {

// The listeners a lobby dialog adds to its controls while it is shown, removed together when it
// hides. Every control plays the click sound first; a toggle acts only when switched on, and not
// while `quiet` says the dialog is setting its own toggles. Set `quiet` in the dialog's Wire (it
// runs on the live object) before adding listeners.
class DialogListeners {
  public:
    std::function<bool()> quiet;

    void OnToggleOn(engine::Toggle* toggle, std::function<void()> action) {
        if (!toggle) return;
        const engine::ListenerId id =
            toggle->on_value_changed.Add([quiet = quiet, action = std::move(action)](bool on) {
                if (!on || (quiet && quiet())) return;
                PlayButtonClick();
                action();
            });
        undo_.push_back([toggle, id] { toggle->on_value_changed.Remove(id); });
    }
    void OnClick(engine::Button* button, std::function<void()> action) {
        if (!button) return;
        const engine::ListenerId id = button->on_click.Add([action = std::move(action)] {
            PlayButtonClick();
            action();
        });
        undo_.push_back([button, id] { button->on_click.Remove(id); });
    }
    void Clear() {
        for (auto& undo : undo_)
            undo();
        undo_.clear();
    }

  private:
    std::vector<std::function<void()>> undo_;
};

}  // namespace korvani::online
