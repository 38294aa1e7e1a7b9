// A room for referee tests: virtual timers, every broadcast recorded with its receivers, members
// joined and dropped by hand, and a scripted backend that keeps a ledger so a test can check that
// stakes were taken once and prizes paid once. Single-threaded; no sockets, no sleeps.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "referee/dice.h"
#include "referee/wire.h"
#include "relay/plugin.h"

namespace korvani::referee::testing {

using relay::ActorNr;
using Json = nlohmann::json;

// Dice values from a script; 1 once the script runs out (a 1 rarely changes a position).
class ScriptedDice final : public DiceSource {
  public:
    explicit ScriptedDice(std::vector<int> values = {}) : values_(std::move(values)) {}
    int Roll() override {
        // The script is read to its end before fallback_ is asked, so setting fallback_ never
        // disturbs values still queued.
        if (next_ < values_.size()) return values_[next_++];
        return fallback_ ? fallback_() : 1;
    }
    std::string RandomHex(int bytes) override {
        // The number is the count of calls so far in decimal digits, padded with zeros to two
        // characters per byte: the first call with 4 bytes gives "00000001". Ids are therefore
        // repeatable between runs and differ from call to call.
        std::string s = std::to_string(++counter_);
        // The min keeps the unsigned subtraction from wrapping when the count has more digits than
        // asked for; the result is then longer than bytes * 2 instead of being cut.
        return std::string(static_cast<size_t>(bytes * 2) - std::min<size_t>(s.size(), bytes * 2),
                           '0') +
               s;
    }
    // Added values go behind the unread ones. If the script had already run out, the next roll
    // takes the first of them and the fallback is left again.
    void Push(std::vector<int> more) { values_.insert(values_.end(), more.begin(), more.end()); }
    std::function<int()> fallback_;

  private:
    std::vector<int> values_;
    size_t next_ = 0;
    int counter_ = 0;
};

// The backend's money side, as far as the referee can see it.
class FakeBackend {
  public:
    double fee = 10, win1 = 18, win2 = 0;
    std::set<std::string> short_users;
    bool down = false;  // every call goes unanswered
    int drop_next = 0;  // the next N calls go unanswered
    bool bet_known = true;
    std::string bet_type = "Online";  // the fee entry's list ("Private" for friends' tables)
    // Team-up rooms: the pairs the backend's share codes made ([creator, partner]), the entry.
    std::vector<std::vector<std::string>> team_pairs;
    std::string team_bet_id;
    std::map<std::string, double> balance;  // by user id; starts at 100
    int stakes_taken = 0, settles_done = 0, refunds_done = 0;
    std::map<std::string, Json> last_body;  // by path

    // Returns nullopt for a call that gets no answer. The body is recorded before that is decided,
    // so last_body also shows requests that went unanswered, while the ledger stays untouched by
    // them.
    std::optional<Json> Answer(const std::string& path, const Json& body) {
        last_body[path] = body;
        if (down) return std::nullopt;
        // Counts down only while `down` is false, because the check above returns first.
        if (drop_next > 0) {
            --drop_next;
            return std::nullopt;
        }
        if (path == "internal/bet") {
            if (!bet_known) return Json{{"Ok", false}, {"Message", "Unknown bet"}};
            return Json{{"Ok", true},
                        {"BetId", body["BetId"]},
                        {"Type", bet_type},
                        {"BetAmt", fee},
                        {"WinAmt", win1}};
        }
        if (path == "internal/match/stake") {
            const std::string id = body["MatchId"];
            Json short_list = Json::array();
            for (auto& u : body["Players"])
                if (short_users.count(u)) short_list.push_back(u);
            // One short player refuses the whole stake, before any balance has changed.
            if (!short_list.empty())
                return Json{{"Ok", false}, {"Message", "Short"}, {"Short", short_list}};
            // Keyed by match id: a repeated stake gets the same Ok answer but charges nobody and
            // leaves stakes_taken alone, so a retry after a lost answer can be told from a double
            // charge.
            if (!staked_.count(id)) {
                staked_[id] = body["Players"];
                for (auto& u : body["Players"])
                    Balance(u) -= fee;
                ++stakes_taken;
            }
            return Json{{"Ok", true}, {"BetAmt", fee}, {"Winner1st", win1}, {"Winner2nd", win2}};
        }
        if (path == "internal/match/settle") {
            const std::string id = body["MatchId"];
            Json payouts = Json::array();
            // The first settle closes the match, even one that was never staked. Later calls skip
            // this block and answer with the payouts recorded then, whatever ranks they carry.
            if (!settled_.count(id)) {
                settled_.insert(id);
                ++settles_done;
                // Balances move only for a match whose stake was taken and not given back;
                // otherwise the settle counts but its payout list stays empty.
                if (staked_.count(id) && !refunded_.count(id))
                    for (auto& r : body["Ranks"]) {
                        // Places below the second are paid nothing yet still get an entry: with
                        // prizes of 30 and 10, ranks 1 to 4 record 30, 10, 0 and 0.
                        double amount = r["Rank"] == 1 ? win1 : (r["Rank"] == 2 ? win2 : 0);
                        if (amount > 0) Balance(r["UserId"]) += amount;
                        paid_[id].push_back({{"UserId", r["UserId"]}, {"Amount", amount}});
                    }
            }
            for (auto& p : paid_[id])
                payouts.push_back(p);
            return Json{{"Ok", true}, {"Payouts", payouts}};
        }
        if (path == "internal/match/refund") {
            const std::string id = body["MatchId"];
            // Settle and refund exclude each other: a settled match refuses its refund here, and a
            // refunded one pays no prizes above.
            if (settled_.count(id)) return Json{{"Ok", false}, {"Message", "settled"}};
            if (staked_.count(id) && !refunded_.count(id)) {
                refunded_.insert(id);
                ++refunds_done;
                // Gives back the fee as it stands now, not as it stood at the stake, so a test
                // must keep `fee` unchanged between the two for the balances to even out.
                for (auto& u : staked_[id])
                    Balance(u) += fee;
            }
            return Json{{"Ok", true}};
        }
        if (path == "internal/teamup") {
            Json pairs = Json::array();
            // Each pair needs at least its creator, whose id makes the share code: {"a1", "a2"}
            // becomes "code-a1".
            for (const auto& p : team_pairs)
                pairs.push_back({{"ShareCode", "code-" + p[0]}, {"Users", p}});
            return Json{
                {"Ok", true}, {"BetId", team_bet_id}, {"GameMode", "Classic"}, {"Pairs", pairs}};
        }
        if (path == "internal/gift") return Json{{"Ok", true}, {"Gold", 90}, {"Cost", 5}};
        return Json{{"Ok", true}};
    }
    // The account is opened at 100 on first use, even when a test merely reads it. The reference
    // stays valid as other users are added, since map entries do not move.
    double& Balance(const std::string& user) {
        auto it = balance.find(user);
        if (it == balance.end()) it = balance.emplace(user, 100.0).first;
        return it->second;
    }

  private:
    // The Players list of each stake by match id, kept so that a refund reaches the same users who
    // were charged.
    std::map<std::string, Json> staked_;
    std::set<std::string> settled_, refunded_;
    std::map<std::string, std::vector<Json>> paid_;
};

struct Sent {
    std::uint8_t code;
    Json content;
    std::vector<ActorNr> to;  // empty: every active member
    std::chrono::steady_clock::time_point at;
    std::string raw;  // the content text exactly as sent
    // An empty receiver list matches any actor number, so a broadcast also counts as reaching
    // someone who had not joined yet or had already gone.
    bool Reaches(ActorNr a) const {
        return to.empty() || std::find(to.begin(), to.end(), a) != to.end();
    }
};

// The referee calls out through the IRoom half; a test pushes events in through the driving half.
// Nothing happens by itself: timers and backend answers wait for Advance. `plugin` is not owned
// and must be set before the first Join, Raise or Drop.
class FakeRoom final : public relay::IRoom {
  public:
    std::string name = "Classic_2612230900000001u1";
    std::string lobby = "multiplayer_free_Classic_0_2";
    int max_members = 2;
    Json props = Json::object();
    std::map<ActorNr, relay::MemberInfo> members;
    std::vector<Sent> sent;
    std::vector<std::pair<ActorNr, std::string>> removed;
    std::vector<std::string> rejoin_users;
    bool open = true;
    FakeBackend backend;
    int backend_latency_ms = 5;
    relay::IRoomPlugin* plugin = nullptr;

    // ---- IRoom
    const std::string& Name() const override { return name; }
    const std::string& Lobby() const override { return lobby; }
    int MaxMembers() const override { return max_members; }
    const Json& Properties() const override { return props; }
    // Lists members in order of actor number and includes the inactive ones.
    std::vector<relay::MemberInfo> Members() const override {
        std::vector<relay::MemberInfo> out;
        for (auto& [a, m] : members)
            out.push_back(m);
        return out;
    }
    // A merge patch: keys not named stay, nested objects are merged, and a null value removes its
    // key.
    void SetProperties(const Json& changed) override { props.merge_patch(changed); }
    void SetOpen(bool value) override { open = value; }
    void RaiseEvent(std::uint8_t code, std::string content,
                    std::span<const ActorNr> to = {}) override {
        // Throws on malformed text, and has to come before the text is moved into the record
        // below.
        Json parsed = Json::parse(content);  // the referee must always send valid JSON
        sent.push_back(
            {code, parsed, std::vector<ActorNr>(to.begin(), to.end()), now_, std::move(content)});
    }
    // Only records and erases; the plugin gets no OnLeft for a member it removed itself.
    void RemoveMember(ActorNr actor, const std::string& reason) override {
        removed.emplace_back(actor, reason);
        members.erase(actor);
    }
    void SetRejoinUsers(std::vector<std::string> users) override {
        rejoin_users = std::move(users);
    }
    TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
        // Ids start at 1 and are not reused, so cancelling a timer that has already fired finds
        // nothing and does no harm.
        const TimerId id = ++next_timer_;
        timers_[id] = {now_ + delay, std::move(fire)};
        return id;
    }
    void CancelTimer(TimerId id) override { timers_.erase(id); }
    // Time that passes with every read of the clock: a server so slow or so busy that time
    // runs out while the referee thinks. 0: the clock stands still between timers.
    std::chrono::microseconds clock_read_cost{0};
    std::chrono::steady_clock::time_point Now() const override {
        // The cost is added before the time is returned, so two reads in a row differ by exactly
        // one cost.
        now_ += clock_read_cost;
        return now_;
    }
    // When set, backend calls go here instead of the scripted backend (a real one).
    std::function<std::optional<Json>(const std::string&, const Json&)> remote;
    void CallBackend(const std::string& path, Json body, BackendDone done) override {
        calls.push_back({path, body});
        // The ledger changes at once, but the answer, or the lack of one, is delivered by a timer.
        // `done` thus never runs inside CallBackend, and a test can act while the call is in
        // flight.
        auto answer = remote ? remote(path, body) : backend.Answer(path, body);
        StartTimer(std::chrono::milliseconds(backend_latency_ms),
                   [done = std::move(done), answer] { done(answer); });
    }
    std::vector<std::pair<std::string, Json>> calls;

    // ---- driving
    relay::MemberInfo& Join(ActorNr actor, const std::string& user, bool master = false,
                            Json properties = Json::object()) {
        // The profile is stored as JSON text inside a string, not as a nested object.
        if (!properties.contains("user_profile"))
            properties["user_profile"] = Json{{"userName", "name-" + user}}.dump();
        // Stored before OnJoined, so the plugin already finds the newcomer in Members().
        members[actor] = relay::MemberInfo{actor, user, true, master, properties};
        plugin->OnJoined(members[actor], false);
        return members[actor];
    }
    void Rejoin(ActorNr actor) {
        members[actor].active = true;
        plugin->OnJoined(members[actor], true);
    }
    void Drop(ActorNr actor, bool inactive) {
        // Copied first because the entry may be erased below. The plugin is told last, when the
        // member list already shows the departure.
        relay::MemberInfo m = members[actor];
        m.active = false;
        if (inactive)
            members[actor].active = false;
        else
            members.erase(actor);
        plugin->OnLeft(m, inactive);
    }
    void Raise(ActorNr actor, Ev code, const std::string& content) {
        plugin->OnEvent(actor, Code(code), content);
    }
    void Raise(ActorNr actor, Ev code, const Json& content) { Raise(actor, code, content.dump()); }
    void Init(ActorNr actor) {
        Raise(actor, Ev::SEND_GAME_INIT, Json{{"UserId", members[actor].user_id}});
    }

    // Fires every timer due within `ms`, in time order, with the clock at each timer's time.
    void Advance(int ms) {
        const auto target = now_ + std::chrono::milliseconds(ms);
        // Searches afresh after each timer, since a callback may start or cancel others. With
        // Advance(10), a timer due at 5 that starts another 5 ms one sees that one fire at 10 in
        // the same call.
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= target &&
                    (next == timers_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers_.end()) break;
            // Reads of a costly clock may already have carried the time past this timer's due
            // time; the clock must not go back.
            now_ = std::max(now_, next->second.due);
            // Taken out of the map before it runs, so the callback is free to start or cancel
            // timers.
            auto fire = std::move(next->second.fire);
            timers_.erase(next);
            fire();
        }
        now_ = std::max(now_, target);
    }
    // Backend answers still on their way are timers too and are counted.
    size_t PendingTimers() const { return timers_.size(); }

    // Events reaching `actor` from index `from` on.
    std::vector<Sent> Inbox(ActorNr actor, size_t from = 0) const {
        std::vector<Sent> out;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].Reaches(actor)) out.push_back(sent[i]);
        return out;
    }
    std::vector<std::uint8_t> Codes(ActorNr actor, size_t from = 0) const {
        std::vector<std::uint8_t> out;
        for (auto& s : Inbox(actor, from))
            out.push_back(s.code);
        return out;
    }
    // The last event of `code` reaching `actor`, or null.
    const Sent* Last(ActorNr actor, Ev code) const {
        // Walks backwards; the test before the decrement ends the loop at zero without wrapping.
        // The pointer leads into `sent` and holds only until another event is recorded.
        for (size_t i = sent.size(); i-- > 0;)
            if (sent[i].code == Code(code) && sent[i].Reaches(actor)) return &sent[i];
        return nullptr;
    }
    int Count(Ev code, size_t from = 0) const {
        int n = 0;
        // Counts broadcasts, not deliveries: one event to four members is one.
        for (size_t i = from; i < sent.size(); ++i)
            n += sent[i].code == Code(code) ? 1 : 0;
        return n;
    }
    int CallCount(const std::string& path) const {
        int n = 0;
        // Counts every attempt, including unanswered ones, where the ledger's counters show only
        // what took effect.
        for (auto& c : calls)
            n += c.first == path ? 1 : 0;
        return n;
    }

  private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> fire;
    };
    std::map<TimerId, Timer> timers_;
    TimerId next_timer_ = 0;
    mutable std::chrono::steady_clock::time_point now_{};  // Now() may spend time
};

}  // namespace korvani::referee::testing
