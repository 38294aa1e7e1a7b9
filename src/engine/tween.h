#pragma once

#include <functional>
#include <memory>

#include "engine/math.h"

namespace korvani::engine {

class GameObject;
class CanvasGroup;
class Image;
class Text;
class SpriteRenderer;

enum class Ease {
    kLinear,
    kInQuad,
    kOutQuad,
    kInOutQuad,
    kInSine,
    kOutSine,
    kInOutSine,
    kInCubic,
    kOutCubic,
    kInOutCubic,
    kInBack,
    kOutBack,
    kInOutBack,
    kInBounce,
    kOutBounce,
    kInOutBounce,
};
// The eased progress for t in 0..1 (back eases overshoot outside 0..1).
float Evaluate(Ease ease, float t);

enum class LoopType { kRestart, kYoyo };

namespace detail {
struct TweenCore;
}

// A handle on a running tween (copyable, cheap). Setters return the handle so they chain:
//
//   DOScale(obj, 1.0f, 0.35f).SetEase(Ease::kOutBounce).OnComplete([] { ... });
//
// A tween starts on the frame after it is made (its first step is that frame's delta time),
// takes its start value when its delay is over, and is killed when its target is freed.
// Loops: n plays in total, -1 endless; yoyo plays every second loop backwards. OnComplete runs
// after the last loop (never for endless ones) and not when killed. Owner: the engine's tween
// list (or the sequence it was put in). Main thread only.
class Tween {
  public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::kRestart);
    // true: runs on unscaled time (keeps going while the time scale is 0).
    Tween& SetUpdate(bool independent_update);
    // The tween goes from the given end value to the current one instead.
    Tween& From();
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnKill(std::function<void()> fn);
    Tween& SetTarget(const void* target);

    void Kill(bool complete = false);
    void Complete();  // jump to the end (runs OnComplete)
    void Pause();
    void Play();
    bool IsActive() const;   // not killed nor completed
    bool IsPlaying() const;  // active and not paused
    float Duration(bool include_loops = true) const;
    float Elapsed(bool include_loops = true) const;
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }

    const std::shared_ptr<detail::TweenCore>& Core() const { return core_; }

  protected:
    std::shared_ptr<detail::TweenCore> core_;
};

// Tweens on one timeline: Append adds after everything so far, Join alongside the last
// appended, Insert at a time; intervals and callbacks take their place in the same way. A
// tween put in a sequence is run by the sequence only (its own delay shifts it within).
class Sequence : public Tween {
  public:
    Sequence() = default;
    explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}
    Sequence& Append(Tween t);
    Sequence& Join(Tween t);
    Sequence& Insert(float at_s, Tween t);
    Sequence& Prepend(Tween t);
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float at_s, std::function<void()> fn);
};

// Tween shortcuts. Their target (for Kill) is the object or component passed.
Tween DOMove(GameObject* object, Vec3 world_to, float duration_s);
Tween DOLocalMove(GameObject* object, Vec3 to, float duration_s);
Tween DOLocalMoveX(GameObject* object, float to, float duration_s);
Tween DOLocalMoveY(GameObject* object, float to, float duration_s);
Tween DOLocalMoveZ(GameObject* object, float to, float duration_s);
Tween DOScale(GameObject* object, Vec3 to, float duration_s);
Tween DOScale(GameObject* object, float to, float duration_s);
Tween DOLocalRotate(GameObject* object, Vec3 euler_to, float duration_s);
Tween DOFade(CanvasGroup* group, float to, float duration_s);
Tween DOFade(Image* image, float to, float duration_s);
Tween DOFade(Text* text, float to, float duration_s);
Tween DOFade(SpriteRenderer* sprite, float to, float duration_s);
Tween DOColor(Image* image, Color to, float duration_s);
Tween DOColor(Text* text, Color to, float duration_s);
Tween DOColor(SpriteRenderer* sprite, Color to, float duration_s);
Tween DOFillAmount(Image* image, float to, float duration_s);
// Shakes around the start value and ends on it: `vibrato` shakes per second-ish, randomness in
// degrees of direction change, fade_out shrinks the strength to 0 towards the end.
Tween DOShakePosition(GameObject* object, float duration_s, Vec3 strength, int vibrato = 10,
                      float randomness = 90, bool fade_out = true);
Tween DOShakeScale(GameObject* object, float duration_s, Vec3 strength, int vibrato = 10,
                   float randomness = 90, bool fade_out = true);
Tween DOShakePosition(GameObject* object, float duration_s, float strength = 1, int vibrato = 10,
                      float randomness = 90, bool fade_out = true);
Tween DOShakeScale(GameObject* object, float duration_s, float strength = 1, int vibrato = 10,
                   float randomness = 90, bool fade_out = true);

// The tween list of the current Engine.
class Tweens {
  public:
    // A float through a getter and a setter.
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float to,
                    float duration_s);
    static Sequence NewSequence();
    // Kills the tweens whose target is `target`; returns how many.
    static int Kill(const void* target, bool complete = false);
    static int KillAll(bool complete = false);
    static int PlayingCount();
    static bool IsTweening(const void* target);
};

}  // namespace korvani::engine
