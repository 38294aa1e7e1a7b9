#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/coroutine.h"
#include "engine/object.h"

namespace korvani::engine {
class Button;
class Image;
class Text;
class Toggle;
}  // namespace korvani::engine

namespace korvani::match {

// The platform share sheet: (file path, subject, text). The default only logs what would be
// shared; a platform layer with a real share sheet replaces it.
extern std::function<void(const std::string&, const std::string&, const std::string&)> ShareSheet;

inline constexpr const char* kShareFileName = "shared img.png";
inline constexpr const char* kShareSubject = "Check this out!";

// The result panel of a match (offline: the winner; online: the places). Its decoration turns
// about the view axis at 100 degrees per second. The lobby button goes back to the lobby; the
// share button captures the screen and shares it. Owner: the result panel. Main thread.
class RankingPopup : public engine::Behaviour<RankingPopup> {
  public:
    std::vector<engine::Image*> PlayersPics;
    std::vector<engine::Text*> PlayersName;
    std::vector<engine::Text*> PlayersRank;
    std::vector<engine::Text*> PlayersWinningCoin;
    std::vector<engine::Image*> WinnerPlayersPhoto;
    engine::Button* Button_Lobby = nullptr;
    engine::Button* Button_Share = nullptr;
    engine::GameObject* Partical = nullptr;
    engine::Text* Status = nullptr;
    engine::Text* StatusHeadline = nullptr;

    // Fills the first slot with the winner (name and seat colour) and the status text.
    // `picture_sprite`: the sprite the winner's seat shows; empty tints the picture in the
    // seat's colour instead.
    void Show(const std::string& status, const std::string& name, int color_index,
              const std::string& picture_sprite = "");
    void Start() override;
    void Update() override;
    // The text the share sheet gets.
    static std::string ShareText();
    engine::Coroutine Share();
};

// The online win/lose dialog. Main thread.
class WinLooseDialogCongroller : public engine::Behaviour<WinLooseDialogCongroller> {
  public:
    engine::GameObject* WinPanel = nullptr;
    engine::GameObject* LosePanel = nullptr;
    engine::GameObject* RankPanel = nullptr;
    engine::Text* txtWinAmount = nullptr;
    engine::Text* txtLoseAmount = nullptr;
    engine::Text* TxtRank = nullptr;
    engine::Text* TxtRankCaption = nullptr;
    engine::Image* ImgWinner = nullptr;
    engine::Image* ImgLoser = nullptr;
    engine::Button* BtnLobby = nullptr;
    // "Check the dice": shown when the match's dice can be checked; the verdict goes to
    // TxtDiceCheck.
    engine::Button* BtnCheckDice = nullptr;
    engine::Text* TxtDiceCheck = nullptr;

    void Init(bool IsWin, const std::string& Amount, const std::string& picture, int rank);
    void CheckDice();
    // Called with the verdict of "Check the dice" (the auto-player logs it).
    std::function<void(const std::string&)> OnDiceChecked;
    void Start() override;
};

// The prize information popup: opens on the prize button, closes on a second tap or after 2 s.
class WinPrizePopup : public engine::Behaviour<WinPrizePopup> {
  public:
    static WinPrizePopup* Instance;
    engine::Button* ButtonWinPrize = nullptr;
    engine::GameObject* ButtonWinPrizePopup = nullptr;
    int ButtonCount = 0;

    void Awake() override;
    void OnDestroy() override;
    void WinPopup();
};

// Shared behaviour of the two in-match popups: each time one is shown it hides itself after 5 s.
class AutoHidePopup : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

  protected:
    AutoHidePopup() = default;
    AutoHidePopup(const AutoHidePopup&) = default;
};

// The in-match menu popup: close, settings, exit (the exit confirmation).
class Menu_PopupHandeller : public engine::Behaviour<Menu_PopupHandeller, AutoHidePopup> {
  public:
    engine::Button* ButtonClose = nullptr;
    engine::Button* ButtonSetting = nullptr;
    engine::Button* ButtonExit = nullptr;
    engine::GameObject* Canvas = nullptr;
    engine::GameObject* SettingDialog = nullptr;
    void Start() override;
};

// The in-match info popup: the mode, whether the game is a team-up, the rules button and a close
// button. Its buttons are wired when it wakes, so the first press after it shows counts.
class Info_PopupHandeller : public engine::Behaviour<Info_PopupHandeller, AutoHidePopup> {
  public:
    static Info_PopupHandeller* Instance;
    engine::Button* Button_Rules = nullptr;
    engine::Button* ButtonClose = nullptr;
    engine::Text* VariationType = nullptr;
    engine::Text* TeamUpType = nullptr;
    engine::GameObject* Rules_Popup = nullptr;
    engine::GameObject* Canvas = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void OnEnable() override;
    void RulesPopupOpen();

  private:
    bool filled_ = false;
};

// A rules page opened from a template (the info popup's Rules, the exit handler's
// RulesPopupOpen). Each copy wires its own Close when it wakes: listeners stay with the object
// they were added to, so the template's would never reach a copy. The template itself is never
// shown. At most one page is open; opening another while one shows brings that one forward.
class RulesPage : public engine::Behaviour<RulesPage> {
  public:
    engine::Button* Close = nullptr;
    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override;
    // Opens a copy of `page_template` under `canvas` (or brings an open copy to the front).
    static engine::GameObject* Open(engine::GameObject* page_template, engine::GameObject* canvas);
};

// The in-match settings: the music, sound and chat switches, each stored at once (the sound
// manager and the chat display read the stored switches every frame) and shown as they are
// stored whenever the dialog opens. A switch's `Check` child shows while it is on.
class InMatchSettings : public engine::Behaviour<InMatchSettings> {
  public:
    engine::Toggle* ToggleMusic = nullptr;
    engine::Toggle* ToggleSound = nullptr;
    engine::Toggle* ToggleChat = nullptr;
    engine::Button* BtnClose = nullptr;
    void Awake() override;
    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void Show(engine::Toggle* toggle, bool on);
};

// The buttons and texts of a confirmation popup (the exit popup's template carries one).
class PopUpHandeler : public engine::Behaviour<PopUpHandeler> {
  public:
    engine::Button* Button_Close = nullptr;
    engine::Button* Button_Yes = nullptr;
    engine::Text* text_msg = nullptr;
    engine::Text* txt_header = nullptr;
    void RemapReferences(const engine::CloneMap& map) override;
};

// The exit confirmation on the back key (escape), present in every scene. A second press while
// the popup exists creates no second popup. Main thread.
class ExitGameHandeller : public engine::Behaviour<ExitGameHandeller> {
  public:
    static ExitGameHandeller* instance;
    static bool ExitPopupEnabled;
    static int GameModePanelToOpen;

    engine::GameObject* ExitPopup = nullptr;  // template
    engine::GameObject* ExitPopup_Instantiated = nullptr;
    engine::GameObject* RulesPopup = nullptr;  // template

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void ExitGame();
    void ExitYesButton();
    void ExitNoButton();
    void RulesPopupOpen(int n);
    // The message the popup shows in the current situation.
    static std::string ExitMessage();
};

}  // namespace korvani::match
