// The player's side of the checkable dice (docs/fair-dice.md): when the referee announces its
// commitment the client answers with a random seed of its own; it keeps the commitment it was
// shown, so that at the end "Check the dice" can fetch the match's record from the backend and
// replay it on the device against that commitment. The state is the current online match's and
// is replaced by the next commitment. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvani::online {

class DiceCheck {
  public:
    // Texts shown by "Check the dice".
    static constexpr const char* kButtonText = "Check the dice";
    static constexpr const char* kCheckingText = "Checking the dice...";
    static constexpr const char* kNoRecordText =
        "This match has no dice record to check (it was played before checkable dice).";

    // The dice events of the referee (true: handled here). A commitment is answered with this
    // device's seed through `raise` (code, content).
    static bool OnEvent(std::uint8_t code, const std::string& content, int sender,
                        const std::function<void(std::uint8_t, const std::string&)>& raise);
    // The current match has a commitment (its dice can be checked at the end).
    static bool Available();
    static const std::string& MatchId();
    static const std::string& Commitment();
    static const std::string& OwnSeed();
    // Replays a record (JSON text) against the commitment shown during the match, when there
    // was one for it; the sentence to show the player.
    static std::string CheckRecord(const std::string& record_text, const std::string& match_id);
    // Fetches the record of `match_id` through the backend and says what the check found.
    static void Check(const std::string& match_id, std::function<void(const std::string&)> done);
    static void Reset();
};

}  // namespace korvani::online
