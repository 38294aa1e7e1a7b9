/*
 * Draws through SdlRender into offscreen targets and checks the resulting pixels, either read back
 * from the renderer or loaded from a written PNG. The tests go from hand-made draw items, through
 * whole scenes rendered by the engine, to a frame redrawn only in part; two more feed SDL events
 * in and read the InputQueue. Colours are compared with a small tolerance, since blending and
 * scaling round.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/device.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/sdl/screenshot.h"
#include "engine/sdl/sdl_painter.h"
#include "engine/sdl/sdl_render.h"
#include "engine/sprites.h"
#include "engine/ui.h"
#include "engine/world_components.h"

namespace korvani::engine::sdl {
namespace {

struct Pixel {
    int r, g, b;
};

// Reads one pixel back from the current render target. The pitch of 4 is one RGBA pixel, and the
// buffer starts zeroed, so a read that writes nothing looks black.
Pixel ReadPixel(SDL_Renderer* renderer, int x, int y) {
    SDL_Rect rect{x, y, 1, 1};
    Uint8 px[4] = {};
    SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_RGBA32, px, 4);
    return {px[0], px[1], px[2]};
}

// The label says which sample failed, since the failure itself is reported at these lines and not
// at the caller's.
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
        // The engine gets a subfolder, which leaves dir_ itself for the pictures the tests write.
        config.data_dir = (dir_ / "data").string();
        engine_ = std::make_unique<Engine>(std::move(config));
    }
    void TearDown() override {
        // Destroyed before the folder is removed, because its data lives in there.
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Fills in only what the tests share; clip, fill and the rest keep their defaults until a test
    // sets them.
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
    // The target is four 50-pixel columns wide, one for each item, so every sample below belongs
    // to one item.
    auto render = SdlRender::OpenOffscreen({200, 100});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    std::vector<DrawItem> items;
    items.push_back(Sprite("square", {0, 0, 50, 50}, Color::FromHex("#B6291D")));
    // Blue at half alpha over black should give 0.5 * 255, about 128.
    items.push_back(Sprite("square", {50, 0, 50, 50}, Color{0, 0, 1, 0.5f}));
    DrawItem half = Sprite("square", {100, 0, 50, 50}, Color::White());
    half.image_type = ImageType::kFilled;
    half.fill_method = FillMethod::kHorizontal;
    // Half of the 50-pixel width is filled, x 100 to 125, so the sample at 110 is white and the
    // one at 140 shows the background.
    half.fill_amount = 0.5f;
    items.push_back(half);
    items.push_back(Sprite("no_such_sprite", {150, 0, 50, 50}, Color::White()));
    render->DrawItems(items);

    ExpectNear(ReadPixel(r, 25, 25), {0xB6, 0x29, 0x1D}, 2, "tinted");
    ExpectNear(ReadPixel(r, 75, 25), {0, 0, 128}, 3, "half transparent");
    ExpectNear(ReadPixel(r, 110, 25), {255, 255, 255}, 2, "filled part");
    ExpectNear(ReadPixel(r, 140, 25), {0, 0, 0}, 2, "unfilled part");
    // Magenta marks a sprite name that could not be resolved; the sample lies 3 pixels in from the
    // item's corner.
    ExpectNear(ReadPixel(r, 153, 3), {255, 0, 255}, 2, "missing sprite");
}

// PNG bytes of a w x h picture in one colour.
std::string SolidPng(int w, int h, Uint8 r, Uint8 g, Uint8 b, const std::filesystem::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    const auto path = dir / "picture.png";
    // SetUp removes the test's folder, so it is made here before saving. Repeated calls overwrite
    // the same file, which is fine because the caller gets the bytes and not the path.
    std::filesystem::create_directories(dir);
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(SdlRenderTest, ABuiltInPictureIsWrittenAsAPngTransparentWhereNothingIsPainted) {
    auto render = SdlRender::OpenOffscreen({100, 100});
    ASSERT_TRUE(render);
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / "share.png").string();
    // The result is an optional error, so nullopt means success.
    ASSERT_EQ(render->WriteSpritePng("ludo_share_icon", {96, 64}, path), std::nullopt);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // The conversion fixes the byte order to R, G, B, A whatever format the loader chose, which is
    // what lets the lambda below find alpha at offset 3.
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 96);
    EXPECT_EQ(img->h, 64);
    auto alpha = [img](int x, int y) {
        // Rows are stepped by pitch and not by width * 4, because SDL may pad them.
        return static_cast<const Uint8*>(img->pixels)[y * img->pitch + x * 4 + 3];
    };
    EXPECT_GT(alpha(48, 32), 200) << "the middle of the logo is painted";
    EXPECT_EQ(alpha(0, 0), 0) << "the corner is left transparent";
    SDL_FreeSurface(img);
    // An unknown picture is an error and writes nothing.
    const std::string missing = (dir_ / "missing.png").string();
    EXPECT_NE(render->WriteSpritePng("no_such_picture", {32, 32}, missing), std::nullopt);
    // The error must come without leaving an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A scroll list's rows carry its box as their clip; a box of no size (a dialog opening from scale
// 0) clips everything away rather than nothing.
TEST_F(SdlRenderTest, ItemsAreClippedToTheirClipAndAnEmptyClipDrawsNothing) {
    auto render = SdlRender::OpenOffscreen({100, 100});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    DrawItem clipped = Sprite("square", {0, 0, 100, 50}, Color{1, 0, 0, 1});
    // The sprite covers y 0 to 50 but the clip only y 20 to 30, so 25 is drawn while 5 and 40 stay
    // black.
    clipped.clip = Rect{0, 20, 100, 10};
    DrawItem gone = Sprite("square", {0, 50, 100, 50}, Color{0, 1, 0, 1});
    // Zero height at y 70. The samples at 60 and 90 lie on either side of it inside the sprite, so
    // both would turn green if an empty clip were taken as no clip.
    gone.clip = Rect{0, 70, 100, 0};
    render->DrawItems({clipped, gone});
    ExpectNear(ReadPixel(r, 50, 25), {255, 0, 0}, 2, "inside the clip");
    ExpectNear(ReadPixel(r, 50, 5), {0, 0, 0}, 2, "above the clip");
    ExpectNear(ReadPixel(r, 50, 40), {0, 0, 0}, 2, "below the clip");
    ExpectNear(ReadPixel(r, 50, 60), {0, 0, 0}, 2, "empty clip");
    ExpectNear(ReadPixel(r, 50, 90), {0, 0, 0}, 2, "empty clip");
}

TEST_F(SdlRenderTest, RunTimePicturesAreDrawnAndRedecodedWhenReplaced) {
    auto render = SdlRender::OpenOffscreen({100, 50});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    ASSERT_TRUE(DynamicSprites::Put("avatar_42", SolidPng(8, 8, 200, 10, 10, dir_)));
    const DrawItem item = Sprite("avatar_42", {0, 0, 50, 50}, Color::White());
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    render->DrawItems({item});
    ExpectNear(ReadPixel(r, 25, 25), {200, 10, 10}, 2, "first picture");

    // The name and the draw item stay the same and only the bytes change, so a texture cached
    // under the name alone would still show red here.
    ASSERT_TRUE(DynamicSprites::Put("avatar_42", SolidPng(8, 8, 10, 10, 200, dir_)));
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    render->DrawItems({item});
    ExpectNear(ReadPixel(r, 25, 25), {10, 10, 200}, 2, "replaced picture");

    // A picture whose header is fine but whose data is cut off shows as missing, not a crash.
    std::string cut = SolidPng(8, 8, 1, 2, 3, dir_);
    // A PNG's signature (8 bytes) and header chunk (25) take 33 bytes. Cutting at 40 keeps them
    // whole, so Put can accept the picture, and leaves too little data to decode.
    cut.resize(40);
    ASSERT_TRUE(DynamicSprites::Put("flag_xx", cut));
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    render->DrawItems({Sprite("flag_xx", {50, 0, 50, 50}, Color::White())});
    ExpectNear(ReadPixel(r, 52, 2), {255, 0, 255}, 2, "undecodable picture");
}

TEST_F(SdlRenderTest, TextIsDrawnInItsColourInsideItsRect) {
    auto render = SdlRender::OpenOffscreen({300, 100});
    ASSERT_NE(render, nullptr);
    SDL_Renderer* r = render->Painter().Renderer();
    render->Painter().Clear(Rgba{0, 0, 0, 1});
    DrawItem text;
    text.kind = DrawItem::Kind::kText;
    text.text = "Korvani";
    // The text gets the left half of a 300-pixel target; the right half is there to catch anything
    // that spills over.
    text.rect = {0, 0, 150, 100};
    text.font_px = 40;
    text.font_style = FontStyle::kBold;
    text.color = Color{0, 1, 0, 1};
    render->DrawItems({text});
    int green = 0, elsewhere = 0;
    // Every second pixel in both directions is enough to find strokes at this size and needs a
    // quarter of the reads.
    for (int y = 0; y < 100; y += 2) {
        for (int x = 0; x < 300; x += 2) {
            const Pixel p = ReadPixel(r, x, y);
            // The thresholds count clearly green pixels and pass over the faint edges of the
            // letters. The conditional picks which counter goes up: left half or right half.
            if (p.g > 128 && p.r < 40) (x < 150 ? green : elsewhere)++;
        }
    }
    EXPECT_GT(green, 40);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(SdlRenderTest, SceneScreenshotLetterboxesThePortraitCanvas) {
    // The function is registered here and builds its objects when the scene is loaded by name.
    SceneManager::RegisterScene("Shot", [] {
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        // Stretch makes an object take its parent's whole area, so the fill covers exactly the
        // canvas and any other colour in the picture is a bar.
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

    // An unregistered scene name has to come back as an error.
    EXPECT_NE(RenderSceneToPng(*engine_, "NoSuchScene", path, options), std::nullopt);
}

TEST_F(SdlRenderTest, WindowEventsBecomePointerKeysTextAndPauseNotices) {
    auto render = SdlRender::OpenOffscreen({100, 100});
    ASSERT_NE(render, nullptr);
    InputQueue queue;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30;
    e.button.y = 40;
    EXPECT_TRUE(render->HandleEvent(e, queue));
    // The event is reused with only its type changed, so the release happens at the same 30, 40 as
    // the press.
    e.type = SDL_MOUSEBUTTONUP;
    render->HandleEvent(e, queue);
    e.button.button = SDL_BUTTON_RIGHT;  // only the left button is the pointer
    render->HandleEvent(e, queue);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    render->HandleEvent(key, queue);
    // SDL sets repeat on the key-down events it generates while a key is held.
    key.key.repeat = 1;  // held keys do not repeat presses
    render->HandleEvent(key, queue);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // An h and a two-byte UTF-8 letter, which must arrive as one event with its bytes intact.
    // snprintf keeps within SDL's fixed-size array and ends the string.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xc3\xa9");
    render->HandleEvent(text, queue);

    std::vector<InputEvent::Kind> kinds;
    for (const InputEvent& ev : queue.Events())
        kinds.push_back(ev.kind);
    // Six events went in and four are expected, as the right button and the repeated key leave
    // nothing. This is an ASSERT because the lines below index up to Events()[3].
    ASSERT_EQ(kinds, (std::vector<InputEvent::Kind>{
                         InputEvent::Kind::kPointerDown, InputEvent::Kind::kPointerUp,
                         InputEvent::Kind::kKeyDown, InputEvent::Kind::kText}));
    EXPECT_EQ(queue.Events()[0].position, (Vec2{30, 40}));
    EXPECT_EQ(queue.Events()[2].key, Key::kEscape);
    EXPECT_EQ(queue.Events()[3].text, "h\xc3\xa9");

    std::vector<bool> notices;
    Application::PauseChanged().Add([&](bool paused) { notices.push_back(paused); });
    SDL_Event win{};
    win.type = SDL_WINDOWEVENT;
    win.window.event = SDL_WINDOWEVENT_MINIMIZED;
    render->HandleEvent(win, queue);
    render->HandleEvent(win, queue);  // told twice, paused once
    EXPECT_TRUE(Application::IsPaused());
    win.window.event = SDL_WINDOWEVENT_RESTORED;
    render->HandleEvent(win, queue);
    // Two minimise events and one restore give one notice each way.
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // False tells the caller to stop; a plain mouse press returned true above.
    EXPECT_FALSE(render->HandleEvent(quit, queue));
}

TEST_F(SdlRenderTest, TheMouseWheelBecomesNotchesAwayFromTheUser) {
    auto render = SdlRender::OpenOffscreen({100, 100});
    ASSERT_NE(render, nullptr);
    InputQueue queue;
    struct Case {
        int x, y;
        Uint32 direction;
    };
    // Up, down, down on a "natural scrolling" touchpad (flipped), sideways only (ignored).
    for (const Case c : {Case{0, 1, SDL_MOUSEWHEEL_NORMAL}, Case{0, -3, SDL_MOUSEWHEEL_NORMAL},
                         Case{0, 2, SDL_MOUSEWHEEL_FLIPPED}, Case{4, 0, SDL_MOUSEWHEEL_NORMAL}}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = c.x;
        e.wheel.y = c.y;
        e.wheel.direction = c.direction;
        // An event that adds nothing to the queue, like the sideways scroll, still returns true.
        EXPECT_TRUE(render->HandleEvent(e, queue));
    }
    std::vector<float> notches;
    for (const InputEvent& ev : queue.Events()) {
        EXPECT_EQ(ev.kind, InputEvent::Kind::kWheel);
        notches.push_back(ev.wheel);
    }
    // Four events give three entries: 1 and -3 pass through, the flipped 2 is negated to -2, and
    // the sideways one has y = 0 and adds none.
    EXPECT_EQ(notches, (std::vector<float>{1, -3, -2}));
}

TEST_F(SdlRenderTest, WorldSpritesGoThroughTheTopDownCameraAndStackByHeight) {
    SceneManager::RegisterScene("Board", [] {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->background = Color::FromHex("#101010");
        auto put = [](const char* name, const char* sprite, Vec3 at, float side, Color c) {
            GameObject* o = GameObject::Create(name);
            o->SetPosition(at);
            auto* s = o->AddComponent<SpriteRenderer>();
            s->sprite = sprite;
            s->size = {side, side};
            s->color = c;
        };
        // Declared top first: height, not order, decides what is on top.
        put("Pin", "pin", {2, 0.2f, 3}, 1, Color::FromHex("#269AFF"));
        // At height 0 the cell lies below the pin at 0.2, and its side of 1.2 lets it show around
        // the pin's 1.
        put("Cell", "cell", {2, 0, 3}, 1.2f, Color::White());
        put("Left", "square", {-2, 0, 0}, 1, Color::FromHex("#B6291D"));
    });
    const std::string path = (dir_ / "board.png").string();
    ScreenshotOptions options;
    // The centre of this picture is (270, 480), which the position checks below compare against.
    options.size = {540, 960};
    options.frames = 2;
    ASSERT_EQ(RenderSceneToPng(*engine_, "Board", path, options), std::nullopt);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    auto at = [img](Vec2 p) {
        // The projected point is cut to whole pixels before indexing; adding a fraction of a row
        // would land on the wrong pixel.
        const Uint8* px = static_cast<const Uint8*>(img->pixels) +
                          static_cast<int>(p.y) * img->pitch + static_cast<int>(p.x) * 4;
        return Pixel{px[0], px[1], px[2]};
    };
    // Projected only after the render, because the camera belongs to the scene that
    // RenderSceneToPng has just loaded.
    const Vec2 pin = WorldToScreen({2, 0, 3});
    const Vec2 left = WorldToScreen({-2, 0, 0});
    // World x goes right and world z goes up on the screen.
    EXPECT_GT(pin.x, 270);
    EXPECT_LT(pin.y, 480);
    EXPECT_LT(left.x, 270);
    ExpectNear(at(left), {0xB6, 0x29, 0x1D}, 2, "square left of the centre");
    const Pixel on_pin = at(pin);
    // White has equal red and blue and would fail this, while the pin's #269AFF has blue 255
    // against red 38. The loose margin leaves room for shading in the sprite.
    EXPECT_GT(on_pin.b, on_pin.r + 40);  // the blue pin lies over the white cell
    SDL_FreeSurface(img);
}

// A frame drawn again only where the tree changed shows what drawing the whole tree shows: a
// blinking cell on the board, a pin that moves over it and a text that changes, with big
// unchanged pictures under them.
TEST_F(SdlRenderTest, AFrameDrawnOnlyWhereItChangedMatchesTheWholeTreeDrawnAgain) {
    // The fixture's engine goes before the new one is built; plain assignment would construct the
    // second while the first was still alive.
    engine_.reset();
    EngineConfig config;
    config.data_dir = (dir_ / "data").string();
    config.render = SdlRender::OpenOffscreen({270, 480});
    engine_ = std::make_unique<Engine>(std::move(config));
    // The engine owns the renderer, so this reference is good only as long as engine_ is. The cast
    // to a reference throws if the engine holds another kind of renderer.
    auto& kept = dynamic_cast<SdlRender&>(engine_->Render());
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>()->stretch = true;
    auto image = [canvas](const char* name, const char* sprite, Vec2 at, Vec2 size, Color c) {
        GameObject* o = GameObject::Create(name, canvas);
        auto* rt = o->AddComponent<RectTransform>();
        rt->size = size;
        rt->SetAnchoredPosition(at);
        auto* img = o->AddComponent<Image>();
        img->sprite = sprite;
        img->color = c;
        return o;
    };
    image("Background", "square", {0, 0}, {1080, 1920}, Color::FromHex("#20306A"));
    image("Board", "gradient_panel", {0, 0}, {980, 980}, Color::White());
    GameObject* cell = image("Cell", "cell", {-120, 40}, {64, 64}, Color::White());
    GameObject* pin = image("Pin", "pin", {-200, 40}, {56, 56}, Color::FromHex("#269AFF"));
    GameObject* label = GameObject::Create("Label", canvas);
    label->AddComponent<RectTransform>()->size = {600, 80};
    label->GetComponent<RectTransform>()->SetAnchoredPosition({0, -600});
    auto* text = label->AddComponent<Text>();
    text->text = "Player 1";
    text->font_size = 48;
    // The first frame has to draw everything. LastFrame describes the latest one, so further
    // frames are run until nothing is left to change.
    engine_->RunFrames(3);
    EXPECT_FALSE(kept.LastFrame().full);  // nothing changed

    cell->GetComponent<Image>()->color = Color::FromHex("#E0C020");
    // The pin starts 80 units from the cell and ends 20 from it, less than their half widths 32 +
    // 28 = 60, so the changed areas overlap and the pin must be redrawn over the recoloured cell.
    pin->GetComponent<RectTransform>()->SetAnchoredPosition({-140, 52});
    text->text = "Player 1 wins";
    // Just one frame, since another without changes would replace the figures checked next.
    engine_->RunFrames(1);
    EXPECT_FALSE(kept.LastFrame().full);
    EXPECT_GT(kept.LastFrame().dirty_rects, 0);
    // The upper bound shows that the large background and board were not redrawn whole; the lower
    // bound above rules out a frame that missed the changes.
    EXPECT_LT(kept.LastFrame().dirty_share, 0.2f);

    // A second renderer draws the same live tree. No frame runs in between, so both show the same
    // state, and having no earlier picture to keep it must draw in full.
    auto whole = SdlRender::OpenOffscreen({270, 480});
    whole->BeginFrame();
    whole->DrawTree();
    EXPECT_TRUE(whole->LastFrame().full);
    // Four bytes per pixel, 270 * 480 * 4 = 518400; one row is 270 * 4 bytes, the pitch passed
    // below.
    std::vector<Uint8> a(270 * 480 * 4), b(a.size());
    ASSERT_EQ(SDL_RenderReadPixels(kept.Painter().Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32,
                                   a.data(), 270 * 4),
              0);
    ASSERT_EQ(SDL_RenderReadPixels(whole->Painter().Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32,
                                   b.data(), 270 * 4),
              0);
    // Keeps the largest difference of any single channel, alpha included, so one stale pixel is
    // enough to fail; an average would hide it.
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace korvani::engine::sdl
