// Where dice values come from. The referee draws every value itself; a client never chooses one.
// Production uses libsodium's CSPRNG; tests inject a scripted source. Called on the room strand.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvani::referee {

class DiceSource {
  public:
    virtual ~DiceSource() = default;
    virtual int Roll() = 0;                        // uniform in 1..6
    virtual std::string RandomHex(int bytes) = 0;  // match ids, bot ids, idempotency keys
    // The secret of a match's checkable dice (32 bytes), drawn once when the seats are fixed.
    // With one, every roll of the match is derived from it and the seats' seeds (fairdice) and
    // Roll() is not asked; a source without one (scripted tests) plays Roll()'s values and
    // announces no commitment.
    virtual std::optional<std::vector<std::uint8_t>> ServerSeed() { return std::nullopt; }
};

// libsodium's randombytes; sodium_init() runs once on first use.
std::unique_ptr<DiceSource> MakeSodiumDice();

}  // namespace korvani::referee
