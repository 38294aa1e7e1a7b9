// The referee's chat rules on a started table of two (u1 and u2) in the fake room: which lines
// it relays in the sender's name, which it refuses, and how it holds a flood.
#include <gtest/gtest.h>

#include <string>

#include "table.h"

namespace korvani::referee::testing {
namespace {

// Counts the warnings in one actor's inbox. The tests compare this number around a step, because a
// warning that repeats an earlier one could not be told apart by its text alone.
std::size_t WarningsTo(const FakeRoom& room, ActorNr actor) {
    std::size_t n = 0;
    for (const auto& s : room.Inbox(actor))
        n += s.code == Code(Ev::WARNING_MESSAGE) ? 1 : 0;
    return n;
}

// Seating the second player fills the table and starts the match, so each test begins in the
// Playing phase. The check in the constructor is an EXPECT, so a failed start is reported but the
// test body still runs.
struct ChatTable : Table {
    ChatTable() : Table("multiplayer_free_Classic_0_2", 2) {
        Seat(1, "u1", true);
        Seat(2, "u2");
        EXPECT_EQ(referee->phase(), Referee::Phase::Playing);
    }
    // Counts entries in room.sent, not deliveries: a line relayed to both seats is one entry. The
    // range test relies on the chat codes lying between SEND_MESSAGE_EVENT and
    // SEND_EMOJI_MESSAGE_EVENT; another event sent with a code in that range would be counted too.
    std::size_t ChatSent() const {
        std::size_t n = 0;
        for (const auto& s : room.sent)
            if (s.code >= Code(Ev::SEND_MESSAGE_EVENT) &&
                s.code <= Code(Ev::SEND_EMOJI_MESSAGE_EVENT))
                ++n;
        return n;
    }
};

TEST(RefereeChat, TakesOverOnlyTheChatCodes) {
    ChatTable t;
    for (Ev ev :
         {Ev::SEND_MESSAGE_EVENT, Ev::SEND_TEXT_MESSAGE_EVENT, Ev::SEND_EMOJI_MESSAGE_EVENT})
        EXPECT_TRUE(t.referee->TakesOverEvent(Code(ev)));
    // A check that answered true for every code would pass the loop above; these game codes rule
    // that out.
    for (Ev ev : {Ev::SEND_GAME_INIT, Ev::SEND_DICE_NUMBER, Ev::START_PRIVATE_GAME, Ev::PLAYER_WIN})
        EXPECT_FALSE(t.referee->TakesOverEvent(Code(ev)));
}

TEST(RefereeChat, RelaysEachKindInTheSeatsNameToBothSeats) {
    ChatTable t;
    t.room.Raise(1, Ev::SEND_MESSAGE_EVENT,
                 Json{{"UserId", "u1"}, {"UserName", "forged name"}, {"Message", "hi"}});
    t.room.Raise(2, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"UserId", "u2"}, {"Message", "Nice move!"}});
    t.room.Raise(1, Ev::SEND_EMOJI_MESSAGE_EVENT,
                 Json{{"UserId", "u1"}, {"EmojIndex", "sticker_1"}});
    // The longest message still relayed. The next test sends 201 bytes and expects a refusal, so
    // the two together pin the limit.
    const std::string exact(200, 'x');
    t.room.Raise(2, Ev::SEND_MESSAGE_EVENT, Json{{"UserId", "u2"}, {"Message", exact}});
    ASSERT_EQ(t.ChatSent(), 4u);
    for (ActorNr a : {1, 2}) {
        // Last gives the latest line of this code, so this is the 200-byte one from u2, not the
        // earlier "hi".
        const Sent* line = t.room.Last(a, Ev::SEND_MESSAGE_EVENT);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->content["Message"], exact) << "200 bytes is within the limit";
        const Sent* sticker = t.room.Last(a, Ev::SEND_EMOJI_MESSAGE_EVENT);
        ASSERT_NE(sticker, nullptr);
        // Comparing the raw text pins the key order and the null Emoji, which the sender never
        // supplied.
        EXPECT_EQ(sticker->raw, R"({"UserId":"u1","Emoji":null,"EmojIndex":"sticker_1"})");
        const Sent* phrase = t.room.Last(a, Ev::SEND_TEXT_MESSAGE_EVENT);
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->raw, R"({"UserId":"u2","Message":"Nice move!"})");
    }
    // The typed line carries the seat's own name, never the one the sender wrote.
    int first_line = 0;
    for (const auto& s : t.room.sent) {
        // The counter moves only when the code matches, since && stops early, so only the first
        // typed line, "hi" from u1, is checked. The ASSERT_NE on line above guarantees that there
        // is one.
        if (s.code == Code(Ev::SEND_MESSAGE_EVENT) && first_line++ == 0) {
            EXPECT_EQ(s.content["UserName"], "name-u1");
        }
    }
}

TEST(RefereeChat, RefusedLinesReachNobody) {
    struct Case {
        const char* what;
        ActorNr actor;
        Ev code;
        Json content;
        const char* warning;  // nullptr: silently dropped
    };
    // A number as Message is answered like an empty one. The last two cases expect silence
    // whichever user id is given: without a seat, even a wrong id does not bring the id warning.
    const std::vector<Case> cases = {
        {"forged in the other seat's name", 2, Ev::SEND_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"UserName", "x"}, {"Message", "I resign"}},
         "user id is not the sender's"},
        {"no user id", 1, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"Message", "hi"}},
         "user id is not the sender's"},
        {"too long", 1, Ev::SEND_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"Message", std::string(201, 'x')}}, "message too long"},
        {"empty", 1, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"UserId", "u1"}, {"Message", ""}},
         "empty message"},
        {"control characters", 1, Ev::SEND_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"Message", "a\nb"}}, "message holds control characters"},
        {"message not text", 1, Ev::SEND_MESSAGE_EVENT, Json{{"UserId", "u1"}, {"Message", 5}},
         "empty message"},
        {"sticker key with a path", 1, Ev::SEND_EMOJI_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"EmojIndex", "../../etc"}}, "unknown sticker"},
        {"sticker key too long", 1, Ev::SEND_EMOJI_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"EmojIndex", std::string(33, 'a')}}, "unknown sticker"},
        {"a member without a seat", 3, Ev::SEND_MESSAGE_EVENT,
         Json{{"UserId", "u3"}, {"Message", "hello"}}, nullptr},
        {"a member without a seat in a seat's name", 3, Ev::SEND_MESSAGE_EVENT,
         Json{{"UserId", "u1"}, {"Message", "hello"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case keeps the zero count below about this case alone, and no
        // earlier line has used up the sender's allowance.
        ChatTable t;
        t.room.Join(3, "u3");  // joined, never seated: a spectator
        // Taken after the join and before the line is sent, so that only a warning caused by the
        // line itself can change it.
        const std::size_t warnings = WarningsTo(t.room, c.actor);
        t.room.Raise(c.actor, c.code, c.content);
        EXPECT_EQ(t.ChatSent(), 0u);
        if (c.warning) {
            const Sent* w = t.room.Last(c.actor, Ev::WARNING_MESSAGE);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->content["Message"], c.warning);
        } else {
            EXPECT_EQ(WarningsTo(t.room, c.actor), warnings);
        }
    }
    // Raw text that is not an object.
    ChatTable t;
    t.room.Raise(1, Ev::SEND_MESSAGE_EVENT, std::string("not json"));
    EXPECT_EQ(t.ChatSent(), 0u);
}

TEST(RefereeChat, APlayerWhoLeftIsHeardByNobody) {
    Table t("multiplayer_free_Classic_0_3", 3);
    t.Seat(1, "u1", true);
    t.Seat(2, "u2");
    t.Seat(3, "u3");
    ASSERT_EQ(t.referee->phase(), Referee::Phase::Playing);
    t.room.Raise(3, Ev::LEAVE_ROOM, Json{{"UserId", "u3"}, {"IsLeave", "True"}});
    t.room.Raise(3, Ev::SEND_MESSAGE_EVENT, Json{{"UserId", "u3"}, {"Message", "still here?"}});
    // Searches everything the room sent rather than one inbox, so a copy returned to the sender
    // would fail as well.
    for (const auto& s : t.room.sent)
        EXPECT_NE(s.code, Code(Ev::SEND_MESSAGE_EVENT));
}

// The fake clock moves only through Advance, so each flood arrives in a single instant with no
// refill during it. With a burst of 5, for example, the relayed totals would run 5, 6, 11 and 12.
TEST(RefereeChat, AFloodIsHeldToTheBurstAndRefillWithOneWarning) {
    ChatTable t;
    const RefereeConfig& c = t.config;
    for (int i = 0; i < 1000; ++i)
        t.room.Raise(1, Ev::SEND_TEXT_MESSAGE_EVENT,
                     Json{{"UserId", "u1"}, {"Message", "spam " + std::to_string(i)}});
    EXPECT_EQ(t.ChatSent(), static_cast<std::size_t>(c.chat_burst_max));
    EXPECT_EQ(WarningsTo(t.room, 1), 1u);
    // One line refills per interval; the flood goes on, still with its one warning.
    t.room.Advance(c.chat_refill_ms);
    // One of these ten lines uses the refilled allowance and the other nine are dropped without a
    // further warning.
    for (int i = 0; i < 10; ++i)
        t.room.Raise(1, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"UserId", "u1"}, {"Message", "more"}});
    EXPECT_EQ(t.ChatSent(), static_cast<std::size_t>(c.chat_burst_max + 1));
    EXPECT_EQ(WarningsTo(t.room, 1), 1u);
    // After a quiet spell the burst is whole again, and a new flood gets its own warning.
    t.room.Advance(c.chat_refill_ms * c.chat_burst_max);
    for (int i = 0; i < 10; ++i)
        t.room.Raise(1, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"UserId", "u1"}, {"Message", "again"}});
    EXPECT_EQ(t.ChatSent(), static_cast<std::size_t>(2 * c.chat_burst_max + 1));
    EXPECT_EQ(WarningsTo(t.room, 1), 2u);
    // The other seat's allowance is its own.
    t.room.Raise(2, Ev::SEND_TEXT_MESSAGE_EVENT, Json{{"UserId", "u2"}, {"Message", "calm"}});
    EXPECT_EQ(t.ChatSent(), static_cast<std::size_t>(2 * c.chat_burst_max + 2));
}

}  // namespace
}  // namespace korvani::referee::testing
