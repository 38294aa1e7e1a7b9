/*
 * Hands the click to the dialog manager's hook if set, without reading the switch here; otherwise
 * a missing switch counts as on and no engine means silence.
 */
#include "online/click_sound.h"

#include "backend/preferences.h"
#include "engine/engine.h"
#include "ui/application_dialog_manager.h"

namespace korvani::online {

void PlayButtonClick() {
    if (ui::ApplicationDialogManager::PlayClickSound) {
        ui::ApplicationDialogManager::PlayClickSound();
        return;
    }
    engine::Engine* current = engine::Engine::Current();
    if (!current) return;
    if (Preferences::GetInt(PrefKeys::kSoundOn, 1) == 0) return;
    current->Audio().Play("SoundButtonClick", 1.0f, false);
}

}  // namespace korvani::online
