/*
 * Checks scene changes, ray casts and the conversions between window, canvas and world
 * coordinates. The fixture registers two small scenes, each building a screen object and a
 * Manager, so loading one after the other shows which objects go and which singleton stays. A
 * requested load is carried out at the end of the frame, so tests run a frame before looking at
 * the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

class Manager : public Behaviour<Manager> {
  public:
    static Manager* instance;
    static int destroyed;
    int id = 0;
    void Awake() override {
        // The first Manager becomes the instance and outlives scene changes; a later copy is
        // turned away here and destroyed.
        if (!KeepSingleton(instance, this)) return;
    }
    void OnDestroy() override {
        ++destroyed;
        // A rejected copy is destroyed while the first one still holds the instance, so clearing
        // without this check would lose the survivor.
        if (instance == this) instance = nullptr;
    }
};
Manager* Manager::instance = nullptr;
int Manager::destroyed = 0;

class EngineSceneTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Statics outlive a test, so both are reset before the scenes can create new managers.
        Manager::instance = nullptr;
        Manager::destroyed = 0;
        for (const char* name : {"Splash", "Login"}) {
            // The captured pointer stays valid because the names are string literals, which live
            // as long as the program.
            SceneManager::RegisterScene(name, [name] {
                GameObject::Create(std::string(name) + "Screen");
                GameObject* m = GameObject::Create("DialogManager");
                // The initial of the scene tells the managers apart: S for Splash, L for Login.
                m->AddComponent<Manager>()->id = name[0];
            });
        }
    }
};

TEST_F(EngineSceneTest, SceneChangeKeepsTheFirstSingleton) {
    std::vector<std::string> changes;
    SceneManager::ActiveSceneChanged().Add([&](const std::string& from, const std::string& to) {
        changes.push_back(from + ">" + to);
    });
    SceneManager::LoadScene("Splash");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "");  // at the end of the frame
    E().RunFrame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Splash");
    Manager* first = Manager::instance;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 'S');
    EXPECT_NE(GameObject::Find("SplashScreen"), nullptr);

    SceneManager::LoadScene("Login");
    E().RunFrame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Login");
    EXPECT_EQ(GameObject::Find("SplashScreen"), nullptr);  // old scene gone
    EXPECT_NE(GameObject::Find("LoginScreen"), nullptr);
    EXPECT_EQ(Manager::instance, first);  // survived
    // Gives the duplicate's deferred destruction a frame to complete before the live managers are
    // collected.
    E().RunFrame();
    std::vector<Manager*> live;
    for (GameObject* root : AllRoots())
        if (auto* m = root->GetComponent<Manager>()) live.push_back(m);
    EXPECT_EQ(live, (std::vector<Manager*>{first}));  // the second copy destroyed itself
    EXPECT_EQ(Manager::destroyed, 1);
    EXPECT_EQ(first->GetGameObject()->GetScene()->Name(), "DontDestroyOnLoad");
    EXPECT_EQ(changes, (std::vector<std::string>{">Splash", "Splash>Login"}));

    SceneManager::LoadScene("Nowhere");  // unknown: logged, nothing happens
    E().RunFrame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Login");
}

class Leaver : public Behaviour<Leaver> {
  public:
    int updates = 0;
    void Update() override {
        ++updates;
        SceneManager::LoadScene("Login");
    }
};

TEST_F(EngineSceneTest, LoadFromUpdateHappensAtTheFrameEnd) {
    SceneManager::LoadScene("Splash");
    E().RunFrame();
    // Held through Ref because the load destroys the screen and the Leaver on it during the frame
    // below.
    Ref<GameObject> screen(GameObject::Find("SplashScreen"));
    auto* leaver = screen->AddComponent<Leaver>();
    Ref<Leaver> ref(leaver);
    E().RunFrame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Login");
    EXPECT_FALSE(ref);
    EXPECT_FALSE(screen);
}

GameObject* Disc(const std::string& name, Vec3 pos, const std::string& tag, float radius) {
    GameObject* g = GameObject::Create(name);
    g->SetLocalPosition(pos);
    g->SetTag(tag);
    auto* c = g->AddComponent<Collider>();
    c->shape = ColliderShape::kCircle;
    c->radius = radius;
    return g;
}

TEST_F(EngineSceneTest, RaycastPicksTheTopmostEnabledCollider) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->orthographic_size = 5;
    cam->SetLocalPosition({0, 10, 0});

    GameObject* cell = GameObject::Create("Cell");
    cell->SetTag("Cell");
    cell->AddComponent<Collider>()->size = {1, 1};
    Disc("PinA", {0, 0.5f, 0}, "Pin", 0.4f);
    Disc("PinB", {0, 0.5f, 0}, "Pin2", 0.4f);  // same height, later: wins
    // Off and Hidden lie above the pins at heights 2 and 3, so a ray that failed to skip disabled
    // colliders or inactive objects would hit them first.
    Disc("Off", {0, 2, 0}, "Off", 0.4f)->GetComponent<Collider>()->SetEnabled(false);
    Disc("Hidden", {0, 3, 0}, "Hidden", 0.4f)->SetActive(false);
    // Higher than the rest, but its disc of radius 0.4 around x 3, z 3 is far from the ray through
    // the centre.
    Disc("Elsewhere", {3, 5, 3}, "Far", 0.4f);

    const Vec2 centre = WorldToScreen({0, 0, 0});
    EXPECT_NEAR(centre.x, 540, 1e-3);
    EXPECT_NEAR(centre.y, 960, 1e-3);
    auto hit = Physics::Raycast(centre);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->Name(), "PinB");
    EXPECT_EQ(hit->tag, "Pin2");
    // Just inside the cell but outside the discs.
    auto edge = Physics::Raycast(WorldToScreen({0.45f, 0, 0.45f}));
    // The point is within the cell's half size of 0.5, but about 0.64 from the centre, beyond the
    // discs' radius of 0.4.
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->tag, "Cell");
    EXPECT_FALSE(Physics::Raycast(WorldToScreen({-4, 0, -4})));

    // Through the pointer; UI that blocks ray casts stops it.
    E().GetInputQueue().MovePointer(centre);
    E().RunFrame();
    ASSERT_TRUE(Physics::RaycastFromPointer());
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* shade = GameObject::Create("Shade", canvas);
    shade->AddComponent<RectTransform>()->stretch = true;
    shade->AddComponent<Image>();
    EXPECT_FALSE(Physics::RaycastFromPointer());
    EXPECT_TRUE(Input::IsPointerOverUi());
    shade->AddComponent<CanvasGroup>()->blocks_raycasts = false;
    EXPECT_TRUE(Physics::RaycastFromPointer());
}

TEST_F(EngineSceneTest, CoordinatesRoundTripOnAWideWindow) {
    static_cast<HeadlessRender&>(E().Render()).SetWindowSize({1920, 1080});
    // The canvas is fitted by height and centred.
    EXPECT_NEAR(CanvasScale(), 1080.0f / 1920.0f, 1e-6);
    const Vec2 s = CanvasToScreen(Vec2{0, 1920});
    // At scale 0.5625 the canvas is 1080 * 0.5625 = 607.5 wide, leaving (1920 - 607.5) / 2 =
    // 656.25 on each side. Canvas y grows upwards, so its top edge at 1920 maps to screen y 0.
    EXPECT_NEAR(s.x, (1920 - 1080 * 0.5625f) / 2, 1e-3);
    EXPECT_NEAR(s.y, 0, 1e-3);
    const Vec2 c = ScreenToCanvas(CanvasToScreen(Vec2{123, 456}));
    EXPECT_NEAR(c.x, 123, 1e-2);
    EXPECT_NEAR(c.y, 456, 1e-2);
    const Vec3 w = ScreenToWorld(WorldToScreen({1.5f, 0, -2}));
    EXPECT_NEAR(w.x, 1.5f, 1e-4);
    EXPECT_NEAR(w.z, -2, 1e-4);
}

}  // namespace
}  // namespace korvani::engine
