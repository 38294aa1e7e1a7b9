#pragma once

#include <array>
#include <vector>

#include "engine/object.h"

namespace korvani::match {

class PinHandeller;

// The parent object of one seat's four pins and the owner of that seat's route: `PinPath` entry
// k is the cell a pin with board index k stands on (58 entries, 0..57). `ContanerIndex` is the
// seat's position (the number the rules authority knows it by). The two counters are the dice
// rules' per-seat memory. Owner: the Game scene. Main thread.
class PinContainerHandller : public engine::Behaviour<PinContainerHandller> {
  public:
    std::vector<engine::GameObject*> PinPath;
    std::array<PinHandeller*, 4> Pins{};
    int ContanerIndex = 0;
    int GetPlayerTurnCount = 0;
    int GetPlayerSixCount = 0;
    bool IsEnableCustomPos = false;

    // Shifts the route cells once (see Awake): +0.32 along x, or -0.32 along z for cells in an
    // up-down arm.
    void Awake() override;

    engine::GameObject* RouteCell(int board_index) const;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool shifted_ = false;
};

}  // namespace korvani::match
