/*
 * Folds settled seats into running counters and derives rate, level and league from them on
 * demand.
 */
#include "api/player_stats.h"

namespace korvani::api {

void PlayerStats::Count(const SettledSeat& seat) {
    ++played;
    if (seat.won > 0) earning += seat.won;
    if (seat.rank != 1 || seat.left) return;
    ++wins;
    if (seat.seats == 2) ++wins2;
    if (seat.seats == 3) ++wins3;
    if (seat.seats == 4) ++wins4;
    if (seat.is_private) ++private_wins;
}

long long PlayerStats::WinRate() const {
    // Integer division rounds down: 2 wins in 3 games give 66.
    return played == 0 ? 0 : wins * 100 / played;
}

long long PlayerStats::Level() const {
    return 1 + played / 10;
}

std::string PlayerStats::League() const {
    if (wins >= 50) return "Gold";
    if (wins >= 10) return "Silver";
    return "Bronze";
}

}  // namespace korvani::api
