#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"

namespace korvani::engine {

// Delayed and repeating calls by name (Component::Invoke and friends), on scaled game time.
// Entries whose component is freed are dropped. A call may schedule or cancel calls, its own
// included. Owner: Engine. Main thread only.
class InvokeScheduler {
  public:
    void Schedule(Component* owner, const std::string& name, double due_time, double period,
                  std::function<void()> fn);
    void Cancel(const Component* owner, const std::string& name);
    void CancelAll(const Component* owner);
    bool IsInvoking(const Component* owner, const std::string& name) const;
    bool IsInvoking(const Component* owner) const;
    // Runs every call due at `now` (a repeating one at most once per frame per period passed).
    void Run(double now);
    std::size_t Count() const { return entries_.size(); }

  private:
    struct Entry {
        Ref<Component> owner;
        const Component* key;
        std::string name;
        double due;
        double period;  // <= 0: once
        std::function<void()> fn;
        std::uint64_t id;
        bool cancelled = false;
    };
    std::vector<Entry> entries_;
    std::uint64_t next_id_ = 1;
};

}  // namespace korvani::engine
