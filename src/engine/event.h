#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace korvani::engine {

using ListenerId = std::uint64_t;

// A multicast notice: listeners are added and removed one by one (by the id Add returns) or all
// at once. Invoke works on a snapshot, so a listener may add or remove listeners (itself
// included) while the notice runs; a listener removed during the run is not called afterwards.
// Main thread only.
template <typename... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;

    ListenerId Add(Listener fn) {
        ListenerId id = ++last_id_;
        entries_.push_back({id, std::move(fn)});
        return id;
    }
    void Remove(ListenerId id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAll() { entries_.clear(); }
    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    void Invoke(Args... args) const {
        std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot) {
            if (!Contains(e.id)) continue;
            if (e.fn) e.fn(args...);
        }
    }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
    };
    bool Contains(ListenerId id) const {
        for (const Entry& e : entries_)
            if (e.id == id) return true;
        return false;
    }
    std::vector<Entry> entries_;
    ListenerId last_id_ = 0;
};

}  // namespace korvani::engine
