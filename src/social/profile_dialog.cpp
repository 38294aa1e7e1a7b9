/*
 * Shows the player's own profile or a friend's, with dialogs for editing the nickname, avatar,
 * picture, country, name, payout details and password. BuildProfileDialog creates the main dialog
 * and its sub-dialogs and connects their buttons. Edits go to the backend through RPCController;
 * the replies for nickname, country, name and payout details update the profile in Preferences,
 * from which InitDialog refills the main dialog. Nickname and picture changes also arrive as
 * events. An empty FriendId marks the own view, and the refreshes after an edit test it so they do
 * not overwrite a friend's figures.
 */
#include "social/profile_dialog.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>

#include "backend/login_dialogs.h"
#include "backend/preferences.h"
#include "backend/rest_client.h"
#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "engine/sprites.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "records/wire.h"
#include "social/connection_gate.h"
#include "social/freinddata_fields.h"
#include "social/gallery_picture.h"
#include "social/profile_gold.h"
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

// The avatars are numbered from 1 to this value, and AvatarGrid lays them out as four rows of
// four.
constexpr int kBuiltInAvatars = 16;

// The id of a built-in avatar is its file name with the extension, such as "avatar_3.png". The
// dialogs compare it with the profile's photo to find the current avatar.
std::string AvatarFile(int n) {
    return "avatar_" + std::to_string(n) + ".png";
}

// Counted in characters (UTF-8), as the backend counts a name.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. The two bytes C3 A9 of
    // "é" count once: C3 & C0 is C0, while A9 & C0 is 80.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TrimText(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text without a visible character yields an empty string. This has to be tested before the
    // end is looked up, as there is no position to cut at.
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    // Both ends are included, hence the + 1: for "  Ana " b is 2 and e is 4, so three characters
    // are taken. Blanks inside the text stay.
    return s.substr(b, e - b + 1);
}

engine::Text* Label(const std::string& name, GameObject* parent, Layout layout,
                    const std::string& text, int size, Color colour = look::kInk,
                    engine::FontStyle style = engine::FontStyle::kNormal,
                    engine::TextAnchor align = engine::TextAnchor::kMiddleLeft) {
    engine::Text* t = ui::MakeText(name, parent, layout, text, size, colour, style);
    t->alignment = align;
    // Labels keep to one line, so a long name or figure does not run into the row below it.
    t->wrap = false;
    return t;
}

// A figure of the profile: a caption over its value, in a light card.
engine::Text* Figure(const std::string& name, GameObject* panel, engine::Vec2 at,
                     const std::string& caption, float width = 440) {
    // Only the value's text is returned, for Fill and ShowFriend to write to; the caption never
    // changes after this. The card's name has "Card" added so that it differs from the value's.
    GameObject* card = ui::MakeImage(name + "Card", panel, Layout{{width, 116}, at, {0.5f, 1}},
                                     "rounded", Color{1, 1, 1, 0.75f})
                           ->GetGameObject();
    Label("Caption", card, Layout{{width - 40, 44}, {0, -30}, {0.5f, 1}}, caption, 30, look::kMuted,
          engine::FontStyle::kNormal, engine::TextAnchor::kMiddleCenter);
    return Label(name, card, Layout{{width - 40, 60}, {0, -78}, {0.5f, 1}}, "", 44, look::kInk,
                 engine::FontStyle::kBold, engine::TextAnchor::kMiddleCenter);
}

engine::Button* SmallButton(const std::string& name, GameObject* parent, Layout layout,
                            const std::string& label, Color colour) {
    engine::Button* b = ui::MakeButton(name, parent, layout, label, colour);
    if (engine::Text* t = ui::ButtonLabel(b)) t->font_size = 34;
    return b;
}

// A grid of built-in avatar toggles, four to a row, in one exclusive group.
std::vector<AvtarItem> AvatarGrid(GameObject* panel, float top, float side) {
    std::vector<AvtarItem> items;
    // A cell is the side plus a gap of 24. With a side of 200 the cell is 224 and the grid 896 in
    // both directions.
    GameObject* grid = ui::MakeUiObject(
        "AvatarGrid", panel, Layout{{4 * (side + 24), 4 * (side + 24)}, {0, top}, {0.5f, 1}});
    auto* group = grid->AddComponent<engine::ToggleGroup>();
    // All toggles may be off together, which is needed when the player's photo is none of the
    // built-in avatars.
    group->allow_switch_off = true;
    for (int n = 1; n <= kBuiltInAvatars; ++n) {
        // The numbers start at 1, so one is taken off first: avatar 6 gives column 5 % 4 = 1 and
        // row 5 / 4 = 1.
        const int col = (n - 1) % 4, row = (n - 1) / 4;
        // Columns lie evenly around the middle: with a side of 200 the first is at -1.5 * 224 =
        // -336 and the last at 336. Rows go down from -112 in steps of 224.
        const engine::Vec2 at{(static_cast<float>(col) - 1.5f) * (side + 24),
                              -side / 2 - 12 - static_cast<float>(row) * (side + 24)};
        engine::Image* chip =
            ui::MakeImage("AvtarItem" + std::to_string(n), grid,
                          Layout{{side, side}, at, {0.5f, 1}}, "rounded", look::kChipOff);
        GameObject* object = chip->GetGameObject();
        auto* toggle = object->AddComponent<engine::Toggle>();
        toggle->SetGroup(group);
        auto* view = object->AddComponent<online::ToggleLook>();
        view->toggle = toggle;
        view->chip = chip;
        // The sprite's name has no extension, unlike the id stored in the item below. The two must
        // not be exchanged.
        ui::MakeImage("Avatar", object, Layout{{side - 28, side - 28}},
                      "avatar_" + std::to_string(n));
        view->marker = ui::MakeImage("Tick", object, Layout{{56, 56}, {-30, -30}, {1, 1}}, "tick",
                                     look::kGreen)
                           ->GetGameObject();
        view->marker->SetActive(false);
        items.push_back({toggle, AvatarFile(n)});
    }
    return items;
}

void ShowStore(engine::Text* t, const std::string& value) {
    // A label that was not built is skipped, so Fill and ShowFriend need no test of their own for
    // each figure.
    if (t) t->text = value;
}

}  // namespace

// ---- Nickname ----

void NameChangeDialog::InitDialog(const std::string& Name) {
    // Opens the dialog with the present nickname and starts listening for the change. Submit
    // passes no callback, so the event is what stores the new name and closes the dialog.
    GetGameObject()->SetActive(true);
    InputNickName->SetText(Name);
    ExistsName = Name;
    BtnSubmit->interactable = true;
    engine::Ref<NameChangeDialog> self(this);
    // The handle is 0 while nothing is registered. Testing it keeps a second InitDialog without a
    // close in between from adding a second listener.
    if (!nick_listener_)
        nick_listener_ = RPCController::OnNickNameChanged.Add(
            [self](const records::RPCController::NicknameDataModel& nick) {
                NameChangeDialog* d = self.Get();
                if (!d) return;
                // The profile is read afresh when the event comes, so that only the nickname is
                // replaced and other changes made meanwhile are kept.
                if (auto profile = Preferences::GetProfile()) {
                    profile->Nickname = nick.Nickname;
                    Preferences::SetUserProfile(*profile);
                }
                d->Hide();
            });
}

// An empty name is refused with a toast and the dialog stays open; an unchanged name closes it
// without a request. The comparison uses the trimmed text, so added blanks at the ends do not
// count as a change.
void NameChangeDialog::Submit() {
    PlayButtonClick();
    const std::string name = TrimText(InputNickName->GetText());
    if (name.empty()) {
        ui::Toast(kEmptyName);
        return;
    }
    if (name == ExistsName) {
        Hide();
        return;
    }
    // Prevents a second request while the first is running. Hide, OnDisable and the next
    // InitDialog switch the button on again.
    BtnSubmit->interactable = false;
    if (RPCController* rpc = RPCController::Instance) rpc->UpdateNickname(name);
}

void NameChangeDialog::Hide() {
    BtnSubmit->interactable = true;
    GetGameObject()->SetActive(false);
}

// Covers the ways the dialog can go away other than Hide. The handle is set to 0 after the removal
// so that the next InitDialog registers again.
void NameChangeDialog::OnDisable() {
    if (nick_listener_) RPCController::OnNickNameChanged.Remove(nick_listener_);
    nick_listener_ = 0;
    if (BtnSubmit) BtnSubmit->interactable = true;
}

void NameChangeDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(InputNickName);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- Avatar ----

void AvtarImagesDialogController::InitDialog(const std::string& avtar) {
    GetGameObject()->SetActive(true);
    // AvtarName follows the player's choice, while opened_with_ keeps the starting value so that
    // Submit can tell whether anything changed.
    AvtarName = avtar;
    opened_with_ = avtar;
    // The toggles are set without notification, because their handlers would play the click sound
    // and overwrite AvtarName. They are first all switched off and then the matching one on; a
    // photo that is no built-in avatar leaves none selected.
    for (auto& item : AvtarItem_)
        item.toggleAvtar->SetIsOnWithoutNotify(false);
    for (auto& item : AvtarItem_)
        if (item.AvtarId == avtar) item.toggleAvtar->SetIsOnWithoutNotify(true);
}

void AvtarImagesDialogController::Submit() {
    PlayButtonClick();
    // The same avatar as at the opening needs no upload. Because AvtarName is changed only when a
    // toggle goes on, switching the current one off also ends here.
    if (AvtarName == opened_with_) {
        Hide();
        return;
    }
    const std::string chosen = AvtarName;
    // The call takes either picture data or an avatar's id. Here the data is empty and the id is
    // set; UploadFile does it the other way round.
    RPCController::UploadMediaApi(
        [](const records::ModelJson::UploadMediaModel& reply) {
            if (!reply.status) ui::Toast(reply.Msg.str());
        },
        [](const std::string& error) { spdlog::warn("avatar upload failed: {}", error); }, "",
        chosen);
    // Closes without waiting for the reply. The callbacks capture nothing of the dialog, so they
    // can run at any later time.
    Hide();
}

void AvtarImagesDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void AvtarImagesDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnCancel);
    for (auto& item : AvtarItem_)
        map.RemapInPlace(item.toggleAvtar);
}

// ---- Picture from the phone ----

void ProfileGalleryDialogController::InitDialog(engine::Image* image) {
    // Remembers the image that is to show the picked picture as a preview; UploadFile writes to
    // it. An error left from the last attempt is cleared.
    SourceImage = image;
    if (TxtStatus) TxtStatus->text.clear();
    GetGameObject()->SetActive(true);
}

// Gets a path in one of two ways and hands it to UploadFile: from the device's picker when a
// handler is installed, otherwise from the text field.
void ProfileGalleryDialogController::Gallery() {
    PlayButtonClick();
    if (!PickImageHandler) {
        UploadFile(TrimText(InputPath->GetText()));
        return;
    }
    // The picker answers later, when the dialog may have been destroyed, so the callback holds a
    // reference and tests it.
    engine::Ref<ProfileGalleryDialogController> self(this);
    PickImageHandler(kPickTitle, [self](std::optional<std::string> path) {
        ProfileGalleryDialogController* d = self.Get();
        if (!d) return;
        // No path means that the player picked nothing. The dialog stays open for another try.
        if (!path) {
            spdlog::info("picture picker: nothing picked");
            return;
        }
        d->UploadFile(*path);
    });
}

void ProfileGalleryDialogController::UploadFile(const std::string& path) {
    // Logs the reason and shows it in the dialog. The callers return straight after it, so a
    // failed attempt uploads nothing and leaves the dialog open.
    auto fail = [this](const std::string& why) {
        spdlog::warn("profile picture: {}", why);
        if (TxtStatus) TxtStatus->text = why;
    };
    if (path.empty()) return fail("Choose a picture file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("The picture file could not be opened");
    std::string bytes;
    // The buffer is one byte larger than the limit: a file that is too large arrives as 20,971,521
    // bytes and can be told from one of exactly 20,971,520, without reading the rest of it.
    bytes.resize(kPickedFileBytesMax + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The buffer is cut to what was really read. A file shorter than the buffer sets the stream's
    // fail state, which is expected here, so the count is used and not the state.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::string error;
    auto scaled = ScaleForUpload(bytes, error);
    if (!scaled) return fail(error);
    // Shown at once; the stored picture changes only when the backend took it.
    const std::string preview = "profile/picked";
    // The sprite name is fixed, so a later pick uses the same entry. If the picture cannot be
    // entered, the image keeps its present sprite and the upload goes on.
    if (SourceImage && engine::DynamicSprites::Put(preview, scaled->jpeg))
        SourceImage->sprite = preview;
    // Sends the scaled JPEG as Base64 text with an empty avatar id. The lambdas capture nothing,
    // so the dialog can be hidden while the upload runs.
    RPCController::UploadMediaApi(
        [](const records::ModelJson::UploadMediaModel& reply) {
            if (!reply.status) ui::Toast(reply.Msg.str());
        },
        [](const std::string& e) { spdlog::warn("picture upload failed: {}", e); },
        Base64(scaled->jpeg), "");
    Hide();
}

void ProfileGalleryDialogController::Hide() {
    GetGameObject()->SetActive(false);
}

void ProfileGalleryDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(BtnGallery);
    map.RemapInPlace(BtnCancel);
    map.RemapInPlace(InputPath);
    map.RemapInPlace(TxtStatus);
    map.RemapInPlace(SourceImage);
}

// ---- Country ----

void CountryDialog::InitDialog() {
    GetGameObject()->SetActive(true);
    // Confirm stays off until the player chooses a country other than the stored one; the toggle
    // handler in BuildCountryDialog decides that.
    BtnConfirm->interactable = false;
    // The rows are hidden while the list is being fetched, so no row can be tapped that belongs to
    // an earlier list.
    for (engine::Toggle* t : Rows)
        t->GetGameObject()->SetActive(false);
    auto profile = Preferences::GetProfile();
    // The selection starts at the stored country so that ShowList can mark its row. Without a
    // profile it is empty.
    SelectedCountryID = profile ? profile->countryId.str() : "";
    engine::Ref<CountryDialog> self(this);
    WhenConnectionGood([self] {
        RPCController* rpc = RPCController::Instance;
        // Both the controller and the dialog are tested, since the gate may run this after either
        // has gone.
        if (!rpc || !self.Get()) return;
        rpc->GetCountryList(records::Dict{{"CountryId", Text("0")}},
                            [self](const std::vector<records::ModelJson::CountryData>& list) {
                                if (CountryDialog* d = self.Get()) d->ShowList(list);
                            });
    });
}

void CountryDialog::ShowList(const std::vector<records::ModelJson::CountryData>& list) {
    // Kept because the toggle handlers know only their row number and look the country up here.
    // Row i and Countries[i] must therefore always belong together.
    Countries = list;
    const std::string stored = SelectedCountryID;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        engine::Toggle* t = Rows[i];
        // The rows are a fixed set: unused ones are hidden, and countries beyond the last row are
        // not shown.
        const bool shown = i < list.size();
        t->GetGameObject()->SetActive(shown);
        if (!shown) continue;
        // Marks the stored country without notification; otherwise the handler would run as though
        // the player had tapped the row.
        t->SetIsOnWithoutNotify(list[i].CountryId.str() == stored);
        if (auto* label = t->GetGameObject()->GetComponent<online::ToggleLook>())
            if (label->label) label->label->text = list[i].CountryName.str();
        // Child 1 is expected to be the flag that BuildCountryDialog adds to the toggle, so the
        // order of the toggle's children matters here.
        if (auto* f = t->GetGameObject()->GetChild(1)->GetComponent<engine::Image>())
            f->sprite = ui::FlagSprite(list[i].CountryFlag.str(), list[i].CountryName.str());
    }
}

// Sends the chosen country. The stored profile is changed only in the reply, with the values the
// backend returned.
void CountryDialog::Confirm() {
    PlayButtonClick();
    if (!RPCController::Instance || SelectedCountryID.empty()) return;
    // Switched off against a second tap while the request is under way. The gate's second callback
    // switches it on again.
    BtnConfirm->interactable = false;
    engine::Ref<CountryDialog> self(this);
    // Copied now, so that a tap on another row before the request goes out does not change what
    // was confirmed.
    const std::string country = SelectedCountryID;
    WhenConnectionGood(
        [self, country] {
            RPCController* rpc = RPCController::Instance;
            if (!rpc) return;
            rpc->GetCountryUpdate(records::Dict{{"CountryID", Text(country)},
                                                {"UserId", Text(Preferences::GetUserId())}},
                                  [self](const records::ModelJson::CountryData& c) {
                                      // The profile must be stored before the profile dialog is
                                      // refreshed further down, because InitDialog reads it from
                                      // Preferences.
                                      if (auto profile = Preferences::GetProfile()) {
                                          profile->countryId = c.CountryId;
                                          profile->countryFlag = c.CountryFlag;
                                          profile->countryName = c.CountryName;
                                          Preferences::SetUserProfile(*profile);
                                      }
                                      ui::Toast("Updated Successfully");
                                      if (CountryDialog* d = self.Get())
                                          d->GetGameObject()->SetActive(false);
                                      // Refreshes the profile dialog only while it is open and
                                      // shows the own profile. With a friend on show, InitDialog
                                      // would replace the friend's figures by the player's.
                                      if (auto* p = PlayerProfileSetup_GamePlay::Instance;
                                          p && p->Root->ActiveSelf() && p->FriendId.empty())
                                          p->InitDialog();
                                  });
        },
        [self] {
            if (CountryDialog* d = self.Get()) d->BtnConfirm->interactable = true;
        });
}

void CountryDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(BtnConfirm);
    map.RemapInPlace(BtnClose);
    map.RemapInPlace(Group);
    // A reference to the pointer is taken, so the entry in the vector itself is changed.
    for (auto*& t : Rows)
        map.RemapInPlace(t);
}

// ---- Name and avatar ----

void EditProfileDialog::InitDialog() {
    GetGameObject()->SetActive(true);
    auto profile = Preferences::GetProfile();
    UserNameEditProfile->SetText(profile ? profile->userName.str() : "");
    // When the photo is none of the built-in avatars, no toggle is on and this value stays as it
    // is. A change of the name alone then sends the same picture back.
    SelectedProfilePicUrl = profile ? profile->photo.str() : "";
    for (auto& item : Items)
        item.toggleAvtar->SetIsOnWithoutNotify(item.AvtarId == SelectedProfilePicUrl);
    // Called last, when both the name and the picture are set, since it compares the two with the
    // stored profile.
    UpdateSaveButton();
}

// Save is on when the name or the picture differs from the stored profile, and also when there is
// no stored profile to compare with. Runs on each change of the text and each chosen avatar.
void EditProfileDialog::UpdateSaveButton() {
    auto profile = Preferences::GetProfile();
    const bool name_changed = !profile || UserNameEditProfile->GetText() != profile->userName.str();
    const bool picture_changed = !profile || SelectedProfilePicUrl != profile->photo.str();
    BtnSave->interactable = name_changed || picture_changed;
}

void EditProfileDialog::Save() {
    PlayButtonClick();
    const std::string name = TrimText(UserNameEditProfile->GetText());
    if (name.empty()) {
        ui::Toast(kEnterName);
        return;
    }
    // The length is counted in characters and not bytes, after trimming, so "José" counts as 4
    // although it takes 5 bytes.
    if (Utf8Length(name) > kNameCharsMax) {
        ui::Toast(kNameTooLong);
        return;
    }
    if (!RPCController::Instance) return;
    BtnSave->interactable = false;
    engine::Ref<EditProfileDialog> self(this);
    // Picture and name are captured as they are now; what the player changes while the request
    // waits is not sent.
    const std::string picture = SelectedProfilePicUrl;
    // The edit shows once the backend took it; a refusal is toasted by the controller.
    WhenConnectionGood(
        [self, picture, name] {
            RPCController* rpc = RPCController::Instance;
            if (!rpc) return;
            rpc->GetUpdateData(
                records::Dict{{"imageUrl", Text(picture)},
                              {"UserName", Text(name)},
                              {"UserId", Text(Preferences::GetUserId())}},
                [self](const records::ModelJson::UpdateProfilePicNameData& reply) {
                    if (auto profile = Preferences::GetProfile()) {
                        profile->userName = reply.UserName;
                        // An empty picture in the reply means the stored photo is kept. For the
                        // same reason the event below is not raised then.
                        if (!reply.imageUrl.empty()) profile->photo = reply.imageUrl;
                        Preferences::SetUserProfile(*profile);
                    }
                    // Raised after the profile has been stored, so a listener that reads
                    // Preferences finds the new picture there.
                    if (!reply.imageUrl.empty())
                        RPCController::OnProfilePicChanged.Invoke(reply.imageUrl.str());
                    ui::Toast("Updated Successfully");
                    if (EditProfileDialog* d = self.Get()) d->GetGameObject()->SetActive(false);
                    // As after a change of country, only an open dialog that shows the own profile
                    // is refilled.
                    if (auto* p = PlayerProfileSetup_GamePlay::Instance;
                        p && p->Root->ActiveSelf() && p->FriendId.empty())
                        p->InitDialog();
                });
        },
        [self] {
            // The request was not sent, so Save is given back for another try with the text still
            // in place.
            if (EditProfileDialog* d = self.Get()) d->BtnSave->interactable = true;
        });
}

void EditProfileDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(UserNameEditProfile);
    map.RemapInPlace(BtnSave);
    map.RemapInPlace(BtnClose);
    for (auto& item : Items)
        map.RemapInPlace(item.toggleAvtar);
}

// ---- Payout details ----

void PayoutDetailDialog::InitDialog(Kind which) {
    // Submit uses this value to choose the request and the fields to store, so it must be set
    // together with the fields below.
    kind = which;
    GetGameObject()->SetActive(true);
    auto p = Preferences::GetProfile();
    // An empty placeholder marks a field that this kind does not need. It is hidden and its text
    // is emptied as well: an account number entered under Bank would otherwise still be in Field2
    // when UPI is opened.
    const auto set = [](engine::InputField* f, const std::string& placeholder,
                        const std::string& value) {
        f->GetGameObject()->SetActive(!placeholder.empty());
        f->placeholder = placeholder;
        f->SetText(value);
    };
    switch (which) {
        case Kind::Bank:
            TxtTitle->text = "Bank Account";
            set(Field1, "Account holder", p ? p->AcHolderName.str() : "");
            set(Field2, "Account number", p ? p->AcNumber.str() : "");
            set(Field3, "IFSC code", p ? p->IFSC.str() : "");
            break;
        case Kind::Upi:
            TxtTitle->text = "UPI";
            set(Field1, "UPI id (name@bank)", p ? p->UPIId.str() : "");
            set(Field2, "", "");
            set(Field3, "", "");
            break;
        case Kind::Paytm:
            TxtTitle->text = "Paytm";
            set(Field1, "Paytm holder", p ? p->PaytmHolderName.str() : "");
            set(Field2, "Paytm number", p ? p->PaytmNumber.str() : "");
            set(Field3, "", "");
            break;
    }
}

// Sends the details for the current kind. The three requests share one callback, which stores the
// details, closes the dialog and tells the owner.
void PayoutDetailDialog::Submit() {
    PlayButtonClick();
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The fields are read whatever the kind is. Those it does not use were emptied by InitDialog
    // and give empty strings.
    const std::string a = TrimText(Field1->GetText()), b = TrimText(Field2->GetText()),
                      c = TrimText(Field3->GetText());
    engine::Ref<PayoutDetailDialog> self(this);
    // The callback works with this copy, because the same dialog could be opened for another kind
    // before the reply arrives.
    const Kind k = kind;
    // The store takes the details only once the backend accepted them.
    auto saved = [self, k, a, b, c] {
        // Storing depends only on a profile being present and not on the dialog, so the details
        // are kept even if the dialog has been destroyed meanwhile.
        if (auto p = Preferences::GetProfile()) {
            if (k == Kind::Bank) {
                p->AcHolderName = Text(a);
                p->AcNumber = Text(b);
                p->IFSC = Text(c);
                RPCController::BankDetailDataModel bank;
                bank.UserId = p->userId;
                bank.AcHolderName = Text(a);
                bank.AcNumber = Text(b);
                bank.IFSC = Text(c);
                // Bank details are kept in two places, the profile and a record of their own, and
                // both are written here so that they agree.
                Preferences::SetBankDetail(bank);
            } else if (k == Kind::Upi) {
                p->UPIId = Text(a);
            } else {
                p->PaytmHolderName = Text(a);
                p->PaytmNumber = Text(b);
            }
            Preferences::SetUserProfile(*p);
        }
        PayoutDetailDialog* d = self.Get();
        if (!d) return;
        d->GetGameObject()->SetActive(false);
        // Comes after the profile has been stored, because the handler set in BuildProfileDialog
        // refills the profile from Preferences.
        if (d->OnSaved) d->OnSaved();
    };
    switch (k) {
        case Kind::Bank: {
            RPCController::BankDetailDataModel bank;
            bank.UserId = Text(Preferences::GetUserId());
            bank.AcHolderName = Text(a);
            bank.AcNumber = Text(b);
            bank.IFSC = Text(c);
            rpc->SetBankAccountInfo(bank, saved);
            break;
        }
        case Kind::Upi:
            rpc->SetUPIInfo(a, saved);
            break;
        case Kind::Paytm:
            rpc->SetPaytmAccountInfo(a, b, saved);
            break;
    }
}

void PayoutDetailDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtTitle);
    map.RemapInPlace(Field1);
    map.RemapInPlace(Field2);
    map.RemapInPlace(Field3);
    map.RemapInPlace(BtnSubmit);
    map.RemapInPlace(BtnClose);
}

// ---- The profile dialog ----

void PlayerProfileSetup_GamePlay::Awake() {
    // The replies in CountryDialog and EditProfileDialog reach this dialog through Instance, and
    // test it for null first.
    Instance = this;
}

// Removes both listeners. The one for the picture stays registered through Hide, so this is the
// place where it ends.
void PlayerProfileSetup_GamePlay::OnDestroy() {
    if (nick_listener_) RPCController::OnNickNameChanged.Remove(nick_listener_);
    if (picture_listener_) RPCController::OnProfilePicChanged.Remove(picture_listener_);
    // Cleared only when it still points here; a newer dialog may already have put itself in its
    // place.
    if (Instance == this) Instance = nullptr;
}

// Writes a profile into the labels. InitDialog calls it with the stored profile, and ShowFriend
// afterwards overwrites the figures that belong to the friend.
void PlayerProfileSetup_GamePlay::Fill(const records::ModelSocialProfile::UserProfile& p) {
    ui::ShowPlayerPicture(PlayerProfilePicture, p.photo.str(), p.userId.str());
    ShowStore(username, p.userName.str());
    ShowStore(nickname, p.Nickname.str());
    ShowStore(txtUserId, "Player ID:" + p.playerId.str());
    ShowStore(level, p.level.str());
    ShowStore(total_earning, records::NumberText(p.totalEarning));
    ShowStore(current_gold, records::NumberText(p.currentGold));
    ShowStore(player_id, "ID:" + p.playerId.str());
    ShowStore(league, p.league.str());
    ShowStore(games_won, p.gamesWon.str());
    ShowStore(win_rate, p.WinRate.str());
    ShowStore(twoplayer_win, p.player2Win.str());
    ShowStore(threeplayer_win, p.player3Win.str());
    ShowStore(fourplayer_win, p.player4Win.str());
    ShowStore(private_table_win, p.PrivateTableWin.str());
    ShowStore(TxtRefferalCode, "Referral code: " + p.ReferralCode.str());
    ShowStore(TxtMobileNo, "Mobile: " + p.MobileNo.str());
    // A payout detail that is not set is shown as "-", so the place above its button does not look
    // empty.
    ShowStore(TxtBankAcNo, p.AcNumber.empty() ? "-" : p.AcNumber.str());
    ShowStore(TxtPaytmNo, p.PaytmNumber.empty() ? "-" : p.PaytmNumber.str());
    ShowStore(TxtUPIId, p.UPIId.empty() ? "-" : p.UPIId.str());
    ShowStore(TxtWinningAmt, records::NumberText(p.WinningBal));
    ShowStore(TxtBonusAmt, records::NumberText(p.BonusBal));
    ShowStore(TxtDipositAmt, records::NumberText(p.DepositBal));
    ShowStore(CountryName, p.countryName.str());
    if (flag) {
        flag->sprite = ui::FlagSprite(p.countryFlag.str(), p.countryName.str());
        // Without a flag sprite the image is hidden instead of showing an empty frame.
        flag->GetGameObject()->SetActive(!flag->sprite.empty());
    }
}

void PlayerProfileSetup_GamePlay::InitDialog() {
    // Opens the dialog for the own profile, and is also used to refresh it after an edit. It ends
    // a friend view that was open before.
    Root->SetActive(true);
    // An empty FriendId is the mark of the own view, read by the picture listener, by RemoveBuddy
    // and by the refreshes after an edit.
    FriendId.clear();
    FriendRow.Reset();
    auto profile = Preferences::GetProfile();
    // Without a stored profile a blank one is shown, which clears the figures of an earlier view.
    userDataModel = profile ? *profile : records::ModelSocialProfile::UserProfile{};
    Fill(userDataModel);
    for (GameObject* g : OwnOnly)
        g->SetActive(true);
    // Only the exact text "true" hides the row for entering a referral code; an empty value leaves
    // it open.
    ClaimRow->SetActive(userDataModel.isReffered.str() != "true");
    BuddyIcon->GetGameObject()->SetActive(false);
    engine::Ref<PlayerProfileSetup_GamePlay> self(this);
    // InitDialog may run several times while the dialog is open. The handles make sure that each
    // listener is registered just once.
    if (!nick_listener_)
        nick_listener_ = RPCController::OnNickNameChanged.Add(
            [self](const records::RPCController::NicknameDataModel& nick) {
                PlayerProfileSetup_GamePlay* d = self.Get();
                if (d && d->Root->ActiveSelf() && d->nickname)
                    d->nickname->text = nick.Nickname.str();
            });
    // This listener works while the dialog is hidden too, so a new picture is already in place at
    // the next opening. It does nothing while a friend is shown.
    if (!picture_listener_)
        picture_listener_ = RPCController::OnProfilePicChanged.Add([self](const std::string& pic) {
            PlayerProfileSetup_GamePlay* d = self.Get();
            if (d && d->FriendId.empty())
                ui::ShowPlayerPicture(d->PlayerProfilePicture, pic, Preferences::GetUserId());
        });
}

void PlayerProfileSetup_GamePlay::ShowFriend(const records::ModelJson::PlayerDetailsGamePlay& d,
                                             const std::string& picture, FreinddataFields* row) {
    // The own view is built first and then overwritten, so figures the friend's record lacks keep
    // a defined content. FriendId has to be set after this call, because InitDialog clears it.
    InitDialog();
    FriendId = d.playerId.str();
    // The friend's row in the buddy list is remembered so that RemoveBuddy can take it away once
    // the backend has agreed.
    FriendRow = row;
    // The friend's figures; the own nickname and "Player ID:" line stay.
    ShowStore(username, d.userName.str());
    ShowStore(level, d.level.str());
    ShowStore(total_earning, d.totalEarning.str());
    ShowStore(current_gold, d.gold.str());
    ShowStore(player_id, "ID:" + d.playerId.str());
    ShowStore(league, d.league.str());
    ShowStore(games_won, d.gamesWon.str());
    ShowStore(win_rate, d.winRate.str());
    ShowStore(twoplayer_win, d.player2Win.str());
    ShowStore(fourplayer_win, d.player4Win.str());
    // These two figures may be empty in a friend's record and are then shown as "-".
    ShowStore(threeplayer_win, d.player3Win.empty() ? "-" : d.player3Win.str());
    ShowStore(private_table_win, d.privateTableWin.empty() ? "-" : d.privateTableWin.str());
    ShowStore(CountryName, d.countryName.str());
    ui::ShowPlayerPicture(PlayerProfilePicture, picture, FriendId);
    if (flag) {
        flag->sprite = ui::FlagSprite(d.countryFlag.str(), d.countryName.str());
        flag->GetGameObject()->SetActive(!flag->sprite.empty());
    }
    // Hides the parts for editing, money and payout that concern only the player. It must follow
    // InitDialog, which shows them.
    for (GameObject* g : OwnOnly)
        g->SetActive(false);
    ClaimRow->SetActive(false);
    // The button for removing a buddy appears only for a direct buddy. It uses the place of the
    // own buttons, which have just been hidden.
    BuddyIcon->GetGameObject()->SetActive(d.isDirectBuddy.str() == "true");
}

// Sends the entered referral code, without blanks at its ends. An empty code is answered with a
// toast and nothing is sent.
void PlayerProfileSetup_GamePlay::Claim() {
    PlayButtonClick();
    const std::string code = TrimText(ReferCodeText->GetText());
    if (code.empty()) {
        ui::Toast("Enter code");
        return;
    }
    if (!RPCController::Instance) return;
    engine::Ref<PlayerProfileSetup_GamePlay> self(this);
    WhenConnectionGood([self, code] {
        RPCController* rpc = RPCController::Instance;
        if (!rpc) return;
        rpc->GetRedeemRefferCode(
            records::Dict{{"userId", Text(Preferences::GetUserId())}, {"RefferCode", Text(code)}},
            [self](const records::ModelJson::ReferalStatus& status) {
                // Whether the player was referred is the stored profile's, kept with the key.
                if (auto profile = Preferences::GetProfile()) {
                    profile->isReffered = Text("true");
                    Preferences::SetUserProfile(*profile);
                }
                // The mark is stored under this key and in the profile. InitDialog reads the
                // profile's, so the row stays hidden at later openings.
                Preferences::SetString(PrefKeys::kIsRefered, "true");
                ui::Toast(status.Msg.str());
                // The stores above are updated whether or not the dialog still exists; only the
                // field and the row need it.
                if (PlayerProfileSetup_GamePlay* d = self.Get()) {
                    d->ReferCodeText->SetText("");
                    d->ClaimRow->SetActive(false);
                }
            });
    });
}

void PlayerProfileSetup_GamePlay::RemoveBuddy() {
    PlayButtonClick();
    RPCController* rpc = RPCController::Instance;
    if (!rpc || FriendId.empty()) return;
    // Taken before the request, because InitDialog resets FriendRow if the player goes to another
    // view before the reply.
    engine::Ref<FreinddataFields> row = FriendRow;
    engine::Ref<PlayerProfileSetup_GamePlay> self(this);
    rpc->RemoveBuddy(records::Dict{{"TableName", Text("")},
                                   {"UserID", Text(Preferences::GetUserId())},
                                   {"BuddyID", Text(FriendId)}},
                     [self, row](const records::ModelJson::BuddyRemoveResult& result) {
                         // Any other answer changes nothing: the row stays in the list and the
                         // dialog stays open.
                         if (result.success.str() != "true") return;
                         ui::Toast(result.message.str());
                         // The buddy list may have dropped the row meanwhile, in which case the
                         // reference yields null and there is nothing to remove.
                         if (FreinddataFields* r = row.Get())
                             GameObject::Destroy(r->GetGameObject(), kBuddyRowRemoveDelayS);
                         if (PlayerProfileSetup_GamePlay* d = self.Get()) d->Hide();
                     });
}

// Closes the dialog together with its two popups. These are children of the root and would
// otherwise be open again when the dialog is next shown.
void PlayerProfileSetup_GamePlay::Hide() {
    Root->SetActive(false);
    if (LogoutPopup) LogoutPopup->SetActive(false);
    if (PopupChangePassword) PopupChangePassword->SetActive(false);
    // Only the nickname listener is removed, as InitDialog reads the nickname afresh and registers
    // again. The picture listener is kept until OnDestroy.
    if (nick_listener_) RPCController::OnNickNameChanged.Remove(nick_listener_);
    nick_listener_ = 0;
}

// Empties the three fields on opening as well as on closing, so no typed password stays behind in
// them.
void PlayerProfileSetup_GamePlay::OpenChangePassword(bool open) {
    Current_Password->SetText("");
    New_Password->SetText("");
    Confirm_Password->SetText("");
    PopupChangePassword->SetActive(open);
}

void PlayerProfileSetup_GamePlay::SendEventOfChangePass() {
    PlayButtonClick();
    auto* lobby = online::LobbyController::Instance;
    // Prefers the lobby's popup and falls back to a toast where there is no lobby. The lambda is
    // used only within this call, so it can hold the plain pointer.
    auto say = [lobby](const std::string& m) {
        if (lobby)
            lobby->ShowMessagePopup(m);
        else
            ui::Toast(m);
    };
    // The passwords are taken exactly as typed. They are not trimmed like the names, because a
    // blank can be part of a password.
    const std::string current = Current_Password->GetText(), fresh = New_Password->GetText(),
                      confirm = Confirm_Password->GetText();
    // The password the player signs in with: the login record keeps it (profile replies carry
    // none).
    auto login = Preferences::GetLoginInfo();
    const std::string stored = login ? login->Password.str() : "";
    // The tests run from here in a fixed order and the first that fails gives the message, so
    // their order decides which one the player sees.
    if (current.empty() && fresh.empty() && confirm.empty())
        return say("Password could not be blank");
    // This message needs the three fields to equal the stored password. If the new one matches it
    // but the current one was mistyped, the test for the current password answers instead.
    if (fresh == stored && current == fresh && fresh == confirm)
        return say("Password should not be same");
    if (fresh != confirm) return say("New password and confirm password did not match");
    if (current != stored) return say("Current password is wrong");
    // Counted in characters, so four accented letters are enough even though they take more bytes.
    if (Utf8Length(fresh) < 4) return say("Minimum 4 characters are required");
    // At this point the new and the confirmed password are equal, so it makes no difference which
    // of them is sent.
    if (RPCController* rpc = RPCController::Instance)
        rpc->ChangePassword(records::Dict{{"CurrentPassword", Text(current)},
                                          {"NewPassword", Text(confirm)},
                                          {"UserId", Text(Preferences::GetUserId())}},
                            nullptr);
    OpenChangePassword(false);
}

// Only asks the question; the logout itself happens in ExitYesButton. A loader still on show is
// hidden so that it does not cover the popup.
void PlayerProfileSetup_GamePlay::ExitGame() {
    PlayButtonClick();
    if (LogoutPopup) LogoutPopup->SetActive(true);
    if (auto* d = ui::Dialogs()) d->HideLoader();
}

void PlayerProfileSetup_GamePlay::ExitNoButton() {
    PlayButtonClick();
    if (LogoutPopup) LogoutPopup->SetActive(false);
}

void PlayerProfileSetup_GamePlay::ExitYesButton() {
    PlayButtonClick();
    if (RPCController* rpc = RPCController::Instance) rpc->LogoutUser();
    // The login record is cleared after the logout call and before the scene changes, so the Login
    // scene starts without it.
    Preferences::ClearLoginInfo();
    engine::SceneManager::LoadScene(std::string(records::Constants::Scene_Login));
}

void PlayerProfileSetup_GamePlay::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    // The list holds the addresses of the members, so that the members themselves are changed
    // through it. A label added to the class has to be added here too, or a clone would keep the
    // pointer of its source.
    for (engine::Text** t : {&username,          &nickname,      &level,           &total_earning,
                             &current_gold,      &player_id,     &league,          &games_won,
                             &win_rate,          &twoplayer_win, &threeplayer_win, &fourplayer_win,
                             &private_table_win, &txtUserId,     &TxtMobileNo,     &TxtUPIId,
                             &TxtBankAcNo,       &TxtPaytmNo,    &TxtRefferalCode, &TxtWinningAmt,
                             &TxtBonusAmt,       &TxtDipositAmt, &CountryName})
        map.RemapInPlace(*t);
    map.RemapInPlace(PlayerProfilePicture);
    map.RemapInPlace(flag);
    // Btn_Exit and Btn_Fb_Logout point to the same button but are separate members, so both have
    // to be listed.
    for (engine::Button** b : {&Close_Btn,
                               &BuddyIcon,
                               &Btn_Fb_Logout,
                               &Btn_Exit,
                               &BtnEditName,
                               &BtnEditProfile,
                               &BtnUploadImage,
                               &BtnBankInfo,
                               &BtnUPIInfo,
                               &BtnPaytmInfo,
                               &BtnCountry,
                               &BtnChangePassword,
                               &BtnEditNameAndPicture,
                               &BtnWithdraw,
                               &BtnGoldPlans,
                               &BtnLogoutYes,
                               &BtnLogoutNo,
                               &BtnPasswordSubmit,
                               &BtnPasswordClose,
                               &BtnClaim})
        map.RemapInPlace(*b);
    for (GameObject*& g : OwnOnly)
        map.RemapInPlace(g);
    map.RemapInPlace(ClaimRow);
    map.RemapInPlace(ReferCodeText);
    map.RemapInPlace(LogoutPopup);
    map.RemapInPlace(PopupChangePassword);
    map.RemapInPlace(Current_Password);
    map.RemapInPlace(New_Password);
    map.RemapInPlace(Confirm_Password);
    map.RemapInPlace(nameChangeDialog);
    map.RemapInPlace(AvtarImageDialog);
    map.RemapInPlace(ProfileGalleryDialog);
    map.RemapInPlace(countryDialog);
    map.RemapInPlace(editProfileDialog);
    map.RemapInPlace(payoutDialog);
    map.RemapInPlace(withdrawPanel);
    map.RemapInPlace(goldPlansPanel);
}

// ---- Views ----

namespace {

engine::InputField* Field(const std::string& name, GameObject* panel, float y,
                          const std::string& placeholder,
                          engine::InputContentType type = engine::InputContentType::kStandard) {
    return MakeFormInput(name, panel, {0, y}, 780, placeholder, type);
}

NameChangeDialog* BuildNameDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("NameChangeDialog", dialogs, {900, 640}, "Nickname");
    auto* d = f.root->AddComponent<NameChangeDialog>();
    d->InputNickName = Field("InputNickName", f.panel, -250, "Your nickname");
    d->InputNickName->character_limit = 30;
    auto [submit, close] = TwoButtons(f.panel, "Submit", "Close");
    d->BtnSubmit = submit;
    d->BtnClose = close;
    // Submit plays the click sound itself and is connected directly. Hide does not, so its buttons
    // go through OnCloseClick, which plays it. The other dialogs built here follow the same split.
    submit->on_click.Add([d] { d->Submit(); });
    OnCloseClick({close, f.close}, [d] { d->Hide(); });
    return d;
}

AvtarImagesDialogController* BuildAvatarDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("AvtarImageDialog", dialogs, {1000, 1320}, "Choose Avatar");
    auto* d = f.root->AddComponent<AvtarImagesDialogController>();
    d->AvtarItem_ = AvatarGrid(f.panel, -230, 200);
    for (auto& item : d->AvtarItem_) {
        // The id is copied for the handler, because the loop's reference is gone once the dialog
        // has been built.
        const std::string id = item.AvtarId;
        item.toggleAvtar->on_value_changed.Add([d, id](bool on) {
            PlayButtonClick();
            // Choosing an avatar also switches the previous one off. Only the toggle that goes on
            // sets the name, so the result does not depend on which of the two reports first.
            if (on) d->AvtarName = id;
        });
    }
    auto [submit, cancel] = TwoButtons(f.panel, "Submit", "Cancel");
    d->BtnSubmit = submit;
    d->BtnCancel = cancel;
    submit->on_click.Add([d] { d->Submit(); });
    OnCloseClick({cancel, f.close}, [d] { d->Hide(); });
    return d;
}

ProfileGalleryDialogController* BuildGalleryDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("ProfileGalleryDialog", dialogs, {900, 900}, "Your Picture");
    auto* d = f.root->AddComponent<ProfileGalleryDialogController>();
    engine::Text* help = ui::MakeText("TxtHelp", f.panel, Layout{{800, 150}, {0, -300}, {0.5f, 1}},
                                      "Pick a picture from this device. It is sent at 560 pixels "
                                      "on its longer side.",
                                      36, look::kInk);
    // Help text is a whole sentence and needs several lines, unlike the labels made by Label.
    help->wrap = true;
    d->InputPath = Field("InputPath", f.panel, -420, "Picture file (PNG or JPEG)");
    d->InputPath->character_limit = 512;
    d->TxtStatus = ui::MakeText("TxtStatus", f.panel, Layout{{800, 90}, {0, -590}, {0.5f, 1}}, "",
                                32, look::kRed);
    auto [gallery, cancel] = TwoButtons(f.panel, "Gallery", "Cancel");
    d->BtnGallery = gallery;
    d->BtnCancel = cancel;
    gallery->on_click.Add([d] { d->Gallery(); });
    OnCloseClick({cancel, f.close}, [d] { d->Hide(); });
    return d;
}

CountryDialog* BuildCountryDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("CountryDialog", dialogs, {900, 1500}, "Country");
    auto* d = f.root->AddComponent<CountryDialog>();
    GameObject* list =
        ui::MakeUiObject("CountryList", f.panel, Layout{{800, 1100}, {0, -220}, {0.5f, 1}});
    d->Group = list->AddComponent<engine::ToggleGroup>();
    // No row needs to be on, as there may be no stored country or it may not be in the list.
    d->Group->allow_switch_off = true;
    // The rows are made once, hidden, and filled by ShowList. They are 84 high and 92 apart,
    // leaving a gap of 8: row 0 is at -46 and row 2 at -230.
    for (int i = 0; i < CountryDialog::kRowsMax; ++i) {
        engine::Toggle* t = online::MakeChipToggle(
            "Country" + std::to_string(i), list,
            Layout{{780, 84}, {0, -46 - 92.0f * static_cast<float>(i)}, {0.5f, 1}}, "", d->Group,
            38);
        ui::MakeImage("Flag", t->GetGameObject(), Layout{{72, 48}, {60, 0}, {0, 0.5f}}, "flag");
        t->on_value_changed.Add([d, i](bool on) {
            // Ignores the row that is being switched off and any row without a country behind it,
            // so the index used below is always within Countries.
            if (!on || i >= static_cast<int>(d->Countries.size())) return;
            PlayButtonClick();
            d->SelectedCountryID = d->Countries[static_cast<std::size_t>(i)].CountryId.str();
            auto p = Preferences::GetProfile();
            // Choosing the stored country again turns Confirm off, since there would be nothing to
            // change.
            d->BtnConfirm->interactable = !p || p->countryId.str() != d->SelectedCountryID;
        });
        t->GetGameObject()->SetActive(false);
        d->Rows.push_back(t);
    }
    auto [confirm, close] = TwoButtons(f.panel, "Confirm", "Close");
    d->BtnConfirm = confirm;
    d->BtnClose = close;
    confirm->on_click.Add([d] { d->Confirm(); });
    // Nothing has to be undone on closing, as InitDialog sets up the dialog afresh, so the root is
    // simply hidden.
    OnCloseClick({close, f.close}, [root = f.root] { root->SetActive(false); });
    return d;
}

EditProfileDialog* BuildEditProfileDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("EditProfileDialog", dialogs, {1000, 1500}, "Edit Profile");
    auto* d = f.root->AddComponent<EditProfileDialog>();
    d->UserNameEditProfile = Field("UserNameEditProfile", f.panel, -230, "Your name");
    d->UserNameEditProfile->character_limit = 30;
    // Each change to the text decides anew whether Save is on, so typing the old name again
    // switches it off if the picture is unchanged too.
    d->UserNameEditProfile->on_value_changed.Add(
        [d](const std::string&) { d->UpdateSaveButton(); });
    d->Items = AvatarGrid(f.panel, -390, 180);
    for (auto& item : d->Items) {
        const std::string id = item.AvtarId;
        item.toggleAvtar->on_value_changed.Add([d, id](bool on) {
            // The toggle being switched off must not touch the selection; the one going on sets it
            // and then updates Save.
            if (!on) return;
            PlayButtonClick();
            d->SelectedProfilePicUrl = id;
            d->UpdateSaveButton();
        });
    }
    auto [save, close] = TwoButtons(f.panel, "Save", "Close");
    d->BtnSave = save;
    d->BtnClose = close;
    save->on_click.Add([d] { d->Save(); });
    OnCloseClick({close, f.close}, [root = f.root] { root->SetActive(false); });
    return d;
}

PayoutDetailDialog* BuildPayoutDialog(GameObject* dialogs) {
    // The title and the placeholders are left empty because one dialog serves three kinds of
    // details; InitDialog fills them in for the kind asked for.
    online::DialogFrame f = online::MakeDialogFrame("PayoutDetailDialog", dialogs, {900, 980}, "");
    auto* d = f.root->AddComponent<PayoutDetailDialog>();
    d->TxtTitle = f.title;
    d->Field1 = Field("Field1", f.panel, -240, "");
    d->Field2 = Field("Field2", f.panel, -390, "");
    d->Field3 = Field("Field3", f.panel, -540, "");
    auto [submit, close] = TwoButtons(f.panel, "Submit", "Close");
    d->BtnSubmit = submit;
    d->BtnClose = close;
    submit->on_click.Add([d] { d->Submit(); });
    OnCloseClick({close, f.close}, [root = f.root] { root->SetActive(false); });
    return d;
}

}  // namespace

// Makes the pair of buttons at the bottom of a panel and returns them in the order yes, no. The
// callers unpack them in that order and attach the handlers themselves.
std::pair<engine::Button*, engine::Button*> TwoButtons(GameObject* panel, const std::string& yes,
                                                       const std::string& no) {
    // The buttons are 360 wide at -200 and 200, which leaves 40 between them. The object names are
    // the same whatever the labels say, so a lookup by name has to start from the right panel.
    engine::Button* a = ui::MakeButton(
        "BtnSubmit", panel, Layout{{360, 120}, {-200, 80}, {0.5f, 0}}, yes, look::kGreen);
    engine::Button* b = ui::MakeButton("BtnCancel", panel, Layout{{360, 120}, {200, 80}, {0.5f, 0}},
                                       no, look::kRed);
    return {a, b};
}

void OnCloseClick(std::initializer_list<engine::Button*> buttons, std::function<void()> close) {
    // Each button gets its own copy of the function, so nothing refers to the caller's list or its
    // lambda after this returns.
    for (engine::Button* b : buttons)
        b->on_click.Add([close] {
            PlayButtonClick();
            close();
        });
}

PlayerProfileSetup_GamePlay* BuildProfileDialog(GameObject* dialogs) {
    // Builds the main dialog from top to bottom, then its popups, then the sub-dialogs, and
    // connects the buttons last, when the dialogs they open exist.
    online::DialogFrame f =
        online::MakeDialogFrame("PlayerProfileDialog", dialogs, {1000, 1780}, "Profile");
    GameObject* p = f.panel;
    auto* d = f.root->AddComponent<PlayerProfileSetup_GamePlay>();
    d->Root = f.root;
    d->Close_Btn = f.close;

    ui::MakeImage("PictureBack", p, Layout{{256, 256}, {-330, -350}, {0.5f, 1}}, "circle",
                  Color{1, 1, 1, 0.9f});
    d->PlayerProfilePicture = ui::MakeImage("PlayerProfilePicture", p,
                                            Layout{{236, 236}, {-330, -350}, {0.5f, 1}}, "avatar");
    GameObject* picture_buttons =
        ui::MakeUiObject("PictureButtons", p, Layout{{320, 66}, {-330, -506}, {0.5f, 1}});
    d->BtnEditProfile = SmallButton("BtnEditProfile", picture_buttons, Layout{{150, 62}, {-82, 0}},
                                    "Avatar", look::kBlue);
    d->BtnUploadImage = SmallButton("BtnUploadImage", picture_buttons, Layout{{150, 62}, {82, 0}},
                                    "Gallery", look::kBlue);
    // OwnOnly collects the parts that InitDialog shows and ShowFriend hides. A new part meant only
    // for the own profile has to be added to it.
    d->OwnOnly.push_back(picture_buttons);

    d->username = Label("username", p, Layout{{540, 70}, {150, -255}, {0.5f, 1}}, "", 50,
                        look::kInk, engine::FontStyle::kBold);
    GameObject* nick_row =
        ui::MakeUiObject("NicknameRow", p, Layout{{540, 64}, {150, -322}, {0.5f, 1}});
    d->nickname = Label("nickname", nick_row, Layout{{400, 60}, {-70, 0}}, "", 38, look::kInk);
    d->BtnEditName =
        SmallButton("BtnEditName", nick_row, Layout{{120, 60}, {210, 0}}, "Edit", look::kHeader);
    d->txtUserId =
        Label("txtUserId", p, Layout{{540, 56}, {150, -385}, {0.5f, 1}}, "", 32, look::kMuted);
    d->player_id =
        Label("player_id", p, Layout{{540, 50}, {150, -440}, {0.5f, 1}}, "", 28, look::kMuted);
    GameObject* country_row =
        ui::MakeUiObject("CountryRow", p, Layout{{540, 70}, {150, -505}, {0.5f, 1}});
    d->flag = ui::MakeImage("flag", country_row, Layout{{72, 48}, {-230, 0}}, "flag");
    d->CountryName =
        Label("CountryName", country_row, Layout{{260, 60}, {-50, 0}}, "", 34, look::kInk);
    d->BtnCountry = SmallButton("BtnCountry", country_row, Layout{{160, 64}, {180, 0}}, "Change",
                                look::kHeader);
    // Only the two buttons are added and not their rows, because nickname and country stay visible
    // in a friend's profile.
    d->OwnOnly.push_back(d->BtnEditName->GetGameObject());
    d->OwnOnly.push_back(d->BtnCountry->GetGameObject());

    // The figures stand in two columns of five. Cards are 116 high and 132 apart, which leaves 16
    // between them; the last row is at -600 - 4 * 132 = -1128.
    const float top = -600, step = 132;
    d->level = Figure("level", p, {-240, top}, "Level");
    d->league = Figure("league", p, {240, top}, "League");
    d->games_won = Figure("games_won", p, {-240, top - step}, "Games won");
    d->win_rate = Figure("win_rate", p, {240, top - step}, "Win rate %");
    d->twoplayer_win = Figure("twoplayer_win", p, {-240, top - 2 * step}, "2-player wins");
    d->threeplayer_win = Figure("threeplayer_win", p, {240, top - 2 * step}, "3-player wins");
    d->fourplayer_win = Figure("fourplayer_win", p, {-240, top - 3 * step}, "4-player wins");
    d->private_table_win =
        Figure("private_table_win", p, {240, top - 3 * step}, "Private table wins");
    d->total_earning = Figure("total_earning", p, {-240, top - 4 * step}, "Total earning");
    d->current_gold = Figure("current_gold", p, {240, top - 4 * step}, "Current gold");

    // Three cards of 300 at a distance of 320 fit the width of 960. They share one parent, so a
    // single entry in OwnOnly hides them together.
    GameObject* money = ui::MakeUiObject("Money", p, Layout{{960, 120}, {0, -1262}, {0.5f, 1}});
    d->TxtWinningAmt = Figure("TxtWinningAmt", money, {-320, -60}, "Winnings", 300);
    d->TxtBonusAmt = Figure("TxtBonusAmt", money, {0, -60}, "Bonus", 300);
    d->TxtDipositAmt = Figure("TxtDipositAmt", money, {320, -60}, "Deposit", 300);
    d->OwnOnly.push_back(money);

    GameObject* codes = ui::MakeUiObject("Codes", p, Layout{{960, 60}, {0, -1355}, {0.5f, 1}});
    d->TxtRefferalCode =
        Label("TxtRefferalCode", codes, Layout{{460, 56}, {-240, 0}}, "", 32, look::kInk);
    d->TxtMobileNo = Label("TxtMobileNo", codes, Layout{{460, 56}, {240, 0}}, "", 32, look::kInk);
    d->OwnOnly.push_back(codes);

    // The payout details with their buttons, then the gold's own two: withdraw and buy.
    GameObject* payout = ui::MakeUiObject("Payout", p, Layout{{960, 140}, {0, -1460}, {0.5f, 1}});
    // Five slots of 192 fill the width of 960 exactly, and a button of 180 leaves 12 between
    // neighbours. The centres run from -384 to 384.
    constexpr float kSlot = 192, kButton = 180;
    const auto detail = [&](const char* name, float x) {
        return Label(name, payout, Layout{{kButton, 50}, {x, -25}, {0.5f, 1}}, "", 26, look::kMuted,
                     engine::FontStyle::kNormal, engine::TextAnchor::kMiddleCenter);
    };
    const auto button = [&](const char* name, float x, const char* label, Color colour) {
        engine::Button* b =
            SmallButton(name, payout, Layout{{kButton, 76}, {x, -95}, {0.5f, 1}}, label, colour);
        // Replaces the size of 34 set by SmallButton, because these buttons are narrow.
        if (engine::Text* t = ui::ButtonLabel(b)) t->font_size = 30;
        return b;
    };
    d->TxtBankAcNo = detail("TxtBankAcNo", -2 * kSlot);
    d->TxtUPIId = detail("TxtUPIId", -kSlot);
    d->TxtPaytmNo = detail("TxtPaytmNo", 0);
    d->BtnBankInfo = button("BtnBankInfo", -2 * kSlot, "Bank", look::kGreen);
    d->BtnUPIInfo = button("BtnUPIInfo", -kSlot, "UPI", look::kGreen);
    d->BtnPaytmInfo = button("BtnPaytmInfo", 0, "Paytm", look::kGreen);
    d->BtnWithdraw = button("BtnWithdraw", kSlot, "Withdraw", look::kGold);
    d->BtnGoldPlans = button("BtnGoldPlans", 2 * kSlot, "Gold plans", look::kGold);
    d->OwnOnly.push_back(payout);

    // Not part of OwnOnly: whether this row is shown depends on the profile's isReffered as well,
    // so InitDialog and ShowFriend set it separately.
    d->ClaimRow = ui::MakeUiObject("ClaimRow", p, Layout{{960, 120}, {0, -1590}, {0.5f, 1}});
    d->ReferCodeText =
        MakeFormInput("ReferCodeText", d->ClaimRow, {-130, -60}, 640, "A friend's referral code",
                      engine::InputContentType::kAlphanumeric);
    d->ReferCodeText->character_limit = 16;
    d->BtnClaim =
        SmallButton("BtnClaim", d->ClaimRow, Layout{{260, 90}, {340, 0}}, "Claim", look::kGold);
    d->BtnClaim->on_click.Add([d] { d->Claim(); });

    GameObject* bottom = ui::MakeUiObject("OwnButtons", p, Layout{{960, 110}, {0, 70}, {0.5f, 0}});
    d->BtnEditNameAndPicture =
        SmallButton("BtnEditNameAndPicture", bottom, Layout{{300, 100}, {-320, 0}}, "Edit profile",
                    look::kBlue);
    d->BtnChangePassword = SmallButton("BtnChangePassword", bottom, Layout{{300, 100}, {0, 0}},
                                       "Password", look::kHeader);
    d->Btn_Fb_Logout =
        SmallButton("Btn_Fb_Logout", bottom, Layout{{300, 100}, {320, 0}}, "Log out", look::kRed);
    // Both members stand for one button. Its click is connected once, further down, so a press
    // asks the question only once.
    d->Btn_Exit = d->Btn_Fb_Logout;
    d->OwnOnly.push_back(bottom);
    // Lies at the same place as the own buttons. The two are never needed together: InitDialog
    // hides this one, and ShowFriend hides the others before it may show it.
    d->BuddyIcon = ui::MakeButton("BuddyIcon", p, Layout{{460, 110}, {0, 70}, {0.5f, 0}},
                                  "Remove buddy", look::kRed);
    d->BuddyIcon->GetGameObject()->SetActive(false);

    // The logout question and the password change, above the dialog.
    online::DialogFrame logout =
        online::MakeDialogFrame("LogoutPopup", f.root, {860, 560}, "Log out");
    Label("TxtQuestion", logout.panel, Layout{{760, 120}, {0, -280}, {0.5f, 1}},
          PlayerProfileSetup_GamePlay::kLogoutQuestion, 42, look::kInk, engine::FontStyle::kNormal,
          engine::TextAnchor::kMiddleCenter);
    auto [yes, no] = TwoButtons(logout.panel, "Yes", "No");
    d->LogoutPopup = logout.root;
    d->BtnLogoutYes = yes;
    d->BtnLogoutNo = no;
    yes->on_click.Add([d] { d->ExitYesButton(); });
    // Both ways of declining call ExitNoButton, which plays the click sound itself. OnCloseClick
    // would play it a second time.
    for (engine::Button* b : {no, logout.close})
        b->on_click.Add([d] { d->ExitNoButton(); });

    online::DialogFrame pass =
        online::MakeDialogFrame("PopupChangePassword", f.root, {900, 940}, "Change Password");
    d->PopupChangePassword = pass.root;
    d->Current_Password = Field("Current_Password", pass.panel, -240, "Current password",
                                engine::InputContentType::kPassword);
    d->New_Password = Field("New_Password", pass.panel, -390, "New password",
                            engine::InputContentType::kPassword);
    d->Confirm_Password = Field("Confirm_Password", pass.panel, -540, "Confirm new password",
                                engine::InputContentType::kPassword);
    auto [send, cancel] = TwoButtons(pass.panel, "Submit", "Close");
    d->BtnPasswordSubmit = send;
    d->BtnPasswordClose = cancel;
    send->on_click.Add([d] { d->SendEventOfChangePass(); });
    // Closing goes through OpenChangePassword rather than hiding the popup directly, so that the
    // typed passwords are emptied.
    OnCloseClick({cancel, pass.close}, [d] { d->OpenChangePassword(false); });

    // The sub-dialogs are made under the common parent, beside this dialog and not inside it, so
    // hiding this one does not close them.
    d->nameChangeDialog = BuildNameDialog(dialogs);
    d->AvtarImageDialog = BuildAvatarDialog(dialogs);
    d->ProfileGalleryDialog = BuildGalleryDialog(dialogs);
    d->countryDialog = BuildCountryDialog(dialogs);
    d->editProfileDialog = BuildEditProfileDialog(dialogs);
    d->payoutDialog = BuildPayoutDialog(dialogs);
    d->withdrawPanel = BuildWithdrawGoldPanel(dialogs);
    d->goldPlansPanel = BuildGoldPlansPanel(dialogs);
    d->payoutDialog->OnSaved = [d] {
        // The payout details were saved for the player, so the refill is skipped while the dialog
        // is closed or shows a friend.
        if (d->Root->ActiveSelf() && d->FriendId.empty()) d->InitDialog();
    };

    f.close->on_click.Add([d] {
        PlayButtonClick();
        d->Hide();
    });
    d->BtnEditName->on_click.Add([d] {
        PlayButtonClick();
        // The profile is read at the time of the click, so the dialog starts with the nickname as
        // it is stored then and not as it was when the scene was built.
        auto profile = Preferences::GetProfile();
        d->nameChangeDialog->InitDialog(profile ? profile->Nickname.str() : "");
    });
    d->BtnEditProfile->on_click.Add([d] {
        PlayButtonClick();
        auto profile = Preferences::GetProfile();
        d->AvtarImageDialog->InitDialog(profile ? profile->photo.str() : "");
    });
    d->BtnUploadImage->on_click.Add([d] {
        PlayButtonClick();
        // Hands over the profile's own image, in which UploadFile shows the picked picture at
        // once.
        d->ProfileGalleryDialog->InitDialog(d->PlayerProfilePicture);
    });
    d->BtnCountry->on_click.Add([d] {
        PlayButtonClick();
        d->countryDialog->InitDialog();
    });
    d->BtnEditNameAndPicture->on_click.Add([d] {
        PlayButtonClick();
        d->editProfileDialog->InitDialog();
    });
    d->BtnBankInfo->on_click.Add([d] {
        PlayButtonClick();
        d->payoutDialog->InitDialog(PayoutDetailDialog::Kind::Bank);
    });
    d->BtnUPIInfo->on_click.Add([d] {
        PlayButtonClick();
        d->payoutDialog->InitDialog(PayoutDetailDialog::Kind::Upi);
    });
    d->BtnPaytmInfo->on_click.Add([d] {
        PlayButtonClick();
        d->payoutDialog->InitDialog(PayoutDetailDialog::Kind::Paytm);
    });
    d->BtnWithdraw->on_click.Add([d] {
        PlayButtonClick();
        d->withdrawPanel->Open();
    });
    d->BtnGoldPlans->on_click.Add([d] {
        PlayButtonClick();
        d->goldPlansPanel->Open();
    });
    d->BtnChangePassword->on_click.Add([d] {
        PlayButtonClick();
        d->OpenChangePassword(true);
    });
    // ExitGame and RemoveBuddy play the click sound themselves, so these two are connected without
    // it.
    d->Btn_Fb_Logout->on_click.Add([d] { d->ExitGame(); });
    d->BuddyIcon->on_click.Add([d] { d->RemoveBuddy(); });
    return d;
}

}  // namespace korvani::social
