// The public figures of the dice: Pearson's chi-square of six face counts against a fair die and
// its p-value (five degrees of freedom, in closed form). Pure functions.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace korvani::fairdice {

inline double ChiSquare(const std::array<long long, 6>& faces) {
    double total = 0;
    for (long long c : faces)
        total += static_cast<double>(c);
    if (total <= 0) return 0;
    const double expected = total / 6;
    double chi = 0;
    for (long long c : faces) {
        const double d = static_cast<double>(c) - expected;
        chi += d * d / expected;
    }
    return chi;
}

// P(X >= chi) for X chi-square with 5 degrees of freedom:
// erfc(sqrt(x/2)) + sqrt(2x/pi) e^(-x/2) (1 + x/3).
inline double ChiSquarePValue5(double chi) {
    if (chi <= 0) return 1;
    const double p = std::erfc(std::sqrt(chi / 2)) +
                     std::sqrt(2 * chi / std::numbers::pi) * std::exp(-chi / 2) * (1 + chi / 3);
    return std::clamp(p, 0.0, 1.0);
}

}  // namespace korvani::fairdice
