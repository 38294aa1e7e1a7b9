// Where dice values come from. The referee draws every value itself; a client never chooses one.
// Production uses libsodium's CSPRNG; tests inject a scripted source. Called on the room strand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvani::referee {

class DiceSource {
  public:
    virtual ~DiceSource() = default;
    virtual int Roll() = 0;                        // uniform in 1..6
    virtual std::string RandomHex(int bytes) = 0;  // match ids, bot ids, idempotency keys
};

// libsodium's randombytes; sodium_init() runs once on first use.
std::unique_ptr<DiceSource> MakeSodiumDice();

}  // namespace korvani::referee
