#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sdl_painter.h"
#include "engine/sdl/sdl_render.h"
#include "engine/ui.h"

namespace korvani::engine::sdl {
namespace {

struct Pixel {
    int r, g, b;
};

Pixel ReadPixel(SDL_Renderer* renderer, int x, int y) {
    SDL_Rect rect{x, y, 1, 1};
    Uint8 px[4] = {};
    SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_RGBA32, px, 4);
    return {px[0], px[1], px[2]};
}

void ExpectNear(Pixel p, Pixel want, int tolerance, const char* what) {
    EXPECT_NEAR(p.r, want.r, tolerance) << what;
    EXPECT_NEAR(p.g, want.g, tolerance) << what;
    EXPECT_NEAR(p.b, want.b, tolerance) << what;
}

// Drawing needs a current engine (the camera and the canvas layout come from it).
class SdlRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("korvani-render-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        EngineConfig config;
        config.data_dir = (dir_ / "data").string();
        engine_ = std::make_unique<Engine>(std::move(config));
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }
    static DrawItem Sprite(const char* name, Rect rect, Color color) {
        DrawItem item;
        item.kind = DrawItem::Kind::kSprite;
        item.sprite = name;
        item.rect = rect;
        item.color = color;
        return item;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(SdlRenderTest, DrawsTintAlphaFillAndAVisiblePlaceholderForUnknownSprites) {
    auto render = SdlRender::OpenOffscreen({200, 100});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    std::vector<DrawItem> items;
    items.push_back(Sprite("square", {0, 0, 50, 50}, Color::FromHex("#B6291D")));
    items.push_back(Sprite("square", {50, 0, 50, 50}, Color{0, 0, 1, 0.5f}));
    DrawItem half = Sprite("square", {100, 0, 50, 50}, Color::White());
    half.image_type = ImageType::kFilled;
    half.fill_method = FillMethod::kHorizontal;
    half.fill_amount = 0.5f;
    items.push_back(half);
    items.push_back(Sprite("no_such_sprite", {150, 0, 50, 50}, Color::White()));
    render->DrawItems(items);

    ExpectNear(ReadPixel(r, 25, 25), {0xB6, 0x29, 0x1D}, 2, "tinted");
    ExpectNear(ReadPixel(r, 75, 25), {0, 0, 128}, 3, "half transparent");
    ExpectNear(ReadPixel(r, 110, 25), {255, 255, 255}, 2, "filled part");
    ExpectNear(ReadPixel(r, 140, 25), {0, 0, 0}, 2, "unfilled part");
    ExpectNear(ReadPixel(r, 153, 3), {255, 0, 255}, 2, "missing sprite");
}

TEST_F(SdlRenderTest, TextIsDrawnInItsColourInsideItsRect) {
    auto render = SdlRender::OpenOffscreen({300, 100});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    DrawItem text;
    text.kind = DrawItem::Kind::kText;
    text.text = "Korvani";
    text.rect = {0, 0, 150, 100};
    text.font_px = 40;
    text.font_style = FontStyle::kBold;
    text.color = Color{0, 1, 0, 1};
    render->DrawItems({text});
    int green = 0, elsewhere = 0;
    for (int y = 0; y < 100; y += 2) {
        for (int x = 0; x < 300; x += 2) {
            const Pixel p = ReadPixel(r, x, y);
            if (p.g > 128 && p.r < 40) (x < 150 ? green : elsewhere)++;
        }
    }
    EXPECT_GT(green, 40);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(SdlRenderTest, SceneScreenshotLetterboxesThePortraitCanvas) {
    SceneManager::RegisterScene("Shot", [] {
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>()->stretch = true;
        GameObject* fill = GameObject::Create("Fill", canvas);
        fill->AddComponent<RectTransform>()->stretch = true;
        fill->AddComponent<Image>()->color = Color::FromHex("#04A84D");
    });
    const std::string path = (dir_ / "shot.png").string();
    // A square window shows the portrait canvas in its middle with bars left and right.
    ScreenshotOptions options;
    options.size = {400, 400};
    options.frames = 2;
    ASSERT_EQ(RenderSceneToPng(*engine_, "Shot", path, options), std::nullopt);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 400);
    EXPECT_EQ(img->h, 400);
    auto at = [img](int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
        return Pixel{p[0], p[1], p[2]};
    };
    ExpectNear(at(200, 200), {0x04, 0xA8, 0x4D}, 2, "canvas");
    ExpectNear(at(5, 200), {0, 0, 0}, 1, "left bar");
    ExpectNear(at(395, 200), {0, 0, 0}, 1, "right bar");
    SDL_FreeSurface(img);

    EXPECT_NE(RenderSceneToPng(*engine_, "NoSuchScene", path, options), std::nullopt);
}

}  // namespace
}  // namespace korvani::engine::sdl
