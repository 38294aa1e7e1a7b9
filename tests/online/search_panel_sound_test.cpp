// The sound manager over the silent audio back end (the lobby music only in "Lobby", the
// searching loop while a search panel shows, the two stored switches over music and effects),
// and the search panel's own buttons.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/engine_preference_store.h"
#include "backend/preferences.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/scene.h"
#include "match/match_popups.h"
#include "online/player_searching.h"
#include "online/sound_manager.h"

namespace korvani::online {
namespace {

// Runs a whole engine through three small scenes. The Splash builder is the one that creates the
// sound manager, while the Lobby and Game builders add other objects, so every check made after a
// Load also relies on the manager living on across scene changes.
class SoundManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test: ctest runs the tests of this file side by side.
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-sound-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what an aborted run of the same test may have left, so the stored switches don't
        // start from old values.
        std::filesystem::remove_all(dir_);
        engine::EngineConfig config;
        config.data_dir = dir_.string();
        config.first_scene = "Splash";
        config.http = std::make_unique<engine::FakeHttp>();
        // The config is moved away here, so each field has to be set before this line.
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        // Has to come before Start: the sound manager made in Splash takes its volumes from stored
        // switches, and the preferences have no stores until this call.
        InstallEnginePreferences(*engine_);
        engine::SceneManager::RegisterScene("Splash", [] { CreateSoundManager(); });
        engine::SceneManager::RegisterScene("Lobby", [] { engine::GameObject::Create("Home"); });
        // A match scene with a sound effect source and the search panel.
        engine::SceneManager::RegisterScene("Game", [] {
            engine::GameObject::Create("Dice")->AddComponent<engine::AudioSource>();
            AddSearchPanel();
        });
        engine_->Start();
        // Lets the first scene come up, so SoundManager::Instance is set before a test body uses
        // it.
        engine_->RunFrames(2);
    }
    void TearDown() override {
        // The engine goes first, so it no longer uses the folder when that is deleted. Its stores
        // go with it, and Install(nullptr, nullptr) then drops the pointers Preferences still
        // holds to them.
        engine_.reset();
        Preferences::Install(nullptr, nullptr);
        std::filesystem::remove_all(dir_);
        // The "-keys" folder lies beside dir_, not inside it, so removing dir_ doesn't reach it.
        std::filesystem::remove_all(dir_.string() + "-keys");
    }
    // Returns only after three frames, so callers can check the new scene and the sound manager's
    // reaction to it at once.
    void Load(const std::string& scene) {
        engine::SceneManager::LoadScene(scene);
        engine_->RunFrames(3);
    }
    // Dereferences without a check, which holds only because SetUp has already run the Splash
    // scene.
    SoundManager& Manager() { return *SoundManager::Instance; }
    // Looks the source up on each call because every load of Game creates a new Dice. The result
    // is null when the scene has no Dice, as in the Lobby.
    static engine::AudioSource* Effect() {
        engine::GameObject* dice = engine::GameObject::Find("Dice");
        return dice ? dice->GetComponent<engine::AudioSource>() : nullptr;
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(SoundManagerTest, TheLobbyMusicPlaysInTheLobbyOnlyAndOnceAcrossVisits) {
    ASSERT_NE(SoundManager::Instance, nullptr);
    EXPECT_FALSE(Manager().LobbyMusic->IsPlaying()) << "not on the start screen";
    Load("Lobby");
    EXPECT_TRUE(Manager().LobbyMusic->IsPlaying());
    Load("Game");
    EXPECT_FALSE(Manager().LobbyMusic->IsPlaying());
    Load("Lobby");
    EXPECT_TRUE(Manager().LobbyMusic->IsPlaying());
    auto& audio = static_cast<engine::SilentAudio&>(engine_->Audio());
    // Two visits to the Lobby must give exactly two starts. Each Load runs three frames, so a
    // manager that started the clip on every frame would count more.
    EXPECT_EQ(audio.CountPlayed(SoundManager::kLobbyMusicClip), 2) << "started once per visit";
}

// The panel is only switched on and off here, with no call to the manager. The manager has to
// notice by itself, so one frame runs between each switch and its check.
TEST_F(SoundManagerTest, TheSearchingLoopFollowsThePanelAndStopsWithTheMatchScene) {
    Load("Game");
    PlayerSearchingScript* panel = PlayerSearchingScript::Instance;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(Manager().SearchingLoop->IsPlaying());
    panel->SearchingPlayer->SetActive(true);
    engine_->RunFrames(1);
    EXPECT_TRUE(Manager().SearchingLoop->IsPlaying());
    panel->SearchingPlayer->SetActive(false);
    engine_->RunFrames(1);
    EXPECT_FALSE(Manager().SearchingLoop->IsPlaying());
    // Shown again, then the scene goes while it shows.
    panel->SearchingPlayer->SetActive(true);
    engine_->RunFrames(1);
    Load("Lobby");
    // The loop belongs to the manager, which outlives the match scene, so it would play on in the
    // Lobby if losing the panel didn't stop it.
    EXPECT_FALSE(Manager().SearchingLoop->IsPlaying());
}

TEST_F(SoundManagerTest, TheSwitchesSilenceMusicAndEffectsApartAndComeBack) {
    struct Case {
        int sound_on, music_on;
    };
    Load("Lobby");
    // The stored 0 or 1 is also the expected volume. For {0, 1} the dice source must be at 0 and
    // the searching loop at 1; after the flip the dice source goes to 1 and the music stays at 1.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "SoundOn " << c.sound_on << " MusicOn " << c.music_on);
        // Both switches are written in each round, since the flip further down leaves SoundOn at
        // the opposite value.
        Preferences::SetInt(PrefKeys::kSoundOn, c.sound_on);
        Preferences::SetInt(PrefKeys::kMusicOn, c.music_on);
        Load("Game");
        ASSERT_NE(Effect(), nullptr);
        EXPECT_FLOAT_EQ(Effect()->Volume(), static_cast<float>(c.sound_on));
        // The searching loop obeys the music switch, not the effects switch.
        EXPECT_FLOAT_EQ(Manager().SearchingLoop->Volume(), static_cast<float>(c.music_on));
        // A change while the scene runs takes effect on the next frame.
        Preferences::SetInt(PrefKeys::kSoundOn, 1 - c.sound_on);
        engine_->RunFrames(1);
        EXPECT_FLOAT_EQ(Effect()->Volume(), static_cast<float>(1 - c.sound_on));
        Load("Lobby");
        // Checked after SoundOn was flipped, so it also shows that the effects switch leaves the
        // music alone.
        EXPECT_FLOAT_EQ(Manager().LobbyMusic->Volume(), static_cast<float>(c.music_on));
    }
}

using SearchPanelTest = SoundManagerTest;

TEST_F(SearchPanelTest, BackAsksForTheExitConfirmationAndShareIsOnThePrivateVariantOnly) {
    Load("Game");
    PlayerSearchingScript* panel = PlayerSearchingScript::Instance;
    ASSERT_NE(panel, nullptr);
    // ActiveInHierarchy also depends on the parents, so the panel has to show before its buttons
    // can count as active.
    panel->SearchingPlayer->SetActive(true);
    records::ModelSocialProfile::GameInfoDataModel info;
    info.RoomName = "483920";
    // The public variant comes first, so the second InitSearchPanel has to bring back a share
    // button that the first one hid.
    for (const bool is_private : {false, true}) {
        info.IsPrivate = is_private;
        panel->InitSearchPanel(info);
        engine_->RunFrames(1);
        EXPECT_EQ(panel->BtnShare->GetGameObject()->ActiveInHierarchy(), is_private);
        EXPECT_TRUE(panel->BtnBack->GetGameObject()->ActiveInHierarchy());
    }
    // The flag is static and outlives the scene. Clearing it first proves that the click sets it,
    // and clearing it afterwards keeps it from reaching later tests.
    match::ExitGameHandeller::ExitPopupEnabled = false;
    panel->BtnBack->Click();
    EXPECT_TRUE(match::ExitGameHandeller::ExitPopupEnabled);
    match::ExitGameHandeller::ExitPopupEnabled = false;
}

// Needs no engine or fixture, because ShareText builds the text from its arguments alone. The
// comparison is exact, down to the line breaks and the spaces at the start of lines.
TEST(SearchPanelShareTest, TheInvitationNamesTheGameTheAddressTheCodeAndTheTable) {
    records::ModelJson::RoomProperties room;
    room.MaxPlayer = 4;
    room.GameMode = "Quick";
    room.BetAmount = "50";
    EXPECT_EQ(PlayerSearchingScript::ShareText("483920", "https://korvani.example/get", room),
              "I want to play Korvani with you! Please install from \n"
              "https://korvani.example/get\n"
              " Start game and go to Private Mode and enter Room code \"483920\".\n"
              "Max Player :4\n"
              " Game Mode : Quick\n"
              " Bet Amount : 50");
}

}  // namespace
}  // namespace korvani::online
