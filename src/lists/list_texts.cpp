/*
 * Turns seconds, amounts and history entries into the texts and lists the screens show, keeping no
 * state between calls.
 */
#include "lists/list_texts.h"

#include <fmt/format.h>

#include <algorithm>

#include "records/wire.h"

namespace korvani::lists {

// Each unit is the remainder of the next larger one: 93784 seconds give "Ends in: 1d:02h:03m:04s".
// Below one day the day part is left out, and negative input reads as zero.
std::string EndsInText(long long seconds) {
    if (seconds < 0) seconds = 0;
    const long long days = seconds / 86400;
    const long long hours = seconds % 86400 / 3600;
    const long long minutes = seconds % 3600 / 60;
    const long long secs = seconds % 60;
    std::string out = "Ends in: ";
    if (days > 0) out += fmt::format("{}d:", days);
    return out + fmt::format("{:02}h:{:02}m:{:02}s", hours, minutes, secs);
}

std::string ChestCountdownText(long long seconds) {
    if (seconds < 0) seconds = 0;
    // Minutes are not folded into hours: 6150 seconds read 102:30.
    return fmt::format("Next FREE Magic Chest In\n{:02}:{:02}", seconds / 60, seconds % 60);
}

std::string GoldWording(double amount, bool payment_active) {
    return records::FormatAmount(amount) + (payment_active ? " Amount" : " Coins");
}

std::vector<HistoryDataModel> FilterHistory(const std::vector<HistoryDataModel>& list,
                                            HistoryTab tab) {
    if (tab == HistoryTab::All) return list;
    std::vector<HistoryDataModel> out;
    for (const auto& entry : list)
        if (entry.type == tab) out.push_back(entry);
    // The sort is stable, so entries with equal dateTime keep the order they had in the input.
    std::stable_sort(out.begin(), out.end(),
                     [](const HistoryDataModel& a, const HistoryDataModel& b) {
                         return a.dateTime > b.dateTime;
                     });
    return out;
}

std::string HistoryDateText(const HistoryDataModel& entry) {
    return entry.dateTime.Format("dd/MM/yyyy HH:mm");
}

}  // namespace korvani::lists
