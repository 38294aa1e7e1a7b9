/*
 * Sends the game's calls over the relay channel and routes the replies back to whoever asked. A
 * call method stores its callback in a slot for that call, then Send logs and queues the request,
 * and SendQueueWhenReady empties the queue once the channel is ready. Replies enter at
 * WebRpcResponse, and HandleReply matches the method name, updates Preferences where needed, and
 * runs the slot or raises an event. A call has one slot, so a newer request replaces the callback
 * of an older one. Money calls also carry a deadline, which Update watches and a reply clears.
 */
#include "backend/rpc_controller.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "backend/preferences.h"
#include "backend/rest_client.h"
#include "backend/rpc_wiring.h"
#include "engine/coroutine.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "online/web_rpc_channel.h"
#include "records/constants.h"
#include "records/utility.h"
#include "ui/application_dialog_manager.h"

namespace korvani {
namespace {

using records::Any;
using records::Constants;
using records::Dict;
using records::Text;

// Entries must be lower case, since IsMoneyCall lowers only its argument. A new entry also needs a
// StartMoneyCall in its call method and, if it has a callback slot, a clean-up branch in Update.
constexpr std::string_view kMoneyCalls[] = {"sendemoji", "withdrawalrequest",
                                            "goldwithdrawalrequest", "planpurchasedetail"};

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a signed char gives for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Parameters whose values never reach a log line: passwords, codes, tokens, receipts.
bool IsSecretKey(std::string_view key) {
    // "password" and "token" match anywhere in the key, so "NewPassword" and "FcmToken" are
    // covered, while "otp" and "receipt" must be the whole key. A new secret parameter whose name
    // fits none of these has to be added here.
    const std::string k = Lower(key);
    return k.find("password") != std::string::npos || k == "otp" ||
           k.find("token") != std::string::npos || k == "receipt";
}

// Builds a masked copy and leaves the request itself untouched. A secret key hides its whole
// value, even an object or a list; other values are searched recursively.
// {"UserId":"7","OTP":"1234"} is logged as {"UserId":"7","OTP":"***"}.
Any Redacted(const Any& data) {
    if (data.is_object()) {
        Any out = Any::object();
        for (auto it = data.begin(); it != data.end(); ++it)
            out[it.key()] = IsSecretKey(it.key()) ? Any("***") : Redacted(it.value());
        return out;
    }
    if (data.is_array()) {
        Any out = Any::array();
        for (const auto& item : data)
            out.push_back(Redacted(item));
        return out;
    }
    // A bare value has no key to judge it by and is returned unchanged, so a secret must be sent
    // under a named key to be masked.
    return data;
}

using ui::Dialogs;
using ui::Toast;

void HideLoader() {
    // Dialogs() can be null, in which case there is no loader to hide and the call does nothing.
    if (auto* d = Dialogs()) d->HideLoader();
}

Any ToAny(const Dict& dict) {
    return records::ToJson(dict);
}

bool InScene(std::string_view name) {
    return engine::SceneManager::ActiveSceneName() == name;
}

// Copies the slot before running it: the callback may make a new request of the same call,
// which replaces the slot while it runs.
template <class F, class... Args>
void Run(const F& slot, Args&&... args) {
    // An empty slot is normal: the caller may have passed no callback, or Update may have cleared
    // the slot after a timeout.
    if (!slot) return;
    F copy = slot;
    copy(std::forward<Args>(args)...);
}

// Reads the reply's data as T; an unreadable one is logged and gives no value.
template <class T>
std::optional<T> ReadData(const RPCController::RpcResponseModel& reply) {
    auto value = records::FromJson<T>(reply.Data);
    if (!value) {
        spdlog::warn("WebRpcResponse {}: unreadable data: {}", reply.Method.str(), value.error());
        return std::nullopt;
    }
    return std::move(value).value();
}

// The common shape: on Status true, the record to the slot.
template <class T, class Slot>
void DeliverOnSuccess(const RPCController::RpcResponseModel& reply, const Slot& slot) {
    // A refusal ends here without a word and without running the slot. Calls whose refusal the
    // player must see handle it in HandleReply before they come here.
    if (!reply.Status) return;
    if (auto value = ReadData<T>(reply)) Run(slot, *value);
}

// The data is taken by value because the coroutine suspends at once: a reference to the caller's
// record could dangle by the time it resumes.
engine::Coroutine RejoinAfterDelay(RPCController* controller, RPCController::CurrentRoomData data) {
    co_await engine::WaitForSeconds(RPCController::kRejoinDelayS);
    // The shared game settings are filled in before the join hook runs, so whatever the hook
    // starts finds the mode and player count of the room being entered.
    Constants::GameMode = data.GameMode.str();
    Constants::Player_Mode_Number = data.MaxPlayer;
    records::Utility::NumberOfPlayersPlaying = data.MaxPlayer;
    // The search is case-sensitive and matches anywhere in the lobby name: "private_4" counts as a
    // private table, "Private" does not. Only a private table also passes its room name on as the
    // challenge code.
    if (data.Lobby.str().find("private") != std::string::npos) {
        Constants::GameType = std::string(Constants::GAMETYPE_PRIVATE_TABLE);
        if (controller->hooks.SetChallengeRoomCode)
            controller->hooks.SetChallengeRoomCode(data.Room.str());
    } else {
        Constants::GameType = std::string(Constants::GAMETYPE_MULTIPLAYER);
    }
    Constants::GamePlay = std::string(Constants::GamePlay_MultiPlayer);
    spdlog::info("RPCController: rejoining room {}", data.Room.str());
    // Both kinds of room are rejoined through this one hook, by room name. Without the hook the
    // settings above stay changed, but no join is made.
    if (controller->hooks.JoinRoomPrivateTable)
        controller->hooks.JoinRoomPrivateTable(data.Room.str());
    else
        spdlog::warn("RPCController: no relay manager to rejoin room {}", data.Room.str());
}

}  // namespace

bool RPCController::IsMoneyCall(std::string_view method) {
    // The lowering lets one test serve both the names sent and the names in replies, whatever
    // their case.
    const std::string name = Lower(method);
    return std::find(std::begin(kMoneyCalls), std::end(kMoneyCalls), name) != std::end(kMoneyCalls);
}

RPCController* CreateRPCController(online::IWebRpcChannel* channel) {
    engine::GameObject* object = engine::GameObject::Create("RPCController");
    RPCController* controller = object->AddComponent<RPCController>();
    // A null channel is allowed: requests then collect in the queue until SetChannel supplies one.
    if (channel) controller->SetChannel(channel);
    return controller;
}

// ---- Life ----

void RPCController::Awake() {
    // A duplicate stops here, so only the instance that is kept sets up the hooks and asks for the
    // contact details.
    if (!engine::KeepSingleton(Instance, this)) return;
    hooks = HooksThroughRelayManager();
    GetContactInfo();
}

void RPCController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    // Takes the reply handler off the channel, which may live longer than this object.
    SetChannel(nullptr);
}

void RPCController::SetChannel(online::IWebRpcChannel* channel) {
    // The old channel loses its handler before it is let go, so it cannot deliver replies
    // alongside the new one. Setting the same channel again skips this and just installs the
    // handler anew.
    if (channel_ && channel_ != channel) channel_->SetWebRpcResponse({});
    channel_ = channel;
    if (!channel_) return;
    // The handler holds a checked reference instead of a bare pointer, so a reply that arrives
    // after the controller is destroyed is dropped.
    engine::Ref<RPCController> self(this);
    channel_->SetWebRpcResponse([self](const std::string& text) {
        if (RPCController* c = self.Get()) c->WebRpcResponse(text);
    });
    // Sends what was queued while there was no channel.
    if (!RpcRequestsList.empty()) SendQueueWhenReady();
}

double RPCController::NowMs() const {
    // Unscaled time keeps the money deadlines running while game time is slowed or paused. The
    // clock is in seconds, so 2.5 becomes 2500 ms.
    return engine::Time::UnscaledTime() * 1000.0;
}

void RPCController::Update() {
    if (money_deadlines_ms_.empty()) return;
    const double now = NowMs();
    // The overdue names are collected first because erasing from the map inside the loop over it
    // would invalidate the iterator in use.
    std::vector<std::string> overdue;
    for (const auto& [method, deadline] : money_deadlines_ms_)
        if (now >= deadline) overdue.push_back(method);
    if (overdue.empty()) return;
    for (const auto& method : overdue) {
        spdlog::warn("RPCController: no reply to {} within {} ms; not sent again", method,
                     kMoneyReplyTimeoutMs);
        // The wait ends before any callback runs, so a callback that retries the same call is not
        // turned away as busy.
        money_deadlines_ms_.erase(method);
        // Still waiting for the connection: it must not go out after the player was told.
        RpcRequestModel queued;
        // The queue compares requests by method name alone, so a request with nothing else filled
        // in is enough to find the waiting one.
        queued.Method = method;
        ManageRPCRequest(queued, false);
        // A late reply still updates the balance, but the screen that gave up is not called.
        if (method == "sendemoji") OnSendEmoji = nullptr;
        if (method == "goldwithdrawalrequest") {
            goldwithdrawrequest = nullptr;
            // The exchange empties the slot before the callback runs. If the callback starts a new
            // withdrawal, the slot that one fills is not wiped afterwards.
            if (auto refused = std::exchange(goldwithdrawrefused, nullptr))
                refused(std::string(kMoneyCallNoReplyMessage));
        }
        if (method == "planpurchasedetail") planpurchasedetail = nullptr;
        // The withdrawal has no callback slot, and its outcome reaches the wallet through events,
        // so the timeout is announced the same way.
        if (method == "withdrawalrequest")
            OnWithdrawalRefused.Invoke(std::string(kMoneyCallNoReplyMessage));
    }
    // Done once after the loop: several calls that run out together give one message and one
    // refresh.
    HideLoader();
    Toast(kMoneyCallNoReplyMessage);
    // The backend may have carried out the call although its reply never came, so the user's data
    // is fetched again. Passing the stored callback back in keeps the present listener, and a
    // signed-out player is skipped.
    if (!Preferences::GetUserId().empty()) UpdateUserDataOnLobbyLoad(UpdateuserProfileS);
}

// ---- Queue and sending ----

bool RPCController::ManageRPCRequest(const RpcRequestModel& rpcData, bool IsRequestToAdd) {
    // Requests are the same when their method names are equal; data and action code do not count.
    // The queue therefore holds at most one request of a method, and the first one in keeps its
    // place and its data. The return value tells whether the queue changed.
    auto same = [&](const RpcRequestModel& queued) { return queued.Method == rpcData.Method; };
    if (!IsRequestToAdd) {
        const auto before = RpcRequestsList.size();
        std::erase_if(RpcRequestsList, same);
        return RpcRequestsList.size() != before;
    }
    if (std::any_of(RpcRequestsList.begin(), RpcRequestsList.end(), same)) {
        spdlog::info("ManageRPCRequest :::::Request already exists...{}", rpcData.Method.str());
        return false;
    }
    // At the limit the new request is turned away and the waiting ones are kept.
    if (RpcRequestsList.size() >= kQueuedRequestsMax) {
        spdlog::warn("ManageRPCRequest: queue full ({}), {} dropped", kQueuedRequestsMax,
                     rpcData.Method.str());
        return false;
    }
    RpcRequestsList.push_back(rpcData);
    return true;
}

void RPCController::WebRPC(const std::string& rpcName, const Any& data, int actionCode) {
    RpcRequestModel request;
    request.Method = rpcName;
    request.ActionCode = actionCode;
    request.Data = data;
    // The result is not needed here: if the same method already waits, the flush below still sends
    // the request that is queued.
    ManageRPCRequest(request, true);
    if (!channel_) {
        spdlog::warn("RPCController: no relay channel yet; {} waits in the queue", rpcName);
        return;
    }
    SendQueueWhenReady();
}

void RPCController::SendQueueWhenReady() {
    // The channel must be set, which both callers test beforehand. The ready callback may run
    // later, when the controller or its channel is gone, so it looks both up again.
    engine::Ref<RPCController> self(this);
    channel_->ReconnectToServer(
        [self] {
            RPCController* c = self.Get();
            if (!c || !c->channel_) return;
            std::vector<RpcRequestModel> batch;
            // Swapping takes the whole queue in one step. A request added while the batch is going
            // out lands in the fresh list and leaves this loop's vector alone. When two calls each
            // asked for the connection, the first callback sends both requests and the second
            // finds nothing.
            batch.swap(c->RpcRequestsList);
            for (const auto& r : batch)
                c->channel_->SendWebRpc(r.Method.str(), records::Write(r));
        },
        false);
}

void RPCController::Send(const std::string& rpcName, const Any& data) {
    // Only the log line gets the masked copy; the data sent below is complete.
    spdlog::info("RPCController {} {}", rpcName, Redacted(data).dump());
    WebRPC(rpcName, data, 0);
}

bool RPCController::StartMoneyCall(const std::string& method) {
    // Money calls must pass this test before they store their callback. Otherwise a refused second
    // call would replace the callback that the first one's reply is meant for.
    if (IsMoneyCallPending(method)) {
        spdlog::warn("RPCController: {} refused, the previous one waits for its reply", method);
        Toast(kMoneyCallBusyMessage);
        return false;
    }
    // The deadline counts from the call and not from the sending, so time spent waiting for a
    // connection uses it up as well.
    money_deadlines_ms_[method] = NowMs() + kMoneyReplyTimeoutMs;
    return true;
}

void RPCController::EndMoneyWait(const std::string& method) {
    // Erasing a name that is not there does nothing, so a reply that comes after the timeout needs
    // no special case.
    money_deadlines_ms_.erase(method);
}

// ---- Receiving ----

void RPCController::WebRpcResponse(const std::string& responseJson) {
    if (responseJson.empty()) return;
    auto reply = records::Read<RpcResponseModel>(responseJson);
    if (!reply) {
        spdlog::warn("WebRpcResponse: unreadable reply: {}", reply.error());
        return;
    }
    // The data is also passed on as text because the dice records and the game rules are delivered
    // or stored as raw JSON.
    const std::string data_text = reply->Data.dump();
    // A reply whose Data is null goes no further, and no handler runs for it.
    if (reply->Data.is_null() || data_text.empty() || data_text == "null") return;
    HandleReply(*reply, data_text);
}

void RPCController::HandleReply(const RpcResponseModel& reply, const std::string& data_text) {
    // The branches below compare against lower-case names, so a new branch must use one too. Each
    // matching branch returns, which leaves the last line for unknown methods.
    const std::string method = Lower(reply.Method.str());
    spdlog::debug("WebRpcResponse {} Status {}", method, reply.Status);
    // The wait ends on a refusal as well as on success, and before the handler runs, so a callback
    // may start the next money call straight away.
    if (IsMoneyCall(method)) EndMoneyWait(method);
    const std::string message = reply.Message.str();

    if (method == "createuserprofile") {
        if (reply.Status) {
            auto profile = ReadData<UserProfile>(reply);
            if (!profile) return;
            // Before the login screen hears of it, so its first plain request is signed.
            if (hooks.SessionToken)
                if (const std::string token = hooks.SessionToken(); !token.empty())
                    Preferences::SetSessionToken(token);
            Run(userProfileS, *profile);
            // Read after the login callback has run, so an ID it stored is used. The ID from the
            // reply fills in when none is stored yet.
            std::string user_id = Preferences::GetUserId();
            if (user_id.empty()) user_id = profile->userId.str();
            engine::Ref<RPCController> self(this);
            // Asks whether the player still belongs to a room. This overload sends the question;
            // the one that takes CurrentRoomData acts on the answer and starts the rejoin.
            GetCurrentRoom(Dict{{"UserId", Text(user_id)}}, [self](const CurrentRoomData& room) {
                if (RPCController* c = self.Get()) c->GetCurrentRoom(room);
            });
            return;
        }
        // A refused login drops the stored login details. On the login screen the refusal goes to
        // that screen's own callback, elsewhere it appears as a popup.
        Preferences::ClearLoginInfo();
        HideLoader();
        if (InScene(Constants::Scene_Login)) {
            Run(OnFailedToLogin, message);
        } else if (auto* d = Dialogs()) {
            d->ShowNotificationPopup("Message", message);
        }
        return;
    }
    if (method == "getuserdata") {
        if (reply.Status) {
            auto update = ReadData<UpdatePlayerProfile>(reply);
            if (!update) return;
            // The payout details arrive inside the user data but are stored as a record of their
            // own, keyed by the local user ID because this branch takes only the bank fields from
            // the reply.
            BankDetailDataModel bank;
            bank.UserId = Text(Preferences::GetUserId());
            bank.AcHolderName = update->AcHolderName;
            bank.AcNumber = update->AcNumber;
            bank.IFSC = update->IFSC;
            Preferences::SetBankDetail(bank);
            Preferences::SetUpdateUserProfile(*update);
            Run(UpdateuserProfileS, *update);
            return;
        }
        // The backend signals a forced logout through the message text. "Logout" must match
        // exactly, "account de-activated" in any case, and other refusals are ignored, leaving the
        // player signed in.
        if (message == "Logout") {
            ForcedLogout(kLoggedInElsewhereMessage);
        } else if (Lower(message) == "account de-activated") {
            ForcedLogout(kDeactivatedMessage);
        }
        return;
    }
    if (method == "forgotpassword") {
        Toast(message);
        Run(OnForgotPassword, reply.Status);
        return;
    }
    if (method == "changepassword") {
        Toast(message);
        if (reply.Status) {
            // The backend no longer echoes the new password: keep the one the player typed.
            if (auto login = Preferences::GetLoginInfo(); login && !pending_new_password_.empty()) {
                login->Password = Text(pending_new_password_);
                Preferences::SetLoginInfo(*login);
            }
        }
        // Cleared after either outcome, so a refused password is not kept for a later reply. This
        // happens before the callback because the callback may start another change, whose new
        // password must survive.
        pending_new_password_.clear();
        Run(OnPasswordChanged, reply.Status);
        return;
    }
    if (method == "signupotp") {
        HideLoader();
        if (!reply.Status) {
            Toast(message);
            return;
        }
        // Success is announced as an event, as SendOTP takes no callback.
        if (auto v = ReadData<SignUpVerificationDataModel>(reply)) OnSignUpVerifcation.Invoke(*v);
        return;
    }
    if (method == "otpvarification") {
        HideLoader();
        Toast(message);
        // The callback has no parameter and stands for success only; a wrong code is reported by
        // the toast alone.
        if (reply.Status) Run(OnVerifyOTP);
        return;
    }
    if (method == "profilecomplete") {
        Toast(message);
        if (reply.Status) {
            if (auto v = ReadData<records::RPCController::UpdateLoginInfoModel>(reply)) {
                // The stored profile is updated before the event and the callback, so both find
                // the new nickname when they read Preferences.
                if (auto profile = Preferences::GetProfile()) {
                    profile->Nickname = v->userName;
                    profile->MobileNo = v->MobileNo;
                    profile->IsNewUser = false;
                    Preferences::SetUserProfile(*profile);
                }
                NicknameDataModel nick;
                nick.UserId = v->UserId;
                nick.Nickname = v->userName;
                OnNickNameChanged.Invoke(nick);
            }
        }
        // Runs with the reply's Status even when the data could not be read, so the waiting screen
        // gets an answer.
        Run(OnLoginDetailUpdate, reply.Status);
        return;
    }
    if (method == "updatenickname") {
        Toast(message);
        if (reply.Status)
            if (auto v = ReadData<NicknameDataModel>(reply)) OnNickNameChanged.Invoke(*v);
        return;
    }
    if (method == "updateuserdata" || method == "countryupdate") {
        // A refused edit says why; the screen shows the change only on a successful reply.
        if (!reply.Status) {
            Toast(message);
            return;
        }
        // The two calls share the refusal above and part here, since each has its own record type
        // and slot.
        if (method == "countryupdate") return DeliverOnSuccess<CountryData>(reply, countryupdate);
        return DeliverOnSuccess<UpdateProfilePicNameData>(reply, updateuserdata);
    }
    if (method == "getavatarimage")
        return DeliverOnSuccess<std::vector<ProfilePicData>>(reply, profilepiclist);
    if (method == "getcountrylist")
        return DeliverOnSuccess<std::vector<CountryData>>(reply, countrylist);
    if (method == "currentroom") return DeliverOnSuccess<CurrentRoomData>(reply, currentRoom);
    // The text argument depends on the flag: the record as JSON on success, the backend's reason
    // on a refusal.
    if (method == "dicerecord")
        return Run(OnDiceRecord, reply.Status, reply.Status ? data_text : message);
    if (method == "dicerecordlist")
        return Run(OnDiceRecordList, reply.Status, reply.Status ? data_text : message);
    if (method == "userwalletbalance")
        return DeliverOnSuccess<WalletInfoModel>(reply, OnGetWalletInfo);
    // These calls differ only in the slot they run: the toast appears for both outcomes, the
    // callback for success alone. The spelling "colletoffer" is the name CollectOffer sends, and
    // changing one side alone would leave the reply unmatched.
    if (method == "setbankdetail" || method == "setpaytmdetail" || method == "setupiid" ||
        method == "colletoffer") {
        Toast(message);
        if (!reply.Status) return;
        if (method == "setbankdetail") Run(OnBankInfoUpdate);
        if (method == "setpaytmdetail") Run(OnPaytmInfoUpdate);
        if (method == "setupiid") Run(OnUPIInfoUpdate);
        if (method == "colletoffer") Run(OnCollectOffer);
        return;
    }
    if (method == "withdrawalrequest") {
        // A refusal says why (below the minimum, another one pending...) and lets the wallet
        // take the player's next try; it used to show nothing and leave the button dead.
        Toast(message);
        if (!reply.Status) {
            OnWithdrawalRefused.Invoke(message);
            return;
        }
        if (auto v = ReadData<WithdrawalResponseData>(reply)) OnWithdrawalResponse.Invoke(*v);
        return;
    }
    if (method == "goldwithdrawalrequest") {
        // A refusal says why (not enough winnings, no payout details, one already pending);
        // it used to be dropped, leaving the form silent.
        if (!reply.Status) {
            Toast(message);
            Run(goldwithdrawrefused, message);
            return;
        }
        // Success shows no toast here; the form's callback gets the record and decides what to
        // show.
        return DeliverOnSuccess<WithdrawalResponseModelData>(reply, goldwithdrawrequest);
    }
    if (method == "getplanlist")
        return DeliverOnSuccess<std::vector<GoldInAppPurchaseData>>(reply, getplan);
    if (method == "planpurchasedetail")
        return DeliverOnSuccess<InAppPurchaseData>(reply, planpurchasedetail);
    if (method == "getshopitem")
        return DeliverOnSuccess<std::vector<ShopDataModel>>(reply, OnGetShopItem);
    if (method == "getemojicost") return DeliverOnSuccess<GiftCostModel>(reply, OnGetEmojiPrice);
    if (method == "sendemoji") {
        // Both outcomes go through the same callback, so a refused gift arrives as a record with
        // Status false.
        UpdateGoldData gold;
        if (reply.Status) {
            auto v = ReadData<UpdateGoldData>(reply);
            if (!v) return;
            gold = *v;
            // Status is set from the reply itself, whatever the data record says, so the callback
            // can rely on it.
            gold.Status = true;
            Preferences::UpdateUserGold(gold.Gold);
        } else {
            gold.Status = false;
        }
        // Stored before the callback runs, so the callback can read the backend's text for this
        // very gift.
        SendEmojiMessage = reply.Message.str();
        Run(OnSendEmoji, gold);
        return;
    }
    if (method == "videobonusgold") return DeliverOnSuccess<VideoBonusGoldData>(reply, videobonus);
    if (method == "videoadstart") {
        if (!reply.Status) {
            Toast(message);
            // The empty record only fills the parameter; on false the callback must not use its
            // values.
            return Run(OnVideoAdvert, false, VideoAdvertData{});
        }
        if (auto v = ReadData<VideoAdvertData>(reply)) Run(OnVideoAdvert, true, *v);
        return;
    }
    if (method == "redeemvideobonus") {
        Toast(message);
        if (!reply.Status) return Run(OnRedeemVideoBonus, false, ReedemVideoBonusData{});
        auto v = ReadData<ReedemVideoBonusData>(reply);
        if (!v) return;
        // The new total arrives as text. If it is not a number the stored balance stays as it was,
        // and the callback still gets the reply.
        if (auto gold = records::ParseDouble(v->totalGold.str()))
            Preferences::UpdateUserGold(*gold);
        Run(OnRedeemVideoBonus, true, *v);
        return;
    }
    if (method == "redeemreffercode") {
        if (!reply.Status) {
            // Shown here because DeliverOnSuccess would drop the refusal in silence.
            Toast(message);
            return;
        }
        return DeliverOnSuccess<ReferalStatus>(reply, reffercode);
    }
    if (method == "betlist")
        return DeliverOnSuccess<std::vector<BetDataModel>>(reply, OnBetListResponse);
    if (method == "getrules") {
        // The rules are kept as JSON text without being parsed into a record, and no callback is
        // told.
        if (reply.Status) Preferences::SetGameRules(data_text);
        return;
    }
    if (method == "team-up-room") {
        if (!reply.Status) {
            // The lobby's own message display is preferred, and the general popup stands in when
            // that hook is not set.
            if (hooks.ShowLobbyMessage)
                hooks.ShowLobbyMessage(message);
            else if (auto* d = Dialogs())
                d->ShowNotificationPopup("Message", message);
            return;
        }
        return DeliverOnSuccess<TeamUpData>(reply, teamuproom);
    }
    if (method == "challangefriend")
        return DeliverOnSuccess<ChallengeFreind>(reply, challengefriend);
    if (method == "getchallenges")
        return DeliverOnSuccess<std::vector<ChallengeNoticeData>>(reply, OnGetChallenges);
    if (method == "getchallengeplayerdata")
        return DeliverOnSuccess<std::vector<ChallengePlayerDataModel>>(reply,
                                                                       OnGetChallengePlayersData);
    // Both lists come from GetLeagueDataList and share its slot, so asking for one while the other
    // is on its way sends both replies to the later callback.
    if (method == "getleaguedata" || method == "gettelegramdata")
        return DeliverOnSuccess<std::vector<LeagueInfoDataModel>>(reply, OnGetLeagueDataList);
    if (method == "leagueplayers")
        return DeliverOnSuccess<std::vector<LeaguePlayersListData>>(reply, leagueplayers);
    if (method == "facebookfriendlist")
        return DeliverOnSuccess<std::vector<FreindListResponseData>>(reply, facebookfriendlist);
    if (method == "buddylist")
        return DeliverOnSuccess<std::vector<BuddyListResponseData>>(reply, buddylist);
    if (method == "buddyplayerdetails")
        return DeliverOnSuccess<PlayerDetailsGamePlay>(reply, buddyplayerdetails);
    if (method == "removebuddy") return DeliverOnSuccess<BuddyRemoveResult>(reply, removebuddy);
    if (method == "getleaderboarddata")
        return DeliverOnSuccess<LeaderBoardDataModel>(reply, OnGetLeaderboardData);
    if (method == "getoffers")
        return DeliverOnSuccess<std::vector<OffersDataModel>>(reply, OnGetOfferDataList);
    if (method == "getofferdetail") {
        if (!reply.Status) {
            Toast(message);
            return;
        }
        return DeliverOnSuccess<OfferDetailModel>(reply, OnGetOfferInfo);
    }
    if (method == "getnotice") return DeliverOnSuccess<NoticeDataModel>(reply, OnGetNotice);
    if (method == "gamesliderlist")
        return DeliverOnSuccess<std::vector<GameSliderModel>>(reply, OnGetBannerList);
    // Calls sent without a callback, such as "updatefcmtoken" and "updatepeerlist", end here when
    // they are answered, so this line does not point to an error.
    spdlog::debug("WebRpcResponse: no handler for {}", method);
}

void RPCController::ForcedLogout(std::string_view message) {
    spdlog::info("RPCController: forced logout");
    // The login details go before the login scene is loaded, so that scene starts without them.
    Preferences::ClearLoginInfo();
    engine::SceneManager::LoadScene(std::string(Constants::Scene_Login));
    if (auto* d = Dialogs()) {
        // The button looks the dialogs up again because the object found now may be gone by the
        // time the player presses it.
        d->ShowInfoDialog("Alert", std::string(message), "Ok", [] {
            if (auto* dialogs = Dialogs()) dialogs->HideInfoDialog();
        });
    }
}

// ---- Rejoin ----

void RPCController::GetCurrentRoom(const CurrentRoomData& data) {
    // An empty room name means there is no game to return to.
    if (data.Room.empty()) {
        spdlog::info("RPCController: currentroom names no room; staying in the lobby");
        return;
    }
    // The loader covers the rejoin delay only in the lobby; the rejoin itself starts from any
    // scene.
    if (InScene(Constants::Scene_Lobby))
        if (auto* d = Dialogs()) d->ShowLoader("Loading data");
    StartCoroutine(RejoinAfterDelay(this, data));
}

// ---- Push messages ----

void RPCController::OnTokenReceived(const std::string& token) {
    // Only stores the token; UpdateUserFcmToken is the call that sends one to the backend.
    Preferences::SetString(PrefKeys::kDeviceToken, token);
}

void RPCController::OnMessageReceived(const std::map<std::string, std::string>& data) {
    // The push carries the same reply record as the relay, as JSON text under this one key.
    // Messages without it are ignored.
    auto it = data.find("jsondata");
    if (it == data.end()) return;
    auto reply = records::Read<RpcResponseModel>(it->second);
    if (!reply) {
        spdlog::warn("RPCController: unreadable push message: {}", reply.error());
        return;
    }
    // The parse serves only the log line: a push without a readable message can still be a logout
    // and must go on.
    if (auto msg = records::FromJson<records::ModelSocialProfile::PushNotificationMsg>(reply->Data);
        !msg)
        spdlog::debug("RPCController: push message without Msg: {}", msg.error());
    // On the login screen there is no session to end.
    if (InScene(Constants::Scene_Login)) return;
    // This comparison is exact, unlike HandleReply, which lowers the method name first.
    if (reply->Method != "logout") return;
    // Each hook may be empty and is tested before use. The room is left at once, without waiting
    // for the player to answer the dialog.
    if (hooks.IsInRoom && hooks.IsInRoom() && hooks.LeaveRoom)
        hooks.LeaveRoom(Preferences::GetUserId());
    if (auto* d = Dialogs()) {
        d->ShowInfoDialog("Alert", std::string(kLoggedInElsewhereMessage), "Ok", [] {
            // Unlike ForcedLogout, the login details and the scene change only after the player
            // presses the button.
            Preferences::ClearLoginInfo();
            if (auto* dialogs = Dialogs()) dialogs->HideInfoDialog();
            engine::SceneManager::LoadScene(std::string(Constants::Scene_Login));
        });
    }
}

// ---- HTTP at start ----

void RPCController::GetContactInfo() {
    // Without a running engine no request is made.
    if (!engine::Engine::Current()) return;
    auto request = engine::Http::Send(
        RestClient::BackendRequest(engine::HttpMethod::kGet, "api/contactdetail"));
    request->OnDone([](const engine::HttpResponse& response) {
        if (!response.ok) {
            // A failed load leaves the contact details stored earlier as they are.
            spdlog::info("RPCController: contact info not loaded: {}", response.error);
            return;
        }
        auto info = records::Read<records::ModelJson::ContactInfoModel>(response.body);
        if (!info) {
            spdlog::warn("RPCController: contact info unreadable: {}", info.error());
            return;
        }
        Preferences::SetContactInfo(*info);
    });
}

void RPCController::GetUpiDeepLink(const ShopDataModel& param,
                                   std::function<void(const std::string&)> OnResponse) {
    // This and the three methods below hand their work to RestClient unchanged, so rules such as
    // the picture size limit are kept in one place.
    RestClient::GetUpiDeepLink(param, std::move(OnResponse));
}

void RPCController::UploadMediaApi(Callback<records::ModelJson::UploadMediaModel> Success,
                                   TextCallback Failure, const std::string& ImageBytes,
                                   const std::string& AvtarName) {
    RestClient::UploadMediaApi(std::move(Success), std::move(Failure), ImageBytes, AvtarName);
}

void RPCController::UploadSocialProfile(const std::string& ImageURL, const std::string& UserId,
                                        Done OnResponse) {
    RestClient::UploadSocialProfile(ImageURL, UserId, std::move(OnResponse));
}

void RPCController::GetImageFromURL(const std::string& user_profile_pic, engine::Image* image) {
    RestClient::GetImageFromURL(user_profile_pic, image);
}

// ---- Calls ----

namespace {
Text Id() {
    // Read at the moment of the call, so a request that waits in the queue keeps the user who made
    // it.
    return Text(Preferences::GetUserId());
}
}  // namespace

void RPCController::LoginUser(const Dict& data, Callback<UserProfile> userProfile,
                              TextCallback onFailedToLogin) {
    // The slots are filled before the request goes out, since the reply finds its callback there.
    // The later call methods keep the same order.
    userProfileS = std::move(userProfile);
    OnFailedToLogin = std::move(onFailedToLogin);
    Send("createuserprofile", ToAny(data));
}

void RPCController::UpdateUserDataOnLobbyLoad(Callback<UpdatePlayerProfile> UpdateUserData) {
    // The answer does more than run this callback: it refreshes the stored profile and bank
    // details, and a refusal can force a logout.
    UpdateuserProfileS = std::move(UpdateUserData);
    Send("getuserdata",
         ToAny(Dict{{"UserId", Id()},
                    {"DeviceId", Text(engine::Application::DeviceUniqueIdentifier())}}));
}

void RPCController::UpdateUserFcmToken() {
    Send("updatefcmtoken",
         ToAny(Dict{{"UserId", Id()}, {"FcmToken", Text(Preferences::GetFcmToken())}}));
}

void RPCController::LogoutUser() {
    // Only tells the backend; the login details stored on the device are not cleared here.
    Send("logout", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::ForgotRequest(const std::string& MobileNo, StatusCallback onForgotPassword) {
    OnForgotPassword = std::move(onForgotPassword);
    Send("forgotpassword", ToAny(Dict{{"MobileNo", Text(MobileNo)}}));
}

void RPCController::ChangePassword(const Dict& data, StatusCallback onPasswordChanged) {
    OnPasswordChanged = std::move(onPasswordChanged);
    // Kept until the reply comes, because HandleReply needs it to update the stored login. The key
    // must be spelled "NewPassword", and an empty value leaves the stored login unchanged.
    pending_new_password_ = data.Get("NewPassword").str();
    Send("changepassword", ToAny(data));
}

void RPCController::SendOTP(const std::string& UserId, const std::string& MobileNo) {
    // Takes no callback: success arrives through OnSignUpVerifcation, a refusal as a toast. The
    // user ID is the caller's and is not read from Preferences.
    Send("signupotp", ToAny(Dict{{"UserId", Text(UserId)}, {"MobileNo", Text(MobileNo)}}));
}

void RPCController::OTPVarification(const std::string& UserId, const std::string& MobileNo,
                                    const std::string& OTP, Done onVerifyOTP) {
    OnVerifyOTP = std::move(onVerifyOTP);
    Send("otpvarification",
         ToAny(Dict{{"UserId", Text(UserId)}, {"MobileNo", Text(MobileNo)}, {"OTP", Text(OTP)}}));
}

void RPCController::SetLoginDetail(const Dict& data, StatusCallback onLoginDetailUpdate) {
    // Before this callback runs, a readable success has already updated the stored profile and
    // raised OnNickNameChanged.
    OnLoginDetailUpdate = std::move(onLoginDetailUpdate);
    Send("profilecomplete", ToAny(data));
}

void RPCController::UpdateNickname(const std::string& Nickname) {
    // The new name comes back through OnNickNameChanged and only if the backend accepts it, so a
    // screen must not show it before then.
    Send("updatenickname", ToAny(Dict{{"UserId", Id()}, {"Nickname", Text(Nickname)}}));
}

void RPCController::GetUpdateData(const Dict& data, Callback<UpdateProfilePicNameData> update) {
    updateuserdata = std::move(update);
    Send("updateuserdata", ToAny(data));
}

void RPCController::GetProfileData(Callback<std::vector<ProfilePicData>> Profilepiclist) {
    profilepiclist = std::move(Profilepiclist);
    // An empty string stands in for the parameters, as this call has none.
    Send("getavatarimage", Any(""));
}

void RPCController::GetCountryList(const Dict& data,
                                   Callback<std::vector<CountryData>> Countrylist) {
    countrylist = std::move(Countrylist);
    Send("getcountrylist", ToAny(data));
}

void RPCController::GetCountryUpdate(const Dict& data, Callback<CountryData> CountryUpdate) {
    countryupdate = std::move(CountryUpdate);
    Send("countryupdate", ToAny(data));
}

void RPCController::GetCurrentRoom(const Dict& data, Callback<CurrentRoomData> CurrentRoom) {
    // HandleReply makes this call itself after a login, which replaces a callback still waiting
    // here.
    currentRoom = std::move(CurrentRoom);
    Send("currentroom", ToAny(data));
}

void RPCController::GetDiceRecord(const std::string& MatchId,
                                  std::function<void(bool, const std::string&)> done) {
    OnDiceRecord = std::move(done);
    Send("dicerecord", ToAny(Dict{{"MatchId", Text(MatchId)}}));
}

void RPCController::GetDiceRecordList(std::function<void(bool, const std::string&)> done) {
    OnDiceRecordList = std::move(done);
    Send("dicerecordlist", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetWalletInfo(Callback<WalletInfoModel> onGetWalletInfo) {
    OnGetWalletInfo = std::move(onGetWalletInfo);
    Send("userwalletbalance", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::SetBankAccountInfo(const BankDetailDataModel& data, Done onBankInfoUpdate) {
    OnBankInfoUpdate = std::move(onBankInfoUpdate);
    // The record is sent as given, so the caller must have filled in the user ID.
    Send("setbankdetail", records::ToJson(data));
}

void RPCController::SetPaytmAccountInfo(const std::string& PaytmHolderName,
                                        const std::string& PaytmNo, Done onPaytmInfoUpdate) {
    OnPaytmInfoUpdate = std::move(onPaytmInfoUpdate);
    // The holder name and number are passed through as typed; a refusal comes back as a toast and
    // leaves the callback unrun.
    Send("setpaytmdetail", ToAny(Dict{{"UserId", Id()},
                                      {"PaytmNo", Text(PaytmNo)},
                                      {"PaytmHolderName", Text(PaytmHolderName)}}));
}

void RPCController::SetUPIInfo(const std::string& UPIId, Done onUPIInfoUpdate) {
    OnUPIInfoUpdate = std::move(onUPIInfoUpdate);
    Send("setupiid", ToAny(Dict{{"UserId", Id()}, {"UPIId", Text(UPIId)}}));
}

bool RPCController::WithdrawalRequest(double amount, bool IsPaytmAc, PaymentType paymentType) {
    // False means nothing was sent because an earlier request is still open. After true the
    // outcome arrives through OnWithdrawalResponse or OnWithdrawalRefused.
    if (!StartMoneyCall("withdrawalrequest")) return false;
    Dict data{{"UserId", Id()}, {"Amount", Text(records::NumberText(amount))}};
    data.SetBool("IsPaytmAc", IsPaytmAc);
    // The payment type travels as the enumerator's name, so renaming one changes what the backend
    // receives.
    data.Set("Method", Text(std::string(records::EnumName(paymentType))));
    Send("withdrawalrequest", ToAny(data));
    return true;
}

bool RPCController::GoldWithdrawRequest(const Dict& data,
                                        Callback<WithdrawalResponseModelData> request,
                                        Callback<std::string> refused) {
    // On false neither callback is stored or run, so the caller has to react to the return value.
    // After true, a refusal by the backend or a timeout runs refused.
    if (!StartMoneyCall("goldwithdrawalrequest")) return false;
    goldwithdrawrequest = std::move(request);
    goldwithdrawrefused = std::move(refused);
    Send("goldwithdrawalrequest", ToAny(data));
    return true;
}

bool RPCController::PlanPurchasedetail(const Dict& data, Callback<InAppPurchaseData> purchase) {
    // On false the callback is dropped without being run. It is also not run when the backend
    // refuses or the wait times out.
    if (!StartMoneyCall("planpurchasedetail")) return false;
    planpurchasedetail = std::move(purchase);
    Send("planpurchasedetail", ToAny(data));
    return true;
}

bool RPCController::SendEmoji(GiftType giftType, double giftCost, const std::string& RoomName,
                              const std::string& ToUserId, const std::string& GiftKey,
                              Callback<UpdateGoldData> onSendEmoji) {
    if (!StartMoneyCall("sendemoji")) {
        // The refused gift is reported as not paid, so the screen does not send it.
        UpdateGoldData refused;
        refused.Status = false;
        // The other money calls report a busy refusal by the return value alone. This one also
        // runs the callback, before returning, so a caller must not handle the refusal twice.
        if (onSendEmoji) onSendEmoji(refused);
        return false;
    }
    // Stored only once the call is accepted, so the refusal above leaves the earlier gift's
    // callback in place.
    OnSendEmoji = std::move(onSendEmoji);
    Send("sendemoji", ToAny(Dict{{"FromUserId", Id()},
                                 {"ToUserId", Text(ToUserId)},
                                 {"Cost", Text(records::NumberText(giftCost))},
                                 {"GiftType", Text(std::string(records::EnumName(giftType)))},
                                 {"RoomName", Text(RoomName)},
                                 {"GiftKey", Text(GiftKey)}}));
    return true;
}

void RPCController::GetPlan(Callback<std::vector<GoldInAppPurchaseData>> plans) {
    getplan = std::move(plans);
    Send("getplanlist", Any(""));
}

void RPCController::GetShopItemList(Callback<std::vector<ShopDataModel>> onGetShopItem) {
    OnGetShopItem = std::move(onGetShopItem);
    Send("getshopitem", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetGiftCost(Callback<GiftCostModel> onGetEmojiPrice) {
    OnGetEmojiPrice = std::move(onGetEmojiPrice);
    Send("getemojicost", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetVideoBonusGold(Callback<VideoBonusGoldData> bonus) {
    videobonus = std::move(bonus);
    Send("videobonusgold", Any(""));
}

void RPCController::StartVideoAdvert(std::function<void(bool, const VideoAdvertData&)> onAdvert) {
    // The callback hears of both outcomes, with an empty record on a refusal, so a waiting screen
    // can recover.
    OnVideoAdvert = std::move(onAdvert);
    Send("videoadstart", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::RedeemVideoBonus(
    const std::string& Token, std::function<void(bool, const ReedemVideoBonusData&)> onRedeem) {
    OnRedeemVideoBonus = std::move(onRedeem);
    // The "Token" key makes Redacted mask this value in the log line.
    Send("redeemvideobonus", ToAny(Dict{{"UserId", Id()}, {"Token", Text(Token)}}));
}

void RPCController::GetRedeemRefferCode(const Dict& data, Callback<ReferalStatus> refferCode) {
    reffercode = std::move(refferCode);
    Send("redeemreffercode", ToAny(data));
}

void RPCController::GetBetList(Callback<std::vector<BetDataModel>> OnBetResponse) {
    OnBetListResponse = std::move(OnBetResponse);
    // Sends JSON null as its data, where the other calls without parameters send an empty string.
    Send("betlist", Any(nullptr));
}

void RPCController::GetRulesData() {
    // Takes no callback: the reply is stored by Preferences, and screens read the rules from
    // there.
    Send("getrules", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::TeamUpRoom(const Dict& data, Callback<TeamUpData> teamUpRoom) {
    teamuproom = std::move(teamUpRoom);
    // The callback runs for an accepted request only; a refusal goes to the lobby message or the
    // popup.
    Send("team-up-room", ToAny(data));
}

void RPCController::GetChallenegeFriend(const Dict& data,
                                        Callback<ChallengeFreind> challengeFriend) {
    challengefriend = std::move(challengeFriend);
    // This spelling is also the one HandleReply looks for, so the two must change together.
    Send("challangefriend", ToAny(data));
}

void RPCController::GetChallenges(Callback<std::vector<ChallengeNoticeData>> challenges) {
    OnGetChallenges = std::move(challenges);
    Send("getchallenges", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetChallengePlayersList(
    Callback<std::vector<ChallengePlayerDataModel>> players) {
    OnGetChallengePlayersData = std::move(players);
    Send("getchallengeplayerdata", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetLeagueDataList(Callback<std::vector<LeagueInfoDataModel>> leagues,
                                      bool IsWhatsApp) {
    OnGetLeagueDataList = std::move(leagues);
    // The flag picks the method name only; callback, parameters and record type are the same for
    // both lists.
    Send(IsWhatsApp ? "getleaguedata" : "gettelegramdata", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetLeaguePlayers(Callback<std::vector<LeaguePlayersListData>> players) {
    leagueplayers = std::move(players);
    Send("leagueplayers", Any(""));
}

void RPCController::GetFacebookFriendList(const Dict& data,
                                          Callback<std::vector<FreindListResponseData>> l) {
    facebookfriendlist = std::move(l);
    Send("facebookfriendlist", ToAny(data));
}

void RPCController::GetBuddyList(const Dict& data,
                                 Callback<std::vector<BuddyListResponseData>> list) {
    buddylist = std::move(list);
    Send("buddylist", ToAny(data));
}

void RPCController::GetBuddyPlayerDetails(const Dict& data,
                                          Callback<PlayerDetailsGamePlay> details) {
    buddyplayerdetails = std::move(details);
    Send("buddyplayerdetails", ToAny(data));
}

void RPCController::RemoveBuddy(const Dict& data, Callback<BuddyRemoveResult> result) {
    removebuddy = std::move(result);
    Send("removebuddy", ToAny(data));
}

void RPCController::GetLeaderboardData(LeaderboardType type, Callback<LeaderBoardDataModel> board) {
    OnGetLeaderboardData = std::move(board);
    Send("getleaderboarddata",
         ToAny(Dict{{"UserId", Id()}, {"Type", Text(std::string(records::EnumName(type)))}}));
}

void RPCController::GetOfferDataList(Callback<std::vector<OffersDataModel>> offers) {
    OnGetOfferDataList = std::move(offers);
    Send("getoffers", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetOfferInfo(Callback<OfferDetailModel> offerInfo) {
    OnGetOfferInfo = std::move(offerInfo);
    // A refusal shows the backend's message and does not run the callback, so a screen must not
    // wait on it without end.
    Send("getofferdetail", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::CollectOffer(Done onCollectOffer) {
    OnCollectOffer = std::move(onCollectOffer);
    // The callback has no parameters, so a screen that needs the new balance has to ask for it
    // separately.
    Send("colletoffer", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetNoticeData(Callback<NoticeDataModel> onGetNotice) {
    OnGetNotice = std::move(onGetNotice);
    Send("getnotice", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::GetBannerList(Callback<std::vector<GameSliderModel>> onGetBannerList) {
    OnGetBannerList = std::move(onGetBannerList);
    Send("gamesliderlist", ToAny(Dict{{"UserId", Id()}}));
}

void RPCController::UpdateGameNotificationStatus(const std::string& MessageId) {
    // Sent without a callback, and HandleReply has no branch for the answer, so a failure shows up
    // nowhere on screen.
    Send("updategamenotificationstatus", ToAny(Dict{{"UserId", Id()}, {"Id", Text(MessageId)}}));
}

void RPCController::DeleteGameNotifiaction(bool IsAll, const std::string& MessageId) {
    // The message ID is sent along even when IsAll is true; the flag is added separately because
    // it is a bool and not text.
    Dict data{{"UserId", Id()}, {"Id", Text(MessageId)}};
    data.SetBool("IsAll", IsAll);
    Send("deletegamenotification", ToAny(data));
}

void RPCController::UpdatePeer(bool IsActive) {
    // With no stored profile the name and picture go out as empty texts, and the presence update
    // is sent all the same.
    auto profile = Preferences::GetProfile();
    Dict data{{"UserId", Id()},
              {"Name", profile ? profile->Nickname : Text("")},
              {"PicUrl", profile ? profile->photo : Text("")}};
    data.SetBool("IsActive", IsActive);
    Send("updatepeerlist", ToAny(data));
}

}  // namespace korvani
