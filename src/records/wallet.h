#pragma once

// Records of the wallet, gifts and shop: balances, withdrawals, the ledger, gift prices and the
// broadcast gift, shop items, gold plans and the payment-intent reply.

#include <vector>

#include "records/datetime.h"
#include "records/json.h"
#include "records/record.h"

namespace korvani::records {

namespace RPCController {
enum class TransType : int { All = 0, Game = 1, Deposit = 2, Withdrawal = 3 };
}  // namespace RPCController
enum class GiftType : int { Chat = 0, Emoji = 1 };
enum class PaymentType : int { BANK = 0, UPI = 1, PAYTM = 2 };

KORVANI_ENUM(RPCController::TransType, All, Game, Deposit, Withdrawal)
KORVANI_ENUM(GiftType, Chat, Emoji)
KORVANI_ENUM(PaymentType, BANK, UPI, PAYTM)

namespace RPCController {

struct WalletInfoModel {
    double WinningBal = 0;
    double BonusBal = 0;
    double DepositBal = 0;
    double Gold = 0;
    double MinWithdrawal = 0;
    float Fee = 0;
    KORVANI_RECORD(WalletInfoModel, WinningBal, BonusBal, DepositBal, Gold, MinWithdrawal, Fee)
};

struct HistoryDataModel {
    DateTime dateTime;
    Text naration;
    Text amount;
    Text transType;
    TransType type = TransType::All;
    KORVANI_RECORD(HistoryDataModel, dateTime, naration, amount, transType, type)
};

// The "sendemoji" reply. `GiftKey` names the payment: the room call "SendGift" presents it, so
// the room shows the gift the backend was paid for, once.
struct UpdateGoldData {
    Text UserId;
    double Gold = 0;
    bool Status = false;
    Text GiftKey;
    KORVANI_RECORD(UpdateGoldData, UserId, Gold, Status, GiftKey)
};

}  // namespace RPCController

struct GiftCostModel {
    int ChatCost = 0;
    int EmojiCost = 0;
    KORVANI_RECORD(GiftCostModel, ChatCost, EmojiCost)
};

// A gift as broadcast to the room by the room call "SendGift". `type` is a GiftType number.
struct GiftItemData {
    int Id = 0;
    Text Message;
    int type = 0;
    int Cost = 0;
    Text FromUserId;
    Text ToUserId;
    KORVANI_RECORD(GiftItemData, Id, Message, type, Cost, FromUserId, ToUserId)
};

namespace ModelJson {

struct WithdrawalResponseData {
    Text UserId;
    double CurrentGold = 0;
    double WinningBal = 0;
    double BonusBal = 0;
    double DepositBal = 0;
    double Gold = 0;
    KORVANI_RECORD(WithdrawalResponseData, UserId, CurrentGold, WinningBal, BonusBal, DepositBal,
                   Gold)
};

struct WithdrawalResponseModelData {
    Text userId;
    Text gold;
    Text msg;
    KORVANI_RECORD(WithdrawalResponseModelData, userId, gold, msg)
};

struct LedgerDataModel {
    Text success;
    Text message;
    std::vector<RPCController::HistoryDataModel> data;
    KORVANI_RECORD(LedgerDataModel, success, message, data)
};

struct ShopDataModel {
    Text Id;
    int Coins = 0;
    int Cost = 0;
    Text Url;
    KORVANI_RECORD(ShopDataModel, Id, Coins, Cost, Url)
};

struct GoldInAppPurchaseData {
    Text PurType;
    int PlanId = 0;
    Text PlanName;
    Text PlanFor;
    Decimal PlanPrice;
    Decimal Extra;
    double Coins = 0;
    Text StoreKey;
    Text SpAction;
    bool IsActive = false;
    Text Msg;
    bool Status = false;
    Text PlanType;
    Text UserId;
    Text Name;
    Text PlayerId;
    Text PaymentKey;
    Text PurchaseDate;
    Text paymenttype;
    Text Platform;
    Text ItemId;  // the plan on the payment page
    Text Url;     // its payment page; the player's id is appended
    KORVANI_RECORD(GoldInAppPurchaseData, PurType, PlanId, PlanName, PlanFor, PlanPrice, Extra,
                   Coins, StoreKey, SpAction, IsActive, Msg, Status, PlanType, UserId, Name,
                   PlayerId, PaymentKey, PurchaseDate, paymenttype, Platform, ItemId, Url)
};

struct InAppPurchaseData {
    Text gold;
    Text userId;
    KORVANI_RECORD(InAppPurchaseData, gold, userId)
};

struct Payload {
    Text bhim;
    Text intentUrl;
    Text gpay;
    Text paytm;
    Text phonepe;
    Text web;
    KORVANI_RECORD(Payload, bhim, intentUrl, gpay, paytm, phonepe, web)
};

// Payment-order data; it nests once in itself (`Root.data.data.payload`).
struct Data {
    Text payment_method;
    Text channel;
    Text action;
    Nested<Data> data;
    int cf_payment_id = 0;
    Any url;
    Nested<Payload> payload;
    Any content_type;
    Any method;
    KORVANI_RECORD(Data, payment_method, channel, action, data, cf_payment_id, url, payload,
                   content_type, method)
};

struct Root {
    bool success = false;
    Text message;
    Nested<Data> data;
    KORVANI_RECORD(Root, success, message, data)
};

struct ReferalStatus {
    bool Status = false;
    Text Msg;
    KORVANI_RECORD(ReferalStatus, Status, Msg)
};

struct VideoBonusGoldData {
    Text BonusGold;
    KORVANI_RECORD(VideoBonusGoldData, BonusGold)
};

// A rewarded advert's view ("videoadstart"): the network's token, handed back to
// "redeemvideobonus" once the advert has run its Seconds.
struct VideoAdvertData {
    Text Token;
    std::int64_t Seconds = 0;
    KORVANI_RECORD(VideoAdvertData, Token, Seconds)
};

struct ReedemVideoBonusData {
    Text userId;
    Text bonusGold;
    Text totalGold;
    Text lastRedeemed;
    Text currentDate;
    Text upComingRedeemOn;
    KORVANI_RECORD(ReedemVideoBonusData, userId, bonusGold, totalGold, lastRedeemed, currentDate,
                   upComingRedeemOn)
};

}  // namespace ModelJson
}  // namespace korvani::records
