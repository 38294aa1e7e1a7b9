/*
 * Checks how tweens change properties over time. Each test starts tweens on obj_, its components
 * or a local variable, lets the virtual clock run with RunFor and compares the result with a value
 * worked out by hand. The times of successive RunFor calls add up. Outside the table of eases,
 * linear easing is used where an exact midway value is expected, since it turns elapsed time
 * straight into progress.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

class EngineTweenTest : public EngineTest {
  protected:
    GameObject* obj_ = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        obj_ = GameObject::Create("Target");
    }
    float X() const { return obj_->LocalPosition().x; }
};

// The expected value can leave the range 0 to 1: the back eases go past the end or the start, so X
// reaches 10.87698 or -0.87698 here.
struct EaseCase {
    Ease ease;
    float at;        // fraction of the duration
    float expected;  // eased progress
};

TEST_F(EngineTweenTest, EasesAtGivenTimes) {
    const EaseCase cases[] = {
        {Ease::kLinear, 0.25f, 0.25f},       {Ease::kOutQuad, 0.5f, 0.75f},
        {Ease::kInOutQuad, 0.25f, 0.125f},   {Ease::kInOutQuad, 0.75f, 0.875f},
        {Ease::kInOutSine, 0.5f, 0.5f},      {Ease::kInOutSine, 0.25f, 0.146447f},
        {Ease::kOutBack, 0.5f, 1.087698f},   {Ease::kInBack, 0.5f, -0.087698f},
        {Ease::kOutBounce, 0.5f, 0.765625f}, {Ease::kOutBounce, 1.0f, 1.0f},
    };
    for (const EaseCase& c : cases) {
        obj_->SetLocalPosition({0, 0, 0});
        // The previous case may have stopped partway, and its tween would still be moving X.
        Tweens::KillAll();
        DOLocalMoveX(obj_, 10, 1.2f).SetEase(c.ease);
        // For kOutQuad at half time this runs 0.6 s: progress is 1 - 0.5 * 0.5 = 0.75, so X is
        // 7.5.
        E().RunFor(1.2 * c.at);
        EXPECT_NEAR(X(), 10 * c.expected, 1e-3)
            << "ease " << static_cast<int>(c.ease) << " at " << c.at;
    }
}

TEST_F(EngineTweenTest, EndlessYoyoAndRestartLoops) {
    auto yoyo = DOLocalMoveX(obj_, 10, 1).SetEase(Ease::kLinear).SetLoops(-1, LoopType::kYoyo);
    E().RunFor(0.5);
    EXPECT_NEAR(X(), 5, 1e-3);
    E().RunFor(0.75);  // 1.25: on the way back
    EXPECT_NEAR(X(), 7.5, 1e-3);
    E().RunFor(1.0);  // 2.25: forward again
    EXPECT_NEAR(X(), 2.5, 1e-3);
    EXPECT_TRUE(yoyo.IsActive());
    // An endless tween would keep moving X during the next check.
    yoyo.Kill();

    obj_->SetLocalPosition({0, 0, 0});
    bool completed = false;
    DOLocalMoveX(obj_, 10, 1)
        .SetEase(Ease::kLinear)
        .SetLoops(2, LoopType::kRestart)
        .OnComplete([&] { completed = true; });
    E().RunFor(1.25);
    EXPECT_NEAR(X(), 2.5, 1e-3);  // the second loop starts over
    EXPECT_FALSE(completed);
    // 2.0 in total, the end of the second loop: a restart loop stays at the end value.
    E().RunFor(0.75);
    EXPECT_NEAR(X(), 10, 1e-3);
    EXPECT_TRUE(completed);

    // Two yoyo loops end where they started.
    obj_->SetLocalPosition({0, 0, 0});
    // Counted, not just flagged, so that a second call in the spare second after the end would
    // show.
    int done = 0;
    DOLocalMoveX(obj_, 4, 0.5f).SetLoops(2, LoopType::kYoyo).OnComplete([&] { ++done; });
    E().RunFor(2);
    EXPECT_NEAR(X(), 0, 1e-4);
    EXPECT_EQ(done, 1);
}

TEST_F(EngineTweenTest, SequenceAppendJoinIntervalCallback) {
    int called = 0;
    Sequence s = Tweens::NewSequence();
    s.Append(DOLocalMoveX(obj_, 10, 1).SetEase(Ease::kLinear))
        .Append(DOLocalMoveY(obj_, 5, 0.5f).SetEase(Ease::kLinear))
        .Join(DOScale(obj_, 2.0f, 0.5f).SetEase(Ease::kLinear))
        .AppendInterval(0.5f)
        .AppendCallback([&] { ++called; });
    bool completed = false;
    s.OnComplete([&] { completed = true; });
    // 1 s for X, 0.5 s for Y with the joined scale alongside, and 0.5 s of interval; the callback
    // takes no time.
    EXPECT_FLOAT_EQ(s.Duration(), 2.0f);
    E().RunFor(0.5);
    EXPECT_NEAR(X(), 5, 1e-3);
    EXPECT_NEAR(obj_->LocalPosition().y, 0, 1e-6);
    E().RunFor(0.75);  // 1.25
    EXPECT_NEAR(X(), 10, 1e-3);
    // 0.25 s into the half second: Y is halfway to 5 and the scale halfway from 1 to 2.
    EXPECT_NEAR(obj_->LocalPosition().y, 2.5, 1e-3);
    EXPECT_NEAR(obj_->LocalScale().x, 1.5, 1e-3);
    E().RunFor(0.5);  // 1.75: in the interval
    EXPECT_EQ(called, 0);
    E().RunFor(0.3);
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(EngineTweenTest, DelayReadsStartValueLateAndStartsNextFrame) {
    DOLocalMoveX(obj_, 10, 1).SetEase(Ease::kLinear).SetDelay(0.5f);
    E().RunFor(0.25);
    obj_->SetLocalPosition({6, 0, 0});  // changed during the delay: becomes the start value
    E().RunFor(0.75);                   // 0.5 s into the tween
    // 6 plus half of the remaining 4; a start value read at creation would give 5.
    EXPECT_NEAR(X(), 8, 1e-3);
}

TEST_F(EngineTweenTest, KillTargetDestroyAndUnscaled) {
    bool completed = false;
    DOLocalMoveX(obj_, 10, 1).OnComplete([&] { completed = true; });
    DOScale(obj_, 3.0f, 1);
    E().RunFor(0.5);
    EXPECT_EQ(Tweens::Kill(obj_), 2);
    const float x = X();
    E().RunFor(1);
    // An exact comparison, because after Kill nothing may write X any more.
    EXPECT_EQ(X(), x);
    EXPECT_FALSE(completed);

    // Unscaled tweens run while time stands still; scaled ones wait.
    auto* group = obj_->AddComponent<CanvasGroup>();
    Time::SetTimeScale(0);
    DOFade(group, 0, 1).SetEase(Ease::kLinear).SetUpdate(true);
    DOLocalMoveX(obj_, 0, 1);
    E().RunFor(0.5);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-3);
    EXPECT_EQ(X(), x);
    Time::SetTimeScale(1);

    // A tween whose target is freed dies quietly.
    DOLocalMoveX(obj_, 100, 1);
    GameObject::Destroy(obj_);
    E().RunFor(0.5);
    // Neither move of 1 s could finish in the last 0.5 s, so a count of zero means that destroying
    // the target ended them.
    EXPECT_EQ(Tweens::PlayingCount(), 0);
}

TEST_F(EngineTweenTest, ShakeEndsOnTheStartValue) {
    obj_->SetLocalPosition({1, 2, 3});
    DOShakePosition(obj_, 0.5f, 0.3f);
    E().RunFor(0.2);
    EXPECT_NE(obj_->LocalPosition(), (Vec3{1, 2, 3}));
    // Up to 0.3 on each of three axes makes at most 0.3 times the root of 3, about 0.52, just
    // under the 0.54 allowed.
    EXPECT_LE(Vec3::Distance(obj_->LocalPosition(), {1, 2, 3}), 0.3f * 1.8f);
    E().RunFor(0.4);
    EXPECT_NEAR(Vec3::Distance(obj_->LocalPosition(), {1, 2, 3}), 0, 1e-5);
}

TEST_F(EngineTweenTest, FloatGetterSetterAndImageFill) {
    float value = 2;
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 4, 1).SetEase(Ease::kLinear);
    auto* img = obj_->AddComponent<Image>();
    img->fill_amount = 0;
    DOFillAmount(img, 1, 1).SetEase(Ease::kLinear);
    DOColor(img, Color{0, 0, 0, 1}, 1).SetEase(Ease::kLinear);
    E().RunFor(0.5);
    EXPECT_NEAR(value, 3, 1e-3);
    EXPECT_NEAR(img->fill_amount, 0.5f, 1e-3);
    EXPECT_NEAR(img->color.r, 0.5f, 1e-3);
}

}  // namespace
}  // namespace korvani::engine
