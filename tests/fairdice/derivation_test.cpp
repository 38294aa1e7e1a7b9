// The derivation of the dice: the published test vectors (computed independently with Python's
// hmac and hashlib, see docs/fair-dice.md), the seed forms a referee accepts, and the
// distribution of the faces over many rolls from many seeds.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "fairdice/derivation.h"
#include "fairdice/stats.h"

namespace korvani::fairdice {
namespace {

Bytes Range(int from, int to) {
    Bytes b;
    for (int i = from; i < to; ++i)
        b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

TEST(FairDiceDerivation, MatchesThePublishedVectors) {
    const Bytes server = Range(0x00, 0x20);
    EXPECT_EQ(Commitment(server),
              "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
    const SeatSeeds seeds{Range(0xa0, 0xb0), Bytes{}, Range(0xb0, 0xd0), Bytes{}};
    const Derivation d(server, seeds);
    // Roll 13's first byte is 0xfc, which is skipped: the second byte decides.
    const std::vector<int> want = {1, 2, 5, 4, 1, 1, 5, 1, 6, 5, 6, 6, 1, 4, 3, 4, 3, 3, 4, 5};
    for (std::size_t n = 1; n <= want.size(); ++n)
        EXPECT_EQ(d.Roll(static_cast<std::uint32_t>(n)), want[n - 1]) << "roll " << n;
    const Derivation empty(server, SeatSeeds{});
    const std::vector<int> want_empty = {6, 3, 5, 6, 2, 5, 2, 4, 1, 4};
    for (std::size_t n = 1; n <= want_empty.size(); ++n)
        EXPECT_EQ(empty.Roll(static_cast<std::uint32_t>(n)), want_empty[n - 1]) << "roll " << n;
}

TEST(FairDiceDerivation, EverySeatsSeedAndItsPositionChangeTheRolls) {
    const Bytes server = Range(0, 32);
    const SeatSeeds base{Range(0xa0, 0xb0), Bytes{}, Range(0xb0, 0xd0), Bytes{}};
    auto sequence = [&](const SeatSeeds& seeds) {
        const Derivation d(server, seeds);
        std::vector<int> out;
        for (std::uint32_t n = 1; n <= 40; ++n)
            out.push_back(d.Roll(n));
        return out;
    };
    const auto reference = sequence(base);
    SeatSeeds moved = base;
    std::swap(moved[0], moved[1]);  // the same bytes at another seat
    SeatSeeds dropped = base;
    dropped[2].clear();
    SeatSeeds flipped = base;
    flipped[0][15] ^= 1;
    for (const SeatSeeds* other : {&moved, &dropped, &flipped})
        EXPECT_NE(sequence(*other), reference);
}

TEST(FairDiceDerivation, ReadsOnlySeedsOfSixteenToSixtyFourBytesOfHex) {
    struct Case {
        std::string hex;
        bool ok;
    };
    const std::vector<Case> cases = {
        {std::string(32, 'a'), true},
        {std::string(128, 'F'), true},
        {std::string(30, 'a'), false},
        {std::string(130, 'a'), false},
        {std::string(33, 'a'), false},
        {std::string(31, 'a') + "g", false},
        {"", false},
        {std::string(30, '0') + " 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSeatSeed(c.hex).has_value(), c.ok) << c.hex;
    EXPECT_EQ(ToHex(*FromHex("00fFa0")), "00ffa0");
}

TEST(FairDiceDerivation, ChiSquarePValueOfFiveDegreesOfFreedom) {
    // Known quantiles of chi-square with 5 degrees of freedom.
    EXPECT_NEAR(ChiSquarePValue5(11.0705), 0.05, 1e-4);
    EXPECT_NEAR(ChiSquarePValue5(20.5150), 0.001, 1e-5);
    EXPECT_NEAR(ChiSquarePValue5(4.3515), 0.5, 1e-4);
    EXPECT_EQ(ChiSquarePValue5(0), 1);
}

// Rolls of many matches, each from its own seeds: the first `per_match` rolls of each, as a real
// match uses them. The seeds come from libsodium's deterministic generator, so a failure repeats.
std::array<long long, 6> Faces(long long rolls, int per_match) {
    std::array<long long, 6> faces{};
    std::uint8_t stream_seed[randombytes_SEEDBYTES] = {42};
    Bytes material(32 + 4 * 32);
    for (long long done = 0, match = 0; done < rolls; ++match) {
        stream_seed[1] = static_cast<std::uint8_t>(match);
        stream_seed[2] = static_cast<std::uint8_t>(match >> 8);
        stream_seed[3] = static_cast<std::uint8_t>(match >> 16);
        randombytes_buf_deterministic(material.data(), material.size(), stream_seed);
        Bytes server(material.begin(), material.begin() + 32);
        SeatSeeds seeds;
        for (int p = 0; p < kSeats; ++p)
            seeds[p].assign(material.begin() + 32 + p * 32, material.begin() + 64 + p * 32);
        if (match % 3 == 0) seeds[1].clear();  // some seats send nothing
        const Derivation d(server, seeds);
        for (int n = 1; n <= per_match && done < rolls; ++n, ++done)
            ++faces[d.Roll(static_cast<std::uint32_t>(n)) - 1];
    }
    return faces;
}

// 6 million rolls: every face within 0.2 percentage points of 1/6 and a chi-square p-value above
// 0.001 (about 4 s under the sanitizers).
TEST(FairDiceDerivation, SixMillionRollsAreUniform) {
    constexpr long long kRolls = 6'000'000;
    const auto faces = Faces(kRolls, 200);
    for (int f = 0; f < 6; ++f) {
        const double share = static_cast<double>(faces[f]) / kRolls;
        EXPECT_NEAR(share, 1.0 / 6, 0.002) << "face " << f + 1;
    }
    const double chi = ChiSquare(faces);
    EXPECT_GT(ChiSquarePValue5(chi), 0.001) << "chi-square " << chi;
    std::printf("faces %lld %lld %lld %lld %lld %lld, chi-square %.3f, p %.4f\n", faces[0],
                faces[1], faces[2], faces[3], faces[4], faces[5], chi, ChiSquarePValue5(chi));
}

}  // namespace
}  // namespace korvani::fairdice
