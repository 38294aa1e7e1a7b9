#pragma once
// The shop and the way to pay: the packs the backend offers ("getshopitem"), cheapest first, each
// with its coin picture; a pack opens the payment-route dialog, whose UPI route asks the backend
// for a payment-intent link and hands it to the platform (a UPI app), and whose bank route shows
// the backend's payment page (the pack's Url followed by the player's id) in the web view. The
// outcome is never told to the game: closing the page asks the lobby for a profile refresh, which
// carries the balance as the backend has it then (a payment the provider confirms later shows
// with a later refresh). Built once with the Lobby scene; main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "records/wallet.h"
#include "wallet/web_view.h"

namespace korvani::engine {
class Button;
class Image;
class Text;
}  // namespace korvani::engine

namespace korvani::wallet {

using ShopDataModel = records::ModelJson::ShopDataModel;

class ShopItem : public engine::Behaviour<ShopItem> {
  public:
    ShopDataModel data;
    int imageid = 1;
    engine::Text* TxtCoins = nullptr;
    engine::Text* TxtCost = nullptr;
    engine::Image* ImgCoinIcon = nullptr;
    engine::Button* Button = nullptr;

    void SetData(const ShopDataModel& pack, int image);
    void RemapReferences(const engine::CloneMap& map) override;
};

// The payment page: on a phone an embedded web view; on the desktop the page opens in the system
// browser and this panel says so, with the close button that ends the purchase.
class BrowserController : public engine::Behaviour<BrowserController> {
  public:
    static constexpr const char* kFinishInBrowser = "Finish the payment in your browser";
    static constexpr const char* kFinishInUpiApp = "Finish the payment in your UPI app";

    BrowserController() = default;
    // A copy shows no page of its own: the views stay with the original.
    BrowserController(const BrowserController& other)
        : Behaviour(other),
          Root(other.Root),
          parent(other.parent),
          TxtTitle(other.TxtTitle),
          TxtMessage(other.TxtMessage),
          TxtAddress(other.TxtAddress),
          BtnClose(other.BtnClose),
          url(other.url) {}

    engine::GameObject* Root = nullptr;
    engine::GameObject* parent = nullptr;  // where pop-up pages are placed
    engine::Text* TxtTitle = nullptr;
    engine::Text* TxtMessage = nullptr;
    engine::Text* TxtAddress = nullptr;
    engine::Button* BtnClose = nullptr;
    std::string url;

    void LoadPage(const std::string& address, const std::string& title);
    // A payment-intent link is the platform's to open (the device's UPI app), not the web
    // view's: the panel only waits for the player to come back and close it.
    void HandOff(const std::string& address, const std::string& title);
    void InitBrowser(const std::string& address);
    // Hides the page and asks the lobby for a profile refresh.
    void OnClickClose();
    IWebView* Focused() const { return focused_; }

    void OnDisable() override;

  private:
    std::unique_ptr<IWebView> browser_;  // the main view
    std::unique_ptr<IWebView> popup_;    // a page the main one opened, while it is open
    IWebView* focused_ = nullptr;
};

class PaymentOptionController : public engine::Behaviour<PaymentOptionController> {
  public:
    static constexpr const char* kIntentUrlIsNull = "Invalid ->Intent Url Is Null";

    engine::GameObject* Root = nullptr;
    engine::Text* TxtPack = nullptr;
    engine::Button* BtnUPI = nullptr;
    engine::Button* BtnBank = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::GameObject* loader = nullptr;
    BrowserController* browser = nullptr;

    void OnInit(const ShopDataModel& pack);
    void OpenUPI(const ShopDataModel& pack);
    void OpenAsBank(const std::string& url);
    bool CloseButtonState() const;
    void SetCloseButtonState(bool enabled);
    void Hide();
};

class ShopDialogController : public engine::Behaviour<ShopDialogController> {
  public:
    static inline ShopDialogController* Instance = nullptr;
    static constexpr int kColumns = 3;
    static constexpr int kItemsShownMax = 12;

    engine::GameObject* Root = nullptr;
    engine::GameObject* shopItem = nullptr;  // the item template (hidden)
    engine::GameObject* itemParent = nullptr;
    std::vector<ShopItem*> itemList;
    PaymentOptionController* PaymentOption = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::Text* TxtStatus = nullptr;

    void InitDialog();
    void SetData(const std::vector<ShopDataModel>& list);
    void Clearitem();
    void OnClickItem(const ShopDataModel& pack);
    void Hide();

    void Awake() override;
    void OnDestroy() override;
};

struct ShopDialogs {
    ShopDialogController* shop = nullptr;
    PaymentOptionController* payment = nullptr;
    BrowserController* browser = nullptr;
};
// The shop, the payment-route dialog and the payment page panel (hidden) under `dialogs`.
ShopDialogs BuildShopDialog(engine::GameObject* dialogs);

}  // namespace korvani::wallet
