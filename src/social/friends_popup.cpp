/*
 * Shows two lists of friends from backend answers, each entry a row whose buttons challenge that
 * friend or show their profile. Choosing a tab sets ShowingBuddies and sends a request; the answer
 * is displayed only if the flag still matches its tab, and Fill then replaces the rows with clones
 * of a hidden template. A challenge travels through the static fields of FreinddataFields, which a
 * row's button sets and filling a row clears. BuildFriendsPopup has to run before the other popup
 * methods, which use its widgets unchecked.
 */
#include "social/friends_popup.h"

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "social/profile_dialog.h"
#include "ui/application_dialog_manager.h"
#include "ui/player_pictures.h"
#include "ui/view_builder.h"

namespace korvani::social {
namespace {

using engine::Color;
using engine::GameObject;
using online::PlayButtonClick;
using records::Text;
using ui::Layout;
namespace look = online::look;

// Shared by the row template and the scroll lists, so that a row and the slot it gets agree. With
// the spacing of 14, a new row starts every 164.
constexpr float kRowHeight = 150;
constexpr const char* kGoOnline = "Please go online to see your friends";

// Sets the colour to white along with the sprite, so that no earlier tint stays on the tab. A
// button that is null or has no image is skipped.
void SetButtonPicture(engine::Button* b, const char* sprite) {
    if (!b) return;
    if (auto* img = b->GetGameObject()->GetComponent<engine::Image>()) {
        img->sprite = sprite;
        img->color = Color::White();
    }
}

}  // namespace

// ---- A row ----

void FreinddataFields::SetData(const std::string& name, const std::string& user_id,
                               const std::string& facebook_id, const std::string& picture) {
    // The two statics belong to all rows together, so filling one row drops a pending challenge
    // whichever row or dialog marked it. Otherwise a later private table could still count as that
    // challenge.
    FbFreindChallengeActive = false;
    IdOfFreindToWhomChallenged.clear();
    User_ID = user_id;
    FACEBOOK_ID = facebook_id;
    Picture = picture;
    if (Text_UserName) Text_UserName->text = name;
    // A picture that cannot be had leaves the stable avatar of the friend.
    ui::ShowPlayerPicture(Sprite_UserPhoto, picture, user_id);
}

void FreinddataFields::Challenge() {
    PlayButtonClick();
    // The marks are set before the lobby entry opens, because the private-table dialog reads them
    // when it creates the table.
    FbFreindChallengeActive = true;
    IdOfFreindToWhomChallenged = User_ID;
    if (auto* lobby = online::LobbyController::Instance) lobby->OnClickPrivateTable();
}

void FreinddataFields::ShowPlayerProfilePopup_GamePlay() {
    PlayButtonClick();
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // Fill destroys rows whenever a list is reloaded, so this row may be gone when the answer
    // comes. The Ref lets the callback notice that.
    engine::Ref<FreinddataFields> self(this);
    // "UserID" is the signed-in player's id, from the stored profile.
    rpc->GetBuddyPlayerDetails(records::Dict{{"TableName", Text("")},
                                             {"UserID", Text(Preferences::GetUserId())},
                                             {"BuddyID", Text(User_ID)}},
                               [self](const records::ModelJson::PlayerDetailsGamePlay& details) {
                                   // The row is still needed here: its picture name goes to the
                                   // dialog together with the details. If either the row or the
                                   // dialog is missing, the answer is dropped.
                                   FreinddataFields* row = self.Get();
                                   auto* dialog = PlayerProfileSetup_GamePlay::Instance;
                                   if (!row || !dialog) return;
                                   dialog->ShowFriend(details, row->Picture, row);
                               });
}

// Fill clones RowTemplate for each friend. Without this remapping a copy's pointers would still
// lead to the template's widgets, and Fill would write names and attach handlers there.
void FreinddataFields::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Sprite_UserPhoto);
    map.RemapInPlace(Text_UserName);
    map.RemapInPlace(Btn_Challenge);
    map.RemapInPlace(Btn_PlayerProfile);
}

// ---- The popup ----

void ButtonsFreindsSpriteChange::Show(bool facebook) const {
    SetButtonPicture(FbFreind, facebook ? red : Green);
    SetButtonPicture(Buddy, facebook ? Green : red);
}

void PopupFriendsActive::OpenProfilePopup() {
    if (records::Constants::Offline) {
        if (auto* lobby = online::LobbyController::Instance) lobby->ShowMessagePopup(kGoOnline);
        return;
    }
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The loader is shown only after the offline and controller checks, because it is the answer's
    // callback that hides it again.
    if (auto* d = ui::Dialogs()) d->ShowLoader("");
    // Set before the request and compared in the answer, so the tab chosen last wins. If the
    // player taps Facebook and then Buddies, a late Facebook list is not shown.
    ShowingBuddies = false;
    Tabs.Show(true);
    engine::Ref<PopupFriendsActive> self(this);
    rpc->GetFacebookFriendList(
        records::Dict{{"userId", Text(Preferences::GetUserId())}},
        [self](const std::vector<records::ModelJson::FreindListResponseData>& list) {
            PopupFriendsActive* p = self.Get();
            // Hidden before the checks below, so the loader goes away even when the popup is gone
            // or the other tab was chosen.
            if (auto* d = ui::Dialogs()) d->HideLoader();
            if (!p || p->ShowingBuddies) return;
            // The popup becomes visible here, with its list, and not when the request is sent.
            p->ImagePopupBg->SetActive(true);
            p->ImageFriendsActivePopup->SetActive(true);
            p->FriendList->SetActive(true);
            p->BuddyList->SetActive(false);
            p->Fill(p->FriendParentData, list, kNoFriends);
        });
}

void PopupFriendsActive::ShowBuddies() {
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The tab colours change at once, but no loader is shown: the list on screen stays until the
    // answer swaps the two views.
    ShowingBuddies = true;
    Tabs.Show(false);
    engine::Ref<PopupFriendsActive> self(this);
    rpc->GetBuddyList(records::Dict{{"UserId", Text(Preferences::GetUserId())}},
                      [self](const std::vector<records::ModelJson::BuddyListResponseData>& list) {
                          PopupFriendsActive* p = self.Get();
                          if (!p || !p->ShowingBuddies) return;
                          p->ImagePopupBg->SetActive(true);
                          p->ImageFriendsActivePopup->SetActive(true);
                          p->FriendList->SetActive(false);
                          p->BuddyList->SetActive(true);
                          p->Fill(p->BuddyParentData, list, kNoBuddies);
                      });
}

// Serves both answer types, which need only the fields name, userId, facebookId and pic. The old
// rows under the parent are replaced, not added to, and the text for an empty list is one widget
// shared by both tabs.
template <class Record>
void PopupFriendsActive::Fill(GameObject* parent, const std::vector<Record>& list,
                              const char* empty_text) {
    // Going from the last child to the first keeps the remaining indexes valid whether a destroyed
    // child leaves the parent at once or later.
    for (int i = parent->ChildCount() - 1; i >= 0; --i)
        GameObject::Destroy(parent->GetChild(i));
    int made = 0;
    for (const Record& r : list) {
        // Records beyond the limit are ignored: a list of 250 gives the rows Friend0 to Friend199.
        if (made >= kRowsMax) break;
        GameObject* copy = GameObject::Instantiate(RowTemplate, parent);
        copy->SetName("Friend" + std::to_string(made++));
        // The template is inactive, so its copy has to be switched on.
        copy->SetActive(true);
        auto* row = copy->GetComponent<FreinddataFields>();
        row->SetData(r.name.str(), r.userId.str(), r.facebookId.str(), r.pic.str());
        // The click handlers test a Ref, so a click that reaches them after the row was destroyed
        // does nothing.
        engine::Ref<FreinddataFields> ref(row);
        row->Btn_Challenge->on_click.Add([ref] {
            if (FreinddataFields* f = ref.Get()) f->Challenge();
        });
        row->Btn_PlayerProfile->on_click.Add([ref] {
            if (FreinddataFields* f = ref.Get()) f->ShowPlayerProfilePopup_GamePlay();
        });
    }
    TxtEmpty->text = made == 0 ? empty_text : "";
}

std::vector<FreinddataFields*> PopupFriendsActive::Rows(bool buddies) const {
    std::vector<FreinddataFields*> out;
    GameObject* parent = buddies ? BuddyParentData : FriendParentData;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (auto* row = parent->GetChild(i)->GetComponent<FreinddataFields>()) {
            // Destroyed rows can remain among the children for a while. Just after three rows were
            // replaced by two, the parent may hold five children, and only the two new ones are
            // returned.
            if (!parent->GetChild(i)->IsDestroyPending()) out.push_back(row);
        }
    return out;
}

// Only hides the backdrop and the panel; the rows stay until the next Fill.
void PopupFriendsActive::Close() {
    PlayButtonClick();
    ImagePopupBg->SetActive(false);
    ImageFriendsActivePopup->SetActive(false);
}

void PopupFriendsActive::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(ImagePopupBg);
    map.RemapInPlace(ImageFriendsActivePopup);
    map.RemapInPlace(ButtonClosePopup);
    map.RemapInPlace(RowTemplate);
    map.RemapInPlace(FriendParentData);
    map.RemapInPlace(BuddyParentData);
    map.RemapInPlace(FriendList);
    map.RemapInPlace(BuddyList);
    map.RemapInPlace(TxtEmpty);
    // Tabs is a plain struct with no remapping of its own, so its two pointers are handled here.
    map.RemapInPlace(Tabs.FbFreind);
    map.RemapInPlace(Tabs.Buddy);
}

namespace {

// A scrolling list of rows inside the popup's panel.
GameObject* MakeRowList(const std::string& name, GameObject* panel, GameObject*& content) {
    // Anchored to the panel's top and placed by its centre: 320 down plus half the height of 1180.
    // The view thus runs from 320 to 1500 in a panel 1640 high.
    GameObject* view =
        ui::MakeUiObject(name, panel, Layout{{900, 1180}, {0, -320 - 590}, {0.5f, 1}});
    // Rows are added to this object, handed back through `content`; the returned view around it is
    // what the tabs switch on and off.
    content = ui::MakeUiObject(name + "Content", view, Layout{.stretch = true});
    auto* list = view->AddComponent<engine::ScrollList>();
    list->content = content;
    list->item_height = kRowHeight;
    list->spacing = 14;
    return view;
}

GameObject* MakeRowTemplate(GameObject* parent) {
    GameObject* row = ui::MakeImage("FriendRow", parent, Layout{{880, kRowHeight}, {0, 0}},
                                    "rounded", Color{1, 1, 1, 0.85f})
                          ->GetGameObject();
    auto* fields = row->AddComponent<FreinddataFields>();
    ui::MakeImage("PhotoBack", row, Layout{{120, 120}, {80, 0}, {0, 0.5f}}, "circle",
                  look::kChipOff);
    fields->Sprite_UserPhoto =
        ui::MakeImage("Sprite_UserPhoto", row, Layout{{110, 110}, {80, 0}, {0, 0.5f}}, "avatar");
    fields->Text_UserName =
        ui::MakeText("Text_UserName", row, Layout{{330, 80}, {330, 0}, {0, 0.5f}}, "", 40,
                     look::kInk, engine::FontStyle::kBold);
    fields->Text_UserName->alignment = engine::TextAnchor::kMiddleLeft;
    fields->Text_UserName->wrap = false;
    // The position given here is provisional and is replaced below by -350. Measured from the
    // row's right edge, Challenge then covers 40 to 240 and Profile 260 to 440.
    fields->Btn_PlayerProfile = ui::MakeButton(
        "Btn_PlayerProfile", row, Layout{{180, 90}, {-250, 0}, {1, 0.5f}}, "Profile", look::kBlue);
    fields->Btn_Challenge =
        ui::MakeButton("Btn_Challenge", row, Layout{{200, 90}, {-40 - 100, 0}, {1, 0.5f}},
                       "Challenge", look::kRed);
    for (engine::Button* b : {fields->Btn_PlayerProfile, fields->Btn_Challenge})
        if (engine::Text* t = ui::ButtonLabel(b)) t->font_size = 32;
    // Profile sits left of Challenge: 180 wide ending 20 before it.
    fields->Btn_PlayerProfile->GetGameObject()
        ->GetComponent<engine::RectTransform>()
        ->SetAnchoredPosition({-40 - 200 - 20 - 90, 0});
    row->SetActive(false);
    return row;
}

}  // namespace

PopupFriendsActive* BuildFriendsPopup(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("PopupFriendsActive", dialogs, {1000, 1640}, "Friends");
    auto* p = f.root->AddComponent<PopupFriendsActive>();
    // The frame's root is the backdrop; its panel the popup.
    p->ImagePopupBg = f.root;
    p->ImageFriendsActivePopup = f.panel;
    p->ButtonClosePopup = f.close;
    GameObject* tabs = ui::MakeUiObject("Tabs", f.panel, Layout{{900, 110}, {0, -250}, {0.5f, 1}});
    p->Tabs.FbFreind =
        ui::MakeButton("FbFreind", tabs, Layout{{430, 100}, {-225, 0}}, "Facebook", Color::White());
    p->Tabs.Buddy =
        ui::MakeButton("Buddy", tabs, Layout{{430, 100}, {225, 0}}, "Buddies", Color::White());
    p->FriendList = MakeRowList("FriendParentData", f.panel, p->FriendParentData);
    p->BuddyList = MakeRowList("BuddyParentData", f.panel, p->BuddyParentData);
    p->BuddyList->SetActive(false);
    p->TxtEmpty = ui::MakeText("TxtEmpty", f.panel, Layout{{860, 160}, {0, -500}, {0.5f, 1}}, "",
                               40, look::kMuted);
    p->RowTemplate = MakeRowTemplate(f.panel);
    p->Tabs.Show(true);
    // Each tap on a tab asks the backend again. The tab handlers play the click themselves because
    // the methods they call do not, while Close plays its own.
    p->Tabs.FbFreind->on_click.Add([p] {
        PlayButtonClick();
        p->OpenProfilePopup();
    });
    p->Tabs.Buddy->on_click.Add([p] {
        PlayButtonClick();
        p->ShowBuddies();
    });
    f.close->on_click.Add([p] { p->Close(); });
    return p;
}

}  // namespace korvani::social
