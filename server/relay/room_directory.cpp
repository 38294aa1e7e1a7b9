/*
 * Keeps, for each lobby, the last published summary of its rooms and a count of seats promised to
 * random joins still on their way. PickOrOpen chooses a room, or opens one, and adds a
 * reservation; Unreserve takes one back when the join arrives. Publish replaces the summary but
 * leaves that count alone. One mutex covers each operation whole, so two searches cannot both take
 * the last seat.
 */
#include "relay/room_directory.h"

#include "relay/matching.h"

namespace korvani::relay {

// Promised seats count as taken: with max_members 4 and 2 members, 1 reservation still fits and 2
// do not. A query.max_members of 0 accepts rooms of any size.
bool Fits(const RoomSummary& room, int reserved, const RandomQuery& query) {
    if (!room.open || !room.visible) return false;
    if (room.members + reserved >= room.max_members) return false;
    if (query.max_members > 0 && room.max_members != query.max_members) return false;
    return MatchesExpected(query.expected, room.properties);
}

bool MemoryRoomDirectory::Publish(const std::string& lobby, const RoomSummary& summary) {
    std::lock_guard lock(mu_);
    auto& rooms = lobbies_[lobby];
    // Finds the existing entry or adds one. old refers into it, so the comparison has to come
    // before the overwrite. A change to unpublished properties alone is stored but returns false.
    auto [it, added] = rooms.try_emplace(summary.name);
    const RoomSummary& old = it->second.summary;
    const bool listed_change = added || old.members != summary.members ||
                               old.open != summary.open || old.visible != summary.visible ||
                               old.published != summary.published ||
                               old.max_members != summary.max_members;
    it->second.summary = summary;
    return listed_change;
}

void MemoryRoomDirectory::Unlist(const std::string& lobby, const std::string& room) {
    std::lock_guard lock(mu_);
    auto found = lobbies_.find(lobby);
    if (found == lobbies_.end()) return;
    found->second.erase(room);
    if (found->second.empty()) lobbies_.erase(found);
}

void MemoryRoomDirectory::Unreserve(const std::string& lobby, const std::string& room) {
    std::lock_guard lock(mu_);
    auto found = lobbies_.find(lobby);
    if (found == lobbies_.end()) return;
    auto entry = found->second.find(room);
    // Stops at 0, as the entry may have been removed and added again since the seat was reserved.
    if (entry != found->second.end() && entry->second.reserved > 0) --entry->second.reserved;
}

std::optional<RoomSummary> MemoryRoomDirectory::Listing(const std::string& lobby,
                                                        const std::string& room) {
    std::lock_guard lock(mu_);
    auto found = lobbies_.find(lobby);
    if (found == lobbies_.end()) return std::nullopt;
    auto entry = found->second.find(room);
    if (entry == found->second.end()) return std::nullopt;
    return entry->second.summary;
}

std::vector<RoomSummary> MemoryRoomDirectory::Visible(const std::string& lobby,
                                                      std::size_t rooms_max) {
    std::vector<RoomSummary> out;
    std::lock_guard lock(mu_);
    auto found = lobbies_.find(lobby);
    if (found == lobbies_.end()) return out;
    for (const auto& [name, entry] : found->second) {
        if (out.size() >= rooms_max) break;
        if (entry.summary.visible) out.push_back(entry.summary);
    }
    return out;
}

IRoomDirectory::Pick MemoryRoomDirectory::PickOrOpen(const std::string& lobby,
                                                     const RandomQuery& query,
                                                     const Opening* opening) {
    // Held through opening->start() as well, so start must not wait for another thread that needs
    // this directory.
    std::lock_guard lock(mu_);
    auto found = lobbies_.find(lobby);
    Entry* best = nullptr;
    if (found != lobbies_.end()) {
        for (auto& [name, entry] : found->second) {
            if (!Fits(entry.summary, entry.reserved, query)) continue;
            if (!best) {
                best = &entry;
                if (!query.fill) break;
                continue;
            }
            // With fill, the fullest room wins, promised seats included; on a tie, such as 2 + 1
            // against 3 + 0, the earlier one stays.
            if (entry.summary.members + entry.reserved > best->summary.members + best->reserved)
                best = &entry;
        }
    }
    if (best) {
        ++best->reserved;
        return {Pick::Outcome::kFound, best->summary.name};
    }
    if (!opening) return {Pick::Outcome::kNone, ""};
    // Still under the lock: the next search of this lobby waits here and then finds the opening.
    if (!opening->start()) return {Pick::Outcome::kNotOpened, ""};
    // Written after start succeeded, so a failed opening leaves no entry. The one reservation is
    // the opener's own seat.
    auto& entry = lobbies_[lobby][opening->listing.name];
    entry.summary = opening->listing;
    entry.reserved = 1;
    return {Pick::Outcome::kOpened, opening->listing.name};
}

}  // namespace korvani::relay
