#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/screenshot.h"
#include "ui/application_dialog_manager.h"
#include "ui/view_builder.h"

namespace korvani::ui {
namespace {

// Screenshots of the dialogs over a plain scene (written next to the test binary for a look),
// checked for the things that would break silently: the dialog drawn on top, the backdrop
// darkening the scene around it, the toast above the loader.
class DialogLookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::current_path() / "dialog-look";
        std::filesystem::create_directories(dir_);
        engine::EngineConfig config;
        config.data_dir = (dir_ / "data").string();
        config.first_scene = "Game";
        engine_ = std::make_unique<engine::Engine>(std::move(config));
        engine::SceneManager::RegisterScene("Game", [] {
            CreateApplicationDialogManager();
            engine::GameObject* canvas = MakeCanvas("Canvas", 0);
            MakeImage("Back", canvas, Layout{.stretch = true}, "square", engine::Color::White());
        });
        engine_->Start();
    }
    void TearDown() override {
        engine_.reset();
        ApplicationDialogManager::Instance = nullptr;
    }
    struct Pixel {
        int r, g, b;
    };
    // A screenshot of the current screen; pixels are read at fractions of its width and height.
    class Picture {
      public:
        explicit Picture(SDL_Surface* img) : img_(img) {}
        ~Picture() { SDL_FreeSurface(img_); }
        Pixel At(float u, float v) const {
            if (!img_) return {-1, -1, -1};
            const int x = static_cast<int>(u * static_cast<float>(img_->w - 1));
            const int y = static_cast<int>(v * static_cast<float>(img_->h - 1));
            const Uint8* p = static_cast<const Uint8*>(img_->pixels) + y * img_->pitch + x * 4;
            return {p[0], p[1], p[2]};
        }

      private:
        SDL_Surface* img_;
    };
    std::unique_ptr<Picture> Shoot(const std::string& name) {
        const std::string path = (dir_ / (name + ".png")).string();
        engine::sdl::ScreenshotOptions options;
        options.frames = 30;
        EXPECT_EQ(engine::sdl::RenderSceneToPng(*engine_, "", path, options), std::nullopt);
        SDL_Surface* loaded = IMG_Load(path.c_str());
        SDL_Surface* img =
            loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (loaded) SDL_FreeSurface(loaded);
        return std::make_unique<Picture>(img);
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::Engine> engine_;
};

TEST_F(DialogLookTest, ConfirmationDialogDimsTheSceneAroundItsPanel) {
    ApplicationDialogManager::Instance->ShowConfirmationDialog(
        "Exit Game", "Do you really want to leave the match?", [] {}, [] {});
    const auto picture = Shoot("confirmation");
    EXPECT_LT(picture->At(0.03f, 0.03f).r, 160);  // the white scene under a dark backdrop
    EXPECT_GT(picture->At(0.1f, 0.58f).r, 160);   // the light panel on top of the backdrop
}

TEST_F(DialogLookTest, ToastDrawsAboveTheLoader) {
    ApplicationDialogManager::Instance->ShowLoader("Loading");
    ApplicationDialogManager::Instance->ShowToast("Insufficient balance", false);
    // The toast's centre sits 300 units above the bottom edge of the 1920-unit canvas.
    const Pixel toast = Shoot("toast-over-loader")->At(0.15f, 1.0f - 300.0f / 1920.0f);
    EXPECT_LT(toast.r + toast.g + toast.b, 120);
}

}  // namespace
}  // namespace korvani::ui
