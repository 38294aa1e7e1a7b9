#pragma once
// The profile dialog and the small dialogs it opens: the player's figures as the backend counts
// them (refreshed from the stored profile each time it is shown), the nickname, the built-in
// avatar, a picture from the phone, the country, the payout details, the password change and
// the logout. A friend's profile reuses the dialog with the friend's figures and a button that
// removes the buddy. Built once with the Lobby scene (BuildSocialScreens); main thread only.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/account.h"
#include "records/lists.h"

namespace korvani::social {

class FreinddataFields;
class WithdrawGoldPanel;
class GoldPlansPanel;

// One choosable built-in avatar.
struct AvtarItem {
    engine::Toggle* toggleAvtar = nullptr;
    std::string AvtarId;  // the avatar's picture name ("avatar_3.png")
};

class NameChangeDialog : public engine::Behaviour<NameChangeDialog> {
  public:
    static constexpr const char* kEmptyName = "Name must be requare!";
    engine::InputField* InputNickName = nullptr;
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    std::string ExistsName;

    void InitDialog(const std::string& Name);
    void Submit();
    void Hide();
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::ListenerId nick_listener_ = 0;
};

class AvtarImagesDialogController : public engine::Behaviour<AvtarImagesDialogController> {
  public:
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnCancel = nullptr;
    std::vector<AvtarItem> AvtarItem_;
    std::string AvtarName;

    void InitDialog(const std::string& avtar);
    void Submit();
    void Hide();
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    std::string opened_with_;
};

// The phone's picture picker: answers the picked file's path, or nothing when the player
// cancelled. A platform layer (or a test) sets it; without one the dialog takes a typed path.
inline std::function<void(const std::string& title,
                          std::function<void(std::optional<std::string>)>)>
    PickImageHandler;

class ProfileGalleryDialogController : public engine::Behaviour<ProfileGalleryDialogController> {
  public:
    static constexpr const char* kPickTitle = "Pick Image";
    engine::Button* BtnGallery = nullptr;
    engine::Button* BtnCancel = nullptr;
    engine::InputField* InputPath = nullptr;  // where no picker exists
    engine::Text* TxtStatus = nullptr;
    engine::Image* SourceImage = nullptr;

    void InitDialog(engine::Image* image);
    void Gallery();
    // Reads, scales and uploads the file; a failure is shown and logged, the stored picture
    // stays.
    void UploadFile(const std::string& path);
    void Hide();
    void RemapReferences(const engine::CloneMap& map) override;
};

// The country choice ("getcountrylist", "countryupdate").
class CountryDialog : public engine::Behaviour<CountryDialog> {
  public:
    static constexpr int kRowsMax = 12;
    engine::Button* BtnConfirm = nullptr;
    engine::Button* BtnClose = nullptr;
    engine::ToggleGroup* Group = nullptr;
    std::vector<engine::Toggle*> Rows;
    std::vector<records::ModelJson::CountryData> Countries;
    std::string SelectedCountryID;

    void InitDialog();
    void ShowList(const std::vector<records::ModelJson::CountryData>& list);
    void Confirm();
    void RemapReferences(const engine::CloneMap& map) override;
};

// Name and avatar together ("updateuserdata"): the name has 1 to 15 characters.
class EditProfileDialog : public engine::Behaviour<EditProfileDialog> {
  public:
    static constexpr const char* kEnterName = "Enter name";
    static constexpr const char* kNameTooLong = "Invalid name, maximum 15 characters are allowed";
    static constexpr std::size_t kNameCharsMax = 15;
    engine::InputField* UserNameEditProfile = nullptr;
    engine::Button* BtnSave = nullptr;
    engine::Button* BtnClose = nullptr;
    std::vector<AvtarItem> Items;
    std::string SelectedProfilePicUrl;

    void InitDialog();
    void Save();
    void UpdateSaveButton();
    void RemapReferences(const engine::CloneMap& map) override;
};

// One payout method's details: bank account, UPI id or Paytm number.
class PayoutDetailDialog : public engine::Behaviour<PayoutDetailDialog> {
  public:
    enum class Kind { Bank, Upi, Paytm };
    Kind kind = Kind::Upi;
    engine::Text* TxtTitle = nullptr;
    engine::InputField* Field1 = nullptr;  // bank: holder; UPI: id; Paytm: holder
    engine::InputField* Field2 = nullptr;  // bank: account number; Paytm: number
    engine::InputField* Field3 = nullptr;  // bank: IFSC
    engine::Button* BtnSubmit = nullptr;
    engine::Button* BtnClose = nullptr;
    std::function<void()> OnSaved;  // after a successful submit, once the store holds it

    void InitDialog(Kind which);
    void Submit();
    void RemapReferences(const engine::CloneMap& map) override;
};

class PlayerProfileSetup_GamePlay : public engine::Behaviour<PlayerProfileSetup_GamePlay> {
  public:
    static inline PlayerProfileSetup_GamePlay* Instance = nullptr;
    static constexpr float kBuddyRowRemoveDelayS = 1.0f;
    static constexpr const char* kLogoutQuestion = "Do you want to log out?";

    engine::GameObject* Root = nullptr;
    engine::Text *username = nullptr, *nickname = nullptr, *level = nullptr,
                 *total_earning = nullptr, *current_gold = nullptr, *player_id = nullptr,
                 *league = nullptr, *games_won = nullptr, *win_rate = nullptr,
                 *twoplayer_win = nullptr, *threeplayer_win = nullptr, *fourplayer_win = nullptr,
                 *private_table_win = nullptr, *txtUserId = nullptr, *TxtMobileNo = nullptr,
                 *TxtUPIId = nullptr, *TxtBankAcNo = nullptr, *TxtPaytmNo = nullptr,
                 *TxtRefferalCode = nullptr, *TxtWinningAmt = nullptr, *TxtBonusAmt = nullptr,
                 *TxtDipositAmt = nullptr, *CountryName = nullptr;
    engine::Image* PlayerProfilePicture = nullptr;
    engine::Image* flag = nullptr;
    engine::Button *Close_Btn = nullptr, *BuddyIcon = nullptr, *Btn_Fb_Logout = nullptr,
                   *Btn_Exit = nullptr, *BtnEditName = nullptr, *BtnEditProfile = nullptr,
                   *BtnUploadImage = nullptr, *BtnBankInfo = nullptr, *BtnUPIInfo = nullptr,
                   *BtnPaytmInfo = nullptr, *BtnCountry = nullptr, *BtnChangePassword = nullptr,
                   *BtnEditNameAndPicture = nullptr;
    engine::Button *BtnWithdraw = nullptr, *BtnGoldPlans = nullptr;  // the gold panels
    // A friend's referral code, claimed once ("redeemreffercode"); shown while the stored
    // profile says the player was not referred.
    engine::GameObject* ClaimRow = nullptr;
    engine::InputField* ReferCodeText = nullptr;
    engine::Button* BtnClaim = nullptr;
    void Claim();
    // The parts only the own profile shows (edit buttons, payout, money, referral).
    std::vector<engine::GameObject*> OwnOnly;
    engine::GameObject* LogoutPopup = nullptr;
    engine::Button *BtnLogoutYes = nullptr, *BtnLogoutNo = nullptr;
    engine::GameObject* PopupChangePassword = nullptr;
    engine::InputField *Current_Password = nullptr, *New_Password = nullptr,
                       *Confirm_Password = nullptr;
    engine::Button *BtnPasswordSubmit = nullptr, *BtnPasswordClose = nullptr;

    NameChangeDialog* nameChangeDialog = nullptr;
    AvtarImagesDialogController* AvtarImageDialog = nullptr;
    ProfileGalleryDialogController* ProfileGalleryDialog = nullptr;
    CountryDialog* countryDialog = nullptr;
    EditProfileDialog* editProfileDialog = nullptr;
    PayoutDetailDialog* payoutDialog = nullptr;
    WithdrawGoldPanel* withdrawPanel = nullptr;
    GoldPlansPanel* goldPlansPanel = nullptr;
    records::ModelSocialProfile::UserProfile userDataModel;

    // The friend whose profile is shown (empty for the own one) and that friend's row.
    std::string FriendId;
    engine::Ref<FreinddataFields> FriendRow;

    // Shows the own profile from the stored one.
    void InitDialog();
    // Shows a friend's figures over the own profile (names and "Player ID:" line stay own).
    void ShowFriend(const records::ModelJson::PlayerDetailsGamePlay& details,
                    const std::string& picture, FreinddataFields* row);
    void RemoveBuddy();
    void Hide();
    void OpenChangePassword(bool open);
    void SendEventOfChangePass();
    void ExitGame();  // shows the logout question
    void ExitYesButton();
    void ExitNoButton();

    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void Fill(const records::ModelSocialProfile::UserProfile& p);
    engine::ListenerId nick_listener_ = 0;
    engine::ListenerId picture_listener_ = 0;
};

// Builds the profile dialog and its dialogs (hidden) under `dialogs`.
PlayerProfileSetup_GamePlay* BuildProfileDialog(engine::GameObject* dialogs);

// The two buttons at the foot of a profile form: the action (green, left) and the way out (red).
std::pair<engine::Button*, engine::Button*> TwoButtons(engine::GameObject* panel,
                                                       const std::string& yes,
                                                       const std::string& no);

// Every way out of a form (its red button, the frame's cross): the click sound, then `close`.
void OnCloseClick(std::initializer_list<engine::Button*> buttons, std::function<void()> close);

}  // namespace korvani::social
