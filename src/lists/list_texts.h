#pragma once
// The texts and orderings the lobby's list screens compute from what the backend sends: the
// countdowns, the amount wording and the history's tab filter. Pure functions; any thread.
#include <string>
#include <vector>

#include "records/wallet.h"

namespace korvani::lists {

using HistoryDataModel = records::RPCController::HistoryDataModel;

// "Ends in: " + ("{d}d:" when days > 0) + "HHh:MMm:SSs".
std::string EndsInText(long long seconds);
// "Next FREE Magic Chest In\n" + "mm:ss" (minutes may pass 99).
std::string ChestCountdownText(long long seconds);
inline constexpr const char* kChestReadyText = "Click On Magic Check To \nCollect Offer";
// An amount of gold in the wording "isPaymentActive" chooses: "{0} Coins" when payments are off,
// "{0} Amount" when on; the number as "0.##".
std::string GoldWording(double amount, bool payment_active);

// The history's tabs are the entries' `type`s (1 game, 2 deposit, 3 withdrawal) and All.
using HistoryTab = records::RPCController::TransType;
// "All" keeps the server's order; every other tab keeps its type only, newest dateTime first.
std::vector<HistoryDataModel> FilterHistory(const std::vector<HistoryDataModel>& list,
                                            HistoryTab tab);
// "dd/MM/yyyy HH:mm".
std::string HistoryDateText(const HistoryDataModel& entry);

}  // namespace korvani::lists
