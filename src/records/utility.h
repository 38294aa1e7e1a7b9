#pragma once

// Utility: the process-wide match values that are not persisted (the player count and the
// offline players' names and colours) and the enumerations shared across the match code.
// Client main thread only; Reset() restores the start-up state for tests.

#include <string>
#include <utility>
#include <vector>

#include "records/record.h"

namespace korvani::records {

struct Utility {
    enum class ColorIndex : int { Red = 0, Green = 1, Yellow = 2, Blue = 3 };
    enum class PlayerList : int { Player2 = 2, Player3 = 3, Player4 = 4 };
    enum class PlayerAlignment : int { Left = 0, Right = 1 };
    enum class DiceAlignment : int { Bottom = 0, Top = 1 };
    enum class MaterialType : int {
        Cell = 0,
        Cell_Home = 1,
        Pin_Box = 2,
        Pin_Home_Bg = 3,
        WinBox = 4,
        PinTexture = 5,
        Lock = 6,
        Arrow = 7,
    };
    // The kind of an entry fee.
    enum class GameMode : int { None = 0, Online = 1, Private = 2 };
    // Paid or free play chosen in the lobby (stored by name under "playMode").
    enum class PlayMode : int { NONE = 0, PAID = 1, FREE = 2 };

    using NameList = std::vector<std::pair<int, std::string>>;
    using ColorList = std::vector<std::pair<int, int>>;

    // Players in the current game.
    static inline int NumberOfPlayersPlaying = 2;

    // (index, name) of the offline players; on first use "Player 1" to "Player 4" for 0 to 3.
    static const NameList& GetPlayerNameList();
    static void SetPlayerNameList(NameList list);
    // (index, colour) of the offline players; on first use (0,0), (1,1), (2,2), (3,3).
    static const ColorList& GetPlayerSeletedColorList();
    static void SetPlayerSeletedColorList(ColorList list);

    static void Reset();

  private:
    static inline NameList player_name_list_;
    static inline ColorList player_selected_color_list_;
};

KORVANI_ENUM(Utility::ColorIndex, Red, Green, Yellow, Blue)
KORVANI_ENUM(Utility::PlayerList, Player2, Player3, Player4)
KORVANI_ENUM(Utility::PlayerAlignment, Left, Right)
KORVANI_ENUM(Utility::DiceAlignment, Bottom, Top)
KORVANI_ENUM(Utility::MaterialType, Cell, Cell_Home, Pin_Box, Pin_Home_Bg, WinBox, PinTexture, Lock,
             Arrow)
KORVANI_ENUM(Utility::GameMode, None, Online, Private)
KORVANI_ENUM(Utility::PlayMode, NONE, PAID, FREE)

}  // namespace korvani::records
