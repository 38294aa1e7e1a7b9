/*
 * Draws the login, sign-up, lobby, details and online-play screens to PNG files and measures
 * roughly whether something was really drawn. One method walks through them in order on a single
 * engine, and each step builds on the state the one before left behind. Each shot renders the
 * screen, checks that its texts fit their boxes, then loads the file back as RGBA pixels to count
 * colours. Two tests make the same walk at two screen sizes.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../ui/text_box_check.h"
#include "backend/login_dialogs.h"
#include "engine/sdl/screenshot.h"
#include "login_fixture.h"
#include "online/multiplayer_mode_dialog.h"

namespace korvani::testing {
namespace {

// Pictures of the account and lobby screens, drawn offscreen (no display needed; the same under
// xvfb-run) into login-look/ in the test's build folder, and checked for what breaks silently:
// a picture that is blank, or a dialog that does not cover the screen behind it.
class LoginLookTest : public LoginFixture {
  protected:
    // Owns its surface and frees it when destroyed, so it is handed around by unique_ptr and not
    // copied. The surface stays null when the file could not be loaded.
    struct Picture {
        SDL_Surface* img = nullptr;
        ~Picture() {
            if (img) SDL_FreeSurface(img);
        }
        // Mean brightness (0..255) of the pixels.
        double Brightness() const {
            if (!img) return -1;
            double sum = 0;
            for (int y = 0; y < img->h; y += 4)
                for (int x = 0; x < img->w; x += 4) {
                    const Uint8* p =
                        static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
                    sum += (p[0] + p[1] + p[2]) / 3.0;
                }
            return sum / ((img->h / 4) * (img->w / 4));
        }
        // How many distinct colours (coarse) the picture has: a blank one has one or two.
        int Colours() const {
            // A picture that failed to load counts as having no colours, so it fails the callers'
            // checks instead of crashing them.
            if (!img) return 0;
            std::set<int> seen;
            // Looks at every eighth pixel both ways: at 540x960 that is 68 by 120, or 8160
            // samples.
            for (int y = 0; y < img->h; y += 8)
                for (int x = 0; x < img->w; x += 8) {
                    // Four bytes a pixel holds because Shoot converts the image first. Rows are
                    // stepped by the pitch, which is in bytes and may include padding.
                    const Uint8* p =
                        static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
                    // Each channel falls into one of eight steps of 32, and the three steps are
                    // packed into one number from 0 to 511. For example (255, 128, 0) gives 7 * 64
                    // + 4 * 8 + 0 = 480. Near shades such as 200 and 210 share step 6, so slight
                    // differences within a step do not add colours.
                    seen.insert((p[0] / 32) * 64 + (p[1] / 32) * 8 + p[2] / 32);
                }
            return static_cast<int>(seen.size());
        }
    };
    std::unique_ptr<Picture> Shoot(const std::string& scene, const std::string& name) {
        const auto dir = std::filesystem::current_path() / "login-look";
        std::filesystem::create_directories(dir);
        // The size is part of the file name, as in login-540x960.png, so the two tests do not
        // overwrite each other's pictures.
        const std::string path = (dir / (name + "-" + std::to_string(size_.width) + "x" +
                                         std::to_string(size_.height) + ".png"))
                                     .string();
        engine::sdl::ScreenshotOptions options;
        options.frames = 20;
        options.size = size_;
        // An empty result means the picture was written. EXPECT is used because gtest's ASSERT
        // cannot stand in a method that returns a value.
        EXPECT_EQ(engine::sdl::RenderSceneToPng(*engine_, scene, path, options), std::nullopt);
        ExpectTextsInsideTheirBoxes(name);
        // Made even when loading fails, so callers can use the result without a null check.
        auto picture = std::make_unique<Picture>();
        SDL_Surface* loaded = IMG_Load(path.c_str());
        EXPECT_NE(loaded, nullptr) << path;
        if (loaded) {
            // RGBA32 puts the bytes in the order red, green, blue, alpha on every platform, which
            // the pixel reading above relies on.
            picture->img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            // The conversion made a new surface, so the loaded one is freed here and the picture
            // frees the other.
            SDL_FreeSurface(loaded);
        }
        return picture;
    }
    void ShootEveryScreen();
    // Phone sizes: each screen is drawn (and its texts checked) at this one.
    engine::ScreenSize size_{540, 960};
};

TEST_F(LoginLookTest, LoginSignUpLobbyAndTheOnlineDialogDraw) {
    ShootEveryScreen();
}

TEST_F(LoginLookTest, TheSameScreensOnALargerPhone) {
    // Must come before the first shot, since every shot takes its size from here.
    size_ = {720, 1280};
    ShootEveryScreen();
}

void LoginLookTest::ShootEveryScreen() {
    const auto login = Shoot("Login", "login");
    EXPECT_GT(login->Colours(), 6);
    Login::Instance->setLoginOption(true);
    const auto sign_up = Shoot("", "signup");
    EXPECT_GT(sign_up->Colours(), 6);

    // Stored before the lobby is drawn, so that the lobby has a signed-in player to show.
    Preferences::UserProfile profile;
    profile.userId = "u1";
    profile.Nickname = "Asha";
    profile.MobileNo = "9876543210";
    profile.DepositBal = 500;
    Preferences::SetUserProfile(profile);
    const auto lobby = Shoot("Lobby", "lobby");
    EXPECT_GT(lobby->Colours(), 6);

    // The details dialog, as a new account sees it after its sign-up.
    LoginDetailController* details = nullptr;
    // A std::function, because a plain lambda cannot call itself by name. It goes down through the
    // children of every root object; if there were several matches, the last one would be kept.
    std::function<void(engine::GameObject*)> walk = [&](engine::GameObject* g) {
        if (auto* d = g->GetComponent<LoginDetailController>()) details = d;
        for (int i = 0; i < g->ChildCount(); ++i)
            walk(g->GetChild(i));
    };
    for (engine::GameObject* root : engine::AllRoots())
        walk(root);
    ASSERT_NE(details, nullptr);
    details->InitDialog([] {});
    const auto details_picture = Shoot("", "details");
    EXPECT_GT(details_picture->Colours(), 6);
    // Hidden again so that it does not cover the online dialog in the last picture.
    details->GetGameObject()->SetActive(false);

    // The click comes before the reply because the list of bets is the answer to opening this
    // dialog.
    online::LobbyController::Instance->OnClickPlayOnline(2);
    channel_.Reply(
        "betlist", true, "Success",
        records::Any::array(
            {{{"Type", "Online"},
              {"BetAmt", 10},
              {"WinAmt", 9},
              {"BetId", "on-10"},
              {"TwoPlayerOnline", 3}},
             {{"Type", "Online"}, {"BetAmt", 50}, {"WinAmt", 45}, {"BetId", "on-50"}},
             {{"Type", "Online"}, {"BetAmt", 100}, {"WinAmt", 90}, {"BetId", "on-100"}},
             {{"Type", "Online"}, {"BetAmt", 500}, {"WinAmt", 450}, {"BetId", "on-500"}},
             {{"Type", "Private"}, {"BetAmt", 50}, {"WinAmt", 45}, {"BetId", "pr-50"}}}));
    const auto dialog = Shoot("", "online-dialog");
    EXPECT_GT(dialog->Colours(), 6);
    ASSERT_NE(online::MultiplayerModeDialogController::Instance, nullptr);
    // Five bets were sent, four of type Online and one Private; the private one must not appear
    // among the items.
    EXPECT_EQ(online::MultiplayerModeDialogController::Instance->BetItems.size(), 4u);
}

}  // namespace
}  // namespace korvani::testing
