// Faces and flags as the player sees them: a computer match whose four seats show four
// different built-in avatars, an online seat with its country's flag, and the result dialogs
// with the winner's face. Read back from the pixels the SDL back end draws offscreen; the
// pictures are written beside the test binary.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "drawn_screen.h"
#include "engine/coords.h"
#include "engine/sdl/sdl_render.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "lobby_fixture.h"
#include "match/game_controller.h"
#include "match/game_scene.h"
#include "match/match_driver.h"
#include "match/match_popups.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "online/player_searching.h"

namespace korvani::online::testing {
namespace {

using Screen = DrawnScreen;

float Distance(engine::Color a, engine::Color b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                     (a.b - b.b) * (a.b - b.b));
}

// Colours across a seat's avatar: its background, face and shirt.
std::vector<engine::Color> AvatarSamples(const Screen& screen,
                                         const match::PlayerController& seat) {
    const engine::Vec3 c = seat.ImgProfilePic->GetGameObject()->Position();
    std::vector<engine::Color> out;
    for (const auto& [dx, dz] : std::vector<std::pair<float, float>>{
             {-1.5f, 1.2f}, {1.5f, 1.2f}, {0, 0.3f}, {0, -1.8f}, {-1.6f, -0.6f}})
        out.push_back(screen.At({c.x + dx, c.y, c.z + dz}));
    return out;
}

std::string Out(const std::string& file) {
    return std::string(KORVANI_TEST_OUTPUT_DIR) + "/" + file;
}

class PicturesTest : public LobbyFixture {
  protected:
    void SetUp() override {
        frame_step_s_ = 0.1;  // the computer's moves need not be watched frame by frame
        LobbyFixture::SetUp();
        engine::SceneManager::RegisterScene("Game", [] {
            match::BuildGameScene();
            AddSearchPanel();
        });
    }
    // A computer match of four, played on until pins are out on the board.
    match::GameController* StartComputerMatchMidGame(match::MatchDriver& driver,
                                                     int decisions_wanted = 16) {
        if (!driver.StartOfflineMatch(4, match::MatchDriver::Opponents::kComputer)) return nullptr;
        for (int decisions = 0; decisions < decisions_wanted && !driver.ResultShown();
             ++decisions) {
            const auto offered = driver.OfferedPins();
            if (driver.CanRoll())
                driver.TapDice();
            else if (!offered.empty())
                driver.TapPin(offered.back()->GetGameObject()->Name());
            if (!driver.RunUntilDecision(10)) break;
        }
        return driver.Controller();
    }
};

TEST_F(PicturesTest, ComputerMatchSeatsShowFourDifferentFaces) {
    match::MatchDriver driver(*engine_, 2026);
    match::GameController* gc = StartComputerMatchMidGame(driver);
    ASSERT_NE(gc, nullptr);
    Screen small(*engine_, {540, 960}, Out("computer-match-midgame-540x960.png"));
    ASSERT_TRUE(small.ok()) << small.error();
    std::array<std::vector<engine::Color>, 4> seen;
    for (int s = 0; s < 4; ++s) {
        const match::PlayerController* seat = gc->gamePlayers[static_cast<std::size_t>(s)];
        ASSERT_NE(seat, nullptr);
        ASSERT_NE(seat->ImgProfilePic, nullptr);
        seen[static_cast<std::size_t>(s)] = AvatarSamples(small, *seat);
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            float d = 0;
            for (std::size_t i = 0; i < seen[0].size(); ++i)
                d = std::max(d, Distance(seen[static_cast<std::size_t>(a)][i],
                                         seen[static_cast<std::size_t>(b)][i]));
            EXPECT_GT(d, 0.25f) << "seats " << a << " and " << b << " draw the same picture";
        }
    // The same match again: every seat keeps its face.
    std::array<std::string, 4> faces;
    for (int s = 0; s < 4; ++s)
        faces[static_cast<std::size_t>(s)] =
            gc->gamePlayers[static_cast<std::size_t>(s)]->ImgProfilePic->sprite;
    Screen large(*engine_, {720, 1280}, Out("computer-match-midgame-720x1280.png"));
    ASSERT_TRUE(large.ok()) << large.error();

    // The offline result shows the winner's face, not a tinted silhouette.
    gc->ShowOfflineResult(2, "Better Luck Next Time");
    auto* popup =
        gc->WinLosePopupForOfflineAndComp->GetComponentInChildren<match::RankingPopup>(true);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->PlayersPics[0]->sprite, faces[2]);
    Screen result(*engine_, {540, 960}, Out("offline-result-540x960.png"));
    ASSERT_TRUE(result.ok()) << result.error();

    match::MatchDriver again(*engine_, 2026);
    ASSERT_NE(StartComputerMatchMidGame(again, 0), nullptr);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(
            again.Controller()->gamePlayers[static_cast<std::size_t>(s)]->ImgProfilePic->sprite,
            faces[static_cast<std::size_t>(s)]);
}

TEST_F(PicturesTest, OnlineSeatsShowTheirCountryFlagAndStoredAvatar) {
    match::MatchDriver driver(*engine_, 7);
    ASSERT_TRUE(driver.StartOnlineScene());
    match::GameController* gc = driver.Controller();
    ASSERT_NE(gc, nullptr);
    Preferences::UserProfile me;
    me.userId = "u-asha";
    Preferences::SetUserProfile(me);
    std::vector<records::ModelSocialProfile::PositionModel> positions(4);
    for (int i = 0; i < 4; ++i)
        positions[static_cast<std::size_t>(i)].Pos = i;
    gc->SetPlayerPositions(positions);
    gc->SetColor(positions);
    records::ModelSocialProfile::Playerdata asha, li;
    asha.UserId = "u-asha";
    asha.UserName = "Asha";
    asha.CountryFlag = "in.png";
    asha.countryName = "India";
    asha.ProfilePic = "avatar_5.png";
    asha.ColorIndex = "0";
    asha.position = 0;
    li.UserId = "u-li";
    li.UserName = "Li";
    li.countryName = "China";  // no flag file: the country's name finds the flag
    li.ColorIndex = "2";
    li.position = 2;
    gc->SetPlayerData({asha, li});
    engine_->RunFrames(2);
    const match::PlayerController* first = gc->GetPlayer(std::string("u-asha"));
    const match::PlayerController* second = gc->GetPlayer(std::string("u-li"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ImgProfilePic->sprite, "avatar_5");
    ASSERT_NE(first->ImgCountryFlag, nullptr);
    EXPECT_EQ(first->ImgCountryFlag->sprite, "flag_IN");
    EXPECT_EQ(second->ImgCountryFlag->sprite, "flag_CN");
    Screen screen(*engine_, {540, 960}, Out("online-seats-flags-540x960.png"));
    ASSERT_TRUE(screen.ok()) << screen.error();
    // India's flag: saffron over white over green, where the seat draws it.
    const engine::Vec3 f = first->ImgCountryFlag->GetGameObject()->Position();
    const engine::Color top = screen.At({f.x, f.y, f.z + 0.6f});
    const engine::Color bottom = screen.At({f.x, f.y, f.z - 0.6f});
    EXPECT_GT(top.r, 0.85f);
    EXPECT_LT(top.b, 0.45f);
    EXPECT_GT(bottom.g, bottom.r);

    // The search panel's rows show the same faces as the seats.
    PlayerSearchingScript* search = PlayerSearchingScript::Instance;
    ASSERT_NE(search, nullptr);
    search->SearchingPlayer->SetActive(true);
    engine_->RunFrames(2);
    EXPECT_EQ(search->SearchingImageList[0]->sprite, "avatar_5");
    // The own row is named as the own seat is (the profile here has no nickname).
    EXPECT_EQ(search->SearchingNameList[0]->text, "Asha");
    bool li_shown = false;
    for (int row = 1; row < 4; ++row)
        if (engine::Image* img = search->SearchingImageList[static_cast<std::size_t>(row)])
            li_shown = li_shown || (img->GetGameObject()->ActiveInHierarchy() &&
                                    img->sprite == second->ImgProfilePic->sprite);
    EXPECT_TRUE(li_shown) << "no search row shows the second player's face";
    Screen searching(*engine_, {540, 960}, Out("search-panel-540x960.png"));
    ASSERT_TRUE(searching.ok()) << searching.error();
    Screen searching_large(*engine_, {720, 1280}, Out("search-panel-720x1280.png"));
    ASSERT_TRUE(searching_large.ok()) << searching_large.error();
    search->SearchingPlayer->SetActive(false);

    // The win dialog shows the player's own face.
    records::ModelSocialProfile::WinnerModel won;
    won.UserId = "u-asha";
    won.Amount = "180";
    won.Rank = 1;
    gc->SetWinningData(won);
    EXPECT_EQ(gc->WinLooseDialog->ImgWinner->sprite, "avatar_5");
    Screen win(*engine_, {540, 960}, Out("win-dialog-540x960.png"));
    ASSERT_TRUE(win.ok()) << win.error();
    gc->WinLooseDialog->GetGameObject()->SetActive(false);
    records::ModelSocialProfile::WinnerModel lost;
    lost.UserId = "u-li";
    lost.Amount = "100";
    gc->SetLoseData(lost);
    EXPECT_EQ(gc->WinLooseDialog->ImgLoser->sprite, second->ImgProfilePic->sprite);
    EXPECT_NE(second->ImgProfilePic->sprite, "avatar");
    EXPECT_NE(second->ImgProfilePic->sprite, first->ImgProfilePic->sprite)
        << "two players of one table share a face";
    Screen lose(*engine_, {540, 960}, Out("lose-dialog-540x960.png"));
    ASSERT_TRUE(lose.ok()) << lose.error();
}

}  // namespace
}  // namespace korvani::online::testing
