#include "referee/dice.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace korvani::referee {
namespace {

class SodiumDice final : public DiceSource {
  public:
    SodiumDice() {
        // sodium_init is thread-safe and idempotent; a failure leaves no safe randomness at all,
        // which a referee cannot run without.
        if (sodium_init() < 0) std::abort();
    }
    int Roll() override { return static_cast<int>(randombytes_uniform(6)) + 1; }
    std::string RandomHex(int bytes) override {
        std::vector<unsigned char> raw(static_cast<size_t>(bytes));
        randombytes_buf(raw.data(), raw.size());
        std::string hex(raw.size() * 2 + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
        hex.pop_back();
        return hex;
    }
    std::optional<std::vector<std::uint8_t>> ServerSeed() override {
        std::vector<std::uint8_t> seed(32);
        randombytes_buf(seed.data(), seed.size());
        return seed;
    }
};

}  // namespace

std::unique_ptr<DiceSource> MakeSodiumDice() {
    return std::make_unique<SodiumDice>();
}

}  // namespace korvani::referee
