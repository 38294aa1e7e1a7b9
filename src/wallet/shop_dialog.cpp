/*
 * Sells coin packs: a backend list becomes a grid of cloned tiles, a tile click hands its pack to
 * the route panel, and that panel either asks the backend for a UPI link or loads a payment page
 * in a web view. The grid is thrown away and rebuilt with each list that arrives. Backend replies
 * hold an engine::Ref to their dialog and do nothing once it is gone. BuildShopDialog has to run
 * first, because it creates the panels and sets the pointers that lead from shop to route to page.
 */
#include "wallet/shop_dialog.h"

#include <spdlog/spdlog.h>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"
#include "wallet/wallet_format.h"

namespace korvani::wallet {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// Tile size in layout units. SetData adds a gap of 30 across and 24 down, so cells lie 320 and 324
// apart.
constexpr float kItemWidth = 290;
constexpr float kItemHeight = 300;
constexpr float kItemsTop = -400;  // the first row's centre, below the header

}  // namespace

// ---- Shop item ----

void ShopItem::SetData(const ShopDataModel& pack, int image) {
    data = pack;
    imageid = image;
    // The template is inactive, so a tile cloned from it has to be switched on here.
    GetGameObject()->SetActive(true);
    TxtCoins->text = ShopCoinsText(pack.Coins);
    TxtCost->text = ShopCostText(pack.Cost);
    ImgCoinIcon->sprite = ShopItemPicture(image);
}

// After cloning, the copied pointers still name the template's children; each is swapped for its
// counterpart in the copy. Without this, SetData would write a tile's texts into the hidden
// template. A new pointer member to a child needs its own line here.
void ShopItem::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtCoins);
    map.RemapInPlace(TxtCost);
    map.RemapInPlace(ImgCoinIcon);
    map.RemapInPlace(Button);
}

// ---- Shop ----

void ShopDialogController::Awake() {
    Instance = this;
}

void ShopDialogController::OnDestroy() {
    // Only the current holder clears the pointer, so an older instance destroyed late does not
    // wipe out its successor.
    if (Instance == this) Instance = nullptr;
}

void ShopDialogController::InitDialog() {
    // Shown before the request goes out: until the reply comes the player sees the tiles of the
    // previous opening, or an empty grid the first time.
    if (Root) Root->SetActive(true);
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<ShopDialogController> self(this);
    rpc->GetShopItemList([self](const std::vector<ShopDataModel>& list) {
        if (ShopDialogController* d = self.Get()) d->SetData(list);
    });
}

void ShopDialogController::Clearitem() {
    for (ShopItem* item : itemList) {
        GameObject* object = item->GetGameObject();
        // Hidden first, so the old tile is out of sight however late its destruction is carried
        // out.
        object->SetActive(false);
        GameObject::Destroy(object);
    }
    itemList.clear();
}

void ShopDialogController::SetData(const std::vector<ShopDataModel>& list) {
    Clearitem();
    const auto* templ = shopItem;
    int index = 0;
    // ShopOrder decides both the display order and the picture number of each pack; index counts
    // the tiles placed and so names the next cell.
    for (const ShopEntry& entry : ShopOrder(list)) {
        if (index >= kItemsShownMax) break;
        GameObject* copy = GameObject::Instantiate(templ, itemParent);
        auto* item = copy->GetComponent<ShopItem>();
        // Cells fill left to right, then downwards, with column 1 on the centre line. Index 5
        // gives column 2 and row 1, so x = (2 - 1) * 320 = 320 and y = -400 - 324 = -724.
        const int column = index % kColumns;
        const int row = index / kColumns;
        if (auto* rect = copy->GetComponent<engine::RectTransform>())
            rect->SetAnchoredPosition({(static_cast<float>(column) - 1) * (kItemWidth + 30),
                                       kItemsTop - static_cast<float>(row) * (kItemHeight + 24)});
        item->SetData(entry.pack, entry.imageid);
        // The click comes long after this loop has ended, so the listener keeps its own copy of
        // the pack instead of a reference into the list.
        const ShopDataModel pack = entry.pack;
        item->Button->on_click.Add([this, pack] {
            online::PlayButtonClick();
            OnClickItem(pack);
        });
        itemList.push_back(item);
        ++index;
    }
    // Written on each list, so the message also disappears when a later list has packs.
    if (TxtStatus) TxtStatus->text = itemList.empty() ? "No packs on sale right now" : "";
}

void ShopDialogController::OnClickItem(const ShopDataModel& pack) {
    if (PaymentOption) PaymentOption->OnInit(pack);
}

void ShopDialogController::Hide() {
    if (Root) Root->SetActive(false);
}

// ---- Payment route ----

void PaymentOptionController::OnInit(const ShopDataModel& pack) {
    // Loader and close button are reset along with showing the panel, so an opening does not
    // inherit the waiting state of an earlier one.
    if (Root) Root->SetActive(true);
    SetCloseButtonState(true);
    if (loader) loader->SetActive(false);
    if (TxtPack)
        TxtPack->text = std::to_string(pack.Coins) + " coins for " + std::to_string(pack.Cost);
    // Listeners are replaced on every opening, so a button pays for this pack only.
    BtnUPI->on_click.RemoveAll();
    // RemoveAll drops every listener on the button, so one attached elsewhere, for instance in
    // BuildShopDialog, would be lost at the first opening.
    BtnBank->on_click.RemoveAll();
    // The pack is captured by value, since the reference passed to OnInit need not last until the
    // player clicks.
    BtnUPI->on_click.Add([this, pack] {
        online::PlayButtonClick();
        OpenUPI(pack);
    });
    BtnBank->on_click.Add([this, pack] {
        online::PlayButtonClick();
        OpenAsBank(pack.Url.str());
    });
}

// A missing button reads as disabled.
bool PaymentOptionController::CloseButtonState() const {
    return BtnClose && BtnClose->interactable;
}

void PaymentOptionController::SetCloseButtonState(bool enabled) {
    if (BtnClose) BtnClose->interactable = enabled;
}

void PaymentOptionController::Hide() {
    if (loader) loader->SetActive(false);
    SetCloseButtonState(true);
    if (Root) Root->SetActive(false);
}

// Waits for the backend with the loader on and the close button off. The reply gives both back
// before it looks at the link, so success and failure leave the panel usable.
void PaymentOptionController::OpenUPI(const ShopDataModel& pack) {
    if (loader) loader->SetActive(true);
    SetCloseButtonState(false);
    engine::Ref<PaymentOptionController> self(this);
    RPCController::GetUpiDeepLink(pack, [self](const std::string& link) {
        PaymentOptionController* p = self.Get();
        if (!p) return;
        if (p->loader) p->loader->SetActive(false);
        p->SetCloseButtonState(true);
        // With no link the panel stays open, and the player can try again or take the bank route.
        if (link.empty()) {
            ui::Toast(kIntentUrlIsNull);
            return;
        }
        // The device's UPI app takes the link; on the desktop the panel waits for the player.
        if (p->browser) p->browser->HandOff(link, "UPI payment");
        p->Hide();
    });
}

// Unlike the UPI route this one waits for no reply: the address is put together locally, so the
// panel can hide at once.
void PaymentOptionController::OpenAsBank(const std::string& url) {
    const std::string address = PaymentPageAddress(url, Preferences::GetUserId());
    if (browser) browser->LoadPage(address, "Shop");
    Hide();
}

// ---- Payment page ----

void BrowserController::HandOff(const std::string& address, const std::string& title) {
    // No web view is made on this path; the link goes straight to the system and the panel is only
    // a place to wait.
    url = address;
    if (TxtTitle) TxtTitle->text = title;
    if (TxtMessage) TxtMessage->text = kFinishInUpiApp;
    if (TxtAddress) TxtAddress->text = address;
    if (Root) {
        Root->SetActive(true);
        Root->SetAsLastSibling();
    }
    OpenInSystemBrowser(address);
}

void BrowserController::LoadPage(const std::string& address, const std::string& title) {
    url = address;
    if (TxtTitle) TxtTitle->text = title;
    if (TxtMessage) TxtMessage->text = kFinishInBrowser;
    if (TxtAddress) TxtAddress->text = address;
    if (Root) {
        Root->SetActive(true);
        Root->SetAsLastSibling();
    }
    // Loading again without closing in between: the old view is told to shut down before the
    // assignment frees it. An initialisation still pending for it then finds a different pointer
    // in browser_ and gives up.
    if (browser_) browser_->Destroy();
    browser_ = MakeWebView();
    focused_ = browser_.get();
    IWebView* main = browser_.get();
    // The handler is stored in the very view it points to, which is why it captures the raw
    // pointer and not a Ref to the controller.
    main->on_progress = [main](float) { main->ZoomOut(); };
    InitBrowser(address);
}

// Holds back everything that needs a ready view. The pop-up handler is set before the page loads,
// so a page that opens a pop-up straight away finds it in place.
void BrowserController::InitBrowser(const std::string& address) {
    IWebView* main = browser_.get();
    if (!main) return;
    engine::Ref<BrowserController> self(this);
    main->WaitUntilInitialised([self, main, address] {
        BrowserController* b = self.Get();
        // By now the player may have closed the panel or started another page. main may then be
        // freed already, so it is only compared with the current view before anything is called on
        // it.
        if (!b || b->browser_.get() != main) return;
        if (main->SupportsPopups()) {
            main->ZoomOut();
            main->on_popup = [self](const std::string& popup_url) {
                BrowserController* c = self.Get();
                if (!c) return;
                c->popup_ = MakeWebView();
                c->focused_ = c->popup_.get();
                IWebView* popup = c->popup_.get();
                popup->WaitUntilInitialised([self, popup, popup_url] {
                    popup->on_close_request = [self] {
                        BrowserController* d = self.Get();
                        if (!d || !d->popup_) return;
                        // Focus returns to the main view before the pop-up is freed; otherwise
                        // Focused() would hand out a pointer to a view that no longer exists.
                        d->focused_ = d->browser_.get();
                        d->popup_->Destroy();
                        d->popup_.reset();
                    };
                    popup->Load(popup_url);
                });
            };
        }
        // Stands outside the pop-up check, so a view without pop-up support shows the page as
        // well.
        main->Load(address);
    });
}

void BrowserController::OnClickClose() {
    online::PlayButtonClick();
    // The component sits on Root, so hiding it also leads to OnDisable, where the views are
    // destroyed.
    if (Root) Root->SetActive(false);
    // Whatever happened on the page, the backend knows: the refresh shows the balance as it is,
    // and a payment confirmed later shows with a later refresh.
    if (online::LobbyController* lobby = online::LobbyController::Instance)
        lobby->RequestPlayerProfileData();
}

// Frees the views whichever way the panel gets hidden. Both may be null, as after a UPI hand-off.
// focused_ owns nothing and is cleared because it pointed at one of them.
void BrowserController::OnDisable() {
    if (popup_) popup_->Destroy();
    popup_.reset();
    if (browser_) browser_->Destroy();
    browser_.reset();
    focused_ = nullptr;
}

// ---- Views ----

namespace {

// Builds the tile that SetData clones. It stays inactive and is never filled itself.
GameObject* BuildItemTemplate(GameObject* parent) {
    engine::Image* tile = ui::MakeImage(
        "ShopItem", parent, Layout{{kItemWidth, kItemHeight}, {0, kItemsTop}, {0.5f, 1}}, "rounded",
        Color::White());
    GameObject* object = tile->GetGameObject();
    auto* item = object->AddComponent<ShopItem>();
    item->Button = object->AddComponent<engine::Button>();
    item->ImgCoinIcon =
        ui::MakeImage("ImgCoinIcon", object, Layout{{150, 110}, {0, -75}, {0.5f, 1}}, "ShopItem/1");
    // The picture lies on top of the tile's button, so it must let clicks through.
    item->ImgCoinIcon->raycast_target = false;
    item->TxtCoins = ui::MakeText("TxtCoins", object, Layout{{270, 90}, {0, -175}, {0.5f, 1}}, "",
                                  38, look::kInk, engine::FontStyle::kBold);
    GameObject* price =
        ui::MakeImage("Price", object, Layout{{kItemWidth - 30, 64}, {0, 40}, {0.5f, 0}}, "rounded",
                      look::kGreen)
            ->GetGameObject();
    item->TxtCost = ui::MakeText("TxtCost", price, Layout{{kItemWidth - 50, 60}}, "", 34,
                                 Color::White(), engine::FontStyle::kBold);
    object->SetActive(false);
    return object;
}

}  // namespace

// Builds shop, route panel and payment page one after the other and links them at the end, when
// all three exist.
ShopDialogs BuildShopDialog(GameObject* dialogs) {
    ShopDialogs out;
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("ShopDialog", dialogs, {1000, 1640}, "Shop");
        auto* shop = frame.root->AddComponent<ShopDialogController>();
        shop->Root = frame.root;
        shop->BtnClose = frame.close;
        // As large as the panel, so tile positions measured from its top edge are also positions
        // in the panel.
        shop->itemParent =
            ui::MakeUiObject("Items", frame.panel, Layout{{1000, 1640}, {0, 0}, {0.5f, 0.5f}});
        // The template shares its parent with the tiles but is not in itemList, so Clearitem
        // leaves it alone.
        shop->shopItem = BuildItemTemplate(shop->itemParent);
        shop->TxtStatus =
            ui::MakeText("TxtStatus", frame.panel, Layout{{880, 80}, {0, -400}, {0.5f, 1}}, "", 40,
                         look::kMuted);
        frame.close->on_click.Add([shop] {
            online::PlayButtonClick();
            shop->Hide();
        });
        out.shop = shop;
    }
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("PaymentOption", dialogs, {900, 900}, "Pay with");
        auto* option = frame.root->AddComponent<PaymentOptionController>();
        option->Root = frame.root;
        option->BtnClose = frame.close;
        option->TxtPack =
            ui::MakeText("TxtPack", frame.panel, Layout{{800, 80}, {0, -280}, {0.5f, 1}}, "", 44,
                         look::kInk, engine::FontStyle::kBold);
        option->BtnUPI =
            ui::MakeButton("BtnUPI", frame.panel, Layout{{640, 140}, {0, -430}, {0.5f, 1}},
                           "UPI app", look::kGreen);
        option->BtnBank =
            ui::MakeButton("BtnBank", frame.panel, Layout{{640, 140}, {0, -620}, {0.5f, 1}},
                           "Bank / card page", look::kBlue);
        option->loader =
            ui::MakeText("Loader", frame.panel, Layout{{640, 70}, {0, 70}, {0.5f, 0}},
                         "Please wait...", 38, look::kMuted, engine::FontStyle::kItalic)
                ->GetGameObject();
        option->loader->SetActive(false);
        frame.close->on_click.Add([option] {
            online::PlayButtonClick();
            option->Hide();
        });
        out.payment = option;
    }
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("PaymentPage", dialogs, {960, 900}, "Shop");
        auto* page = frame.root->AddComponent<BrowserController>();
        page->Root = frame.root;
        page->parent = frame.panel;
        page->TxtTitle = frame.title;
        page->BtnClose = frame.close;
        ui::MakeImage("Coins", frame.panel, Layout{{150, 150}, {0, -300}, {0.5f, 1}}, "icon_coins",
                      look::kGold);
        page->TxtMessage = ui::MakeText(
            "TxtMessage", frame.panel, Layout{{860, 130}, {0, -470}, {0.5f, 1}},
            BrowserController::kFinishInBrowser, 48, look::kInk, engine::FontStyle::kBold);
        page->TxtAddress =
            ui::MakeText("TxtAddress", frame.panel, Layout{{860, 140}, {0, -610}, {0.5f, 1}}, "",
                         26, look::kMuted);
        engine::Button* done = ui::MakeButton(
            "BtnDone", frame.panel, Layout{{460, 130}, {0, 70}, {0.5f, 0}}, "Close", look::kGreen);
        // Both buttons run the same handler, so either way of leaving asks for the profile
        // refresh.
        frame.close->on_click.Add([page] { page->OnClickClose(); });
        done->on_click.Add([page] { page->OnClickClose(); });
        out.browser = page;
    }
    // These links carry a purchase onwards; without them a tile click or a chosen route would
    // silently go nowhere.
    out.payment->browser = out.browser;
    out.shop->PaymentOption = out.payment;
    return out;
}

}  // namespace korvani::wallet
