#pragma once

namespace korvani::online {

// The click every lobby control plays before its action. Goes through the dialog manager's hook
// once a sound manager has set it; until then it plays "SoundButtonClick" on the engine's audio
// directly, silent while the stored switch "SoundOn" is 0.
void PlayButtonClick();

}  // namespace korvani::online
