// Writes a picture of an online board of two with the chat on show: a typed line in the
// opponent's chat box, a sticker, a chat gift's bubble at the own seat, and the gift dialog open
// on its emoji tab with the backend's prices. Run under Xvfb:
//   xvfb-run -a match_chat_screenshot out.png [phrase-tab.png [chat-popup.png]]
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "backend/preference_store.h"
#include "backend/preferences.h"
#include "engine/engine.h"
#include "engine/sdl/sdl_render.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "match/gift_dialog.h"
#include "match/match_chat.h"
#include "match/match_driver.h"
#include "match/player_controller.h"
#include "records/json.h"

// Exits with 2 for a missing output path, 1 when the scene, the chat, the window or a capture
// fails, and 0 once the requested pictures are written. The board, the players and the chat are
// set up before any window exists; the window is put in afterwards, just for drawing and
// capturing.
int main(int argc, char** argv) {
    namespace engine = korvani::engine;
    namespace match = korvani::match;
    namespace rec = korvani::records::ModelSocialProfile;
    if (argc < 2) {
        spdlog::error("usage: {} out.png [phrase-tab.png [chat-popup.png]]", argv[0]);
        return 2;
    }
    // The path is the same on each run, so whatever an earlier run left there is deleted before
    // the engine starts on it.
    const auto dir = std::filesystem::temp_directory_path() / "korvani-chat-screenshot";
    std::filesystem::remove_all(dir);
    // Preferences receives the addresses of these two locals, so they have to stay alive until the
    // Install with null pointers near the end of main.
    korvani::MemoryPreferenceStore plain, protected_store;
    korvani::Preferences::Install(&plain, &protected_store);
    // The own user is "u0". The same id is used below for the player at position 0, the receiver
    // of the gift and the sender of the sticker; a different id here would no longer match them.
    korvani::Preferences::UserProfile me;
    me.userId = "u0";
    me.userName = "Asha";
    me.currentGold = 120;
    korvani::Preferences::SetUserProfile(me);
    korvani::Preferences::SetInt(korvani::PrefKeys::kGameChatOn, 1);

    engine::EngineConfig config;
    config.data_dir = dir.string();
    engine::Engine e(std::move(config));
    e.Start();
    match::MatchDriver driver(e, 2026);
    if (!driver.StartOnlineScene()) {
        spdlog::error("the Game scene did not start");
        return 1;
    }
    match::GameController* gc = match::GameController::instance;
    // Four positions are handed over although two people play. The players then take positions 0
    // and 2, the same pair of seats that a local match of two uses.
    std::vector<rec::PositionModel> positions(4);
    for (int i = 0; i < 4; ++i)
        positions[static_cast<std::size_t>(i)].Pos = i;
    gc->SetPlayerPositions(positions);
    gc->SetColor(positions);
    rec::Playerdata a, b;
    a.UserId = "u0";
    a.UserName = "Asha";
    a.position = 0;
    a.Chips = 120;
    b.UserId = "u2";
    b.UserName = "Ravi";
    b.position = 2;
    b.Chips = 80;
    gc->SetPlayerData({a, b});
    e.RunFrames(2);

    match::ChatHandeller* chat = match::ChatHandeller::Instance;
    if (!chat || !chat->GiftDialog) {
        spdlog::error("no chat on the board");
        return 1;
    }
    rec::TextChatSendModel line;
    line.UserId = "u2";
    line.UserName = "Ravi";
    line.Message = "Nice move, but I'm coming for you!";
    chat->SetPlayersMessageList(line);
    chat->SendGift(R"({"Id":0,"Message":"Well played!","type":0,"Cost":5,)"
                   R"("FromUserId":"u2","ToUserId":"u0"})");
    rec::EmojiSendModel sticker;
    sticker.UserId = "u0";
    sticker.EmojIndex = "sticker_2";
    chat->SetPlayerEmojiMessageInBoard(sticker);
    // The callback does nothing because no gift is sent from the dialog here; the prices are
    // filled in separately below.
    chat->GiftDialog->Init([](korvani::records::GiftItemData) {});
    korvani::records::GiftCostModel prices;
    prices.ChatCost = 5;
    prices.EmojiCost = 10;
    chat->GiftDialog->InitGiftItems(prices);
    driver.RunFor(0.5);  // the dialog's slide-in (0.3 s) is over

    std::string error;
    engine::sdl::WindowOptions window;
    auto render = engine::sdl::SdlRender::OpenWindow(window, &error);
    if (!render) {
        spdlog::error("no window: {}", error);
        return 1;
    }
    // Everything up to here ran without a window. Three frames follow so that the new backend has
    // drawn the board before the screen is read.
    e.SetRenderBackend(std::move(render));
    e.RunFrames(3);
    // The result of a capture is tested as an error: a value means failure and holds the message,
    // an empty one means the picture was written.
    if (auto failed = e.Render().CaptureScreenPng(argv[1])) {
        spdlog::error("capture failed: {}", *failed);
        return 1;
    }
    // The third argument is served before the second. This block hides the gift dialog and shows
    // it again at its end, so the phrase tab block after it finds the dialog open. With two
    // pictures or fewer it is skipped.
    if (argc > 3) {
        // The chat popup with a conversation in its log.
        chat->GiftDialog->GetGameObject()->SetActive(false);
        for (const auto& [who, text] : std::vector<std::pair<std::string, std::string>>{
                 {"u0", "Good luck, Ravi!"},
                 {"u2", "You too :)"},
                 {"u0", "That six was lucky"},
                 {"u2", "Nice move, but I'm coming for you!"}}) {
            rec::TextChatSendModel said;
            said.UserId = who;
            said.UserName = who == "u0" ? "Asha" : "Ravi";
            said.Message = text;
            chat->SetPlayersMessageList(said);
        }
        chat->OpenPopup(chat->ChatPopup);
        e.RunFrames(3);
        if (auto failed = e.Render().CaptureScreenPng(argv[3])) {
            spdlog::error("capture failed: {}", *failed);
            return 1;
        }
        // Undoes both changes made for the popup picture; otherwise the popup would still be open,
        // and the gift dialog hidden, in the phrase tab picture.
        chat->ClosePopup(chat->ChatPopup);
        chat->GiftDialog->GetGameObject()->SetActive(true);
    }
    if (argc > 2) {
        // The phrase tab, and the sticker popup beside it in a second picture.
        chat->GiftDialog->SetPanel(korvani::records::GiftType::Chat);
        e.RunFrames(3);
        if (auto failed = e.Render().CaptureScreenPng(argv[2])) {
            spdlog::error("capture failed: {}", *failed);
            return 1;
        }
    }
    korvani::Preferences::Install(nullptr, nullptr);
    std::filesystem::remove_all(dir);
    spdlog::info("wrote {}", argv[1]);
    return 0;
}
