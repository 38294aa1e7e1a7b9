#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "records/account.h"
#include "records/json.h"
#include "records/lists.h"
#include "records/lobby.h"
#include "records/wallet.h"
#include "records/web_call.h"

namespace korvani::online {
class IWebRpcChannel;
}
namespace korvani::engine {
class Image;
}

namespace korvani {

// What the web-call controller needs from the relay manager beyond the web-call channel: the
// rejoin of a running game, the room check and leave for a forced logout, and the challenge
// dialog's room code. The controller starts with hooks served by the relay manager
// (backend/rpc_wiring.h); tests replace them. An empty hook is skipped.
struct RPCControllerHooks {
    // Joins the room of a running game ("currentroom" rejoin).
    std::function<void(const std::string& room_name)> JoinRoomPrivateTable;
    // Whether the player is in a relay room now.
    std::function<bool()> IsInRoom;
    // Sends the match's leave-room event for `user_id` with IsLeave false, then leaves the room.
    std::function<void(const std::string& user_id)> LeaveRoom;
    // The challenge dialog's static RoomCode, set when a private table is rejoined.
    std::function<void(const std::string& room_code)> SetChallengeRoomCode;
    // The lobby's message popup (a refused "team-up-room"); the notification popup when empty.
    std::function<void(const std::string& message)> ShowLobbyMessage;
    // The session token the relay bound the connection with at sign-in (empty when none); kept
    // in the protected store for the plain HTTP requests.
    std::function<std::string()> SessionToken;
};

// The one channel to the backend's web calls: one operation per call, a queue of requests
// waiting for the relay connection, and the dispatch of every reply by its lower-cased call
// name to the callback the asking screen left in that call's slot, after the reply's effects on
// the local store. Also the push-message receiver (a forced logout) and the holder of the
// static events several screens listen to.
//
// Invariants: at most one request per call name waits in `RpcRequestsList`; a money call (gift,
// withdrawal, purchase) has at most one request on its way at any time and is never sent again by
// this controller (a second one is refused with a toast until the reply, or until its reply
// timeout ends the wait). Owner: its object in the persistent scene (created with the first scene,
// `Instance` while it lives). Main thread only: replies arrive through the channel from the
// frame loop.
class RPCController : public engine::Behaviour<RPCController> {
  public:
    static inline RPCController* Instance = nullptr;

    using Dict = records::Dict;
    using RpcRequestModel = records::RPCController::RpcRequestModel;
    using RpcResponseModel = records::RPCController::RpcResponseModel;
    using UserProfile = records::ModelSocialProfile::UserProfile;
    using UpdatePlayerProfile = records::ModelSocialProfile::UpdatePlayerProfile;
    using BankDetailDataModel = records::ModelSocialProfile::BankDetailDataModel;
    using SignUpVerificationDataModel = records::ModelJson::SignUpVerificationDataModel;
    using NicknameDataModel = records::RPCController::NicknameDataModel;
    using UpdateProfilePicNameData = records::ModelJson::UpdateProfilePicNameData;
    using ProfilePicData = records::ModelJson::ProfilePicData;
    using CountryData = records::ModelJson::CountryData;
    using CurrentRoomData = records::ModelJson::CurrentRoomData;
    using WalletInfoModel = records::RPCController::WalletInfoModel;
    using WithdrawalResponseData = records::ModelJson::WithdrawalResponseData;
    using WithdrawalResponseModelData = records::ModelJson::WithdrawalResponseModelData;
    using GoldInAppPurchaseData = records::ModelJson::GoldInAppPurchaseData;
    using InAppPurchaseData = records::ModelJson::InAppPurchaseData;
    using ShopDataModel = records::ModelJson::ShopDataModel;
    using GiftCostModel = records::GiftCostModel;
    using UpdateGoldData = records::RPCController::UpdateGoldData;
    using VideoBonusGoldData = records::ModelJson::VideoBonusGoldData;
    using VideoAdvertData = records::ModelJson::VideoAdvertData;
    using ReedemVideoBonusData = records::ModelJson::ReedemVideoBonusData;
    using ReferalStatus = records::ModelJson::ReferalStatus;
    using BetDataModel = records::RPCController::BetDataModel;
    using TeamUpData = records::ModelJson::TeamUpData;
    using ChallengeFreind = records::ModelJson::ChallengeFreind;
    using ChallengeNoticeData = records::ModelJson::ChallengeNoticeData;
    using ChallengePlayerDataModel = records::RPCController::ChallengePlayerDataModel;
    using LeagueInfoDataModel = records::RPCController::LeagueInfoDataModel;
    using LeaguePlayersListData = records::ModelJson::LeaguePlayersListData;
    using FreindListResponseData = records::ModelJson::FreindListResponseData;
    using BuddyListResponseData = records::ModelJson::BuddyListResponseData;
    using PlayerDetailsGamePlay = records::ModelJson::PlayerDetailsGamePlay;
    using BuddyRemoveResult = records::ModelJson::BuddyRemoveResult;
    using LeaderBoardDataModel = records::RPCController::LeaderBoardDataModel;
    using LeaderboardType = records::RPCController::LeaderboardType;
    using OffersDataModel = records::RPCController::OffersDataModel;
    using OfferDetailModel = records::RPCController::OfferDetailModel;
    using NoticeDataModel = records::RPCController::NoticeDataModel;
    using GameSliderModel = records::ModelJson::GameSliderModel;
    using GiftType = records::GiftType;
    using PaymentType = records::PaymentType;

    template <class T>
    using Callback = std::function<void(const T&)>;
    using Done = std::function<void()>;
    using StatusCallback = std::function<void(bool)>;
    using TextCallback = std::function<void(const std::string&)>;

    // ---- Limits and fixed texts ----
    // A money call whose reply has not come by then ends its wait (loader, message, balance).
    static constexpr double kMoneyReplyTimeoutMs = 15000;
    // Distinct call names are fewer; the limit only guards against a runaway caller.
    static constexpr std::size_t kQueuedRequestsMax = 64;
    // The wait before a running game is rejoined after sign-in.
    static constexpr float kRejoinDelayS = 3.0f;
    static constexpr std::string_view kMoneyCallBusyMessage =
        "Your previous request is still being processed. Please wait for its answer.";
    static constexpr std::string_view kMoneyCallNoReplyMessage =
        "The server did not answer in time. Your balance has been refreshed; please check it "
        "before trying again.";
    static constexpr std::string_view kLoggedInElsewhereMessage =
        "You have logged in from another device";
    static constexpr std::string_view kDeactivatedMessage =
        "Your account has been deactivated! Please contact Support.";

    // ---- The calls that move money ----
    static bool IsMoneyCall(std::string_view method);

    // ---- Wiring ----
    // The channel outlives the controller or is unset (nullptr) before it goes. Setting it
    // registers the reply handler and sends what was queued before there was a channel.
    void SetChannel(online::IWebRpcChannel* channel);
    online::IWebRpcChannel* Channel() const { return channel_; }
    RPCControllerHooks hooks;

    // ---- Queue and sending ----
    std::vector<RpcRequestModel> RpcRequestsList;
    void WebRPC(const std::string& rpcName, const records::Any& data, int actionCode = 0);
    // Adds (IsRequestToAdd) or removes a queued request by its Method. Adding a name already
    // queued drops the new request. Returns whether the queue changed.
    bool ManageRPCRequest(const RpcRequestModel& rpcData, bool IsRequestToAdd);
    // The reply handler (registered with the channel).
    void WebRpcResponse(const std::string& responseJson);

    // ---- Callback slots (the last request of a call replaces its slot) ----
    Callback<UserProfile> userProfileS;
    TextCallback OnFailedToLogin;
    StatusCallback OnForgotPassword;
    Callback<UpdatePlayerProfile> UpdateuserProfileS;
    Callback<std::vector<CountryData>> countrylist;
    Callback<CurrentRoomData> currentRoom;
    Callback<CountryData> countryupdate;
    Callback<std::vector<ProfilePicData>> profilepiclist;
    Callback<UpdateProfilePicNameData> updateuserdata;
    Callback<VideoBonusGoldData> videobonus;
    // "videoadstart" / "redeemvideobonus": the Status (a refusal is toasted) and the data.
    std::function<void(bool, const VideoAdvertData&)> OnVideoAdvert;
    std::function<void(bool, const ReedemVideoBonusData&)> OnRedeemVideoBonus;
    Callback<std::vector<FreindListResponseData>> facebookfriendlist;
    Callback<std::vector<BuddyListResponseData>> buddylist;
    Callback<ReferalStatus> reffercode;
    Callback<std::vector<LeaguePlayersListData>> leagueplayers;
    Callback<PlayerDetailsGamePlay> buddyplayerdetails;
    Callback<ChallengeFreind> challengefriend;
    Callback<std::vector<ChallengeNoticeData>> OnGetChallenges;
    Callback<BuddyRemoveResult> removebuddy;
    Callback<TeamUpData> teamuproom;
    Callback<std::vector<GoldInAppPurchaseData>> getplan;
    Callback<InAppPurchaseData> planpurchasedetail;
    Callback<WithdrawalResponseModelData> goldwithdrawrequest;
    Callback<std::string> goldwithdrawrefused;  // the backend's reason, or the no-reply message
    Callback<LeaderBoardDataModel> OnGetLeaderboardData;
    Callback<std::vector<ChallengePlayerDataModel>> OnGetChallengePlayersData;
    Callback<std::vector<LeagueInfoDataModel>> OnGetLeagueDataList;
    Callback<std::vector<OffersDataModel>> OnGetOfferDataList;
    Callback<GiftCostModel> OnGetEmojiPrice;
    Callback<UpdateGoldData> OnSendEmoji;
    // The last "sendemoji" reply's Message (why a gift was refused), read by OnSendEmoji.
    std::string SendEmojiMessage;
    StatusCallback OnPasswordChanged;
    Callback<std::vector<BetDataModel>> OnBetListResponse;
    Done OnBankInfoUpdate;
    StatusCallback OnLoginDetailUpdate;
    Done OnPaytmInfoUpdate;
    Done OnUPIInfoUpdate;
    Done OnVerifyOTP;
    Callback<OfferDetailModel> OnGetOfferInfo;
    Done OnCollectOffer;
    Callback<NoticeDataModel> OnGetNotice;
    Callback<std::vector<ShopDataModel>> OnGetShopItem;
    Callback<std::vector<GameSliderModel>> OnGetBannerList;
    Callback<WalletInfoModel> OnGetWalletInfo;
    // "dicerecord" / "dicerecordlist": true and the data's JSON text, or false and the server's
    // message.
    std::function<void(bool, const std::string&)> OnDiceRecord;
    std::function<void(bool, const std::string&)> OnDiceRecordList;

    // ---- Static events ----
    static inline engine::Event<const SignUpVerificationDataModel&> OnSignUpVerifcation;
    static inline engine::Event<const std::string&> OnProfilePicChanged;
    static inline engine::Event<const WithdrawalResponseData&> OnWithdrawalResponse;
    // A "withdrawalrequest" the backend refused (its Message, already shown as a toast) or that
    // got no reply in time: the wallet lets the player try again with fresh balances.
    static inline engine::Event<const std::string&> OnWithdrawalRefused;
    static inline engine::Event<const NicknameDataModel&> OnNickNameChanged;

    // ---- Calls ----
    void LoginUser(const Dict& data, Callback<UserProfile> userProfile,
                   TextCallback onFailedToLogin);
    void UpdateUserDataOnLobbyLoad(Callback<UpdatePlayerProfile> UpdateUserData);
    void UpdateUserFcmToken();
    void LogoutUser();
    void ForgotRequest(const std::string& MobileNo, StatusCallback onForgotPassword);
    void ChangePassword(const Dict& data, StatusCallback onPasswordChanged);
    void SendOTP(const std::string& UserId, const std::string& MobileNo);
    // The dice record of one of the player's online matches (docs/fair-dice.md).
    void GetDiceRecord(const std::string& MatchId,
                       std::function<void(bool, const std::string&)> done);
    // The player's recent online matches that have one.
    void GetDiceRecordList(std::function<void(bool, const std::string&)> done);
    void OTPVarification(const std::string& UserId, const std::string& MobileNo,
                         const std::string& OTP, Done onVerifyOTP);
    void SetLoginDetail(const Dict& data, StatusCallback onLoginDetailUpdate);
    void UpdateNickname(const std::string& Nickname);
    void GetUpdateData(const Dict& data, Callback<UpdateProfilePicNameData> update);
    void GetProfileData(Callback<std::vector<ProfilePicData>> Profilepiclist);
    void GetCountryList(const Dict& data, Callback<std::vector<CountryData>> Countrylist);
    void GetCountryUpdate(const Dict& data, Callback<CountryData> CountryUpdate);
    void GetCurrentRoom(const Dict& data, Callback<CurrentRoomData> CurrentRoom);
    void GetWalletInfo(Callback<WalletInfoModel> onGetWalletInfo);
    void SetBankAccountInfo(const BankDetailDataModel& data, Done onBankInfoUpdate);
    void SetPaytmAccountInfo(const std::string& PaytmHolderName, const std::string& PaytmNo,
                             Done onPaytmInfoUpdate);
    void SetUPIInfo(const std::string& UPIId, Done onUPIInfoUpdate);
    // Money calls: false when refused because the same call still waits for its reply.
    bool WithdrawalRequest(double amount, bool IsPaytmAc, PaymentType paymentType);
    // A refusal is toasted with the backend's message and handed to `refused`.
    bool GoldWithdrawRequest(const Dict& data, Callback<WithdrawalResponseModelData> request,
                             Callback<std::string> refused = nullptr);
    bool PlanPurchasedetail(const Dict& data, Callback<InAppPurchaseData> purchase);
    // Pays a gift for the seat of `ToUserId` (never the sender's own id: the gift is addressed
    // to the seat the player chose). `GiftKey` is the gift's own idempotency key: a resent call
    // with it charges nothing more, and the room call "SendGift" presents it.
    bool SendEmoji(GiftType giftType, double giftCost, const std::string& RoomName,
                   const std::string& ToUserId, const std::string& GiftKey,
                   Callback<UpdateGoldData> onSendEmoji);
    void GetPlan(Callback<std::vector<GoldInAppPurchaseData>> plans);
    void GetShopItemList(Callback<std::vector<ShopDataModel>> onGetShopItem);
    void GetGiftCost(Callback<GiftCostModel> onGetEmojiPrice);
    void GetVideoBonusGold(Callback<VideoBonusGoldData> bonus);
    // The video bonus: a view of a rewarded advert begins ("videoadstart"), and once the advert
    // has run, its completion token is redeemed ("redeemvideobonus"); the backend credits only
    // for a token the advert network vouches for, once per period.
    void StartVideoAdvert(std::function<void(bool, const VideoAdvertData&)> onAdvert);
    void RedeemVideoBonus(const std::string& Token,
                          std::function<void(bool, const ReedemVideoBonusData&)> onRedeem);
    void GetRedeemRefferCode(const Dict& data, Callback<ReferalStatus> refferCode);
    void GetBetList(Callback<std::vector<BetDataModel>> OnBetResponse);
    void GetRulesData();
    void TeamUpRoom(const Dict& data, Callback<TeamUpData> teamUpRoom);
    void GetChallenegeFriend(const Dict& data, Callback<ChallengeFreind> challengeFriend);
    // The challenges friends sent this player lately ("getchallenges").
    void GetChallenges(Callback<std::vector<ChallengeNoticeData>> challenges);
    void GetChallengePlayersList(Callback<std::vector<ChallengePlayerDataModel>> players);
    void GetLeagueDataList(Callback<std::vector<LeagueInfoDataModel>> leagues, bool IsWhatsApp);
    void GetLeaguePlayers(Callback<std::vector<LeaguePlayersListData>> players);
    void GetFacebookFriendList(const Dict& data, Callback<std::vector<FreindListResponseData>> l);
    void GetBuddyList(const Dict& data, Callback<std::vector<BuddyListResponseData>> list);
    void GetBuddyPlayerDetails(const Dict& data, Callback<PlayerDetailsGamePlay> details);
    void RemoveBuddy(const Dict& data, Callback<BuddyRemoveResult> result);
    void GetLeaderboardData(LeaderboardType type, Callback<LeaderBoardDataModel> board);
    void GetOfferDataList(Callback<std::vector<OffersDataModel>> offers);
    void GetOfferInfo(Callback<OfferDetailModel> offerInfo);
    void CollectOffer(Done onCollectOffer);
    void GetNoticeData(Callback<NoticeDataModel> onGetNotice);
    void GetBannerList(Callback<std::vector<GameSliderModel>> onGetBannerList);
    void UpdateGameNotificationStatus(const std::string& MessageId);
    void DeleteGameNotifiaction(bool IsAll, const std::string& MessageId);
    void UpdatePeer(bool IsActive);

    // ---- Rejoin ----
    // The reply to "currentroom" after sign-in: waits, sets the match settings, joins the room.
    void GetCurrentRoom(const CurrentRoomData& data);

    // ---- Push messages ----
    void OnTokenReceived(const std::string& token);
    // `data` is the message's data dictionary.
    void OnMessageReceived(const std::map<std::string, std::string>& data);

    // ---- HTTP (the REST client does the work) ----
    // Downloads the support contact info into the store; started once when the controller
    // starts.
    void GetContactInfo();
    static void GetUpiDeepLink(const ShopDataModel& param,
                               std::function<void(const std::string&)> OnResponse);
    static void UploadMediaApi(Callback<records::ModelJson::UploadMediaModel> Success,
                               TextCallback Failure, const std::string& ImageBytes,
                               const std::string& AvtarName);
    static void UploadSocialProfile(const std::string& ImageURL, const std::string& UserId,
                                    Done OnResponse);
    static void GetImageFromURL(const std::string& user_profile_pic, engine::Image* image);

    // Whether a money call of this name waits for its reply.
    bool IsMoneyCallPending(const std::string& method) const {
        return money_deadlines_ms_.count(method) != 0;
    }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    bool StartMoneyCall(const std::string& method);
    void Send(const std::string& rpcName, const records::Any& data);
    // Once the channel is ready, sends everything queued (in queue order) and empties the queue.
    void SendQueueWhenReady();
    void ForcedLogout(std::string_view message);
    void HandleReply(const RpcResponseModel& reply, const std::string& data_text);
    void EndMoneyWait(const std::string& method);
    double NowMs() const;

    online::IWebRpcChannel* channel_ = nullptr;
    // Call name -> time by which its reply must have come (money calls only).
    std::map<std::string, double> money_deadlines_ms_;
    // The new password typed for the "changepassword" on its way (the reply does not echo it).
    std::string pending_new_password_;
};

// Makes the controller's object (a root of the scene being built) and returns the controller.
RPCController* CreateRPCController(online::IWebRpcChannel* channel = nullptr);

}  // namespace korvani
