#pragma once
// The free-video bonus: the popup offers "1 Video + {BonusGold} Chips"; its watch button asks the
// backend for a view ("videoadstart"), plays the advert through the advert provider and, once it
// was watched to its end, redeems the provider's completion token ("redeemvideobonus"). The
// backend alone decides whether it pays (its advert network vouches for the token; once per
// period). The provider is an interface so a real network's player can take the place of the
// sandbox one, the game's own panel of the advert's length. Built once with the Lobby scene;
// main thread only.
#include <functional>
#include <string>

#include "engine/object.h"

namespace korvani::engine {
class Button;
class Text;
}  // namespace korvani::engine

namespace korvani::lists {

// Plays one rewarded advert. `done(true)` once it was watched to its end, `done(false)` when the
// player closed it early; exactly one of them, once.
class IAdProvider {
  public:
    virtual ~IAdProvider() = default;
    virtual void ShowAdvert(long long seconds, std::function<void(bool watched)> done) = 0;
};

// The sandbox provider: a full-screen "advert" panel counting down its seconds, with a close
// button that gives the reward up.
class SandboxAdvertPanel : public engine::Behaviour<SandboxAdvertPanel>, public IAdProvider {
  public:
    engine::GameObject* Root = nullptr;
    engine::Text* TxtCountdown = nullptr;
    engine::Button* BtnClose = nullptr;

    void ShowAdvert(long long seconds, std::function<void(bool watched)> done) override;
    bool Playing() const { return static_cast<bool>(done_); }
    void CloseEarly();
    void OnDisable() override;

  private:
    engine::Coroutine Play(long long seconds);
    void Finish(bool watched);
    std::function<void(bool)> done_;
    engine::CoroutineHandle play_;
};

class PopupWatchVideo : public engine::Behaviour<PopupWatchVideo> {
  public:
    static constexpr const char* kTitle = "Free Video Bonus";

    engine::GameObject* Root = nullptr;
    engine::Text* TxtBonus = nullptr;
    engine::Button* BtnWatch = nullptr;
    IAdProvider* Adverts = nullptr;  // the sandbox panel unless another is set
    // After a bonus was credited (the lobby refreshes the purse).
    std::function<void()> OnRewarded;

    void OpenWatchVideoPopup();
    void Watch();
    void Close();
    // The token being redeemed or played for ("" when none).
    const std::string& Token() const { return token_; }

  private:
    std::string token_;
};

PopupWatchVideo* BuildWatchVideoPopup(engine::GameObject* dialogs);

}  // namespace korvani::lists
