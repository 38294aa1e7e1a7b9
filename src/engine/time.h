#pragma once

#include <cstdint>
#include <memory>

namespace korvani::engine {

// Source of monotonic time in seconds. The frame loop reads it once per frame.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double NowSeconds() const = 0;
};

// Wall clock (steady).
class SystemClock final : public Clock {
  public:
    SystemClock();
    double NowSeconds() const override;

  private:
    double origin_;
};

// Time that moves only when told to: tests and headless runs. Engine::RunFrames advances it by
// one frame step per frame when the engine owns it.
class VirtualClock final : public Clock {
  public:
    double NowSeconds() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

  private:
    double now_ = 0;
};

// Frame timing as the game code sees it. Values are those of the frame being run (during a
// FixedUpdate, DeltaTime is the fixed step). Static facade over the current Engine.
class Time {
  public:
    static constexpr float kFixedDeltaTime = 0.02f;      // physics step, seconds
    static constexpr float kMaximumDeltaTime = 0.3333f;  // one frame never counts more

    static float DeltaTime();  // scaled
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();   // kFixedDeltaTime
    static double TimeSinceStart();  // scaled game time ("time")
    static double UnscaledTime();
    static double RealtimeSinceStartup();
    static std::uint64_t FrameCount();
    static float TimeScale();
    static void SetTimeScale(float scale);  // negative treated as 0
    static bool InFixedStep();
};

}  // namespace korvani::engine
