#pragma once

#include <memory>
#include <vector>

#include "engine/tween.h"

namespace korvani::engine {

// The engine's list of top-level tweens and sequences, stepped once per frame after the
// coroutines. Tweens added during a step start on the next one. Owner: Engine. Main thread.
class TweenManager {
  public:
    TweenManager();
    ~TweenManager();
    void Add(const std::shared_ptr<detail::TweenCore>& core);
    void Remove(const detail::TweenCore* core);
    void Update(float scaled_dt, float unscaled_dt);
    int Kill(const void* target, bool complete);
    int KillAll(bool complete);
    int PlayingCount() const;
    bool IsTweening(const void* target) const;

  private:
    std::vector<std::shared_ptr<detail::TweenCore>> tweens_;
    std::vector<std::shared_ptr<detail::TweenCore>> added_;
    bool updating_ = false;
};

}  // namespace korvani::engine
