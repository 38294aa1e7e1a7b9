/*
 * Checks the wording of countdowns and gold amounts, and how history entries are filtered, ordered
 * and dated. Everything runs on values built in place, with no engine or backend, so a failure
 * points at the text and list functions themselves.
 */
#include <gtest/gtest.h>

#include "lists/list_texts.h"

namespace korvani::lists {
namespace {

TEST(ListTexts, CountdownsReadAsTheScreensShowThem) {
    struct Case {
        long long seconds;
        std::string ends_in;
        std::string chest;
    };
    // The first row is 90061 seconds: the "Ends in" form splits it into days, hours, minutes and
    // seconds, while the chest form lets minutes run past 59 (90061 = 1501 * 60 + 1). Under a day
    // the day part is dropped, and a negative time reads as zero.
    const Case cases[] = {
        {86400 + 3600 + 60 + 1, "Ends in: 1d:01h:01m:01s", "Next FREE Magic Chest In\n1501:01"},
        {86400 + 3600 + 60, "Ends in: 1d:01h:01m:00s", "Next FREE Magic Chest In\n1501:00"},
        {59, "Ends in: 00h:00m:59s", "Next FREE Magic Chest In\n00:59"},
        {0, "Ends in: 00h:00m:00s", "Next FREE Magic Chest In\n00:00"},
        {-5, "Ends in: 00h:00m:00s", "Next FREE Magic Chest In\n00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EndsInText(c.seconds), c.ends_in) << c.seconds;
        EXPECT_EQ(ChestCountdownText(c.seconds), c.chest) << c.seconds;
    }
    EXPECT_EQ(GoldWording(20, false), "20 Coins");
    EXPECT_EQ(GoldWording(12.5, true), "12.5 Amount");
}

HistoryDataModel Entry(const std::string& when, HistoryTab type, const std::string& what) {
    HistoryDataModel e;
    // The parse result is dereferenced unchecked, so `when` must be a valid date and time.
    e.dateTime = *records::DateTime::Parse(when);
    e.type = type;
    e.naration = records::Text(what);
    return e;
}

TEST(ListTexts, TheHistoryTabsFilterAndOrder) {
    using T = HistoryTab;
    // Neither oldest first nor newest first, so a kept order ("bca") can be told from a sorted one
    // ("cba").
    const std::vector<HistoryDataModel> games = {Entry("2026-01-02T10:00:00", T::Game, "b"),
                                                 Entry("2026-01-03T09:00:00", T::Game, "c"),
                                                 Entry("2026-01-01T08:00:00", T::Game, "a")};
    auto names = [](const std::vector<HistoryDataModel>& list) {
        std::string out;
        for (const auto& e : list)
            out += e.naration.str();
        return out;
    };
    EXPECT_EQ(names(FilterHistory(games, T::All)), "bca");   // the server's order
    EXPECT_EQ(names(FilterHistory(games, T::Game)), "cba");  // newest first
    EXPECT_TRUE(FilterHistory(games, T::Deposit).empty());
    auto mixed = games;
    mixed.push_back(Entry("2026-01-04T00:00:00", T::Deposit, "d"));
    mixed.push_back(Entry("2026-01-05T00:00:00", T::Withdrawal, "w"));
    EXPECT_EQ(names(FilterHistory(mixed, T::Deposit)), "d");
    EXPECT_EQ(names(FilterHistory(mixed, T::Withdrawal)), "w");
    // The first entry is still "b" of 2 January, which shows the day is written before the month.
    EXPECT_EQ(HistoryDateText(mixed[0]), "02/01/2026 10:00");
}

}  // namespace
}  // namespace korvani::lists
