#pragma once

// Records of the lobby, rooms and game set-up: entry fees, the room description held in the
// room property "RoomProperties", rejoin data, team-up tables, challenges and leagues.

#include <cstdint>
#include <vector>

#include "records/json.h"
#include "records/record.h"
#include "records/utility.h"

namespace korvani::records {
namespace RPCController {

struct BetDataModel {
    Utility::GameMode Type = Utility::GameMode::None;
    double BetAmt = 0;
    double WinAmt = 0;
    Text BetId;
    int TwoPlayerOnline = 0;
    int FourPlayerOnline = 0;
    KORVANI_RECORD(BetDataModel, Type, BetAmt, WinAmt, BetId, TwoPlayerOnline, FourPlayerOnline)
};

struct ChallengePlayerDataModel {
    Text Name;
    Text UserId;
    KORVANI_RECORD(ChallengePlayerDataModel, Name, UserId)
};

struct LeagueInfoDataModel {
    Text LeagueUrl;
    Text Name;
    Text Founder;
    bool IsWhatsApp = false;
    KORVANI_RECORD(LeagueInfoDataModel, LeagueUrl, Name, Founder, IsWhatsApp)
};

struct RulesDataModel {
    std::vector<Text> Rules;
    KORVANI_RECORD(RulesDataModel, Rules)
};

}  // namespace RPCController

namespace ModelJson {

struct RoomProperties {
    Text LobbyName;
    Text BetId;
    Text BetType;
    Text GameMode;
    Text BetAmount;
    int MaxPlayer = 0;
    Text GameRoom;
    KORVANI_RECORD(RoomProperties, LobbyName, BetId, BetType, GameMode, BetAmount, MaxPlayer,
                   GameRoom)
};

struct CurrentRoomData {
    Text Room;
    Text UserId;
    Text Lobby;
    Text Boot;
    std::uint8_t MaxPlayer = 0;
    Text GameMode;
    KORVANI_RECORD(CurrentRoomData, Room, UserId, Lobby, Boot, MaxPlayer, GameMode)
};

struct TeamUpData {
    Text Lobby;
    Text GameVariation;
    Text Bet;
    Text UserId;
    Text ShareCode;
    Text RoomName;
    Text IsUsed;
    KORVANI_RECORD(TeamUpData, Lobby, GameVariation, Bet, UserId, ShareCode, RoomName, IsUsed)
};

struct ChallengeFreind {
    bool success = false;
    Text message;
    KORVANI_RECORD(ChallengeFreind, success, message)
};

// A challenge a friend sent to this player ("getchallenges"): the lobby offers to join its table.
struct ChallengeNoticeData {
    Text TableCode;
    Text FromUserId;
    Text FromName;
    double BetAmt = 0;
    Text Time;
    KORVANI_RECORD(ChallengeNoticeData, TableCode, FromUserId, FromName, BetAmt, Time)
};

struct LeaguePlayersListData {
    Text userId;
    Text userName;
    Text photo;
    Text countryName;
    Text countryFlag;
    Text currentDate;
    Text leagueDate;
    Text roomName;
    Text goldPrize;
    std::int16_t waitMinute = 0;
    Text BetId;  // the `Private` fee the league's table is played for
    KORVANI_RECORD(LeaguePlayersListData, userId, userName, photo, countryName, countryFlag,
                   currentDate, leagueDate, roomName, goldPrize, waitMinute, BetId)
};

}  // namespace ModelJson
}  // namespace korvani::records
