/*
 * Keeps process-wide lists of names and colours, filling each with its defaults when it is read
 * while empty, so Reset() only has to clear them.
 */
#include "records/utility.h"

namespace korvani::records {

const Utility::NameList& Utility::GetPlayerNameList() {
    if (player_name_list_.empty())
        player_name_list_ = {{0, "Player 1"}, {1, "Player 2"}, {2, "Player 3"}, {3, "Player 4"}};
    return player_name_list_;
}

// An empty list brings the defaults back on the next read.
void Utility::SetPlayerNameList(NameList list) {
    player_name_list_ = std::move(list);
}

const Utility::ColorList& Utility::GetPlayerSeletedColorList() {
    if (player_selected_color_list_.empty())
        player_selected_color_list_ = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    return player_selected_color_list_;
}

void Utility::SetPlayerSeletedColorList(ColorList list) {
    player_selected_color_list_ = std::move(list);
}

void Utility::Reset() {
    NumberOfPlayersPlaying = 2;
    player_name_list_.clear();
    player_selected_color_list_.clear();
}

}  // namespace korvani::records
