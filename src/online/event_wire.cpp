/*
 * Builds the text a client sends with each of its requests, and tests the text of received events
 * against the limits in the header. The request side fills a dictionary or a record and hands it
 * to `Write`, with no range checks of its own. The receiving side goes through `CheckBroadcast`,
 * which picks a record type by event code, reads the content as that type and runs small range
 * checks over its members. Those checks share one convention, an empty string for a pass and a
 * reason for a refusal, so they can be nested and chained freely. Nothing is kept between calls.
 */
#include "online/event_wire.h"

#include <cmath>
#include <vector>

#include "records/json.h"
#include "records/lobby.h"
#include "records/match_records.h"
#include "records/wire.h"

namespace korvani::online::wire {

namespace rec = records::ModelSocialProfile;
using records::Dict;
using records::Read;
using records::Write;
using records::ModelJson::PinToMove;

std::string GameInitContent(const std::string& user_id) {
    return Write(Dict{{"UserId", user_id}});
}

std::string DiceNumberContent(const std::string& user_id) {
    return Write(Dict{{"UserId", user_id}});
}

std::string PinSelectedContent(const PinSelection& s) {
    // All eight members are set on every call, also when `is_move` is false, and the order of
    // these calls is the order in which they are written.
    Dict d;
    d.Set("UserId", s.user_id);
    d.SetNumber("PinName", static_cast<std::int64_t>(s.pin));
    d.SetNumber("PosFrom", static_cast<std::int64_t>(s.pos_from));
    d.SetNumber("PosTo", static_cast<std::int64_t>(s.pos_to));
    d.SetNumber("Dice_Number", static_cast<std::int64_t>(s.dice));
    d.SetBool("IsRepeatMyTurn", s.repeat_my_turn);
    d.SetBool("IsMove", s.is_move);
    d.SetBool("IsBack", s.is_back);
    return Write(d);
}

std::string SelectDiceContent(const std::string& user_id, int value) {
    rec::DiceNoSelected d;
    // The value goes out as given; the 1..6 limit is applied only to received dice values.
    d.UserId = user_id;
    d.DiceNo = value;
    return Write(d);
}

std::string UndoDiceContent(const std::string& user_id) {
    return Write(Dict{{"UserId", user_id}});
}

std::string LeaveRoomContent(const std::string& user_id, bool is_leave) {
    rec::PinWinHome p;
    // Leaving and winning share this record: here `IsLeave` is set from the argument, while
    // `PinWinContent` leaves it at the record's default.
    p.UserId = user_id;
    p.IsLeave = is_leave;
    return Write(p);
}

std::string ForeGroundContent(const std::string& user_id) {
    // Only the user id is filled in; the record's other members, such as `Pos` and `BgCount`, keep
    // their defaults.
    rec::BackgroundUserId b;
    b.UserId = user_id;
    return Write(b);
}

std::string PinWinContent(const std::string& user_id) {
    rec::PinWinHome p;
    p.UserId = user_id;
    return Write(p);
}

namespace {

// Each check returns the reason a value is refused, or an empty text.
std::string Range(const char* what, long long value, long long min, long long max) {
    // Both ends are allowed. With limits 0..3, position 3 passes and position 4 gives "position 4
    // is outside 0..3".
    if (value >= min && value <= max) return {};
    return std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(min) +
           ".." + std::to_string(max);
}

std::string Position(int pos) {
    return Range("position", pos, kPositionMin, kPositionMax);
}
std::string Pin(int pin) {
    return Range("pin", pin, kPinMin, kPinMax);
}
std::string BoardIndex(int index) {
    return Range("board index", index, kBoardIndexMin, kBoardIndexMax);
}
std::string Dice(int value) {
    return Range("dice value", value, kDiceMin, kDiceMax);
}

// An empty id is refused before `known` is consulted, so a missing id fails even where every id is
// accepted. An empty `known` must be tested first, because calling an empty `std::function`
// throws.
std::string User(const records::Text& user, const KnownUser& known) {
    if (user.empty()) return "no user id";
    if (known && !known(user.str())) return "user " + user.str() + " has no seat";
    return {};
}

std::string Timer(int total, int remaining) {
    // A total of 0 is refused but 0 remaining is allowed, so a turn whose time has just run out
    // still passes.
    if (total <= 0) return "timer total " + std::to_string(total) + " is not positive";
    if (remaining < 0) return "remaining time " + std::to_string(remaining) + " is negative";
    return {};
}

std::string Amount(const char* what, double value) {
    // The finite test is needed beside the sign test because positive infinity would satisfy
    // `value >= 0`. Zero is a valid amount.
    if (std::isfinite(value) && value >= 0) return {};
    return std::string(what) + " is not a usable amount";
}

// The first non-empty reason among the given ones.
template <class... Reasons>
std::string First(Reasons... reasons) {
    // The checks passed in have all run by now, since they are ordinary arguments; the fold only
    // picks among their results. Argument order therefore decides which reason is reported, not
    // which checks run, and no argument may rely on an earlier one having passed. For a dice value
    // of 7 with position 5, listed in that order, the dice reason is returned.
    std::string out;
    ((out.empty() ? (void)(out = std::move(reasons)) : (void)0), ...);
    return out;
}

std::string CheckTurn(const rec::TurnModel& t, const KnownUser& known) {
    return First(Position(t.Pos), User(t.UserId, known), Timer(t.TotalActiontime, t.Remainingtime));
}

// Reads `content` as T and runs `check` on it.
template <class T, class Check>
std::string ReadAnd(const std::string& content, Check check) {
    // Content that can't be read ends here with the reader's error, so `check` only ever sees a
    // complete value.
    auto value = Read<T>(content);
    if (!value) return "unreadable: " + value.error();
    return check(*value);
}

// For records whose members have no limits to keep: being readable as T is the whole test.
template <class T>
std::string ReadOnly(const std::string& content) {
    return ReadAnd<T>(content, [](const T&) { return std::string(); });
}

template <class T, class Check>
std::string ForEach(const std::vector<T>& list, Check check) {
    // Stops at the first bad entry and puts its zero-based index before the reason, as in "entry
    // 2: position 4 is outside 0..3". An empty list passes, so a caller that needs entries must
    // test for that itself.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::string why = check(list[i]); !why.empty())
            return "entry " + std::to_string(i) + ": " + why;
    return {};
}

std::string PinIndexes(const std::vector<rec::PinIndex>& list) {
    return ForEach(list, [](const rec::PinIndex& p) {
        return First(Pin(p.PinName), BoardIndex(p._PinIndex));
    });
}

}  // namespace

std::string CheckBroadcast(std::uint8_t code, const std::string& content, const KnownUser& known) {
    // The checks below may capture `known` by reference because `ReadAnd` runs them before this
    // function returns. A code that gains a record needs a case here, or its content passes
    // unread.
    switch (static_cast<Ev>(code)) {
        case Ev::SET_PLAYER_DATA:
            return ReadAnd<std::vector<rec::Playerdata>>(content, [](const auto& list) {
                if (list.empty()) return std::string("no seat records");
                return ForEach(list, [](const rec::Playerdata& p) {
                    // The null function turns the seat lookup off, as this list is itself what
                    // brings the seat records; an id must still be present.
                    return First(Position(p.position), User(p.UserId, nullptr),
                                 Amount("BetAmount", p.BetAmount));
                });
            });
        case Ev::SET_POSITION:
            return ReadAnd<std::vector<rec::PositionModel>>(content, [](const auto& list) {
                // The count is tested before the entries, so five positions are refused for their
                // number even if each one is in range.
                if (list.empty() || list.size() > 4) return std::string("not 1..4 positions");
                return ForEach(list, [](const rec::PositionModel& p) { return Position(p.Pos); });
            });
        case Ev::SET_TURN:
        case Ev::EXTRA_TIMER:
            return ReadAnd<rec::TurnModel>(
                content, [&](const rec::TurnModel& t) { return CheckTurn(t, known); });
        case Ev::GAME_RUNNING:
            return ReadOnly<rec::GameRun>(content);
        case Ev::RESPONSE_DICE_NUMBER:
            return ReadAnd<rec::DiceNumberModel>(content, [&](const rec::DiceNumberModel& d) {
                return First(Dice(d.Dice_Number), Position(d.Position), User(d.UserId, known));
            });
        case Ev::RESPONSE_PIN_SELECTED:
            return ReadAnd<PinToMove>(content, [&](const PinToMove& m) {
                // The members that hold for the whole move are checked first; the pins and the
                // action time follow only when these pass.
                std::string why = First(Dice(m.Dice_Number), BoardIndex(m.PosFrom),
                                        BoardIndex(m.PosTo), User(m.UserId, known));
                if (!why.empty()) return why;
                if (m.PinStartEndPos.empty()) return std::string("no pin to move");
                for (const auto& p : m.PinStartEndPos) {
                    // Pin indexes arrive as text here, so each must parse as a number before it
                    // can be compared with 0..3. "2" passes, "x" is refused as not a number, and
                    // "4" is refused by the range.
                    const auto n = records::ParseInt32(p.PinIndex.str());
                    if (!n) return "pin '" + p.PinIndex.str() + "' is not a number";
                    if (why = Pin(*n); !why.empty()) return why;
                }
                // Also carried as text. The parse result is tested before it is dereferenced, and
                // a time of 0 is refused.
                const auto action = records::ParseInt32(m.ActionTime.str());
                if (!action || *action <= 0)
                    return "ActionTime '" + m.ActionTime.str() + "' is not a positive number";
                return std::string();
            });
        case Ev::RESPONSE_TURN_SKIP:
            return ReadAnd<std::vector<rec::TurnSkipModel>>(content, [&](const auto& list) {
                return ForEach(list, [&](const rec::TurnSkipModel& t) {
                    return First(Position(t.Pos), User(t.UserId, known),
                                 Range("skip count", t.TurnSkip, 0, 1000));
                });
            });
        case Ev::RESPONSE_PIN_BITE:
            return ReadAnd<rec::Online_PinBite>(content, [&](const rec::Online_PinBite& b) {
                return First(Pin(b.BitePinIndex), User(b.UserId, known));
            });
        case Ev::WARNING_MESSAGE:
            return ReadOnly<rec::WarningMessage>(content);
        case Ev::START_GAME:
            return ReadOnly<rec::WelcomeMessage>(content);
        case Ev::PIN_WIN_HOME:
            return ReadAnd<rec::PinMoveDoneModel>(
                content, [](const rec::PinMoveDoneModel& m) { return PinIndexes(m.PinIndexes); });
        case Ev::FLASH_MESSAGE:
            return ReadOnly<rec::FlashMsgModel>(content);
        case Ev::FOREGROUND_COUNT:
            return ReadAnd<rec::BgCountModel>(content, [&](const rec::BgCountModel& b) {
                return First(Position(b.Pos), User(b.UserId, known),
                             Timer(b.TotalActiontime, b.Remainingtime),
                             Range("background count", b.BgCount, 0, kBgCountMax));
            });
        case Ev::DESTROY_PIN:
            return ReadAnd<rec::BackgroundUserId>(content, [&](const rec::BackgroundUserId& b) {
                // The user id is optional in this event: an empty one passes, while one that is
                // given must have a seat.
                return First(Position(b.Pos),
                             b.UserId.empty() ? std::string() : User(b.UserId, known),
                             Range("background count", b.BgCount, 0, kBgCountMax));
            });
        case Ev::BOT_OPPONENT_CONTAINER_PIN_COUNT:
            return ReadAnd<std::vector<rec::BotPinList>>(content, [&](const auto& list) {
                return ForEach(list, [&](const rec::BotPinList& b) {
                    return First(Pin(b.PinName), BoardIndex(b._PinIndex), User(b.UserId, known));
                });
            });
        case Ev::NO_PLAYER_FOUND:
            return ReadOnly<rec::NoPlayerFound>(content);
        case Ev::SET_WIN_AMOUNT_ON_START:
            return ReadAnd<rec::WinAmountData>(content, [](const rec::WinAmountData& w) {
                return First(Amount("Winner1st", w.Winner1st), Amount("Winner2nd", w.Winner2nd));
            });
        case Ev::SHOW_WAITING_TIMER:
            return ReadAnd<rec::WaitTimerDataModel>(content, [](const rec::WaitTimerDataModel& w) {
                // The waiting time must be at least 1, unlike the search time in the next case,
                // where 0 is accepted.
                return w.TotalSeconds > 0
                           ? std::string()
                           : "waiting time " + std::to_string(w.TotalSeconds) + " is not positive";
            });
        case Ev::SET_GAME_MODE_AND_TIMER:
            return ReadAnd<rec::GameInfoDataModel>(content, [](const rec::GameInfoDataModel& g) {
                return g.TotalSecond >= 0 ? std::string() : std::string("negative search time");
            });
        case Ev::SET_PLAYER_WIN_RANK:
            return ReadAnd<rec::RankDataModel>(content, [&](const rec::RankDataModel& r) {
                return First(Position(r.Pos), Range("rank", r.Rank, kRankMin, kRankMax),
                             User(r.UserId, known));
            });
        case Ev::NEW_GAME_WIN:
            return ReadAnd<std::vector<rec::WinnerModel>>(content, [](const auto& list) {
                return ForEach(list, [](const rec::WinnerModel& w) {
                    // Rank 0 is accepted in this list, whereas `SET_PLAYER_WIN_RANK` starts at
                    // `kRankMin`, which is 1.
                    return First(Position(w.Pos), Range("rank", w.Rank, 0, kRankMax));
                });
            });
        case Ev::UPDATED_PLAYER_DATA:
            return ReadAnd<std::vector<rec::UpdatedPlayerPosition>>(content, [&](const auto& list) {
                return ForEach(list, [&](const rec::UpdatedPlayerPosition& u) {
                    // The pin list is a list inside a list, so a reason can carry two indexes:
                    // "entry 1: entry 0: pin 4 is outside 0..3" means the first pin of the second
                    // player.
                    return First(User(u.UserId, known), PinIndexes(u.PinIndexes),
                                 Range("background count", u.BgCount, 0, kBgCountMax));
                });
            });
        case Ev::SEND_MESSAGE_EVENT:
            return ReadOnly<rec::TextChatSendModel>(content);
        case Ev::SEND_TEXT_MESSAGE_EVENT:
            return ReadOnly<rec::MessageSendModel>(content);
        case Ev::SEND_EMOJI_MESSAGE_EVENT:
            return ReadOnly<rec::EmojiSendModel>(content);
        // Code values that match no case above end here too and pass, so an empty result doesn't
        // show that the content was read.
        default:
            // PLAYER_WIN, START_PRIVATE_GAME, LEAVE_PLAYER, HIDE_PRIVATE_GAME_DIALOG and the two
            // refresh markers carry nothing that is read.
            return {};
    }
}

}  // namespace korvani::online::wire
