// The dice of an online match, derived so that every player can check them afterwards
// (docs/fair-dice.md says it byte by byte). When the seats are fixed the referee draws a secret
// server seed and tells every seat its commitment, SHA-256 of the seed; each seat then adds a
// seed of its own; roll n is HMAC-SHA-256 keyed with the server seed over every seat's seed and
// n, reduced to 1..6 by rejection sampling. At the end the server seed is revealed, so anyone
// holding the record can recompute each roll. Pure functions over bytes (libsodium underneath);
// any thread.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvani::fairdice {

inline constexpr std::string_view kScheme = "korvani-dice-v1";
inline constexpr std::size_t kServerSeedBytes = 32;
inline constexpr std::size_t kSeatSeedBytesMin = 16;
inline constexpr std::size_t kSeatSeedBytesMax = 64;
inline constexpr int kSeats = 4;  // seat seeds are listed by position 0..3, empty when none

// Match events of the scheme (docs/relay-protocol.md, "Checkable dice"). Codes outside every
// earlier event, so a client that does not know them drops them as unknown.
inline constexpr std::uint8_t kDiceCommitmentEvent = 60;  // DICE_COMMITMENT, referee to seats
inline constexpr std::uint8_t kDiceSeedEvent = 61;        // DICE_SEED, a seat to the referee
inline constexpr std::uint8_t kDiceRevealEvent = 62;      // DICE_REVEAL, referee to seats

using Bytes = std::vector<std::uint8_t>;
using SeatSeeds = std::array<Bytes, kSeats>;

std::string ToHex(std::span<const std::uint8_t> bytes);  // lowercase
// Hex text (either case, even length) as bytes; no value for anything else.
std::optional<Bytes> FromHex(std::string_view hex);

// SHA-256 of the server seed, as lowercase hex: what the referee announces before the first roll.
std::string Commitment(std::span<const std::uint8_t> server_seed);

// A seat's seed as a client sends it: hex of 16 to 64 bytes. No value otherwise.
std::optional<Bytes> ParseSeatSeed(std::string_view hex);

// The rolls of one match. Holds the key and the seat part of the message, so each roll costs one
// HMAC (rarely two).
class Derivation {
  public:
    Derivation(Bytes server_seed, const SeatSeeds& seat_seeds);
    // Roll n (the match's rolls count from 1), uniform in 1..6.
    int Roll(std::uint32_t n) const;

  private:
    // HMAC state after the key and the scheme text and seat seeds; each roll continues a copy
    // with n and the block number.
    crypto_auth_hmacsha256_state prefix_{};
};

}  // namespace korvani::fairdice
