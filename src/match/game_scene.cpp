/*
 * Builds the match screen in code and hands its parts to the GameController. Board cells are made
 * first, because each seat's pin route, coloured cells, arrow and lock are pointers to those same
 * cell objects. Board, pins, panels and dice are world sprites laid out in x and z, with y as draw
 * height. Names, buttons and popups live on a canvas, and the seats' texts get their places by
 * projecting world points through the camera. Seats and popups start inactive. Small behaviours
 * then follow the live state frame by frame: seat texts follow their seat, the glow follows the
 * dice, and the count badges follow the pins.
 */
#include "match/game_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "computer/bot_movement.h"
#include "engine/audio.h"
#include "engine/coords.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/action_time_controller.h"
#include "match/board_geometry.h"
#include "match/dice_controller.h"
#include "match/game_controller.h"
#include "match/kill1_to_enter_hnadeller.h"
#include "match/match_chat.h"
#include "match/match_popups.h"
#include "match/mode_controls.h"
#include "match/pin_container_handller.h"
#include "match/pin_handeller.h"
#include "match/player_controller.h"
#include "match/player_hud_controller.h"
#include "match/waiting_dialog_controller.h"
#include "movement/pin_movement.h"
#include "online/dice_check.h"
#include "rules/board.h"

namespace korvani::match {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

// Both tables are indexed by seat number, 0 to 3, and must keep the same order. The bright colour
// paints cells, pins, yards and panels; the dark one paints the arrow and the lock so that they
// stand out on a cell of the bright colour.
constexpr std::array<const char*, 4> kSeatHex{"#B6291D", "#04A84D", "#E4D732", "#269AFF"};
constexpr std::array<const char*, 4> kSeatDarkHex{"#7A1A12", "#026B31", "#9C9220", "#1A66AA"};

// Draw heights (world y) of the board layers; pins stand at 2.
constexpr float kBackgroundY = -10.0f;
// The small steps between these layers decide what covers what, so a new layer needs a free height
// between its neighbours. Yard, spot and socket at -2.9, -2.7 and -2.6 lie in that order on the
// base at -3.
constexpr float kBoardBaseY = -3.0f;
constexpr float kYardY = -2.9f;
constexpr float kSpotY = -2.7f;
constexpr float kSocketY = -2.6f;
// A local height, unlike the layers above: the cell object stands at 2, so its surface ends up at
// 2 - 2.5 = -0.5 in the world, over the yards and the centre.
constexpr float kCellSurfaceLocalY = -2.5f;  // below the cell object at 2
constexpr float kCentreY = -2.4f;
// Arrow and lock are children of a cell at height 2, so this gives them a world height of -0.3,
// just over the cell surface at -0.5 and well under a pin at 2.
constexpr float kArrowY = -2.3f;
// Seat objects stand at height 0, so for their children this local height is also the world
// height. The panel's contents are stacked in steps of a tenth or so above it.
constexpr float kPanelY = -2.0f;
constexpr float kDiceY = 1.0f;
constexpr float kEffectY = 5.0f;
constexpr float kPanelWidthUnits = 16.0f;
constexpr float kPanelHeightUnits = 6.4f;
constexpr float kDiceSizeUnits = 4.4f;
constexpr float kTopPanelRowZ = 25.0f;
constexpr float kBottomPanelRowZ = -26.0f;

Color Hex(const char* h) {
    return Color::FromHex(h);
}

// Returns the renderer so a caller can go on changing it. The size is in world units and the
// colour tints the picture, so white leaves it as drawn.
engine::SpriteRenderer* AddSprite(GameObject* g, const std::string& sprite, Vec2 size,
                                  Color color = Color::White()) {
    auto* r = g->AddComponent<engine::SpriteRenderer>();
    r->sprite = sprite;
    r->size = size;
    r->color = color;
    return r;
}

// The position is local to the parent. When a caller knows a board place instead, as with the yard
// spots, it passes zeros here and calls SetPosition afterwards. A null parent makes an object of
// its own outside the board.
GameObject* Sprite(const std::string& name, GameObject* parent, const std::string& sprite, Vec3 pos,
                   Vec2 size, Color color = Color::White()) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLocalPosition(pos);
    AddSprite(g, sprite, size, color);
    return g;
}

// ---- UI helpers (canvas units, origin bottom-left) ----

engine::RectTransform* Rect(GameObject* g, Vec2 pos, Vec2 size, Vec2 anchor = {0, 0}) {
    // The position is an offset from the anchor point of the parent. With the default anchor it
    // counts from the bottom-left corner; with 0.5, 0.5 it counts from the centre, so children of
    // a popup use negative values for left and down.
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchor = anchor;
    rt->size = size;
    g->SetLocalPosition({pos.x, pos.y, 0});
    return rt;
}

// Makes one object that carries both the rectangle and the picture, so a caller can add a Button
// or Toggle to the same object and get a tap area of exactly the picture's size.
GameObject* UiPanel(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                    const std::string& sprite, Color color, Vec2 anchor = {0, 0}) {
    GameObject* g = GameObject::Create(name, parent);
    Rect(g, pos, size, anchor);
    auto* img = g->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = color;
    return g;
}

engine::Text* UiText(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                     const std::string& text, int font, Color color = Color::White(),
                     engine::FontStyle style = engine::FontStyle::kNormal, Vec2 anchor = {0, 0}) {
    GameObject* g = GameObject::Create(name, parent);
    Rect(g, pos, size, anchor);
    auto* t = g->AddComponent<engine::Text>();
    t->text = text;
    t->font_size = font;
    t->color = color;
    t->font_style = style;
    return t;
}

// The default anchor is the parent's centre, which suits popups but differs from UiPanel and
// UiText. A button placed straight on the HUD must therefore pass 0, 0 to be measured from the
// bottom-left corner.
engine::Button* UiButton(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size,
                         const std::string& label, Color color, Vec2 anchor = {0.5f, 0.5f},
                         int font = 44) {
    GameObject* g = UiPanel(name, parent, pos, size, "button", color, anchor);
    auto* b = g->AddComponent<engine::Button>();
    // The label has the size of the button and is anchored to its centre, so it stays in the
    // middle whatever anchor the button itself uses.
    UiText("Label", g, {0, 0}, size, label, font, Color::White(), engine::FontStyle::kBold,
           {0.5f, 0.5f});
    return b;
}

// A centred popup over a dimmed screen (the root dims and catches the pointer); its first child
// is the panel, which carries the title. Returns the panel.
GameObject* Popup(const std::string& name, GameObject* canvas, Vec2 size, const std::string& title,
                  GameObject** root_out) {
    // The root is returned active. The caller adds its handler to it, fills in the handler's
    // fields and then hides it, so one SetActive on the root shows or hides the dimming, the box
    // and the handler together.
    GameObject* root = GameObject::Create(name, canvas);
    auto* rt = root->AddComponent<engine::RectTransform>();
    rt->stretch = true;
    auto* dim = root->AddComponent<engine::Image>();
    dim->sprite = "square";
    dim->color = Color{0, 0, 0, 0.55f};
    GameObject* panel =
        UiPanel("Box", root, {0, 0}, size, "gradient_panel", Hex("#2B3A67"), {0.5f, 0.5f});
    // Placed from the centre of the box: a box 420 high puts the title at 420 / 2 - 70 = 140 above
    // the middle. The child's name is looked up again for the exit popup, so it must stay as it
    // is.
    UiText("Title", panel, {0, size.y / 2 - 70}, {size.x - 40, 80}, title, 54, Color::White(),
           engine::FontStyle::kBold, {0.5f, 0.5f});
    *root_out = root;
    return panel;
}

// Keeps each seat's canvas texts shown exactly while the seat itself is active.
class SeatUiSync : public engine::Behaviour<SeatUiSync> {
  public:
    // The two arrays run in parallel, with the seat at index i owning the texts at index i. They
    // are separate trees, one in the world and one on the canvas, so hiding a seat does not hide
    // its texts by itself.
    std::array<GameObject*, 4> seats{};
    std::array<GameObject*, 4> ui{};
    // Runs after the frame's Update calls, so a seat switched on or off there has its texts follow
    // in the same frame. Comparing first avoids calling SetActive when nothing changed, and an
    // empty slot is skipped.
    void LateUpdate() override {
        for (std::size_t i = 0; i < 4; ++i)
            if (seats[i] && ui[i] && ui[i]->ActiveSelf() != seats[i]->ActiveSelf())
                ui[i]->SetActive(seats[i]->ActiveSelf());
    }
};

// Lights the seat on turn: a bright frame around its panel, shown exactly while its dice is (the
// dice shows beside the seat on turn, offline and online alike), pulsing gently so the eye finds
// it at once.
class TurnGlow : public engine::Behaviour<TurnGlow> {
  public:
    // Both are set by the scene builder. The second is the holder of the dice with its frame and
    // marker, so its active flag tells whether the seat is on turn.
    GameObject* glow = nullptr;
    GameObject* dice = nullptr;
    void LateUpdate() override {
        if (!glow || !dice) return;
        const bool on = dice->ActiveSelf();
        if (glow->ActiveSelf() != on) glow->SetActive(on);
        if (!on) return;
        // Unscaled time keeps the pulse going even when game time is slowed or stopped. The phase
        // is not reset when the glow hides, so it goes on from where it was at the next turn.
        phase_ += engine::Time::UnscaledDeltaTime();
        // The size swings between 0.975 and 1.025 of normal. The sine gets five times the seconds,
        // so one full pulse lasts 2 pi / 5, about 1.26 seconds.
        const float k = 1.0f + 0.025f * std::sin(phase_ * 5.0f);
        glow->SetLocalScale({k, 1, k});
    }
    // After a clone, the stored pointers are exchanged for the matching objects given by the map,
    // so that a copy lights its own glow from its own dice. A new GameObject field in this class
    // has to be added here too.
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapInPlace(glow);
        map.RemapInPlace(dice);
    }

  private:
    float phase_ = 0;
};

// A count badge on every cell that holds two or more pins: the stacked pins stand small and close
// together, so the number tells at a glance how many are there. Follows the board every frame.
class StackCountBadges : public engine::Behaviour<StackCountBadges> {
  public:
    static constexpr float kBadgeSize = 46;  // canvas units
    // A fixed pool filled by the scene builder. Badges are switched on and moved about but not
    // created during play, and which badge serves which cell can change from frame to frame.
    std::vector<GameObject*> badges;         // each a circle with its Text child
    // Works in three steps: count the pins on each occupied cell, give a badge to the cells with
    // two or more, then hide the badges left over. Nothing is remembered between frames, so a
    // moved or captured pin needs no notice here.
    void LateUpdate() override {
        // A plain list searched from the start is enough, as there are few pins. Pins standing on
        // A, A, B, A give the entries A with 3 and B with 1, so A shows a 3 and B gets no badge.
        std::vector<std::pair<GameObject*, int>> cells;
        if (GameController* gc = GameController::instance) {
            for (const PinHandeller* p : gc->GameBoardPins) {
                // Leaves out pins that are on no cell, pins that have already won, and pins of
                // seats not in play, whose container is inactive. Without the last test, hidden
                // pins would add to the count.
                if (!p || !p->CurrentBoardName || p->PinWinStatus ||
                    !p->GetGameObject()->ActiveInHierarchy())
                    continue;
                auto it = std::find_if(cells.begin(), cells.end(), [p](const auto& c) {
                    return c.first == p->CurrentBoardName;
                });
                if (it == cells.end())
                    cells.emplace_back(p->CurrentBoardName, 1);
                else
                    ++it->second;
            }
        }
        std::size_t used = 0;
        for (const auto& [cell, count] : cells) {
            // A cell that finds the pool used up simply gets no badge, which keeps the index below
            // within range.
            if (count < 2 || used >= badges.size()) continue;
            GameObject* badge = badges[used++];
            // At the cell's upper right corner, over the pins' edge rather than their heads.
            const engine::Vec3 at = cell->Position();
            // An offset of 0.45 cell in x and z lands just inside the corner, which is 0.5 cell
            // from the centre. The place is worked out anew in each frame because the cell's badge
            // may be a different one than before.
            const Vec2 c =
                engine::WorldToCanvas({at.x + kCellUnits * 0.45f, at.y, at.z + kCellUnits * 0.45f},
                                      engine::Camera::Main());
            badge->SetLocalPosition({c.x, c.y, 0});
            if (GameObject* label = badge->FindChild("Text"))
                if (auto* t = label->GetComponent<engine::Text>()) t->text = std::to_string(count);
            if (!badge->ActiveSelf()) badge->SetActive(true);
        }
        // Starts at the first badge not given out above. With no GameController the count stays at
        // zero, so the whole pool is hidden.
        for (std::size_t i = used; i < badges.size(); ++i)
            if (badges[i]->ActiveSelf()) badges[i]->SetActive(false);
    }
    void RemapReferences(const engine::CloneMap& map) override {
        for (GameObject*& b : badges)
            map.RemapInPlace(b);
    }
};

// The turn prompt and the six effect spin gently while shown.
class Spinner : public engine::Behaviour<Spinner> {
  public:
    // Set by the builder where another speed is wanted: 240 for the six effect and 180 for the win
    // effect, while the dice marker keeps 90, a full turn in four seconds.
    float degrees_per_second = 90;
    void Update() override {
        Vec3 e = GetGameObject()->LocalEulerAngles();
        // The sprites lie flat in x and z, so a turn about y spins them in their own plane. It
        // uses scaled time, so unlike the turn glow it stops when game time stands still.
        e.y += degrees_per_second * engine::Time::DeltaTime();
        GetGameObject()->SetLocalEulerAngles(e);
    }
};

struct SeatBuild {
    GameObject* panel_root = nullptr;
    GameObject* ui_root = nullptr;
};

// The result is computed once, while the seats are built, and does not follow a later change of
// the camera. The camera's size must therefore be set before the first call.
Vec2 CanvasOf(engine::Camera* cam, Vec3 world) {
    return engine::WorldToCanvas(world, cam);
}

}  // namespace

// The order of the sections matters. The camera comes first because canvas places are computed
// from it, the controllers come before the parts stored in them, the cells come before the seats
// that point to them, and the settings and rules popups come before the menu and info popups that
// open them. It makes new objects on each call and looks for none from an earlier one.
void BuildGameScene() {
    // ---- Camera and background ----
    GameObject* cam_obj = GameObject::Create("Main Camera");
    cam_obj->SetTag("MainCamera");
    auto* cam = cam_obj->AddComponent<engine::Camera>();
    cam->orthographic_size = kCameraHalfHeightUnits;
    cam->background = Hex("#14213D");
    // The orthographic size is half the visible height, so twice that times the canvas aspect
    // gives the visible width. With a half height of 10 and a canvas half as wide as high, the
    // view would be 20 high and 10 wide.
    const float view_w = 2 * kCameraHalfHeightUnits * engine::kCanvasWidth / engine::kCanvasHeight;
    // Two units more than the view in both directions leave one spare unit on each side, so no
    // bare edge shows.
    Sprite("Background", nullptr, "gradient_panel", {0, kBackgroundY, 0},
           {view_w + 2, 2 * kCameraHalfHeightUnits + 2}, Hex("#3A4F8C"));

    // ---- Controllers ----
    GameObject* gc_obj = GameObject::Create("GameController");
    auto* gc = gc_obj->AddComponent<GameController>();
    gc_obj->AddComponent<engine::AudioSource>();  // one-shots
    gc_obj->AddComponent<engine::AudioSource>();  // the turn-warning loop
    GameObject* mover_obj = GameObject::Create("PinMovement");
    auto* mover = mover_obj->AddComponent<movement::PinMovement>();
    (void)mover;
    GameObject::Create("BotMovement")->AddComponent<computer::BotMovement>();
    GameObject* exit_obj = GameObject::Create("ExitGameHandeller");
    // Its two popups do not exist yet; they are stored in it near the end of this function, once
    // they have been built.
    auto* exit = exit_obj->AddComponent<ExitGameHandeller>();

    // Here the index is a colour, which equals the seat number throughout this scene. Cells and
    // pins share the bright colour, arrows and locks the dark one.
    for (int c = 0; c < 4; ++c) {
        gc->CellMaterial[static_cast<std::size_t>(c)] = Hex(kSeatHex[static_cast<std::size_t>(c)]);
        gc->PinMaterial[static_cast<std::size_t>(c)] = Hex(kSeatHex[static_cast<std::size_t>(c)]);
        gc->ArrowMaterials[static_cast<std::size_t>(c)] =
            Hex(kSeatDarkHex[static_cast<std::size_t>(c)]);
        gc->LockMaterials[static_cast<std::size_t>(c)] =
            Hex(kSeatDarkHex[static_cast<std::size_t>(c)]);
        gc->PlayerInfoPanelLeft[static_cast<std::size_t>(c)] = "gradient_panel";
        gc->PlayerInfoPanelRight[static_cast<std::size_t>(c)] = "gradient_panel";
    }

    // ---- Board ----
    GameObject* board = GameObject::Create("Board");
    // Shadow, frame and base lie at -3.2, -3.1 and -3.0. The frame is 1.6 units larger than the
    // base, which leaves a rim of 0.8 on each side, and the shadow is larger still and shifted to
    // the right and down.
    Sprite("BoardShadow", board, "shadow", {0.6f, kBoardBaseY - 0.2f, -0.9f},
           {kBoardUnits + 3.0f, kBoardUnits + 3.0f});
    Sprite("BoardFrame", board, "rounded", {0, kBoardBaseY - 0.1f, 0},
           {kBoardUnits + 1.6f, kBoardUnits + 1.6f}, Hex("#0F1A30"));
    Sprite("BoardBase", board, "square", {0, kBoardBaseY, 0}, {kBoardUnits, kBoardUnits},
           Hex("#FBF8EF"));

    // Arms hold the track cells; an up-down arm's name says "Vertical" (trail and shift offsets).
    std::array<GameObject*, 4> arms{};
    // The order must match the numbers returned by arm_of below: bottom, left, top, right. The
    // arms stay at the board's own origin, so a cell's local position under an arm is also its
    // position on the board.
    const std::array<const char*, 4> arm_names{"Vertical_Bottom", "Horizontal_Left", "Vertical_Top",
                                               "Horizontal_Right"};
    for (std::size_t a = 0; a < 4; ++a)
        arms[a] = GameObject::Create(arm_names[a], board);
    // The order of the tests decides. Row 10, column 7 is caught by the first test and goes to the
    // bottom arm; row 7, column 3 goes left; row 3, column 7 fails the first two and goes to the
    // top; row 7, column 10 falls through to the right arm.
    auto arm_of = [&](GridPos g) -> GameObject* {
        if (g.row > 8) return arms[0];
        if (g.col < 6) return arms[1];
        if (g.row < 6) return arms[2];
        return arms[3];
    };

    // Indexed by cell id, so the seats can turn a route step into its object with one lookup.
    std::array<GameObject*, rules::kCellCount> cells{};
    for (int id = 0; id < rules::kCellCount; ++id) {
        const auto cell_id = static_cast<rules::CellId>(id);
        const GridPos g = CellGrid(cell_id);
        GameObject* parent = arm_of(g);
        const bool centre = id >= rules::kFirstCentreCell;
        // The grid place of a centre cell would also fall into one of the arms above, so the
        // parent is replaced here.
        if (centre) parent = board;
        GameObject* cell = GameObject::Create(std::string(rules::CellName(cell_id)), parent);
        if (centre) {
            // The centre cells have the last ids, one for each seat: the first of them belongs to
            // seat 0, the next to seat 1. They get an anchor point for arriving pins but no
            // surface, as the centre triangles are drawn separately.
            const int seat = id - rules::kFirstCentreCell;
            cell->SetLocalPosition(GridToBoard(CentreAnchorGrid(seat), 2.0f));
        } else {
            cell->SetLocalPosition(GridToBoard(g, 2.0f));
            std::string sprite = "cell";
            if (rules::IsTrackCell(cell_id)) {
                // The track ids repeat in blocks of kSeatStartSpacing, so the remainder is the
                // place within a block. Id 0, the spacing itself and twice the spacing all give 0
                // and get the safe picture; the remainder kStarIndex - 1 gets the star.
                const int offset = id % rules::kSeatStartSpacing;
                if (offset == 0) sprite = "cell_safe";
                if (offset == rules::kStarIndex - 1) sprite = "cell_star";
                // The tag comes from the rules while the picture comes from the remainder above.
                // The two are decided separately, so a change of the safe cells has to be made in
                // both. Home column cells skip this block and keep the plain picture without a
                // tag.
                cell->SetTag(rules::IsSafeCell(cell_id) ? "StopPoint" : "3D");
            }
            GameObject* surface = Sprite("Surface", cell, sprite, {0, kCellSurfaceLocalY, 0},
                                         {kCellUnits, kCellUnits});
            (void)surface;
        }
        cells[static_cast<std::size_t>(id)] = cell;
    }

    // Centre triangles.
    GameObject* centre = GameObject::Create("Centre", board);
    // The four pictures share one position and one size, the full three by three centre, so it is
    // the picture itself that decides which part belongs to a seat. Seats take theirs by index
    // further down.
    std::array<GameObject*, 4> win_boxes{};
    for (int s = 0; s < 4; ++s)
        win_boxes[static_cast<std::size_t>(s)] =
            Sprite("WinBox_" + std::to_string(s), centre, "home_centre_" + std::to_string(s),
                   {0, kCentreY, 0}, {3 * kCellUnits, 3 * kCellUnits});

    // ---- Seats: yards, containers, pins, panels, dice ----
    GameObject* canvas_obj = GameObject::Create("Canvas");
    canvas_obj->AddComponent<engine::Canvas>();
    auto* sync = canvas_obj->AddComponent<SeatUiSync>();
    GameObject* hud = GameObject::Create("Hud", canvas_obj);
    // Stretched over the canvas, so an anchor of 0, 0 in its children means the bottom-left corner
    // of the whole canvas and WorldToCanvas results can be used as they are.
    hud->AddComponent<engine::RectTransform>()->stretch = true;

    GameObject* ring_template =
        Sprite("PinRing", nullptr, "pin_ring", {0, 0, 0}, {2.9f, 2.9f}, Hex("#FFF6B0"));
    // A hidden pattern that belongs to no seat; the controller gets the pointer and the scene
    // itself shows no ring.
    ring_template->SetActive(false);
    gc->PinRingTemplate = ring_template;

    // Collects the lock handlers because the hint popup they open is built only after the seats.
    // They receive it in a loop below.
    std::array<Kill1ToEnterHnadeller*, 4> blocks{};
    for (int s = 0; s < 4; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const Color colour = Hex(kSeatHex[si]);

        // Yard.
        GameObject* yard = Sprite("PinsHome_" + std::to_string(s), board, "yard",
                                  GridToBoard(YardCentreGrid(s), kYardY),
                                  {6 * kCellUnits - 0.3f, 6 * kCellUnits - 0.3f}, colour);

        // Container and pins.
        GameObject* cont_obj = GameObject::Create("PinContainer_" + std::to_string(s));
        auto* container = cont_obj->AddComponent<PinContainerHandller>();
        container->ContanerIndex = s;
        container->PinPath.resize(rules::kRouteLength);
        // Translates the common board into this seat's own route: entry k is the cell a pin of
        // this seat stands on after reaching step k. Track cells are shared, so the same object
        // appears in several routes at different steps, which lets pins of two seats be compared
        // by cell.
        for (int k = 0; k < rules::kRouteLength; ++k)
            container->PinPath[static_cast<std::size_t>(k)] =
                cells[static_cast<std::size_t>(rules::RouteCell(s, k))];
        gc->PinContainers[si] = container;

        GameObject* seat_obj = GameObject::Create("Player_" + std::to_string(s));
        auto* seat = seat_obj->AddComponent<PlayerController>();
        gc->gamePlayers[si] = seat;
        seat->PinsHome = yard;

        for (int n = 0; n < 4; ++n) {
            GameObject* spot = Sprite("PinBottom_" + std::to_string(s) + "_" + std::to_string(n),
                                      yard, "yard_spot", {0, 0, 0}, {3.3f, 3.3f}, colour);
            // The grid gives a place on the board, not one relative to the yard, so the world
            // position is set after the spot has been parented. The socket and the home point
            // below are placed the same way.
            spot->SetPosition(GridToBoard(YardSpotGrid(s, n), kSpotY));
            seat->PinBottom.push_back(spot);
            GameObject* socket =
                Sprite("Base", spot, "circle", {0, 0, 0}, {2.3f, 2.3f}, Color{0, 0, 0, 0.18f});
            socket->SetPosition(GridToBoard(YardSpotGrid(s, n), kSocketY));
            // An empty object at height 2, the same height as the cells, so a pin keeps its height
            // when it goes between the yard and the track.
            GameObject* home = GameObject::Create("Home", spot);
            home->SetPosition(GridToBoard(YardSpotGrid(s, n), 2.0f));

            GameObject* pin_obj = GameObject::Create(
                "Pin" + std::to_string(s) + "_" + std::to_string(n + 1), cont_obj);
            pin_obj->SetTag("Pin");
            auto* col = pin_obj->AddComponent<engine::Collider>();
            col->shape = engine::ColliderShape::kCircle;
            col->radius = 1.2f;
            // Pins start with their collider off, so they take no tap until it is switched on for
            // a move.
            col->SetEnabled(false);
            auto* pin = pin_obj->AddComponent<PinHandeller>();
            // The index counts from 0 while the number in the object's name counts from 1: the pin
            // named Pin2_1 has index 0 in seat 2.
            pin->Index = n;
            pin->color = s;
            pin->CorrespondingPinContainerIndex = s;
            pin->PinHomePosition = home;
            pin->BaseBoard = socket;
            GameObject* model =
                Sprite("Model", pin_obj, "pin", {0, 0, 0}, {kPinSizeUnits, kPinSizeUnits}, colour);
            // Hangs 1.9 below the model, so for a pin at height 2 it lies at 0.1: over the cell
            // surface, the arrow and the lock, but under the pins themselves. As a child of the
            // model it moves and scales with it.
            Sprite("Shadow", model, "shadow", {0.1f, -1.9f, -0.55f}, {2.3f, 1.4f});
            // The pin is put on its home point before RecordAnchor is called, and its colour,
            // index and home are already set by then. Keep that order when adding setup steps.
            pin_obj->SetPosition(home->Position());
            pin->RecordAnchor();
            // The same pin is entered in three lists, by container, by seat and for the whole
            // board. The last runs seat by seat, so seat 2 with n = 1 is entry 2 * 4 + 1 = 9.
            container->Pins[static_cast<std::size_t>(n)] = pin;
            seat->Pins[static_cast<std::size_t>(n)] = pin;
            gc->GameBoardPins.push_back(pin);
        }

        // Coloured cells: the start cell and the home column; the arrow marks the way in.
        seat->Cell.push_back(container->PinPath[rules::kStartIndex]);
        // Stops before the centre index, as the centre belongs to the win box. The home column
        // therefore goes into both lists, while the start cell pushed above is in the coloured
        // cells alone.
        for (int k = rules::kHomeColumnFirstIndex; k < rules::kCentreIndex; ++k) {
            seat->Cell.push_back(container->PinPath[static_cast<std::size_t>(k)]);
            seat->WinBoxPath.push_back(container->PinPath[static_cast<std::size_t>(k)]);
        }
        gc->BoardContainerCells[si] = seat->Cell;
        // The last cell of the shared track on this seat's route, from which its pins turn into
        // the home column.
        GameObject* entry = container->PinPath[rules::kLastTrackIndex];
        // One picture per seat, pointing from its arm to the centre: seat 0 enters from the bottom
        // and points up, seat 1 from the left and points right, seat 2 down, seat 3 left.
        static const std::array<const char*, 4> kArrows{"arrow_up", "arrow_right", "arrow_down",
                                                        "arrow_left"};
        seat->ArrowCell = Sprite("ArrowCell", entry, kArrows[si], {0, kArrowY, 0},
                                 {kCellUnits * 0.7f, kCellUnits * 0.7f}, Hex(kSeatDarkHex[si]));
        seat->WinBox = win_boxes[si];
        seat->CellHome = win_boxes[si];
        // The block cell over the first home-column cell, under the pins standing there.
        GameObject* lock =
            Sprite("LockCell", container->PinPath[rules::kHomeColumnFirstIndex], "lock",
                   {0, kArrowY, 0}, {kCellUnits * 0.8f, kCellUnits * 0.8f}, Hex(kSeatDarkHex[si]));
        // The tap area is the full cell although the picture covers 0.8 of it, so a tap near the
        // cell's edge still counts.
        lock->AddComponent<engine::Collider>()->size = {kCellUnits, kCellUnits};
        auto* block = lock->AddComponent<Kill1ToEnterHnadeller>();
        for (std::size_t c = 0; c < 4; ++c) {
            block->MaterialsCellnormalcolor[c] = Hex(kSeatHex[c]);
            block->BlockColors[c] = Hex(kSeatDarkHex[c]);
        }
        // Called after both colour tables are filled, since it is given just the seat's index to
        // choose by.
        block->SetBlockColor(s);
        blocks[si] = block;
        seat->LockCell = lock;

        // Panel: left seats on the left, top seats (dice alignment Top) above the board.
        const bool right = s > 1;
        // Together with the side above this places the seats clockwise from the bottom left: 0
        // bottom left, 1 top left, 2 top right, 3 bottom right.
        const bool top = s == 1 || s == 2;
        // Half the view less half the panel, 8, less a margin of 0.8 puts the panel's outer edge
        // 0.8 units inside the screen. The sign mirrors it for the right-hand seats.
        const float panel_x = (right ? 1 : -1) * (view_w / 2 - kPanelWidthUnits / 2 - 0.8f);
        const float panel_z = top ? kTopPanelRowZ : kBottomPanelRowZ;
        seat_obj->SetLocalPosition({panel_x, 0, panel_z});
        GameObject* frame = Sprite("ImgProfileContainer", seat_obj, "gradient_panel",
                                   {0, kPanelY, 0}, {kPanelWidthUnits, kPanelHeightUnits}, colour);
        seat->ImgProfileContainer = frame->GetComponent<engine::SpriteRenderer>();
        // The avatar sits 8 - 3.4 = 4.6 units from the middle of the panel, on the side facing the
        // screen's edge. The sign carried here is used again for the flag, the chips and the name,
        // so they mirror along with it.
        const float avatar_x = (right ? 1 : -1) * (kPanelWidthUnits / 2 - 3.4f);
        // The disc is 5.0 across and the picture over it 4.4, so a white ring of 0.3 shows around
        // the avatar.
        Sprite("AvatarBack", seat_obj, "circle", {avatar_x, kPanelY + 0.1f, 0.3f}, {5.0f, 5.0f},
               Color::White());
        GameObject* avatar = Sprite("ImgProfilePic", seat_obj, "avatar",
                                    {avatar_x, kPanelY + 0.2f, 0.3f}, {4.4f, 4.4f}, Hex("#DDE3F0"));
        seat->ImgProfilePic = avatar->GetComponent<engine::SpriteRenderer>();
        // The country flag sits on the avatar's upper outer corner, clear of name and chips.
        GameObject* flag =
            Sprite("ImgCountryFlag", seat_obj, "flag",
                   {avatar_x + (right ? 1.0f : -1.0f) * 1.7f, kPanelY + 0.5f, 1.8f}, {2.4f, 1.6f});
        flag->SetActive(false);
        seat->ImgCountryFlag = flag->GetComponent<engine::SpriteRenderer>();
        GameObject* badge = Sprite("ImgWinRank", seat_obj, "rank_1",
                                   {avatar_x, kPanelY + 0.4f, -2.4f}, {3.0f, 3.0f});
        badge->SetActive(false);
        seat->ImgWinRank = badge->GetComponent<engine::SpriteRenderer>();

        // Turn timer bar under the panel (online).
        GameObject* timer_obj = GameObject::Create("PlayerTimer", seat_obj);
        timer_obj->SetLocalPosition({0, kPanelY + 0.2f, -kPanelHeightUnits / 2 + 0.6f});
        auto* timer = timer_obj->AddComponent<ActionTimeController>();
        // A dark track under a thick white fill, readable on every seat colour.
        Sprite("Track", timer_obj, "rounded", {0, -0.05f, 0}, {kPanelWidthUnits - 1.4f, 1.3f},
               Color{0, 0, 0, 0.5f});
        GameObject* bar =
            Sprite("Fill", timer_obj, "rounded", {0, 0, 0}, {1, 0.9f}, Color::White());
        timer->FillBar = bar;
        // The sprite is one unit wide, so its x scale equals its length in units. A full bar is 16
        // - 2 = 14 long inside a track of 14.6, which leaves 0.3 free at each end.
        timer->fill_bar_length = kPanelWidthUnits - 2.0f;
        bar->SetLocalScale({timer->fill_bar_length, 1, 1});
        timer_obj->SetActive(false);
        seat->PlayerTimer = timer;

        // Missed-turn markers (online).
        GameObject* balls = GameObject::Create("RedBalls", seat_obj);
        balls->SetLocalPosition({-avatar_x * 0.1f, kPanelY + 0.3f, kPanelHeightUnits / 2 - 0.9f});
        // Three markers 1.2 apart, at -1.2, 0 and 1.2. They are stored from left to right and
        // start hidden, so a count of missed turns can light them by index.
        for (int b = 0; b < 3; ++b) {
            GameObject* ball =
                Sprite("RedBall_" + std::to_string(b), balls, "circle",
                       {-1.2f + 1.2f * static_cast<float>(b), 0, 0}, {0.9f, 0.9f}, Hex("#FF3B30"));
            ball->SetActive(false);
            seat->RedBall.push_back(ball);
        }
        // One cover for each colour index, of the panel's full size and half a unit above it, so
        // that it darkens the frame, the avatar and the timer beneath.
        for (int c = 0; c < 4; ++c) {
            GameObject* left = Sprite("PlayerLeft_" + std::to_string(c), seat_obj, "gradient_panel",
                                      {0, kPanelY + 0.5f, 0}, {kPanelWidthUnits, kPanelHeightUnits},
                                      Color{0.2f, 0.2f, 0.2f, 0.85f});
            left->SetActive(false);
            seat->PlayerLeftImages.push_back(left);
        }

        // Dice beside the panel, towards the middle of the screen.
        GameObject* holder = GameObject::Create("DiceObject", seat_obj);
        // From the panel's middle the distance is 8 for half the panel, 2.2 for half the dice and
        // a gap of 1.4, together 11.6. The widest part, the marker at 6.8 across, then begins at
        // 8.2 and just clears the panel.
        holder->SetLocalPosition(
            {(right ? -1 : 1) * (kPanelWidthUnits / 2 + kDiceSizeUnits / 2 + 1.4f), 0, 0});
        GameObject* dice_obj =
            Sprite("Dice", holder, "dice_1", {0, kDiceY, 0}, {kDiceSizeUnits, kDiceSizeUnits});
        dice_obj->SetTag("Dice");
        auto* dcol = dice_obj->AddComponent<engine::Collider>();
        // Reaches 0.3 beyond the dice on each side, which makes it easier to hit with a finger.
        dcol->size = {kDiceSizeUnits + 0.6f, kDiceSizeUnits + 0.6f};
        auto* dice = dice_obj->AddComponent<DiceController>();
        dice->Dice = GameObject::Create("Model", dice_obj);
        // The parts are stacked as frame at 0.5, marker at 0.6, dice at 1 and six effect at 5, so
        // the dice covers the middle of both and the effect covers the dice.
        Sprite("DiceFrame", holder, "rounded", {0, kDiceY - 0.5f, 0},
               {kDiceSizeUnits + 1.4f, kDiceSizeUnits + 1.4f}, colour);
        GameObject* marker = Sprite("DiceMarker", holder, "ring", {0, kDiceY - 0.4f, 0},
                                    {kDiceSizeUnits + 2.4f, kDiceSizeUnits + 2.4f}, Hex("#FFF6B0"));
        marker->AddComponent<Spinner>();
        GameObject* six = Sprite("ParticlesOnSix", holder, "star", {0, kEffectY, 0}, {7.5f, 7.5f},
                                 Hex("#FFD54A"));
        six->AddComponent<Spinner>()->degrees_per_second = 240;
        six->SetActive(false);
        dice->ParticlesOnSix = six;
        // Dice, frame and marker are children of this holder, so one switch shows them together.
        // The same switch drives the turn glow, which reads the holder's active flag.
        holder->SetActive(false);
        seat->DiceObject = holder;
        // Under the panel (a little lower), so only its bright rim shows around it.
        GameObject* glow =
            Sprite("TurnGlow", seat_obj, "rounded", {0, kPanelY - 0.05f, 0},
                   {kPanelWidthUnits + 1.4f, kPanelHeightUnits + 1.4f}, Hex("#FFF6B0"));
        glow->SetActive(false);
        // Sits on the seat and not on the glow, because the glow is inactive between turns and a
        // behaviour on it could not switch it back on.
        auto* turn_glow = seat_obj->AddComponent<TurnGlow>();
        turn_glow->glow = glow;
        turn_glow->dice = holder;

        // Canvas texts of the seat.
        GameObject* ui = GameObject::Create("PlayerUi_" + std::to_string(s), hud);
        ui->AddComponent<engine::RectTransform>()->stretch = true;
        // The name's box is the panel beside the avatar (never under it); a long name shrinks,
        // then ends in an ellipsis, inside it.
        const float avatar_inner = avatar_x + (right ? -2.7f : 2.7f);
        // The end of the name's box away from the avatar. For a left seat the box runs from -4.6 +
        // 2.7 = -1.9 to 7.5, for a right seat from -7.5 to 1.9, which is 9.4 units in both cases.
        const float panel_outer = (right ? -1 : 1) * (kPanelWidthUnits / 2 - 0.5f);
        // Left and right seats have the two ends in opposite order. Taking the smaller x first and
        // the larger second keeps the width below positive.
        const Vec2 name_from =
            CanvasOf(cam, {panel_x + std::min(avatar_inner, panel_outer), 0, panel_z + 0.6f});
        const Vec2 name_to =
            CanvasOf(cam, {panel_x + std::max(avatar_inner, panel_outer), 0, panel_z + 0.6f});
        const Vec2 name_size{name_to.x - name_from.x, 70};
        GameObject* name_box = GameObject::Create("NameBox", ui);
        // A rectangle is placed by its middle, so the position is halfway between the two
        // projected ends.
        Rect(name_box, {(name_from.x + name_to.x) / 2, name_from.y}, name_size);
        // A dark copy under the name keeps it readable on the light (yellow) panel.
        seat->TxtNameShadow =
            UiText("TxtNameShadow", name_box, {3, -3}, {name_size.x - 8, name_size.y - 8}, "", 40,
                   Color{0, 0, 0, 0.45f}, engine::FontStyle::kBold, {0.5f, 0.5f});
        seat->TxtName = UiText("TxtName", name_box, {0, 0}, {name_size.x - 8, name_size.y - 8}, "",
                               40, Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
        // Both texts must keep the same settings, size and font; if one wrapped and the other did
        // not, the shadow would no longer lie under the name.
        seat->TxtName->wrap = false;
        seat->TxtNameShadow->wrap = false;
        // A negative share of the avatar's offset moves the chips to its opposite side: 4.6 * 0.35
        // = 1.61 units from the panel's middle, in the free part below the name.
        const Vec2 chips_at = CanvasOf(cam, {panel_x - avatar_x * 0.35f, 0, panel_z - 1.6f});
        GameObject* chips_panel =
            UiPanel("ChipsPanel", ui, chips_at, {240, 54}, "rounded", Color{0, 0, 0, 0.3f});
        seat->TxtChips = UiText("TxtChips", chips_panel, {0, 0}, {240, 54}, "0", 32, Hex("#FFE08A"),
                                engine::FontStyle::kBold, {0.5f, 0.5f});
        chips_panel->SetActive(false);
        seat->ChipsPanel = chips_panel;
        // The profile button over the avatar opens the player card (online only).
        const float px_per_unit = engine::kCanvasHeight / (2 * kCameraHalfHeightUnits);
        // The avatar is 4.4 world units wide; multiplied by canvas units per world unit, the
        // button covers it exactly. At 20 per unit it would be 88 wide. The clear colour leaves it
        // unseen while it still takes taps.
        GameObject* profile =
            UiPanel("BtnProfile", ui, CanvasOf(cam, {panel_x + avatar_x, 0, panel_z + 0.3f}),
                    {4.4f * px_per_unit, 4.4f * px_per_unit}, "square", Color::Clear());
        seat->BtnProfile = profile->AddComponent<engine::Button>();
        // The click handler keeps a bare pointer to the seat, so the seat has to live as long as
        // its button.
        seat->BtnProfile->on_click.Add([seat] { PlayerHudController::OpenForSeat(seat); });
        // Pairs the seat with its texts. From here on, switching the seat is enough for them,
        // while the pin container is a tree of its own and must be switched separately.
        sync->seats[si] = seat_obj;
        sync->ui[si] = ui;

        cont_obj->SetActive(false);
        seat_obj->SetActive(false);
        ui->SetActive(false);
    }

    // ---- Effects ----
    GameObject* win_fx =
        Sprite("WinPartical", board, "star", {0, kEffectY, 0}, {9, 9}, Hex("#FFD54A"));
    win_fx->AddComponent<Spinner>()->degrees_per_second = 180;
    win_fx->SetActive(false);
    gc->WinPartical = win_fx;

    // ---- HUD ----
    const Vec2 pot_at{engine::kCanvasWidth / 2, engine::kCanvasHeight - 110};
    GameObject* pot =
        UiPanel("PotPanel", hud, pot_at, {420, 96}, "gradient_panel", Hex("#1E2B50"), {0, 0});
    gc->WinningAmount = UiText("WinningAmount", pot, {0, 0}, {420, 96}, "", 44, Hex("#FFE08A"),
                               engine::FontStyle::kBold, {0.5f, 0.5f});
    engine::Button* menu_button = UiButton("BtnMenu", hud, {90, engine::kCanvasHeight - 110},
                                           {120, 96}, "Menu", Hex("#4C5C96"), {0, 0}, 34);
    engine::Button* info_button =
        UiButton("BtnInfo", hud, {engine::kCanvasWidth - 90, engine::kCanvasHeight - 110},
                 {120, 96}, "Info", Hex("#4C5C96"), {0, 0}, 34);
    // In the gap between the board and the bottom seats' panels, right above the player's own.
    GameObject* turn_prompt = UiPanel("TurnAnimation", hud, {engine::kCanvasWidth / 2, 405},
                                      {520, 76}, "rounded", Color{0, 0, 0, 0.45f});
    // The prompt lies over the playing area, so it must let taps through. The same setting is used
    // on the other panels that just display something.
    turn_prompt->GetComponent<engine::Image>()->raycast_target = false;
    UiText("Text", turn_prompt, {0, 0}, {500, 70}, "Your turn: tap the dice", 38, Color::White(),
           engine::FontStyle::kBold, {0.5f, 0.5f});
    turn_prompt->SetActive(false);
    gc->TurnAnimation = turn_prompt;

    // Prize info (online pot).
    GameObject* prize_obj = GameObject::Create("WinPrizePopup", hud);
    prize_obj->AddComponent<engine::RectTransform>()->stretch = true;
    auto* prize = prize_obj->AddComponent<WinPrizePopup>();
    // The button is added to the pot panel itself, so a tap on the amount opens the note. Its
    // handler sits on a separate stretched object that stays active while the note is hidden.
    prize->ButtonWinPrize = pot->AddComponent<engine::Button>();
    GameObject* prize_popup =
        UiPanel("PrizePopup", prize_obj, {engine::kCanvasWidth / 2, engine::kCanvasHeight - 230},
                {560, 110}, "rounded", Color{0, 0, 0, 0.7f});
    UiText("Text", prize_popup, {0, 0}, {560, 110}, "The winner takes the pot", 36, Color::White(),
           engine::FontStyle::kNormal, {0.5f, 0.5f});
    prize_popup->GetComponent<engine::Image>()->raycast_target = false;
    prize_popup->SetActive(false);
    prize->ButtonWinPrizePopup = prize_popup;

    // Final prize panel (online).
    GameObject* win_amount =
        // Below the bottom seats' panels, where it hides no name, balance or dice.
        UiPanel("WinAmountPanel", hud, {engine::kCanvasWidth / 2, 95}, {560, 100}, "rounded",
                Color{0, 0, 0, 0.6f});
    // The two texts are 260 wide and centred at -130 and 130, so they meet in the middle and fill
    // 520 of the panel's 560.
    gc->txt1stWinAmount = UiText("Txt1st", win_amount, {-130, 0}, {260, 90}, "", 36, Hex("#FFE08A"),
                                 engine::FontStyle::kBold, {0.5f, 0.5f});
    gc->txt2ndWinAmount = UiText("Txt2nd", win_amount, {130, 0}, {260, 90}, "", 36, Color::White(),
                                 engine::FontStyle::kBold, {0.5f, 0.5f});
    win_amount->GetComponent<engine::Image>()->raycast_target = false;
    gc->WinAmountPanel = win_amount;

    // Stack counts, above the board and under the banners and popups.
    GameObject* stack_layer = GameObject::Create("StackCounts", hud);
    stack_layer->AddComponent<engine::RectTransform>()->stretch = true;
    auto* stack_badges = stack_layer->AddComponent<StackCountBadges>();
    // Eight are enough: the four seats have 16 pins between them, and with at least two on a
    // counted cell they can fill no more than 16 / 2 = 8 such cells. More pins would need a larger
    // pool.
    for (int i = 0; i < 8; ++i) {
        GameObject* badge = UiPanel("StackCount_" + std::to_string(i), stack_layer, {0, 0},
                                    {StackCountBadges::kBadgeSize, StackCountBadges::kBadgeSize},
                                    "circle", Hex("#1E2B50"));
        badge->GetComponent<engine::Image>()->raycast_target = false;
        UiText("Text", badge, {0, 0}, {38, 38}, "", 30, Color::White(), engine::FontStyle::kBold,
               {0.5f, 0.5f});
        badge->SetActive(false);
        stack_badges->badges.push_back(badge);
    }

    // In-match chat and gifts, around the seats (online matches only show them).
    BuildMatchChat(hud, gc);

    // ---- Popups ----
    GameObject* root = nullptr;
    // Move direction (FreeToPlay).
    GameObject* mm_panel = Popup("GameMoveMode", canvas_obj, {760, 420}, "Move which way?", &root);
    // The variable root is reused by each popup below and overwritten by the next call. A popup
    // has to be finished and hidden before that, and click handlers capture a copy of their own
    // instead.
    auto* move_mode = root->AddComponent<GameMoveMode>();
    move_mode->MainPanel = mm_panel;
    move_mode->BtnBack =
        UiButton("BtnBack", mm_panel, {-190, -20}, {300, 110}, "Back", Hex("#C0392B"));
    move_mode->BtnForward =
        UiButton("BtnForward", mm_panel, {190, -20}, {300, 110}, "Forward", Hex("#27AE60"));
    move_mode->BtnOff = UiButton("BtnOff", mm_panel, {0, -150}, {240, 80}, "Cancel", Hex("#555F7A"),
                                 {0.5f, 0.5f}, 34);
    root->SetActive(false);
    gc->MoveModeDialog = move_mode;

    // Undo control (kept hidden).
    GameObject* undo_obj = UiPanel("UndoDiceNumber", hud, {engine::kCanvasWidth / 2, 240},
                                   {200, 90}, "button", Hex("#4C5C96"));
    auto* undo = undo_obj->AddComponent<UndoDiceNumber>();
    undo->BtnUndo = undo_obj->AddComponent<engine::Button>();
    undo_obj->SetActive(false);
    gc->UndoControl = undo;

    // Master dice picker (hidden offline).
    // Below the seats' panels, so it never covers a dice or a pin.
    GameObject* master = UiPanel("DiceNumberMaster", hud, {engine::kCanvasWidth / 2, 80},
                                 {900, 120}, "rounded", Color{0, 0, 0, 0.4f});
    master->GetComponent<engine::Image>()->raycast_target = false;
    auto* picker = master->AddComponent<DiceNumberMasterController>();
    picker->toggleGroup = master->AddComponent<engine::ToggleGroup>();
    for (int k = 0; k < 6; ++k) {
        // Centres run from -375 to 375 in steps of 150, symmetric about the panel. Position k
        // shows and stores face k + 1, so the value picked is the index plus one.
        GameObject* t = UiPanel("toggle_" + std::to_string(k + 1), master,
                                {-375.0f + 150.0f * static_cast<float>(k), 0}, {110, 100},
                                "dice_" + std::to_string(k + 1), Color::White(), {0.5f, 0.5f});
        auto* toggle = t->AddComponent<engine::Toggle>();
        toggle->SetGroup(picker->toggleGroup);
        picker->toggles[static_cast<std::size_t>(k)] = toggle;
    }
    gc->MasterDice = picker;
    gc->MasterDicePanel = master;

    // Hint of the block cells (Classic).
    GameObject* hint_panel =
        Popup("PopupOpenkill1enter", canvas_obj, {820, 520}, "Home column", &root);
    GameObject* hint_root = root;
    UiText("Text", hint_panel, {0, 30}, {720, 220},
           "This cell leads into the home column. Only the pins of its own colour go in here.", 38,
           Color::White(), engine::FontStyle::kNormal, {0.5f, 0.5f});
    // The handler captures hint_root by value, since root already points to another popup by the
    // time the button is pressed. The sound is skipped when no controller exists, but the popup
    // closes all the same.
    UiButton("BtnClose", hint_panel, {0, -170}, {260, 100}, "OK", Hex("#555F7A"))
        ->on_click.Add([hint_root] {
            if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
            hint_root->SetActive(false);
        });
    hint_root->SetActive(false);
    // The four locks share one popup, so its text speaks of the cell's own colour and names none.
    for (Kill1ToEnterHnadeller* block : blocks)
        block->PopupOpenkill1enter = hint_root;

    // Player card (a seat's profile button, online).
    GameObject* card = Popup("PlayerHud", canvas_obj, {820, 980}, "Player", &root);
    auto* hud_card = root->AddComponent<PlayerHudController>();
    hud_card->ImgProfilePic =
        UiPanel("ImgProfilePic", card, {0, 250}, {200, 200}, "avatar", Color::White(), {0.5f, 0.5f})
            ->GetComponent<engine::Image>();
    hud_card->TxtName = UiText("TxtName", card, {0, 110}, {700, 70}, "", 50, Color::White(),
                               engine::FontStyle::kBold, {0.5f, 0.5f});
    // Pairs a caption with the address of the card's field that will hold the value text, so one
    // loop can build both columns. The card must exist before this table, and adding a line means
    // raising the array's count.
    const std::array<std::pair<const char*, engine::Text**>, 7> rows{{
        {"Chips", &hud_card->TxtChips},
        {"Total earning", &hud_card->TxtTotalEarning},
        {"Games won", &hud_card->TxtGameWon},
        {"Win rate", &hud_card->TxtWinRate},
        {"2-player wins", &hud_card->Txt2PlayerWins},
        {"4-player wins", &hud_card->Txt4PlayerWins},
        {"Challenge wins", &hud_card->TxtChallengeWins},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows go down by 62 from 30, so the seventh is at 30 - 372 = -342. With a height of 56 it
        // ends at -370, exactly where the Close button at -420 begins; another row would run into
        // it.
        const float y = 30.0f - 62.0f * static_cast<float>(i);
        UiText(std::string("Label") + std::to_string(i), card, {-170, y}, {340, 56}, rows[i].first,
               34, Hex("#B8C4E6"), engine::FontStyle::kNormal, {0.5f, 0.5f});
        *rows[i].second =
            UiText(std::string("Value") + std::to_string(i), card, {170, y}, {340, 56}, "", 34,
                   Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
    }
    hud_card->BtnClose = UiButton("BtnClose", card, {0, -420}, {260, 100}, "Close", Hex("#555F7A"));
    root->SetActive(false);
    gc->PlayerHud = hud_card;

    // Waiting for players (online).
    GameObject* wait_panel =
        Popup("WaitingDialog", canvas_obj, {760, 420}, "Waiting for players", &root);
    auto* waiting = root->AddComponent<WaitingDialogController>();
    waiting->TxtTimer = UiText("TxtTimer", wait_panel, {0, -20}, {400, 110}, "", 72, Hex("#FFE08A"),
                               engine::FontStyle::kBold, {0.5f, 0.5f});
    root->SetActive(false);
    gc->WaitingDialog = waiting;

    // Searching and private-table panels belong to the online screens; kept hidden here.
    gc->SearchingPanel = UiPanel("SearchingPanel", hud, {0, 0}, {10, 10}, "square", Color::Clear());
    // An empty, clear panel that gives the controller's field a real object to switch. The
    // private-table panel below is made the same way.
    gc->SearchingPanel->SetActive(false);
    gc->PrivateTablePanel =
        UiPanel("PrivateTablePanel", hud, {0, 0}, {10, 10}, "square", Color::Clear());
    gc->PrivateTablePanel->SetActive(false);

    // Offline result.
    GameObject* res_panel =
        Popup("WinLosePopupForOfflineAndComp", canvas_obj, {860, 1000}, "Match over", &root);
    auto* ranking = root->AddComponent<RankingPopup>();
    // Created before the crown, the picture and the names and centred on the winner's picture, so
    // it forms the background for them.
    GameObject* rays = UiPanel("Partical", res_panel, {0, 150}, {520, 520}, "star",
                               Color{1, 0.85f, 0.3f, 0.35f}, {0.5f, 0.5f});
    ranking->Partical = rays;
    UiPanel("Crown", res_panel, {0, 330}, {150, 110}, "crown", Hex("#FFD54A"), {0.5f, 0.5f});
    GameObject* pic = UiPanel("WinnerPic", res_panel, {0, 150}, {240, 240}, "avatar",
                              Color::White(), {0.5f, 0.5f});
    // Picture and name go into two lists that are read by the same place in the ranking. This
    // popup has one entry in each, for the winner.
    ranking->PlayersPics.push_back(pic->GetComponent<engine::Image>());
    ranking->PlayersName.push_back(UiText("WinnerName", res_panel, {0, -40}, {760, 90}, "", 60,
                                          Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f}));
    ranking->Status = UiText("Status", res_panel, {0, -140}, {760, 90}, "", 54, Hex("#FFE08A"),
                             engine::FontStyle::kBold, {0.5f, 0.5f});
    ranking->Button_Lobby =
        UiButton("Button_Lobby", res_panel, {-190, -360}, {320, 120}, "Lobby", Hex("#27AE60"));
    ranking->Button_Share =
        UiButton("Button_Share", res_panel, {190, -360}, {320, 120}, "Share", Hex("#2980B9"));
    root->SetActive(false);
    gc->WinLosePopupForOfflineAndComp = root;

    // Online places panel.
    Popup("WinLosePopup", canvas_obj, {860, 1000}, "Results", &root);
    root->AddComponent<RankingPopup>();
    root->SetActive(false);
    gc->WinLosePopup = root;

    // Online win/lose dialog.
    GameObject* wl_panel = Popup("WinLooseDialog", canvas_obj, {820, 900}, "", &root);
    auto* wl = root->AddComponent<WinLooseDialogCongroller>();
    // Win, lose and rank parts are separate stretched layers in the same box, so each can be
    // switched as a whole. The dialog's own title is empty because the win and lose layers bring
    // their headlines, and the buttons lie outside the layers so that both outcomes can use them.
    wl->WinPanel = GameObject::Create("WinPanel", wl_panel);
    wl->WinPanel->AddComponent<engine::RectTransform>()->stretch = true;
    UiText("Headline", wl->WinPanel, {0, 280}, {700, 90}, "You won!", 64, Hex("#FFE08A"),
           engine::FontStyle::kBold, {0.5f, 0.5f});
    wl->ImgWinner = UiPanel("ImgWinner", wl->WinPanel, {0, 160}, {150, 150}, "avatar",
                            Color::White(), {0.5f, 0.5f})
                        ->GetComponent<engine::Image>();
    wl->txtWinAmount = UiText("txtWinAmount", wl->WinPanel, {0, 40}, {700, 90}, "", 60,
                              Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
    wl->LosePanel = GameObject::Create("LosePanel", wl_panel);
    wl->LosePanel->AddComponent<engine::RectTransform>()->stretch = true;
    UiText("Headline", wl->LosePanel, {0, 280}, {700, 90}, "Better luck next time", 56,
           Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
    wl->ImgLoser = UiPanel("ImgLoser", wl->LosePanel, {0, 160}, {150, 150}, "avatar",
                           Color::White(), {0.5f, 0.5f})
                       ->GetComponent<engine::Image>();
    wl->txtLoseAmount = UiText("txtLoseAmount", wl->LosePanel, {0, 40}, {700, 90}, "", 60,
                               Hex("#FF8A80"), engine::FontStyle::kBold, {0.5f, 0.5f});
    // Rank number and caption are placed with small offsets from the centre so that they read as
    // one: the number at -30 and the smaller caption at 50, a little higher.
    wl->RankPanel = GameObject::Create("RankPanel", wl_panel);
    wl->RankPanel->AddComponent<engine::RectTransform>()->stretch = true;
    wl->TxtRank = UiText("TxtRank", wl->RankPanel, {-30, -110}, {120, 110}, "", 90, Hex("#FFE08A"),
                         engine::FontStyle::kBold, {0.5f, 0.5f});
    wl->TxtRankCaption = UiText("TxtRankCaption", wl->RankPanel, {50, -90}, {100, 70}, "", 44,
                                Hex("#FFE08A"), engine::FontStyle::kBold, {0.5f, 0.5f});
    wl->BtnLobby = UiButton("BtnLobby", wl_panel, {0, -330}, {320, 120}, "Lobby", Hex("#27AE60"));
    wl->BtnCheckDice = UiButton("BtnCheckDice", wl_panel, {0, -200}, {420, 90},
                                online::DiceCheck::kButtonText, Hex("#3D5A98"));
    wl->TxtDiceCheck = UiText("TxtDiceCheck", wl_panel, {0, 170}, {760, 120}, "", 30,
                              Color::White(), engine::FontStyle::kNormal, {0.5f, 0.5f});
    root->SetActive(false);
    gc->WinLooseDialog = wl;

    // In-match settings: music, sound and chat, stored as they are switched.
    GameObject* settings_panel = Popup("SettingDialog", canvas_obj, {760, 640}, "Settings", &root);
    GameObject* settings_root = root;
    auto* in_match_settings = settings_root->AddComponent<InMatchSettings>();
    // The same scheme as in the player card: a caption with the address of the toggle field it
    // fills. The caption also becomes part of the object names.
    const std::array<std::pair<const char*, engine::Toggle**>, 3> switches{{
        {"Music", &in_match_settings->ToggleMusic},
        {"Sound", &in_match_settings->ToggleSound},
        {"Chat", &in_match_settings->ToggleChat},
    }};
    for (std::size_t i = 0; i < switches.size(); ++i) {
        // Rows at 150, 40 and -70. The last box ends at -115, well above the Close button, whose
        // top edge is at -170.
        const float y = 150.0f - 110.0f * static_cast<float>(i);
        UiText(std::string("Label") + switches[i].first, settings_panel, {-110, y}, {360, 80},
               switches[i].first, 42, Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
        GameObject* box = UiPanel(std::string("Toggle") + switches[i].first, settings_panel,
                                  {190, y}, {90, 90}, "rounded", Hex("#1E2B50"), {0.5f, 0.5f});
        *switches[i].second = box->AddComponent<engine::Toggle>();
        GameObject* check =
            UiPanel("Check", box, {0, 0}, {62, 62}, "rounded", Hex("#27AE60"), {0.5f, 0.5f});
        // The mark lies over the middle of its box. Letting taps through makes the toggle on the
        // box beneath react across its full area.
        check->GetComponent<engine::Image>()->raycast_target = false;
    }
    in_match_settings->BtnClose =
        UiButton("Close", settings_panel, {0, -220}, {260, 100}, "Close", Hex("#555F7A"));
    settings_root->SetActive(false);

    // Rules popup template.
    GameObject* rules_panel = Popup("RulesPopup", canvas_obj, {900, 1100}, "How to play", &root);
    GameObject* rules_root = root;
    auto* rules_page = rules_root->AddComponent<RulesPage>();
    // The text is fixed and not made from the rules code, so a change to the rules has to be
    // written here as well.
    UiText("Text", rules_panel, {0, 60}, {800, 760},
           "Roll a six to bring a pin out of the yard. A six, a capture or a pin reaching home "
           "gives another roll; a third six in a row ends the turn. Landing on a lone opponent "
           "outside a star or start cell sends it home. Bring all four pins to the centre to win.",
           38, Color::White(), engine::FontStyle::kNormal, {0.5f, 0.5f});
    rules_page->Close =
        UiButton("Close", rules_panel, {0, -440}, {260, 100}, "Close", Hex("#555F7A"));
    rules_root->SetActive(false);
    // The info popup below is given this same object, so a change to it shows in both places.
    exit->RulesPopup = rules_root;

    // Menu popup.
    GameObject* menu_panel = Popup("Menu_Popup", canvas_obj, {640, 620}, "Menu", &root);
    auto* menu = root->AddComponent<Menu_PopupHandeller>();
    menu->ButtonSetting =
        UiButton("ButtonSetting", menu_panel, {0, 80}, {420, 110}, "Settings", Hex("#4C5C96"));
    menu->ButtonExit =
        UiButton("ButtonExit", menu_panel, {0, -50}, {420, 110}, "Exit", Hex("#C0392B"));
    menu->ButtonClose =
        UiButton("ButtonClose", menu_panel, {0, -180}, {420, 110}, "Close", Hex("#555F7A"));
    menu->Canvas = canvas_obj;
    // Both the settings and the rules popup are built before this point, because the menus store
    // pointers to them.
    menu->SettingDialog = settings_root;
    GameObject* menu_root = root;
    menu_root->SetActive(false);
    menu_button->on_click.Add([menu_root] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        // Flips the state, so a second press of the menu button closes the menu again. The button
        // belongs to the HUD and not to the popup, so it can still be pressed while the popup is
        // hidden.
        menu_root->SetActive(!menu_root->ActiveSelf());
    });

    // Info popup.
    GameObject* info_panel = Popup("Info_Popup", canvas_obj, {640, 680}, "This match", &root);
    // Its buttons come first: the handler wires them when it wakes.
    engine::Button* info_rules =
        UiButton("Button_Rules", info_panel, {0, -110}, {360, 110}, "Rules", Hex("#4C5C96"));
    engine::Button* info_close =
        UiButton("ButtonClose", info_panel, {0, -240}, {360, 110}, "Close", Hex("#555F7A"));
    // Hidden before the handler is added, so that the fields set below are in place by the time it
    // first wakes.
    root->SetActive(false);
    auto* info = root->AddComponent<Info_PopupHandeller>();
    info->Button_Rules = info_rules;
    info->ButtonClose = info_close;
    UiText("ModeLabel", info_panel, {-120, 150}, {260, 70}, "Mode", 38, Hex("#B8C4E6"),
           engine::FontStyle::kNormal, {0.5f, 0.5f});
    info->VariationType = UiText("VariationType", info_panel, {120, 150}, {260, 70}, "", 38,
                                 Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
    UiText("TeamLabel", info_panel, {-120, 60}, {260, 70}, "Team-up", 38, Hex("#B8C4E6"),
           engine::FontStyle::kNormal, {0.5f, 0.5f});
    info->TeamUpType = UiText("TeamUpType", info_panel, {120, 60}, {260, 70}, "", 38,
                              Color::White(), engine::FontStyle::kBold, {0.5f, 0.5f});
    info->Rules_Popup = rules_root;
    info->Canvas = canvas_obj;
    GameObject* info_root = root;
    info_root->SetActive(false);
    info_button->on_click.Add([info_root] {
        if (GameController::instance) GameController::instance->PlaySound("SoundButtonClick");
        // Opens and does not flip, unlike the menu button; the popup is closed by its own Close
        // button.
        info_root->SetActive(true);
    });

    // Exit confirmation template.
    GameObject* exit_panel = Popup("Panel_PopupExit", canvas_obj, {820, 560}, "Exit", &root);
    auto* exit_popup = root->AddComponent<PopUpHandeler>();
    // Takes over the title made by Popup, so the header can be changed for each question. The
    // lookup depends on the child's name, and its result is used without a test, so both places
    // must keep the same name.
    exit_popup->txt_header = exit_panel->FindChild("Title")->GetComponent<engine::Text>();
    exit_popup->text_msg = UiText("text_msg", exit_panel, {0, 40}, {720, 200}, "", 40,
                                  Color::White(), engine::FontStyle::kNormal, {0.5f, 0.5f});
    exit_popup->Button_Yes =
        UiButton("Button_Yes", exit_panel, {-170, -170}, {280, 110}, "Yes", Hex("#C0392B"));
    exit_popup->Button_Close =
        UiButton("Button_Close", exit_panel, {170, -170}, {280, 110}, "No", Hex("#555F7A"));
    root->SetActive(false);
    // Completes the exit handler made near the start. Question and header are filled in when the
    // popup is used; here it is just the hidden pattern.
    exit->ExitPopup = root;
}

}  // namespace korvani::match
