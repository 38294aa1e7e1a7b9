// The colour a player chooses in the offline and computer dialogs, as the board then draws it:
// the chosen colour is the first player's everywhere (yard, pins, home column, centre, panel,
// dice frame), and the other seats follow round the board from it. Read back from the pixels
// the SDL back end draws offscreen, not from the controllers' fields.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "drawn_screen.h"
#include "engine/coords.h"
#include "engine/sdl/sdl_render.h"
#include "engine/world_components.h"
#include "lobby_fixture.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "online/mode_dialogs.h"

namespace korvani::online::testing {
namespace {

// Hue in degrees and saturation of a colour.
std::pair<float, float> HueSaturation(engine::Color c) {
    const float hi = std::max({c.r, c.g, c.b});
    const float lo = std::min({c.r, c.g, c.b});
    const float d = hi - lo;
    if (hi <= 0 || d <= 0) return {0, 0};
    float h = 0;
    if (hi == c.r)
        h = 60 * std::fmod((c.g - c.b) / d, 6.0f);
    else if (hi == c.g)
        h = 60 * ((c.b - c.r) / d + 2);
    else
        h = 60 * ((c.r - c.g) / d + 4);
    if (h < 0) h += 360;
    return {h, d / hi};
}

// Which of the four seat colours `c` is nearest to by hue (the pieces are drawn shaded); -1 for
// a colourless pixel (white cells, grey shadows).
int NearestSeatColour(const match::GameController& gc, engine::Color c) {
    const auto [hue, saturation] = HueSaturation(c);
    if (saturation < 0.35f) return -1;
    int best = -1;
    float best_d = 360;
    for (int i = 0; i < 4; ++i) {
        const float seat_hue = HueSaturation(gc.CellMaterial[static_cast<std::size_t>(i)]).first;
        float d = std::abs(seat_hue - hue);
        d = std::min(d, 360 - d);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best_d < 25 ? best : -1;
}

// Where each coloured piece of a seat is drawn, named for failure messages.
std::vector<std::pair<std::string, engine::Vec3>> SeatPieces(match::PlayerController& seat) {
    std::vector<std::pair<std::string, engine::Vec3>> pieces;
    // The yard's rim, clear of its four spots.
    const engine::Vec3 yard = seat.PinsHome->Position();
    pieces.emplace_back("yard", engine::Vec3{yard.x + 6.4f, yard.y, yard.z});
    pieces.emplace_back("home column", seat.WinBoxPath[2]->Position());
    // The panel's frame beside the name, clear of the avatar and the texts.
    const engine::Vec3 panel = seat.ImgProfileContainer->GetGameObject()->Position();
    pieces.emplace_back("panel", engine::Vec3{panel.x, panel.y, panel.z - 2.6f});
    pieces.emplace_back("pin", seat.Pins[0]->GetGameObject()->Position());
    // The dice's frame, shown for the seat on turn: its rim beside the dice.
    if (seat.DiceObject && seat.DiceObject->ActiveInHierarchy()) {
        const engine::Vec3 frame = seat.DiceObject->FindChild("DiceFrame")->Position();
        pieces.emplace_back("dice frame", engine::Vec3{frame.x + 2.6f, frame.y, frame.z});
    }
    return pieces;
}

struct Case {
    const char* dialog;  // "offline" or "computer"
    int chosen;          // 0 Red .. 3 Blue
    int seat2_colour;    // the second player's colour (seat 2 in a game of two)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.dialog << " colour " << c.chosen;
}

class SeatColoursTest : public LobbyFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(SeatColoursTest, TheBoardDrawsEachSeatInTheColourItWasGiven) {
    const Case& c = GetParam();
    engine::SceneManager::RegisterScene("Game", [] { match::BuildGameScene(); });
    std::array<engine::Toggle*, 4> colours{};
    engine::Button* start = nullptr;
    if (std::string(c.dialog) == "offline") {
        Lobby()->BtnPlayOffline->Click();
        OfflineModeDialogController* d = Lobby()->OfflineModeDialog;
        colours = {d->toggleColorRed, d->toggleColorGreen, d->toggleColorYellow,
                   d->toggleColorBlue};
        start = d->controls.BtnStart;
    } else {
        Lobby()->BtnPlayWithComputer->Click();
        ComputerModeDialogController* d = Lobby()->ComputerModeDialog;
        colours = {d->toggleColorRed, d->toggleColorGreen, d->toggleColorYellow,
                   d->toggleColorBlue};
        start = d->controls.BtnStart;
    }
    ASSERT_NE(colours[static_cast<std::size_t>(c.chosen)], nullptr) << "no colour to choose";
    colours[static_cast<std::size_t>(c.chosen)]->Click();
    start->Click();
    engine_->RunFrames(3);
    ASSERT_EQ(engine::SceneManager::ActiveSceneName(), "Game");
    match::GameController* gc = match::GameController::instance;
    ASSERT_NE(gc, nullptr);

    const std::string path = std::string(KORVANI_TEST_OUTPUT_DIR) + "/seat-colours-" + c.dialog +
                             "-" + std::to_string(c.chosen) + ".png";
    DrawnScreen picture(*engine_, {540, 960}, path);
    ASSERT_TRUE(picture.ok()) << picture.error();
    const std::array<std::pair<int, int>, 2> seats{{{0, c.chosen}, {2, c.seat2_colour}}};
    for (const auto& [seat_number, colour] : seats) {
        match::PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(seat_number)];
        const auto pieces = SeatPieces(*seat);
        if (seat_number == 0) {
            EXPECT_EQ(pieces.back().first, "dice frame") << "the first player's dice shows";
        }
        for (const auto& [piece, where] : pieces) {
            EXPECT_EQ(NearestSeatColour(*gc, picture.At(where)), colour)
                << "seat " << seat_number << " " << piece << " in " << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SeatColoursTest,
                         ::testing::Values(Case{"offline", 2, 0}, Case{"computer", 3, 1},
                                           Case{"computer", 0, 2}));

}  // namespace
}  // namespace korvani::online::testing
