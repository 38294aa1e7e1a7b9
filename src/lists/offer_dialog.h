#pragma once
// The free timed chest: the gold it holds, and the server's seconds until it may be opened
// ("getofferdetail") counted down here; at 0 the collect button wakes and pulses. Whether the
// chest really is open is the server's to say: "colletoffer" credits only by the server's clock,
// so a countdown run fast by a moved device clock gets a refusal and no gold. Built once with
// the Lobby scene; main thread only.
#include <functional>
#include <string>

#include "engine/object.h"
#include "records/lists.h"

namespace korvani::engine {
class Button;
class Text;
}  // namespace korvani::engine

namespace korvani::lists {

class OfferDialogController : public engine::Behaviour<OfferDialogController> {
  public:
    using OfferDetailModel = records::RPCController::OfferDetailModel;
    static constexpr float kPulseScale = 1.12f;
    static constexpr float kPulseHalfS = 0.5f;

    engine::GameObject* Root = nullptr;
    engine::Text* TxtCoin = nullptr;
    engine::Text* TxtTimer = nullptr;
    engine::Button* BtnCollect = nullptr;

    // Shows the dialog with the collect button off and asks for the chest's state; `onCollect`
    // runs after a collection's reply closed the dialog.
    void InitDialog(std::function<void()> onCollect);
    void OnOfferInfo(const OfferDetailModel& info);
    void Collect();
    void Close();
    void OnDisable() override;

  private:
    engine::Coroutine Countdown(long long seconds);
    void Ready();
    std::function<void()> on_collect_;
    engine::CoroutineHandle countdown_;
};

OfferDialogController* BuildOfferDialog(engine::GameObject* dialogs);

}  // namespace korvani::lists
