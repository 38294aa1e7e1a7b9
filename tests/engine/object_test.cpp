/*
 * Checks the life cycle, copying, lookup and transforms of engine objects. A Recorder component
 * writes its life-cycle hooks into a log owned by the fixture and counts its per-frame hooks, so a
 * test can change an object, run a frame and compare what ran and in which order. Destruction
 * takes effect at the end of a frame, so tests watch doomed objects through Ref, which turns false
 * once the object is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/scene.h"
#include "test_support.h"

namespace korvani::engine {
namespace {

using testing::EngineTest;

// Set by the fixture for the length of a test; hooks that run while it is null log nothing.
std::vector<std::string>* g_log = nullptr;

// Records its hooks in the shared log.
class Recorder : public Behaviour<Recorder> {
  public:
    std::string id = "r";
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    // The per-frame hooks only count, so the last log entry stays a life-cycle hook however many
    // frames run.
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
    void LateUpdate() override { ++late; }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    int fixed = 0, updates = 0, late = 0;

  private:
    void Log(const char* what) {
        if (g_log) g_log->push_back(id + ":" + what);
    }
};

class EngineObjectTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_log = &log_;
    }
    // The base teardown runs first so that hooks it triggers can still write to the log; the
    // pointer is cleared before log_ is destroyed.
    void TearDown() override {
        EngineTest::TearDown();
        g_log = nullptr;
    }
    std::vector<std::string> log_;
};

TEST_F(EngineObjectTest, HooksRunInOrderAndDestroyWaitsForEndOfFrame) {
    GameObject* g = GameObject::Create("Thing");
    auto* r = g->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent on an active object, while Start waits for the
    // next frame.
    EXPECT_EQ(log_, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    E().RunFrame();
    EXPECT_EQ(log_.back(), "r:Start");
    EXPECT_EQ(r->updates, 1);
    EXPECT_EQ(r->late, 1);

    g->SetActive(false);
    EXPECT_EQ(log_.back(), "r:OnDisable");
    E().RunFrame();
    EXPECT_EQ(r->updates, 1);  // inactive: no update
    g->SetActive(true);
    EXPECT_EQ(log_.back(), "r:OnEnable");

    // After the frame g is a dangling pointer, so only the Ref may be asked whether the object
    // still exists.
    Ref<GameObject> ref(g);
    GameObject::Destroy(g);
    EXPECT_TRUE(ref);  // still there until the end of the frame
    EXPECT_TRUE(g->IsDestroyPending());
    E().RunFrame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(log_[log_.size() - 2], "r:OnDisable");
    EXPECT_EQ(log_.back(), "r:OnDestroy");
}

TEST_F(EngineObjectTest, AwakeWaitsForFirstActivation) {
    GameObject* g = GameObject::Create("Hidden");
    g->SetActive(false);
    g->AddComponent<Recorder>();
    EXPECT_TRUE(log_.empty());
    g->SetActive(true);
    EXPECT_EQ(log_, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

TEST_F(EngineObjectTest, CopyIsDeepAndNamedClone) {
    GameObject* parent = GameObject::Create("Panel");
    GameObject* tmpl = GameObject::Create("Toast", parent);
    tmpl->SetTag("UI");
    tmpl->SetLocalPosition({1, 2, 3});
    GameObject* label = GameObject::Create("Label", tmpl);
    // The id is set after AddComponent, when the template's own Awake and OnEnable have already
    // been logged as r. An entry starting with t can therefore come only from the copy.
    tmpl->AddComponent<Recorder>()->id = "t";
    label->SetActive(false);

    GameObject* copy = GameObject::Instantiate(tmpl);
    EXPECT_EQ(copy->Name(), "Toast(Clone)");
    EXPECT_EQ(copy->Parent(), parent);  // next to the template
    EXPECT_EQ(copy->Tag(), "UI");
    EXPECT_EQ(copy->LocalPosition(), (Vec3{1, 2, 3}));
    ASSERT_EQ(copy->ChildCount(), 1);
    EXPECT_EQ(copy->GetChild(0)->Name(), "Label");  // only the copied root is renamed
    EXPECT_FALSE(copy->GetChild(0)->ActiveSelf());
    EXPECT_NE(copy->GetChild(0), label);
    auto* rc = copy->GetComponent<Recorder>();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->id, "t");
    EXPECT_EQ(rc->GetGameObject(), copy);
    EXPECT_EQ(log_.back(), "t:OnEnable");  // the copy woke up
    EXPECT_EQ(parent->ChildCount(), 2);
}

TEST_F(EngineObjectTest, FindByNamePathAndTag) {
    GameObject* board = GameObject::Create("Board");
    GameObject* cell = GameObject::Create("Cell_1", board);
    cell->SetTag("StopPoint");
    GameObject* dice = GameObject::Create("Dice", cell);
    dice->SetTag("Dice");
    GameObject* hidden = GameObject::Create("Hidden", board);
    // Carries the same tag as the cell but is inactive, so the tag search below must return the
    // cell alone.
    hidden->SetTag("StopPoint");
    hidden->SetActive(false);

    EXPECT_EQ(GameObject::Find("Dice"), dice);
    EXPECT_EQ(GameObject::Find("Board/Cell_1/Dice"), dice);
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);  // global search sees active objects only
    EXPECT_EQ(board->FindChild("Hidden"), hidden);   // under a parent inactive ones count
    EXPECT_EQ(board->FindChild("Cell_1/Dice"), dice);
    EXPECT_EQ(board->FindInChildren("Dice"), dice);
    EXPECT_EQ(GameObject::FindWithTag("Dice"), dice);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("StopPoint"), (std::vector<GameObject*>{cell}));
}

// Destroys, creates and reparents from inside Update.
class Mutator : public Behaviour<Mutator> {
  public:
    GameObject* victim = nullptr;
    GameObject* new_parent = nullptr;
    void Update() override {
        if (victim) {
            GameObject::DestroyImmediate(victim);  // during the walk: becomes a deferred destroy
            // Cleared so that the changes happen in one Update only; the object must not be
            // touched again.
            victim = nullptr;
            GameObject* born = GameObject::Create("Born");
            born->AddComponent<Recorder>()->id = "born";
            GetGameObject()->SetParent(new_parent);
        }
    }
};

TEST_F(EngineObjectTest, MutationDuringWalkIsDeferred) {
    GameObject* a = GameObject::Create("A");
    auto* m = a->AddComponent<Mutator>();
    GameObject* b = GameObject::Create("B");
    auto* rb = b->AddComponent<Recorder>();
    rb->id = "b";
    GameObject* c = GameObject::Create("C");
    m->new_parent = c;
    // With no victim set this frame changes nothing; all three objects already exist when the next
    // frame's walk mutates them.
    E().RunFrame();
    Ref<GameObject> bref(b);
    m->victim = b;
    E().RunFrame();
    EXPECT_FALSE(bref);  // gone at the end of that frame
    EXPECT_EQ(a->Parent(), c);
    GameObject* born = GameObject::Find("Born");
    ASSERT_NE(born, nullptr);
    auto* rborn = born->GetComponent<Recorder>();
    EXPECT_EQ(rborn->updates, 0);  // starts next frame
    E().RunFrame();
    EXPECT_EQ(rborn->updates, 1);
}

TEST_F(EngineObjectTest, SetParentKeepsLocalOrWorld) {
    GameObject* p = GameObject::Create("P");
    p->SetLocalPosition({10, 0, 0});
    p->SetLocalScale(2);
    GameObject* c = GameObject::Create("C");
    c->SetLocalPosition({1, 0, 1});
    c->SetParent(p);
    EXPECT_EQ(c->LocalPosition(), (Vec3{1, 0, 1}));
    // The parent's scale applies before its position: x is 10 + 2 * 1 = 12 and z is 0 + 2 * 1 = 2.
    EXPECT_EQ(c->Position(), (Vec3{12, 0, 2}));
    GameObject* d = GameObject::Create("D");
    d->SetLocalPosition({14, 0, 4});
    d->SetParent(p, KeepWorld::kYes);
    // Keeping the world place inverts the parent's transform: x is (14 - 10) / 2 = 2 and z is (4 -
    // 0) / 2 = 2.
    EXPECT_NEAR(d->LocalPosition().x, 2, 1e-5);
    EXPECT_NEAR(d->LocalPosition().z, 2, 1e-5);
    EXPECT_EQ(p->GetChild(1), d);
    EXPECT_EQ(d->SiblingIndex(), 1);
    d->SetAsFirstSibling();
    EXPECT_EQ(p->GetChild(0), d);
}

}  // namespace
}  // namespace korvani::engine
