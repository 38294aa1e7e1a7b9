#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvani::engine {
class Engine;
class GameObject;
}  // namespace korvani::engine

namespace korvani::match {

class GameController;
class PinHandeller;

// Drives a match of the Game scene without a window and without waiting: the dice values come
// from a queue the caller fills (then from a seeded generator), taps go through the engine's
// input queue and ray casts exactly as a pointer's would, and the board can be read back. Works
// on the engine's virtual clock; used by the scene tests and by tools. Main thread.
class MatchDriver {
  public:
    explicit MatchDriver(engine::Engine& engine, std::uint64_t seed = 1);

    enum class Opponents { kPeople, kComputer };
    // Loads the Game scene for an offline match of `players` (2..4), people on one device or
    // seat 0 against the computer, and runs until seat 0 may roll.
    bool StartOfflineMatch(int players, Opponents opponents, int token_color = 0);
    bool StartLocalMatch(int players, int token_color = 0) {
        return StartOfflineMatch(players, Opponents::kPeople, token_color);
    }

    // Loads the Game scene of an online match (nothing is set up until the events arrive).
    bool StartOnlineScene();

    // Makes the current Game scene draw its dice from this driver (the queue, then the seeded
    // generator); for a scene loaded some other way, such as from a lobby dialog.
    bool TakeOverDice();

    // The next dice values drawn (each 1..6); afterwards values come from the seeded generator.
    void QueueDice(std::initializer_list<int> values);
    void QueueDice(int value) { QueueDice({value}); }

    GameController* Controller() const;
    PinHandeller* Pin(int seat, int pin) const;
    PinHandeller* Pin(const std::string& name) const;

    // Taps the dice of the seat on turn / the named pin ("Pin<seat>_<n>") through the pointer.
    bool TapDice();
    bool TapPin(const std::string& name);
    bool TapPin(int seat, int pin);
    // Taps the middle of a canvas object (a button, a toggle) through the pointer, so whatever is
    // drawn over it there takes the tap instead, as it would from a finger.
    bool TapUi(const engine::GameObject* object);
    // Presses the back key for one frame.
    void PressBack();

    // The seat on turn may roll: its dice shown, no roll, move or walk under way.
    bool CanRoll() const;
    // The move-direction dialog waits for the person's choice.
    bool DirectionAsked() const;
    // Pins offered to a tap right now.
    std::vector<PinHandeller*> OfferedPins() const;
    bool ResultShown() const;
    // Runs frames until the condition holds (at most max_seconds of virtual time).
    bool RunUntil(const std::function<bool()>& condition, double max_seconds = 30);
    // Runs until a roll may be made, pins are offered, a direction is asked, or the result shows.
    bool RunUntilDecision(double max_seconds = 30);
    void RunFor(double seconds);
    double Now() const;

    // Board indexes of all sixteen pins, seat by seat.
    std::array<int, 16> BoardIndexes() const;
    // "seat:idx idx idx idx | ..." for failure messages.
    std::string BoardText() const;

  private:
    engine::Engine& engine_;
    std::shared_ptr<std::deque<int>> queue_;
    std::uint64_t seed_;
};

}  // namespace korvani::match
