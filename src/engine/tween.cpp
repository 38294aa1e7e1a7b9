/*
 * Animates values over time, singly or arranged on the timeline of a sequence. A shortcut builds a
 * core holding closures that read and write the value, queues it with the engine's tween manager
 * and returns a handle for setting it up. Each Update adds the frame's time to a tween's elapsed
 * time and passes it to Goto, which handles delay and loops and hands a position within one loop
 * to GotoLocal. That either applies the eased value or moves the children of a sequence through
 * Goto again. Options such as delay and loops belong before the first step, and before the tween
 * is added to a sequence, which measures it once.
 */
#include "engine/tween.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/tween_manager.h"
#include "engine/ui.h"
#include "engine/world_components.h"

namespace korvani::engine {

// ---------------------------------------------------------------- eases

float Evaluate(Ease ease, float t) {
    // Input is clamped to 0..1, but the result is not: the back eases go below 0 or above 1 on
    // their way.
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    // Four parabolas that each reach 1 where the next begins. As 7.5625 is 2.75 squared, the first
    // hits 1 at x = 1/2.75; the later ones dip to 0.75, 0.9375 and 0.984375.
    auto out_bounce = [](float x) {
        constexpr float n1 = 7.5625f, d1 = 2.75f;
        if (x < 1 / d1) return n1 * x * x;
        if (x < 2 / d1) {
            x -= 1.5f / d1;
            return n1 * x * x + 0.75f;
        }
        if (x < 2.5f / d1) {
            x -= 2.25f / d1;
            return n1 * x * x + 0.9375f;
        }
        x -= 2.625f / d1;
        return n1 * x * x + 0.984375f;
    };
    t = Clamp01(t);
    switch (ease) {
        case Ease::kLinear:
            return t;
        case Ease::kInQuad:
            return t * t;
        case Ease::kOutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::kInOutQuad:
            // The second half mirrors the first: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::kInSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::kOutSine:
            return std::sin(t * kPi / 2);
        case Ease::kInOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::kInCubic:
            return t * t * t;
        case Ease::kOutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::kInOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::kInBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::kOutBack:
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::kInOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::kInBounce:
            // The bounce out, reversed in both time and value.
            return 1 - out_bounce(1 - t);
        case Ease::kOutBounce:
            return out_bounce(t);
        case Ease::kInOutBounce:
            return t < 0.5f ? (1 - out_bounce(1 - 2 * t)) / 2 : (1 + out_bounce(2 * t - 1)) / 2;
    }
    return t;
}

namespace detail {

// One tween or sequence. `apply` sets the value for the eased progress of one loop; `capture`
// reads the start value when the delay is over. Sequences hold children placed on their
// timeline. Owner: the tween list (top level) or the parent sequence.
struct TweenCore {
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::kOutQuad;
    int loops = 1;
    LoopType loop_type = LoopType::kRestart;
    bool independent = false;
    // Read once, when the start value is captured.
    bool from = false;
    std::function<void()> on_complete, on_update, on_kill;
    const void* target = nullptr;
    // Empty for tweens not tied to an object; those never count as having lost their target.
    std::shared_ptr<ObjectLife> target_life;
    std::function<void(bool from)> capture;
    std::function<void(float eased, float raw)> apply;

    bool killed = false, completed = false, paused = false, started = false;
    bool in_sequence = false;
    std::uint64_t created_frame = 0;
    double elapsed = 0;  // includes the delay

    bool is_sequence = false;
    struct Child {
        float start;
        std::shared_ptr<TweenCore> core;
        // Keeps a child's on_complete from firing again on each later step of the same loop.
        bool ended = false;
    };
    struct Callback {
        float at;
        std::function<void()> fn;
    };
    std::vector<Child> children;
    std::vector<Callback> callbacks;
    // Where Join places its tween: the start of the latest appended tween or interval.
    float last_append_start = 0;
    float timeline_end = 0;
    // Timeline position of the previous step. It starts below 0 so that a callback placed at 0
    // counts as crossed.
    double prev_local = -1;
    int prev_cycle = 0;

    bool TargetGone() const { return target_life && !target_life->object; }
    float CycleDuration() const { return is_sequence ? timeline_end : duration; }
    // With a delay of 1, a duration of 2 and 3 loops this is 7; the delay is not repeated.
    float FullDuration() const {  // delay + every loop; infinity for endless
        if (loops < 0) return std::numeric_limits<float>::infinity();
        return delay + CycleDuration() * static_cast<float>(std::max(1, loops));
    }
};

namespace {

// Declared early because Goto and GotoLocal call each other for nested sequences.
void GotoLocal(TweenCore& c, double local, int cycle, bool backwards);

// Moves the tween to `t` seconds from its own start (delay included). Returns true when the
// tween is at or past its end.
bool Goto(TweenCore& c, double t) {
    // Checked before any closure runs, since the closures hold raw pointers to the target.
    if (c.TargetGone()) return true;
    const double p = t - c.delay;
    if (p < 0 && !c.started) return false;
    if (!c.started) {
        c.started = true;
        // The start value is read once, after the delay, so it reflects what other code did
        // meanwhile, and later loops reuse it.
        if (c.capture) c.capture(c.from);
    }
    const double d = c.CycleDuration();
    const int loops = c.loops < 0 ? -1 : std::max(1, c.loops);
    // A zero length would divide by zero below, so jump straight to the end value. GotoLocal is
    // still needed for the children and callbacks of a sequence.
    if (d <= 0) {
        GotoLocal(c, 0, 0, false);
        if (c.apply) c.apply(Evaluate(c.ease, 1), 1);
        return loops >= 0;
    }
    // A started tween can be sent back before its delay by a parent running backwards; it then
    // rests at its first value.
    const double pp = std::max(0.0, p);
    if (loops >= 0 && pp >= d * loops) {
        // Stay in the last loop instead of opening one more. Two yoyo loops of 1 s end at local 0,
        // back at the start value.
        const int cycle = loops - 1;
        const bool back = c.loop_type == LoopType::kYoyo && (cycle % 2 == 1);
        GotoLocal(c, back ? 0 : d, cycle, back);
        return true;
    }
    const int cycle = static_cast<int>(std::floor(pp / d));
    // With a 2 s yoyo loop, 2.5 s falls in cycle 1 at 0.5, which mirrors to 1.5 on the way back.
    double local = pp - cycle * d;
    const bool back = c.loop_type == LoopType::kYoyo && (cycle % 2 == 1);
    if (back) local = d - local;
    GotoLocal(c, local, cycle, back);
    return false;
}

void FireCallbacks(TweenCore& c, double from, double to) {
    // Crossing in either direction fires; a callback exactly at `from` has already fired.
    const double lo = std::min(from, to), hi = std::max(from, to);
    // Runs over a copy, so a callback may add further callbacks to the sequence without breaking
    // the loop.
    for (const auto& cb : std::vector<TweenCore::Callback>(c.callbacks)) {
        const bool hit = to >= from ? (cb.at > lo && cb.at <= hi) : (cb.at >= lo && cb.at < hi);
        if (hit && cb.fn) cb.fn();
    }
}

// Moves a plain tween or a sequence to a position within one loop. For a sequence the children go
// first and the callbacks last, so a callback sees the values of the new time.
void GotoLocal(TweenCore& c, double local, int cycle, bool backwards) {
    if (!c.is_sequence) {
        const float d = c.duration;
        const float raw = d > 0 ? static_cast<float>(local / d) : 1.0f;
        if (c.apply) c.apply(Evaluate(c.ease, raw), raw);
        return;
    }
    const double end = c.timeline_end;
    if (cycle != c.prev_cycle) {
        // Finish the old loop's callbacks, then start the new one from its beginning.
        const bool prev_back = c.loop_type == LoopType::kYoyo && (c.prev_cycle % 2 == 1);
        FireCallbacks(c, c.prev_local, prev_back ? 0 : end);
        // Going forward, -1 lets a callback at 0 fire in the new loop; going back, starting at the
        // end keeps one placed there from firing twice at the turn.
        c.prev_local = backwards ? end : -1;
        c.prev_cycle = cycle;
        // Children complete anew in each restarted loop. In a yoyo the flag stays set, so they
        // complete once.
        if (c.loop_type == LoopType::kRestart)
            for (auto& ch : c.children)
                ch.ended = false;
    }
    for (auto& ch : c.children) {
        if (ch.core->killed) continue;
        const double ct = local - ch.start;
        // Not reached yet. Starting it now would capture its start value too early, before the
        // children ahead of it have finished.
        if (ct < 0 && !ch.core->started) continue;
        const double full = ch.core->FullDuration();
        // Clamping brings a child that was jumped over to its exact end and holds a finished one
        // there.
        const bool at_end = Goto(*ch.core, std::clamp(ct, 0.0, full));
        if (at_end && !ch.ended && !backwards) {
            ch.ended = true;
            if (ch.core->on_complete) ch.core->on_complete();
        }
        // Runs on each step once the child has started, even after it has reached its end.
        if (ch.core->on_update) ch.core->on_update();
    }
    FireCallbacks(c, c.prev_local, local);
    c.prev_local = local;
}

std::uint64_t CurrentFrame() {
    Engine* e = Engine::Current();
    return e ? e->TimeRef().frame : 0;
}

// Registers the core with the current engine at once. Without an engine nothing advances it,
// though Complete still works through the handle.
std::shared_ptr<TweenCore> NewCore(float duration, const void* target,
                                   std::shared_ptr<ObjectLife> life) {
    auto c = std::make_shared<TweenCore>();
    c->duration = std::max(0.0f, duration);
    c->target = target;
    c->target_life = std::move(life);
    c->created_frame = CurrentFrame();
    if (Engine* e = Engine::Current()) e->GetTweens().Add(c);
    return c;
}

template <typename T>
Tween ValueTween(float duration, const void* target, std::shared_ptr<ObjectLife> life,
                 std::function<T()> get, std::function<void(const T&)> set, T to,
                 std::function<T(const T&, const T&, float)> lerp) {
    auto c = NewCore(duration, target, std::move(life));
    // Shared by both closures, so what capture stores is what apply blends.
    auto start = std::make_shared<T>();
    auto end = std::make_shared<T>(to);
    c->capture = [get, set, start, end](bool from) {
        *start = get();
        // Runs from the given value to the current one: fading to 0 from alpha 1 becomes 0 to 1.
        // The value jumps when the delay is over.
        if (from) {
            std::swap(*start, *end);
            set(*start);
        }
    };
    c->apply = [set, start, end, lerp](float e, float) { set(lerp(*start, *end, e)); };
    return Tween(c);
}

Vec3 LerpV(const Vec3& a, const Vec3& b, float t) {
    return Vec3::Lerp(a, b, t);
}
float LerpF(const float& a, const float& b, float t) {
    return Lerp(a, b, t);
}
Color LerpC(const Color& a, const Color& b, float t) {
    return Color::Lerp(a, b, t);
}

// Points a shake passes through: random directions, strength shrinking when fading out, the
// first and last at the start value.
std::vector<Vec3> ShakePoints(float duration, Vec3 strength, int vibrato, float randomness,
                              bool fade_out, unsigned seed) {
    // Vibrato is swings per second: 10 over 0.5 s gives 5 segments and 6 points. At least 2
    // segments leave one point off centre.
    const int n = std::max(2, static_cast<int>(std::round(static_cast<float>(vibrato) * duration)));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Vec3> pts(static_cast<std::size_t>(n + 1));
    Vec3 dir{unit(rng), unit(rng), unit(rng)};
    // At 0 the direction simply flips each time; 180 or more gives the full random turn.
    const float turn = Clamp01(randomness / 180.0f);
    for (int i = 1; i < n; ++i) {
        // Alternate sides so it reads as a shake, with some random turning.
        dir = Vec3{-dir.x + unit(rng) * turn, -dir.y + unit(rng) * turn, -dir.z + unit(rng) * turn};
        // Avoids dividing by zero when the flip and the random part cancel out.
        const float len = std::max(1e-4f, dir.Length());
        dir = dir * (1.0f / len);
        // With 5 segments the strengths are 0.8, 0.6, 0.4 and 0.2.
        const float amp = fade_out ? 1 - static_cast<float>(i) / static_cast<float>(n) : 1;
        pts[static_cast<std::size_t>(i)] = Vec3::Scale(dir, strength) * amp;
    }
    return pts;
}

Tween ShakeTween(GameObject* object, float duration, Vec3 strength, int vibrato, float randomness,
                 bool fade_out, bool scale) {
    if (!object) return {};
    auto c = NewCore(duration, object, object->Life());
    c->ease = Ease::kLinear;
    // A new seed per shake makes each one differ, while the same order of calls repeats the same
    // seeds in every run.
    static unsigned seed_counter = 12345;
    auto pts = std::make_shared<std::vector<Vec3>>(
        ShakePoints(duration, strength, vibrato, randomness, fade_out, seed_counter++));
    auto base = std::make_shared<Vec3>();
    c->capture = [object, base, scale](bool) {
        *base = scale ? object->LocalScale() : object->LocalPosition();
    };
    // Uses raw progress, so SetEase has no effect on a shake. Offsets are added to the captured
    // base and do not pile up.
    c->apply = [object, base, pts, scale](float, float raw) {
        const float n = static_cast<float>(pts->size() - 1);
        const float f = Clamp01(raw) * n;
        // Capped so that i + 1 is still a valid point at raw = 1. With 5 segments, raw 0.5 gives f
        // = 2.5, halfway between points 2 and 3.
        const auto i = static_cast<std::size_t>(std::min(n - 1, std::floor(f)));
        const Vec3 off = Vec3::Lerp((*pts)[i], (*pts)[i + 1], f - static_cast<float>(i));
        if (scale)
            object->SetLocalScale(*base + off);
        else
            object->SetLocalPosition(*base + off);
    };
    return Tween(c);
}

}  // namespace
}  // namespace detail

using detail::TweenCore;

// ---------------------------------------------------------------- Tween handle

Tween& Tween::SetEase(Ease ease) {
    // An empty handle, as returned for a null object, ignores the setters, so a chain of calls
    // needs no null check.
    if (core_) core_->ease = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    if (core_) core_->delay = std::max(0.0f, seconds);
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (core_) {
        // Any negative count means endless, and 0 is raised to 1.
        core_->loops = loops < 0 ? -1 : std::max(1, loops);
        core_->loop_type = type;
    }
    return *this;
}
Tween& Tween::SetUpdate(bool independent_update) {
    if (core_) core_->independent = independent_update;
    return *this;
}
// Only sets a flag for capture, so it has no effect once the tween has started.
Tween& Tween::From() {
    if (core_) core_->from = true;
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (core_) core_->on_complete = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (core_) core_->on_update = std::move(fn);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
    if (core_) core_->on_kill = std::move(fn);
    return *this;
}
// Changes what Kill and IsTweening match, not the object whose end stops the tween.
Tween& Tween::SetTarget(const void* target) {
    if (core_) core_->target = target;
    return *this;
}

void Tween::Kill(bool complete) {
    if (!core_ || core_->killed) return;
    // Must come before killed is set, because Complete ignores a killed tween.
    if (complete && !core_->completed) Complete();
    core_->killed = true;
    // Called only here: a tween that finishes by itself or loses its target does not run on_kill.
    if (core_->on_kill) core_->on_kill();
}

// Jumps past delay and loops to the final value. An endless tween has no such value and is left
// running.
void Tween::Complete() {
    if (!core_ || core_->killed || core_->completed || core_->loops < 0) return;
    detail::Goto(*core_, core_->FullDuration());
    core_->completed = true;
    if (core_->on_complete) core_->on_complete();
}

void Tween::Pause() {
    if (core_) core_->paused = true;
}
void Tween::Play() {
    if (core_) core_->paused = false;
}
bool Tween::IsActive() const {
    return core_ && !core_->killed && !core_->completed;
}
bool Tween::IsPlaying() const {
    return IsActive() && !core_->paused;
}
// Leaves out the delay in both forms.
float Tween::Duration(bool include_loops) const {
    if (!core_) return 0;
    const float d = core_->CycleDuration();
    if (!include_loops) return d;
    return core_->loops < 0 ? std::numeric_limits<float>::infinity()
                            : d * static_cast<float>(core_->loops);
}
float Tween::Elapsed(bool include_loops) const {
    if (!core_) return 0;
    const double p = std::max(0.0, core_->elapsed - core_->delay);
    const double d = core_->CycleDuration();
    if (include_loops || d <= 0) return static_cast<float>(p);
    // Position within the current loop, not mirrored for yoyo: 5 s into a 2 s loop reads 1.
    return static_cast<float>(std::fmod(p, d));
}
int Tween::CompletedLoops() const {
    if (!core_) return 0;
    const double d = core_->CycleDuration();
    if (d <= 0) return core_->completed ? 1 : 0;
    return static_cast<int>(std::floor(std::max(0.0, core_->elapsed - core_->delay) / d));
}

// ---------------------------------------------------------------- Sequence

namespace {

// Puts a tween on the timeline; the flag makes the manager stop stepping it by itself. Its full
// length is read here, so a delay or loop count changed later does not move timeline_end.
void Adopt(TweenCore& seq, const Tween& t, float start) {
    if (!t.Core()) return;
    auto& core = t.Core();
    core->in_sequence = true;
    if (core->loops < 0) core->loops = 1;  // an endless child would hide everything after it
    seq.children.push_back({start, core});
    seq.timeline_end = std::max(seq.timeline_end, start + core->FullDuration());
}

}  // namespace

Sequence& Sequence::Append(Tween t) {
    if (!core_) return *this;
    core_->last_append_start = core_->timeline_end;
    Adopt(*core_, t, core_->timeline_end);
    return *this;
}

// Runs beside the latest append. After appending 1 s and 2 s tweens, a joined 3 s tween starts at
// 1 and moves the end to 4.
Sequence& Sequence::Join(Tween t) {
    if (!core_) return *this;
    Adopt(*core_, t, core_->last_append_start);
    return *this;
}

// Leaves last_append_start alone, so a following Join still goes with the latest append.
Sequence& Sequence::Insert(float at_s, Tween t) {
    if (!core_) return *this;
    Adopt(*core_, t, std::max(0.0f, at_s));
    return *this;
}

Sequence& Sequence::Prepend(Tween t) {
    if (!core_ || !t.Core()) return *this;
    const float shift = t.Core()->FullDuration();
    for (auto& ch : core_->children)
        ch.start += shift;
    for (auto& cb : core_->callbacks)
        cb.at += shift;
    core_->timeline_end += shift;
    // Without this a later Join would land too early, ahead of the tween it should accompany.
    core_->last_append_start += shift;
    Adopt(*core_, t, 0);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (!core_) return *this;
    // A Join after an interval starts with the gap, not after it.
    core_->last_append_start = core_->timeline_end;
    core_->timeline_end += std::max(0.0f, seconds);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (!core_) return *this;
    const float shift = std::max(0.0f, seconds);
    for (auto& ch : core_->children)
        ch.start += shift;
    for (auto& cb : core_->callbacks)
        cb.at += shift;
    core_->timeline_end += shift;
    core_->last_append_start += shift;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    if (!core_) return *this;
    // Takes no time on the timeline; callbacks at the same moment run in the order added.
    core_->callbacks.push_back({core_->timeline_end, std::move(fn)});
    return *this;
}

Sequence& Sequence::InsertCallback(float at_s, std::function<void()> fn) {
    if (!core_) return *this;
    core_->callbacks.push_back({std::max(0.0f, at_s), std::move(fn)});
    // A callback beyond the end extends the timeline, otherwise it would never be reached.
    core_->timeline_end = std::max(core_->timeline_end, at_s);
    return *this;
}

// ---------------------------------------------------------------- shortcuts

Tween DOMove(GameObject* o, Vec3 to, float d) {
    // The closures hold a raw pointer; passing the object's life lets the tween stop once the
    // object is gone.
    if (!o) return {};
    return detail::ValueTween<Vec3>(
        d, o, o->Life(), [o] { return o->Position(); }, [o](const Vec3& v) { o->SetPosition(v); },
        to, detail::LerpV);
}
Tween DOLocalMove(GameObject* o, Vec3 to, float d) {
    if (!o) return {};
    return detail::ValueTween<Vec3>(
        d, o, o->Life(), [o] { return o->LocalPosition(); },
        [o](const Vec3& v) { o->SetLocalPosition(v); }, to, detail::LerpV);
}
namespace {
Tween LocalAxis(GameObject* o, int axis, float to, float d) {
    if (!o) return {};
    return detail::ValueTween<float>(
        d, o, o->Life(),
        [o, axis] {
            Vec3 p = o->LocalPosition();
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        },
        [o, axis](const float& v) {
            // Reads the position afresh and changes one axis, so tweens on different axes can run
            // together.
            Vec3 p = o->LocalPosition();
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
            o->SetLocalPosition(p);
        },
        to, detail::LerpF);
}
}  // namespace
Tween DOLocalMoveX(GameObject* o, float to, float d) {
    return LocalAxis(o, 0, to, d);
}
Tween DOLocalMoveY(GameObject* o, float to, float d) {
    return LocalAxis(o, 1, to, d);
}
Tween DOLocalMoveZ(GameObject* o, float to, float d) {
    return LocalAxis(o, 2, to, d);
}
Tween DOScale(GameObject* o, Vec3 to, float d) {
    if (!o) return {};
    return detail::ValueTween<Vec3>(
        d, o, o->Life(), [o] { return o->LocalScale(); },
        [o](const Vec3& v) { o->SetLocalScale(v); }, to, detail::LerpV);
}
Tween DOScale(GameObject* o, float to, float d) {
    return DOScale(o, Vec3{to, to, to}, d);
}
// Blends the angles as plain numbers: from 350 to 10 it turns back through 180, not forward
// through 0.
Tween DOLocalRotate(GameObject* o, Vec3 to, float d) {
    if (!o) return {};
    return detail::ValueTween<Vec3>(
        d, o, o->Life(), [o] { return o->LocalEulerAngles(); },
        [o](const Vec3& v) { o->SetLocalEulerAngles(v); }, to, detail::LerpV);
}
Tween DOFade(CanvasGroup* g, float to, float d) {
    if (!g) return {};
    return detail::ValueTween<float>(
        d, g, g->Life(), [g] { return g->alpha; }, [g](const float& v) { g->alpha = v; }, to,
        detail::LerpF);
}
namespace {
// Writes alpha alone, leaving the other channels to other code.
template <typename T>
Tween FadeColor(T* t, float to, float d) {
    if (!t) return {};
    return detail::ValueTween<float>(
        d, t, t->Life(), [t] { return t->color.a; }, [t](const float& v) { t->color.a = v; }, to,
        detail::LerpF);
}
// Writes alpha too, so beside a fade on the same component the one stepped last wins.
template <typename T>
Tween TintColor(T* t, Color to, float d) {
    if (!t) return {};
    return detail::ValueTween<Color>(
        d, t, t->Life(), [t] { return t->color; }, [t](const Color& v) { t->color = v; }, to,
        detail::LerpC);
}
}  // namespace
Tween DOFade(Image* i, float to, float d) {
    return FadeColor(i, to, d);
}
Tween DOFade(Text* t, float to, float d) {
    return FadeColor(t, to, d);
}
Tween DOFade(SpriteRenderer* s, float to, float d) {
    return FadeColor(s, to, d);
}
Tween DOColor(Image* i, Color to, float d) {
    return TintColor(i, to, d);
}
Tween DOColor(Text* t, Color to, float d) {
    return TintColor(t, to, d);
}
Tween DOColor(SpriteRenderer* s, Color to, float d) {
    return TintColor(s, to, d);
}
Tween DOFillAmount(Image* i, float to, float d) {
    if (!i) return {};
    // Clamped at each step as well, because a back ease can overshoot the range.
    return detail::ValueTween<float>(
        d, i, i->Life(), [i] { return i->fill_amount; },
        [i](const float& v) { i->fill_amount = Clamp01(v); }, Clamp01(to), detail::LerpF);
}
Tween DOShakePosition(GameObject* o, float d, Vec3 s, int v, float r, bool f) {
    return detail::ShakeTween(o, d, s, v, r, f, false);
}
Tween DOShakeScale(GameObject* o, float d, Vec3 s, int v, float r, bool f) {
    return detail::ShakeTween(o, d, s, v, r, f, true);
}
Tween DOShakePosition(GameObject* o, float d, float s, int v, float r, bool f) {
    return detail::ShakeTween(o, d, Vec3{s, s, s}, v, r, f, false);
}
Tween DOShakeScale(GameObject* o, float d, float s, int v, float r, bool f) {
    return detail::ShakeTween(o, d, Vec3{s, s, s}, v, r, f, true);
}

// ---------------------------------------------------------------- Tweens facade

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float to,
                 float duration_s) {
    // No life is attached, so whatever the getter and setter refer to must outlast the tween, or
    // the tween must be killed first.
    return detail::ValueTween<float>(
        duration_s, nullptr, nullptr, std::move(getter),
        [setter = std::move(setter)](const float& v) { setter(v); }, to, detail::LerpF);
}

Sequence Tweens::NewSequence() {
    auto c = detail::NewCore(0, nullptr, nullptr);
    c->is_sequence = true;
    // The timeline itself is never eased; each child uses its own ease.
    c->ease = Ease::kLinear;
    return Sequence(c);
}

int Tweens::Kill(const void* target, bool complete) {
    return Engine::Get().GetTweens().Kill(target, complete);
}
int Tweens::KillAll(bool complete) {
    return Engine::Get().GetTweens().KillAll(complete);
}
int Tweens::PlayingCount() {
    return Engine::Get().GetTweens().PlayingCount();
}
bool Tweens::IsTweening(const void* target) {
    return Engine::Get().GetTweens().IsTweening(target);
}

// ---------------------------------------------------------------- manager

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

void TweenManager::Add(const std::shared_ptr<TweenCore>& core) {
    // Kept apart until the next Update, which leaves its maker time to add it to a sequence.
    added_.push_back(core);
}

void TweenManager::Remove(const TweenCore* core) {
    std::erase_if(tweens_, [core](const auto& t) { return t.get() == core; });
    std::erase_if(added_, [core](const auto& t) { return t.get() == core; });
}

// Paused, finished and just created tweens are skipped; on_update runs before on_complete in the
// same step.
void TweenManager::Update(float scaled_dt, float unscaled_dt) {
    const std::uint64_t frame = detail::CurrentFrame();
    for (auto& t : added_)
        tweens_.push_back(std::move(t));
    added_.clear();
    std::erase_if(tweens_, [](const auto& t) { return t->in_sequence; });
    updating_ = true;
    // The copy keeps the loop and the cores valid when a callback adds, removes or kills tweens.
    const auto snapshot = tweens_;
    for (const auto& t : snapshot) {
        TweenCore& c = *t;
        if (c.killed || c.completed || c.paused || c.in_sequence) continue;
        if (c.created_frame >= frame) continue;  // made this frame: first step next frame
        if (c.TargetGone()) {
            // Set directly rather than through Kill, so on_kill does not run.
            c.killed = true;
            continue;
        }
        c.elapsed += c.independent ? unscaled_dt : scaled_dt;
        const bool done = detail::Goto(c, c.elapsed);
        if (c.on_update && !c.killed) c.on_update();
        // Tested again because on_update may have killed the tween or changed its loops. The small
        // margin absorbs rounding.
        if (done && !c.killed && c.loops >= 0 && c.elapsed >= c.FullDuration() - 1e-9) {
            c.completed = true;
            if (c.on_complete) c.on_complete();
        }
    }
    updating_ = false;
    std::erase_if(tweens_,
                  [](const auto& t) { return t->killed || t->completed || t->in_sequence; });
}

int TweenManager::Kill(const void* target, bool complete) {
    int n = 0;
    // Callbacks run by Kill may create or remove tweens, so work on a copy of both lists.
    auto all = tweens_;
    all.insert(all.end(), added_.begin(), added_.end());
    for (const auto& t : all) {
        // Children are left to their sequence; to stop them, kill the sequence.
        if (t->killed || t->completed || t->in_sequence || t->target != target) continue;
        Tween(t).Kill(complete);
        ++n;
    }
    return n;
}

int TweenManager::KillAll(bool complete) {
    int n = 0;
    auto all = tweens_;
    all.insert(all.end(), added_.begin(), added_.end());
    for (const auto& t : all) {
        if (t->killed || t->completed || t->in_sequence) continue;
        Tween(t).Kill(complete);
        ++n;
    }
    return n;
}

// Includes tweens still in their delay or waiting for their first Update; a sequence counts once.
int TweenManager::PlayingCount() const {
    int n = 0;
    for (const auto* list : {&tweens_, &added_})
        for (const auto& t : *list)
            if (!t->killed && !t->completed && !t->paused && !t->in_sequence) ++n;
    return n;
}

// A paused tween still counts, but one inside a sequence does not.
bool TweenManager::IsTweening(const void* target) const {
    for (const auto* list : {&tweens_, &added_})
        for (const auto& t : *list)
            if (!t->killed && !t->completed && !t->in_sequence && t->target == target) return true;
    return false;
}

}  // namespace korvani::engine
