#include "engine/invoke.h"

#include <algorithm>

namespace korvani::engine {

void InvokeScheduler::Schedule(Component* owner, const std::string& name, double due_time,
                               double period, std::function<void()> fn) {
    entries_.push_back(
        {Ref<Component>(owner), owner, name, due_time, period, std::move(fn), next_id_++});
}

void InvokeScheduler::Cancel(const Component* owner, const std::string& name) {
    for (Entry& e : entries_)
        if (e.key == owner && e.name == name) e.cancelled = true;
}

void InvokeScheduler::CancelAll(const Component* owner) {
    for (Entry& e : entries_)
        if (e.key == owner) e.cancelled = true;
}

bool InvokeScheduler::IsInvoking(const Component* owner, const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return !e.cancelled && e.key == owner && e.name == name && e.owner.Get();
    });
}

bool InvokeScheduler::IsInvoking(const Component* owner) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return !e.cancelled && e.key == owner && e.owner.Get();
    });
}

void InvokeScheduler::Run(double now) {
    // Calls made by a call land at the end of entries_; take the due ones by id first so an
    // entry scheduled now for "now" still waits for the next frame's look.
    std::vector<std::uint64_t> due;
    for (const Entry& e : entries_)
        if (!e.cancelled && e.due <= now + 1e-9) due.push_back(e.id);
    for (std::uint64_t id : due) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end() || it->cancelled) continue;
        if (!it->owner.Usable()) {
            it->cancelled = true;
            continue;
        }
        std::function<void()> fn = it->fn;
        if (it->period > 0) {
            it->due += it->period;
            if (it->due <= now) it->due = now + it->period;  // a long frame runs it once
        } else {
            it->cancelled = true;
        }
        // `it` may be invalid after the call (the call can schedule more).
        if (fn) fn();
    }
    std::erase_if(entries_, [](const Entry& e) { return e.cancelled || !e.owner.Get(); });
}

}  // namespace korvani::engine
