/*
 * Drives a simulated engine frame by frame and checks when coroutines, fixed steps and delayed
 * calls run. A test puts a component on a new object, starts its coroutines or invokes, moves the
 * clock on with RunFrame, RunFrames or RunFor, then compares counters or recorded frame numbers
 * with exact values. Those values rest on frames of 1/60 s and fixed steps of 0.02 s, so another
 * step size would shift nearly all of them. Later tests cover stopping, deactivation, destruction,
 * copying and time scale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/invoke.h"
#include "engine/object.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

// Runs timed sequences and records the frame each step resumed in.
class Sequencer : public Behaviour<Sequencer> {
  public:
    // Step name and the frame count at which it was reached, in order of execution; the tests
    // index into it by position.
    std::vector<std::pair<std::string, std::uint64_t>> marks;
    bool flag = false;
    int fixed_steps = 0;

    void FixedUpdate() override { ++fixed_steps; }

    void Mark(const std::string& what) { marks.emplace_back(what, Time::FrameCount()); }

    // Chains one wait of each kind, so a single run shows the frame on which each hands control
    // back.
    Coroutine Waits() {
        Mark("start");
        co_await WaitForSeconds(0.5f);
        Mark("after 0.5s");
        co_await NextFrame();
        Mark("next frame");
        co_await WaitUntil([this] { return flag; });
        Mark("flag");
        // The child starts in the same frame that the flag was seen and suspends at its own
        // NextFrame, so both of the last marks land one frame later.
        co_await Nested();
        Mark("after nested");
    }
    Coroutine Nested() {
        co_await NextFrame();
        Mark("nested");
    }
    Coroutine Realtime() {
        co_await WaitForSecondsRealtime(0.25f);
        Mark("realtime");
    }
    Coroutine Scaled() {
        co_await WaitForSeconds(0.25f);
        Mark("scaled");
    }
    // Counts before it waits, so the count is already 1 when StartCoroutine returns and grows by
    // one per frame. The counter must outlive the coroutine, which keeps just the pointer.
    Coroutine Forever(int* count) {
        for (;;) {
            ++*count;
            co_await NextFrame();
        }
    }
    Coroutine EndOfFrame(std::vector<std::string>* order) {
        co_await WaitForEndOfFrame();
        order->push_back("end of frame");
    }
};

class EngineCoroutineTest : public EngineTest {
  protected:
    // Each call makes a separate object, so a test may deactivate or destroy it through
    // GetGameObject() without affecting anything else.
    Sequencer* MakeSequencer() {
        GameObject* g = GameObject::Create("Seq");
        return g->AddComponent<Sequencer>();
    }
};

TEST_F(EngineCoroutineTest, WaitsResumeOnTheExpectedFrames) {
    Sequencer* s = MakeSequencer();
    CoroutineHandle h = s->StartCoroutine(s->Waits());
    ASSERT_EQ(s->marks.size(), 1u);  // ran up to its first wait at once
    EXPECT_EQ(s->marks[0].second, 0u);
    E().RunFrames(29);
    EXPECT_EQ(s->marks.size(), 1u);  // 29/60 s < 0.5 s
    E().RunFrame();                  // frame 30: exactly 0.5 s
    ASSERT_EQ(s->marks.size(), 2u);
    EXPECT_EQ(s->marks[1].second, 30u);
    E().RunFrame();
    ASSERT_EQ(s->marks.size(), 3u);
    EXPECT_EQ(s->marks[2].second, 31u);
    E().RunFrames(5);
    EXPECT_EQ(s->marks.size(), 3u);  // waiting for the flag
    s->flag = true;
    E().RunFrame();
    // Five frames of waiting after frame 31 end at 36; the flag set between frames is noticed in
    // the next one, 37.
    EXPECT_EQ(s->marks[3].second, 37u);
    EXPECT_TRUE(h.IsRunning());
    E().RunFrame();
    ASSERT_EQ(s->marks.size(), 6u);
    EXPECT_EQ(s->marks[4].first, "nested");
    EXPECT_EQ(s->marks[5].first, "after nested");  // the parent resumes as the child ends
    EXPECT_FALSE(h.IsRunning());
}

// With the scale at 0 the scaled wait makes no progress, while the realtime one ends after 0.25 s,
// which is 15 frames of 1/60 s. Restoring the scale lets the scaled wait finish its full 0.25 s.
TEST_F(EngineCoroutineTest, RealtimeWaitIgnoresTimeScale) {
    Sequencer* s = MakeSequencer();
    Time::SetTimeScale(0);
    s->StartCoroutine(s->Realtime());
    s->StartCoroutine(s->Scaled());
    E().RunFor(1.0);
    ASSERT_EQ(s->marks.size(), 1u);
    EXPECT_EQ(s->marks[0].first, "realtime");
    EXPECT_EQ(s->marks[0].second, 15u);
    EXPECT_EQ(s->fixed_steps, 0);  // no physics while time stands still
    Time::SetTimeScale(1);
    E().RunFor(0.25);
    EXPECT_EQ(s->marks.size(), 2u);
}

// One second at full scale gives 1.0 / 0.02 = 50 steps; the next second at half scale adds 0.5 /
// 0.02 = 25, making 75.
TEST_F(EngineCoroutineTest, FixedStepsFollowScaledTime) {
    Sequencer* s = MakeSequencer();
    E().RunFor(1.0);
    EXPECT_EQ(s->fixed_steps, 50);
    Time::SetTimeScale(0.5f);
    E().RunFor(1.0);
    EXPECT_EQ(s->fixed_steps, 75);
    // A long frame counts at most kMaximumDeltaTime.
    Time::SetTimeScale(1);
    const int before = s->fixed_steps;
    // Moves the clock by 5 s ahead of a single frame, which makes that frame far longer than the
    // cap.
    E().GetVirtualClock()->Advance(5.0);
    E().RunFrame();
    EXPECT_EQ(s->fixed_steps - before, 16);  // 0.3333 s / 0.02 s
}

TEST_F(EngineCoroutineTest, StopByHandleAllAndWithTheObject) {
    Sequencer* s = MakeSequencer();
    int a = 0, b = 0;
    CoroutineHandle ha = s->StartCoroutine(s->Forever(&a));
    CoroutineHandle hb = s->StartCoroutine(s->Forever(&b));
    E().RunFrames(3);
    // One count at the start plus one for each of the three frames; b goes on for two more frames
    // after a is stopped and reaches 6.
    EXPECT_EQ(a, 4);
    s->StopCoroutine(ha);
    EXPECT_FALSE(ha.IsRunning());
    E().RunFrames(2);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 6);
    s->StopAllCoroutines();
    EXPECT_FALSE(hb.IsRunning());

    // Deactivating stops them; starting on an inactive object does nothing.
    CoroutineHandle hc = s->StartCoroutine(s->Forever(&a));
    EXPECT_TRUE(hc.IsRunning());
    s->GetGameObject()->SetActive(false);
    EXPECT_FALSE(hc.IsRunning());
    EXPECT_FALSE(s->StartCoroutine(s->Forever(&a)).IsRunning());
    s->GetGameObject()->SetActive(true);

    // Destroying the object ends them too.
    CoroutineHandle hd = s->StartCoroutine(s->Forever(&b));
    GameObject::Destroy(s->GetGameObject());
    E().RunFrames(2);
    // The handle may still be asked after its component is gone, and reports that nothing is
    // running.
    EXPECT_FALSE(hd.IsRunning());
    EXPECT_EQ(E().Coroutines().RunningCount(), 0u);
}

TEST_F(EngineCoroutineTest, EndOfFrameRunsAfterLateUpdate) {
    struct Late : Behaviour<Late> {
        std::vector<std::string>* order = nullptr;
        void LateUpdate() override { order->push_back("late"); }
    };
    std::vector<std::string> order;
    GameObject* g = GameObject::Create("G");
    // Must be set before the first frame, because LateUpdate writes through the pointer without
    // checking it.
    g->AddComponent<Late>()->order = &order;
    Sequencer* s = g->AddComponent<Sequencer>();
    s->StartCoroutine(s->EndOfFrame(&order));
    E().RunFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"late", "end of frame"}));
}

// Delayed and repeating calls.
TEST_F(EngineCoroutineTest, InvokeAndInvokeRepeating) {
    Sequencer* s = MakeSequencer();
    int once = 0, ticks = 0;
    s->Invoke("Once", 0.5f, [&] { ++once; });
    s->InvokeRepeating("Tick", 0.1f, 0.3f, [&] { ++ticks; });
    EXPECT_TRUE(s->IsInvoking("Once"));
    EXPECT_TRUE(s->IsInvoking());
    E().RunFor(0.45);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(ticks, 2);  // 0.1, 0.4
    E().RunFor(0.1);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(s->IsInvoking("Once"));
    E().RunFor(0.3);
    EXPECT_EQ(ticks, 3);  // 0.7
    // Cancelled at 0.85 s, ahead of the tick due at 1.0 s, so the count stays at 3 through the
    // following second.
    s->CancelInvoke("Tick");
    EXPECT_FALSE(s->IsInvoking("Tick"));
    E().RunFor(1.0);
    EXPECT_EQ(ticks, 3);

    // By name after DefineMethod; unknown names are ignored; they stop with the component.
    s->DefineMethod("Named", [&] { ++once; });
    // A delay of zero still waits for a frame instead of calling from within Invoke. That is why
    // the repeating call below, destroyed before the next frame, adds nothing to the count.
    s->Invoke("Named", 0);
    s->Invoke("Missing", 0);
    E().RunFrame();
    EXPECT_EQ(once, 2);
    s->InvokeRepeating("Named", 0, 0.1f);
    GameObject::Destroy(s->GetGameObject());
    E().RunFor(1.0);
    EXPECT_EQ(once, 2);
    EXPECT_EQ(E().Invokes().Count(), 0u);
}

// Unlike coroutines, which end when their object is deactivated, a pending invoke survives it and
// fires at 0.2 s.
TEST_F(EngineCoroutineTest, InvokeKeepsGoingOnInactiveObjects) {
    Sequencer* s = MakeSequencer();
    int n = 0;
    s->Invoke("Later", 0.2f, [&] { ++n; });
    s->GetGameObject()->SetActive(false);
    E().RunFor(0.3);
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace korvani::engine

namespace korvani::engine {
namespace {

// Destroys its own object from inside its coroutine, the case where freeing it at once would pull
// the members away from code that is still running.
class SelfDestroyer : public Behaviour<SelfDestroyer> {
  public:
    int after = 0;
    Coroutine Run() {
        co_await NextFrame();
        GameObject::DestroyImmediate(GetGameObject());  // inside a frame: deferred
        ++after;                                        // still safe to touch members
        co_await NextFrame();
        ++after;  // never reached: the object is gone
    }
};

TEST_F(EngineCoroutineTest, DestroyImmediateFromACoroutineWaitsForTheFrameEnd) {
    GameObject* g = GameObject::Create("Doomed");
    auto* d = g->AddComponent<SelfDestroyer>();
    d->StartCoroutine(d->Run());
    // Taken while the object is alive, so the test can ask about it afterwards without touching g,
    // which is dangling by then.
    Ref<GameObject> ref(g);
    E().RunFrame();
    EXPECT_FALSE(ref);
    E().RunFrames(2);
    // The coroutine was suspended at its second wait when the object went, so it must be dropped
    // from the scheduler, not left waiting.
    EXPECT_EQ(E().Coroutines().RunningCount(), 0u);
}

TEST_F(EngineCoroutineTest, TimeFollowsTheVirtualClockAndScale) {
    struct Probe : Behaviour<Probe> {
        std::vector<float> deltas;
        void Update() override { deltas.push_back(Time::DeltaTime()); }
    };
    auto* p = GameObject::Create("P")->AddComponent<Probe>();
    E().RunFrames(2);
    Time::SetTimeScale(0.5f);
    E().RunFrame();
    ASSERT_EQ(p->deltas.size(), 3u);
    EXPECT_NEAR(p->deltas[0], 1.0 / 60, 1e-6);
    EXPECT_NEAR(p->deltas[2], 0.5 / 60, 1e-6);
    EXPECT_NEAR(Time::UnscaledDeltaTime(), 1.0 / 60, 1e-6);
    // Two full frames and one at half scale add up to 2.5 / 60 s of game time, while unscaled time
    // counts all three in full.
    EXPECT_NEAR(Time::TimeSinceStart(), 2.5 / 60, 1e-6);
    EXPECT_NEAR(Time::UnscaledTime(), 3.0 / 60, 1e-6);
    EXPECT_EQ(Time::FrameCount(), 3u);
}

// The copy has its own Sequencer but not the method table of the source, so "Hit" is an unknown
// name there and the call is ignored. Sharing it would let the copy run a lambda bound to the
// original's state.
TEST_F(EngineCoroutineTest, CopiesDoNotShareDefinedMethods) {
    Sequencer* s = MakeSequencer();
    int calls = 0;
    s->DefineMethod("Hit", [&] { ++calls; });
    GameObject* copy = GameObject::Instantiate(s->GetGameObject());
    copy->GetComponent<Sequencer>()->Invoke("Hit", 0);  // not defined on the copy
    E().RunFrame();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace korvani::engine
