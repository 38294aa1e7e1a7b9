/*
 * Gives the lobby's lists and notices a typed form: each struct names its members in
 * KORVANI_RECORD, and the templates in json.h walk that list to read and write JSON. A record is
 * read whole or refused whole, so one bad element in a list fails the record that holds it.
 * Element records are declared ahead of the records that contain them.
 */
#pragma once

// Records of the lobby's lists and notices: leaderboard, offers, notices, banners, friends,
// buddies and another player's statistics.

#include <cstdint>
#include <vector>

#include "records/json.h"
#include "records/record.h"

namespace korvani::records {

namespace RPCController {
enum class LeaderboardType : int { Daily = 0, Weekly = 1, Monthly = 2, AllTime = 3 };
}  // namespace RPCController

// Stands outside RPCController, which is closed before it and reopened after. Names match exactly
// first, then ignoring case, so "weekly" reads as Weekly; null reads as Daily, the zero value. A
// number is checked only against the range of int, so 7 reads without error as a value outside
// this list, and a switch must allow for it.
KORVANI_ENUM(RPCController::LeaderboardType, Daily, Weekly, Monthly, AllTime)

namespace RPCController {

struct LeaderboardData {
    Text UserId;
    int Ranke = 0;
    Text Name;
    Text PicUrl;
    double WinAmount = 0;
    KORVANI_RECORD(LeaderboardData, UserId, Ranke, Name, PicUrl, WinAmount)
};

struct LeaderBoardDataModel {
    std::vector<LeaderboardData> dataList;
    std::int64_t EndTime = 0;
    Text OfferImg;
    KORVANI_RECORD(LeaderBoardDataModel, dataList, EndTime, OfferImg)
};

struct OffersDataModel {
    Text Title;
    Text PicUrl;
    Text Url;
    KORVANI_RECORD(OffersDataModel, Title, PicUrl, Url)
};

struct OfferDetailModel {
    std::int64_t TotalSecond = 0;
    double Coin = 0;
    KORVANI_RECORD(OfferDetailModel, TotalSecond, Coin)
};

struct NoticeDataModel {
    Text Notice;
    KORVANI_RECORD(NoticeDataModel, Notice)
};

struct GameNoticeDataModel {
    Text id;
    Text subject;
    Text dateTime;
    Text detail;
    bool isRead = false;
    KORVANI_RECORD(GameNoticeDataModel, id, subject, dateTime, detail, isRead)
};

}  // namespace RPCController

namespace ModelJson {

struct NotificationDataModel {
    // Text, not bool: true, 1 and "1" are all accepted and kept as text, so callers compare text.
    Text success;
    Text message;
    std::vector<RPCController::GameNoticeDataModel> data;
    KORVANI_RECORD(NotificationDataModel, success, message, data)
};

struct GameSliderModel {
    Text Id;
    Text ImageUrl;
    Text SliderText;
    Text Url;
    KORVANI_RECORD(GameSliderModel, Id, ImageUrl, SliderText, Url)
};

struct FreindListResponseData {
    Text userId;
    Text facebookId;
    Text name;
    Text pic;
    KORVANI_RECORD(FreindListResponseData, userId, facebookId, name, pic)
};

struct BuddyListResponseData {
    Text userId;
    Text facebookId;
    Text name;
    Text pic;
    KORVANI_RECORD(BuddyListResponseData, userId, facebookId, name, pic)
};

struct PlayerDetailsGamePlay {
    Text player2Win;
    Text winRate;
    Text countryName;
    Text countryFlag;
    Text isCanBuddy;
    Text isDirectBuddy;
    Text userName;
    Text level;
    Text totalEarning;
    Text gold;
    Text playerId;
    Text league;
    Text gamesWon;
    Text player4Win;
    // The rest of the figures the profile dialog shows, counted as the own profile's are.
    Text player3Win;
    Text privateTableWin;
    Text gamePlayed;
    KORVANI_RECORD(PlayerDetailsGamePlay, player2Win, winRate, countryName, countryFlag, isCanBuddy,
                   isDirectBuddy, userName, level, totalEarning, gold, playerId, league, gamesWon,
                   player4Win, player3Win, privateTableWin, gamePlayed)
};

struct BuddyRemoveResult {
    Text success;
    Text message;
    // Empty when the reply carries null or no data, so test it before use; an empty one is written
    // as null.
    Nested<PlayerDetailsGamePlay> data;
    KORVANI_RECORD(BuddyRemoveResult, success, message, data)
};

}  // namespace ModelJson
}  // namespace korvani::records
