// Checks a broadcast against the record the clients read it as: it must read without error, and
// writing the record back must give exactly the members that were sent, in the same order.
#pragma once

#include <string>
#include <vector>

#include "fake_room.h"
#include "records/json.h"
#include "records/match_records.h"

namespace korvani::referee::testing {

namespace detail {

// Compares recorded broadcasts with the record types their codes stand for. ExpectRecords walks
// the room's sent messages, CheckRecord picks the record by event code, and Same reads the text
// into that record, writes it back and compares the member names that Keys collects. Problems
// travel as text, with an empty string for a match, so the test failure can show the reason next
// to the content. The comparison covers the names at the top level of an object or of each list
// entry; values and nested members are not compared.
inline std::vector<std::string> Keys(const records::Json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

template <class R>
std::string Same(const std::string& text) {
    // A failed read ends here with the reader's own error text, because there is no record to
    // write back.
    auto read = records::Read<R>(text);
    if (!read) return "does not read: " + read.error();
    // The round trip exposes differences both ways: a member the record lacks cannot reappear in
    // back, and one the record writes but the sender left out turns up as an extra. Sending A and
    // B to a record that knows only A could at best give back A.
    records::Json back = records::Json::parse(records::Write(*read));
    records::Json orig = records::Json::parse(text);
    // Sizes are compared first so that back[i] exists for every i. Two empty lists pass without a
    // single name being checked.
    if (orig.is_array()) {
        if (!back.is_array() || back.size() != orig.size()) return "list size differs";
        for (size_t i = 0; i < orig.size(); ++i)
            if (Keys(orig[i]) != Keys(back[i]))
                return "members differ in entry " + std::to_string(i);
        return {};
    }
    if (Keys(orig) != Keys(back))
        return "members differ: sent " + orig.dump() + " record " + back.dump();
    return {};
}

}  // namespace detail

// An empty text when the content fits its record.
inline std::string CheckRecord(const Sent& s) {
    namespace M = records::ModelSocialProfile;
    using records::ModelJson::PinToMove;
    // The raw text is checked, not the parsed content, so that reading it is part of the test.
    switch (static_cast<Ev>(s.code)) {
        case Ev::SET_PLAYER_DATA:
            return detail::Same<std::vector<M::Playerdata>>(s.raw);
        case Ev::SET_POSITION:
            return detail::Same<std::vector<M::PositionModel>>(s.raw);
        // Both codes carry the same record, so a change to TurnModel affects the two messages
        // together.
        case Ev::SET_TURN:
        case Ev::EXTRA_TIMER:
            return detail::Same<M::TurnModel>(s.raw);
        case Ev::RESPONSE_DICE_NUMBER:
            return detail::Same<M::DiceNumberModel>(s.raw);
        case Ev::RESPONSE_PIN_SELECTED:
            return detail::Same<PinToMove>(s.raw);
        case Ev::RESPONSE_TURN_SKIP:
            return detail::Same<std::vector<M::TurnSkipModel>>(s.raw);
        case Ev::RESPONSE_PIN_BITE:
            return detail::Same<M::Online_PinBite>(s.raw);
        case Ev::WARNING_MESSAGE:
            return detail::Same<M::WarningMessage>(s.raw);
        case Ev::START_GAME:
            return detail::Same<M::WelcomeMessage>(s.raw);
        case Ev::PIN_WIN_HOME:
            return detail::Same<M::PinMoveDoneModel>(s.raw);
        case Ev::FOREGROUND_COUNT:
            return detail::Same<M::BgCountModel>(s.raw);
        case Ev::DESTROY_PIN:
            return detail::Same<M::BackgroundUserId>(s.raw);
        case Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT:
            return detail::Same<std::vector<M::BotPinList>>(s.raw);
        case Ev::NO_PLAYER_FOUND:
            return detail::Same<M::NoPlayerFound>(s.raw);
        case Ev::SET_WIN_AMOUNT_ON_START:
            return detail::Same<M::WinAmountData>(s.raw);
        case Ev::SHOW_WAITING_TIMER:
            return detail::Same<M::WaitTimerDataModel>(s.raw);
        case Ev::SET_GAME_MODE_AND_TIMER:
            return detail::Same<M::GameInfoDataModel>(s.raw);
        case Ev::SET_PLAYER_WIN_RANK:
            return detail::Same<M::RankDataModel>(s.raw);
        case Ev::NEW_GAME_WIN:
            return detail::Same<std::vector<M::WinnerModel>>(s.raw);
        case Ev::UPDATED_PLAYER_DATA:
            return detail::Same<std::vector<M::UpdatedPlayerPosition>>(s.raw);
        case Ev::GAME_RUNNING:
            return detail::Same<M::GameRun>(s.raw);
        case Ev::FORE_GROUND_STATUS_ON_UPDATE:
        case Ev::FORE_GROUND_STATUS_OFF_UPDATE:
        case Ev::LEAVE_PLAYER:
        case Ev::HIDE_PRIVATE_GAME_DIALOG:
        case Ev::PLAYER_WIN:
            // These messages carry no data and must be exactly the text null; an empty object or
            // an empty string is reported as a problem.
            return s.raw == "null" ? "" : "content not null";
        default:
            // An unlisted code counts as a failure, so a new broadcast needs its own case here
            // before ExpectRecords accepts it.
            return "not a code the referee sends: " + EvName(s.code);
    }
}

inline void ExpectRecords(const FakeRoom& room) {
    for (const Sent& s : room.sent) {
        // A non-fatal expectation lets the loop go on, so one bad message does not hide problems
        // in later ones.
        const std::string problem = CheckRecord(s);
        EXPECT_TRUE(problem.empty())
            << EvName(s.code) << ": " << problem << " in " << s.content.dump();
    }
}

}  // namespace korvani::referee::testing
