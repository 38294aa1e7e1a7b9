// A table of the fake room, a referee and its scripted dice, with helpers to seat players and
// play until something happens.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "fake_room.h"
#include "referee/referee.h"
#include "scripted_client.h"

namespace korvani::referee::testing {

// The referee logs every refusal; the tests provoke hundreds of them.
inline const int kQuietLogs = (spdlog::set_level(spdlog::level::warn), 0);

struct Table {
    FakeRoom room;
    ScriptedDice* dice = nullptr;
    RefereeConfig config;
    std::unique_ptr<Referee> referee;
    std::vector<std::unique_ptr<ScriptedClient>> clients;

    explicit Table(std::string lobby = "multiplayer_free_Classic_0_2", int seats = 2,
                   Json room_properties = Json::object(), std::vector<int> rolls = {}) {
        room.lobby = std::move(lobby);
        room.max_members = seats;
        room.props = std::move(room_properties);
        Create(std::move(rolls));
    }
    void Create(std::vector<int> rolls) {
        auto d = std::make_unique<ScriptedDice>(std::move(rolls));
        dice = d.get();
        referee = std::make_unique<Referee>(room, config, std::move(d));
        room.plugin = referee.get();
        referee->OnCreated();
        room.Advance(10);  // the bet lookup, when there is one
    }

    // A member that joins and sends SEND_GAME_INIT, followed by a scripted client.
    ScriptedClient& Seat(ActorNr actor, const std::string& user, bool master = false,
                         Json properties = Json::object()) {
        room.Join(actor, user, master, std::move(properties));
        clients.push_back(std::make_unique<ScriptedClient>(room, actor, user));
        clients.back()->mode = referee->state().mode;
        room.Init(actor);
        return *clients.back();
    }
    ScriptedClient& Client(ActorNr actor) {
        for (auto& c : clients)
            if (c->actor() == actor) return *c;
        throw std::runtime_error("no client");
    }

    // Lets every client answer what reached it, then moves the clock; until `done` or the time
    // runs out. Returns whether `done` became true.
    template <class Done>
    bool PlayUntil(Done done, int ms_max = 3'600'000, int step_ms = 50) {
        for (int t = 0; t <= ms_max; t += step_ms) {
            bool any = true;
            while (any) {
                any = false;
                for (auto& c : clients)
                    any |= c->Step();
            }
            if (done()) return true;
            room.Advance(step_ms);
        }
        return done();
    }
    void Settle(int ms = 200) {
        PlayUntil([] { return false; }, ms);
    }
};

inline Json PaidProps(const std::string& bet_id = "fee-10") {
    Json rp{{"LobbyName", "multiplayer_Classic_10_2"},
            {"BetId", bet_id},
            {"BetType", "Online"},
            {"GameMode", "Classic"},
            {"BetAmount", "10"},
            {"MaxPlayer", 2},
            {"GameRoom", "r"}};
    return Json{{"RoomProperties", rp.dump()}};
}

}  // namespace korvani::referee::testing
