/*
 * Measures the elapsed part of a turn and shows the rest as a shrinking bar. OnStartActionTime
 * sets the clock, FixedUpdate advances it and raises the warning, and LateUpdate turns the stored
 * fill into the bar's length.
 */
#include "match/action_time_controller.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/time.h"

namespace korvani::match {
namespace {
// Seconds rounded to the nearest whole number, halves to the even one (22.5 -> 22).
double RoundHalfEven(double v) {
    return std::nearbyint(v);
}
constexpr double kWarningShare = 0.75;
}  // namespace

void ActionTimeController::OnStartActionTime(std::function<void()> warning, float total,
                                             float remaining) {
    // Written as a negation so that NaN is refused too; a positive total also keeps the division
    // in FixedUpdate valid.
    if (!(total > 0)) {
        spdlog::warn("OnStartActionTime: total {} is not positive; timer left as it was", total);
        return;
    }
    OnWarning = std::move(warning);
    TotalActionTime = total;
    // With total 30 and remaining 20 the clock starts at 10; a remaining above the total starts at
    // 0.
    AnimationTimeFrame = remaining == total ? 0.0f : total - remaining;
    if (AnimationTimeFrame < 0) AnimationTimeFrame = 0;
    fill_ = 0;
    IsActiveTimer = true;
    IsStartWarnTime = false;
}

void ActionTimeController::FixedUpdate() {
    if (!IsActiveTimer) return;
    AnimationTimeFrame += engine::Time::FixedDeltaTime();
    fill_ = AnimationTimeFrame / TotalActionTime;
    // For a total of 30 the threshold is 22.5, rounded to 22, so the warning comes once 21.5
    // seconds have passed.
    if (!IsStartWarnTime && RoundHalfEven(AnimationTimeFrame) >=
                                RoundHalfEven(RoundHalfEven(TotalActionTime) * kWarningShare)) {
        IsStartWarnTime = true;
        if (OnWarning) OnWarning();
    }
    if (AnimationTimeFrame >= TotalActionTime) IsActiveTimer = false;
}

void ActionTimeController::LateUpdate() {
    if (!FillBar) return;
    const float f = fill_ < 0 ? 0 : (fill_ > 1 ? 1 : fill_);
    engine::Vec3 s = FillBar->LocalScale();
    s.x = fill_bar_length * (1 - f);
    FillBar->SetLocalScale(s);
}

}  // namespace korvani::match
