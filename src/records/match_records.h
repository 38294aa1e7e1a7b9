/*
 * Turns match events into typed values and back: KORVANI_RECORD lists a struct's members, Read
 * fills them from the event's text and Write emits them in that order. A member left out of the
 * list would be lost in both directions. Because absent members take defaults and unknown ones are
 * skipped, even {} reads as any of these records, so the caller must choose the type from the
 * event and not from a successful read. PinIndex and PinMoveDoneModel precede the records that
 * embed them.
 */
#pragma once

// The records carried by the match events between the room referee and every client, and
// stored by the match ("Turn"). Member names are the wire names, unusual spellings included.
// Each record is plain data owned by whoever received or built it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/json.h"
#include "records/record.h"

namespace korvani::records {

// The referee fills empty seats of free games with computer players whose user ids start with
// this; the backend never gives an account such an id, so nobody can send them gifts.
inline constexpr std::string_view kComputerUserIdPrefix = "bot-";
// Looks at the start of the id only and is case-sensitive: "bot-7" is true, while "Bot-7",
// "robot-1" and an empty id are false. It does not tell whether such a player is seated.
inline bool IsComputerUserId(std::string_view user_id) {
    return user_id.starts_with(kComputerUserIdPrefix);
}

namespace ModelSocialProfile {

struct Playerdata {
    Text ActorNr;
    Text UserId;
    Text UserName;
    double Chips = 0;
    Text CountryFlag;
    Text ProfilePic;
    // Text here but int in PlayerdataOffline, so moving a value between the two needs a
    // conversion.
    Text ColorIndex;
    double BetAmount = 0;
    int position = 0;
    Text countryName;
    int UndoCount = 0;
    KORVANI_RECORD(Playerdata, ActorNr, UserId, UserName, Chips, CountryFlag, ProfilePic,
                   ColorIndex, BetAmount, position, countryName, UndoCount)
};

struct PlayerdataOffline {
    Text UserName;
    int ColorIndex = 0;
    int position = 0;
    KORVANI_RECORD(PlayerdataOffline, UserName, ColorIndex, position)
};

struct PositionModel {
    int Pos = 0;
    KORVANI_RECORD(PositionModel, Pos)
};

struct TurnModel {
    Text UserId;
    Text Color;
    int Pos = 0;
    int Remainingtime = 0;
    int TotalActiontime = 0;
    int BgCount = 0;
    bool IsOpponentPinBite = false;
    Text PartnerUserId;
    int UndoCount = 0;
    KORVANI_RECORD(TurnModel, UserId, Color, Pos, Remainingtime, TotalActiontime, BgCount,
                   IsOpponentPinBite, PartnerUserId, UndoCount)
};

struct DiceNumberModel {
    Text UserId;
    // Spelled Position here, Pos in TurnModel and position in Playerdata. The spellings are part
    // of the JSON, so making them uniform would break the exchange with peers.
    int Position = 0;
    int Dice_Number = 0;
    int Remainingtime = 0;
    int TotalActiontime = 0;
    bool IsAutoMove = false;
    bool IsDiceRotate = false;
    int DiceUndoTime = 0;
    KORVANI_RECORD(DiceNumberModel, UserId, Position, Dice_Number, Remainingtime, TotalActiontime,
                   IsAutoMove, IsDiceRotate, DiceUndoTime)
};

struct DiceNoSelected {
    Text UserId;
    int DiceNo = 0;
    KORVANI_RECORD(DiceNoSelected, UserId, DiceNo)
};

struct PinIndex {
    int PinName = 0;
    int _PinIndex = 0;
    KORVANI_RECORD(PinIndex, PinName, _PinIndex)
};

struct PinMoveDoneModel {
    // Null, a missing member and [] all give an empty list. In
    // [{"PinName":0,"_PinIndex":5},{"PinName":1}] the second entry gets _PinIndex 0, which cannot
    // be told from a 0 that was sent.
    std::vector<PinIndex> PinIndexes;
    Text UserId;
    int Dice_Number = 0;
    bool IsMove = false;
    bool IsRepeatMyTurn = false;
    KORVANI_RECORD(PinMoveDoneModel, PinIndexes, UserId, Dice_Number, IsMove, IsRepeatMyTurn)
};

struct Online_PinBite {
    int BitePinIndex = 0;
    Text UserId;
    Text ActionTime;
    Text BiteBy_UserId;
    KORVANI_RECORD(Online_PinBite, BitePinIndex, UserId, ActionTime, BiteBy_UserId)
};

struct BotPinList {
    int PinName = 0;
    int _PinIndex = 0;
    Text UserId;
    KORVANI_RECORD(BotPinList, PinName, _PinIndex, UserId)
};

struct TurnSkipModel {
    int Pos = 0;
    Text UserId;
    int TurnSkip = 0;
    KORVANI_RECORD(TurnSkipModel, Pos, UserId, TurnSkip)
};

struct PinWinHome {
    Text UserId;
    // Stays empty when the event has null or no winnerpos; check it before reading the move
    // inside.
    Nested<PinMoveDoneModel> winnerpos;
    Text RoomCode;
    bool IsLeave = false;
    KORVANI_RECORD(PinWinHome, UserId, winnerpos, RoomCode, IsLeave)
};

struct WinnerModel {
    Text UserId;
    Text UserName;
    int Rank = 0;
    // Text, unlike the double amounts in WinAmountData and BackgroundUserId, so convert it before
    // any arithmetic.
    Text Amount;
    bool IsLeftRoom = false;
    bool IsWinner = false;
    int Pos = 0;
    KORVANI_RECORD(WinnerModel, UserId, UserName, Rank, Amount, IsLeftRoom, IsWinner, Pos)
};

struct RankDataModel {
    Text UserId;
    int Pos = 0;
    int Rank = 0;
    KORVANI_RECORD(RankDataModel, UserId, Pos, Rank)
};

struct WinAmountData {
    double Winner1st = 0;
    double Winner2nd = 0;
    KORVANI_RECORD(WinAmountData, Winner1st, Winner2nd)
};

struct BackgroundUserId {
    Text UserId;
    int BgCount = 0;
    int Pos = 0;
    double BetAmount = 0;
    KORVANI_RECORD(BackgroundUserId, UserId, BgCount, Pos, BetAmount)
};

// Overlaps TurnModel, but adds IsDiceEnable, lacks PartnerUserId and UndoCount, and lists its
// members in another order. JSON of a TurnModel therefore reads here without error, leaving
// IsDiceEnable false.
struct BgCountModel {
    int BgCount = 0;
    int Remainingtime = 0;
    int Pos = 0;
    Text Color;
    Text UserId;
    int TotalActiontime = 0;
    bool IsDiceEnable = false;
    bool IsOpponentPinBite = false;
    KORVANI_RECORD(BgCountModel, BgCount, Remainingtime, Pos, Color, UserId, TotalActiontime,
                   IsDiceEnable, IsOpponentPinBite)
};

struct UpdatedPlayerPosition {
    Text UserId;
    std::vector<PinIndex> PinIndexes;
    int BgCount = 0;
    bool IsBackGround = false;
    KORVANI_RECORD(UpdatedPlayerPosition, UserId, PinIndexes, BgCount, IsBackGround)
};

struct GameInfoDataModel {
    Text RoomName;
    bool IsPrivate = false;
    std::int64_t TotalSecond = 0;
    KORVANI_RECORD(GameInfoDataModel, RoomName, IsPrivate, TotalSecond)
};

struct WaitTimerDataModel {
    // Not the TotalSecond of GameInfoDataModel: the name has a final s and the type is int, not a
    // 64-bit integer.
    int TotalSeconds = 0;
    KORVANI_RECORD(WaitTimerDataModel, TotalSeconds)
};

struct GameRun {
    bool isGameRunning = false;
    KORVANI_RECORD(GameRun, isGameRunning)
};

struct NoPlayerFound {
    Text Msg;
    Text LobbyName;
    KORVANI_RECORD(NoPlayerFound, Msg, LobbyName)
};

struct WarningMessage {
    Text UserId;
    Text Message;
    KORVANI_RECORD(WarningMessage, UserId, Message)
};

struct WelcomeMessage {
    Text Message;
    KORVANI_RECORD(WelcomeMessage, Message)
};

struct FlashMsgModel {
    Text MsgType;
    Text Msg;
    Text UserId;
    Text Color;
    KORVANI_RECORD(FlashMsgModel, MsgType, Msg, UserId, Color)
};

struct MessageSendModel {
    Text UserId;
    Text Message;
    KORVANI_RECORD(MessageSendModel, UserId, Message)
};

struct TextChatSendModel {
    Text UserId;
    Text UserName;
    Text Message;
    KORVANI_RECORD(TextChatSendModel, UserId, UserName, Message)
};

// `Emoji` is a picture reference on the sender's side only; it is always null on the wire and
// is held as whatever JSON arrived so a peer's value is passed on unchanged.
struct EmojiSendModel {
    Text UserId;
    // A default-constructed Json is null, so a sender that leaves this member alone writes null.
    Any Emoji;
    Text EmojIndex;
    KORVANI_RECORD(EmojiSendModel, UserId, Emoji, EmojIndex)
};

struct PresentRoomName {
    Text UserId;
    Text RoomName;
    KORVANI_RECORD(PresentRoomName, UserId, RoomName)
};

}  // namespace ModelSocialProfile

namespace ModelJson {

struct PinStartAndEndPositions {
    Text PinIndex;
    KORVANI_RECORD(PinStartAndEndPositions, PinIndex)
};

struct PinToMove {
    Text UserId;
    int Dice_Number = 0;
    int PinIndex = 0;
    int PosFrom = 0;
    int PosTo = 0;
    Text ActionTime;
    // Each element holds its own PinIndex as Text, while the PinIndex of this record is an int.
    std::vector<PinStartAndEndPositions> PinStartEndPos;
    KORVANI_RECORD(PinToMove, UserId, Dice_Number, PinIndex, PosFrom, PosTo, ActionTime,
                   PinStartEndPos)
};

struct PlayerBiteData {
    Text SelfUserId;
    Text OpponentUserId;
    // Elements keep their count and order: [3, null, "5"] gives three texts, "3", a null text and
    // "5", so check each for null before converting it.
    std::vector<Text> myPlayerPinIndex;
    std::vector<Text> OpponentPinIndex;
    bool IsOpponentPinBite = false;
    // A bad value deep inside, such as a PinName of "x", refuses the whole bite record, the user
    // ids included. Null or absent data is no error and leaves this empty.
    Nested<ModelSocialProfile::PinMoveDoneModel> OpponetData;
    KORVANI_RECORD(PlayerBiteData, SelfUserId, OpponentUserId, myPlayerPinIndex, OpponentPinIndex,
                   IsOpponentPinBite, OpponetData)
};

}  // namespace ModelJson
}  // namespace korvani::records
