#pragma once
// What a player's statistics mean, in one place: the profile, a friend's details and any
// counters kept at settle time all fold settled seats through PlayerStats::Count, so the
// figures agree wherever they are shown. Only matches the referee settled count; nothing a
// client says about its own results does.
#include <string>

#include "api/money.h"

namespace korvani::api {

// One player's seat in a settled match, as match/settle stored it.
struct SettledSeat {
    int rank = 0;             // 1 = winner
    bool left = false;        // left the table before the end
    int seats = 0;            // seats of the table (2, 3 or 4), as staked
    bool is_private = false;  // a private table's fee
    Minor won = 0;            // the prize paid to this seat through the ledger
};

struct PlayerStats {
    long long played = 0, wins = 0, wins2 = 0, wins3 = 0, wins4 = 0, private_wins = 0;
    Minor earning = 0;  // minor units won in prizes

    // Adds one settled seat. A seat that left never counts as a win, whatever rank it was
    // given; it still counts as a game played.
    void Count(const SettledSeat& seat);

    // Whole percent of games won (0 before the first game).
    long long WinRate() const;
    // 1 for the first ten games, one more for every ten after.
    long long Level() const;
    // "Bronze", "Silver" from 10 wins, "Gold" from 50.
    std::string League() const;
};

}  // namespace korvani::api
