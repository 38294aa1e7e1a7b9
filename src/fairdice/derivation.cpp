#include "fairdice/derivation.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace korvani::fairdice {
namespace {

void EnsureSodium() {
    // Idempotent and thread-safe; without it libsodium's primitives may not be used at all.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

// Big-endian, as the scheme writes n and the block number.
void PutU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// 252 = 42 * 6: bytes from 252 up would favour the low faces, so they are skipped.
constexpr unsigned kAcceptBelow = 252;
constexpr std::uint32_t kBlocksMax = 1024;  // (4/256)^32 per block: never reached in practice

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

std::optional<Bytes> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string Commitment(std::span<const std::uint8_t> server_seed) {
    EnsureSodium();
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, server_seed.data(), server_seed.size());
    return ToHex(digest);
}

std::optional<Bytes> ParseSeatSeed(std::string_view hex) {
    if (hex.size() < 2 * kSeatSeedBytesMin || hex.size() > 2 * kSeatSeedBytesMax)
        return std::nullopt;
    return FromHex(hex);
}

Derivation::Derivation(Bytes server_seed, const SeatSeeds& seat_seeds) {
    EnsureSodium();
    Bytes message(kScheme.begin(), kScheme.end());
    for (const Bytes& seed : seat_seeds) {
        // The length byte keeps the seats apart; longer seeds than the scheme allows are never
        // recorded, and cutting here keeps the byte honest if one were.
        const std::size_t n = std::min(seed.size(), kSeatSeedBytesMax);
        message.push_back(static_cast<std::uint8_t>(n));
        message.insert(message.end(), seed.begin(), seed.begin() + static_cast<long>(n));
    }
    crypto_auth_hmacsha256_init(&prefix_, server_seed.data(), server_seed.size());
    crypto_auth_hmacsha256_update(&prefix_, message.data(), message.size());
    sodium_memzero(server_seed.data(), server_seed.size());
}

int Derivation::Roll(std::uint32_t n) const {
    for (std::uint32_t block = 0; block < kBlocksMax; ++block) {
        std::uint8_t tail[8];
        PutU32(tail, n);
        PutU32(tail + 4, block);
        crypto_auth_hmacsha256_state state = prefix_;
        std::uint8_t mac[crypto_auth_hmacsha256_BYTES];
        crypto_auth_hmacsha256_update(&state, tail, sizeof tail);
        crypto_auth_hmacsha256_final(&state, mac);
        for (std::uint8_t b : mac)
            if (b < kAcceptBelow) return 1 + b % 6;
    }
    std::abort();  // 1024 blocks of 32 bytes all at 252 or above: HMAC-SHA-256 is broken
}

}  // namespace korvani::fairdice
