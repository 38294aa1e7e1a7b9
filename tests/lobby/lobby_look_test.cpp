#include <gtest/gtest.h>

#include <filesystem>

#include "engine/draw_list.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sprite_library.h"
#include "lobby_fixture.h"

namespace korvani::online::testing {
namespace {

// Pictures of the lobby and its dialogs, written next to the test binary for a look, and the
// silent faults a picture would show: a missing sprite, a dialog with nothing drawn.
class LobbyLookTest : public LobbyFixture {
  protected:
    void Shoot(const std::string& name) {
        const auto dir = std::filesystem::current_path() / "lobby-look";
        std::filesystem::create_directories(dir);
        engine::sdl::ScreenshotOptions options;
        auto error =
            engine::sdl::RenderSceneToPng(*engine_, "", (dir / (name + ".png")).string(), options);
        ASSERT_EQ(error, std::nullopt) << *error;
        for (const auto& item : engine::BuildDrawList()) {
            if (item.kind == engine::DrawItem::Kind::kSprite) {
                EXPECT_TRUE(engine::sdl::IsKnownSprite(item.sprite)) << item.sprite;
            }
        }
    }
};

TEST_F(LobbyLookTest, LobbyAndDialogsDrawWithKnownSprites) {
    Shoot("lobby");
    Lobby()->BtnPlayWithComputer->Click();
    Shoot("computer_dialog");
    Lobby()->ComputerModeDialog->controls.BtnHelpMaster->Click();
    Shoot("help_master");
    Lobby()->HelpPages.Find("Master")->Hide();
    Lobby()->ComputerModeDialog->Hide();
    Lobby()->BtnPlayOffline->Click();
    Lobby()->OfflineModeDialog->controls.toggle3Player->Click();
    Shoot("offline_dialog");
    Lobby()->OfflineModeDialog->Hide();
    records::ModelJson::RoomProperties room;
    room.GameRoom = records::Text("48213390");
    room.GameMode = records::Text("Classic");
    room.MaxPlayer = 2;
    room.BetAmount = records::Text("50");
    Lobby()->gameInfoDialog->Init(room, nullptr, nullptr);
    Shoot("game_info");
}

}  // namespace
}  // namespace korvani::online::testing
