// A creature's floating bar keeps its last placement while nothing it came from changed. Two bars follow one
// creature step by step: one keeps what it worked out, its twin forgets it before every step. After every kind
// of change both must stand where converting the creature's point afresh puts them, bit for bit, and a hidden
// bar is not placed at all.
#include "game/opponents/OpponentSupport.h"

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/foundation/CommonFunc.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace chiefdom {
namespace {

constexpr float kBelow = 20.0f;

// The screen size is process-wide: put back as it was.
struct ScreenKept {
    int w = Device::ScreenWidth(), h = Device::ScreenHeight();
    ~ScreenKept() { Device::SetScreenSize(w, h); }
};

bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; }

// The play screen as the game builds it: the main camera over the world, and a canvas seen through its own
// orthographic camera under one object far below, with the bars on a layer of the canvas.
class InfoBarPlacementTest : public testing::Test {
protected:
    void SetUp() override {
        Device::SetScreenSize(1080, 1920);
        main = &MakeMainCamera();
        GameObject& root = world.CreateGameObject("UI");
        uiRoot = &root.transform();
        uiRoot->SetPosition({0, -1000, 0});
        GameObject& uiCameraObject = world.CreateGameObject("UICamera", uiRoot);
        uiCameraObject.transform().SetLocalPosition({0, 0, -100});
        uiCamera = &uiCameraObject.AddComponent<Camera>();
        uiCamera->orthographic = true;
        uiCamera->orthographicSize = 10.0f;
        canvas = &MakeCanvas("Canvas");
        GameObject& layer = world.CreateGameObject("Bars", &canvas->transform());
        layer.AddComponent<RectTransform>();
        barLayer = &layer.transform();
        otherLayer = &world.CreateGameObject("Other bars", &canvas->transform()).transform();
        otherLayer->gameObject().AddComponent<RectTransform>().SetAnchoredPosition({300, -200});
        manager = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        manager->canvas = canvas;
        kept = &MakeBar("Kept");
        fresh = &MakeBar("Fresh");
        creature = &world.CreateGameObject("Pig").transform();
        creature->SetPosition({1, 0, 4});
    }

    Camera& MakeMainCamera() {
        GameObject& cam = world.CreateGameObject("Main Camera");
        cam.tag = "MainCamera";
        Camera& c = cam.AddComponent<Camera>();
        c.fieldOfView = 40.0f;
        cam.transform().SetPosition({3, 14, -11});
        cam.transform().LookAt(Vector3(0, 0, 2));
        return c;
    }

    Canvas& MakeCanvas(const char* name) {
        GameObject& object = world.CreateGameObject(name, uiRoot);
        object.AddComponent<RectTransform>();
        Canvas& c = object.AddComponent<Canvas>();
        c.worldCamera = uiCamera;
        object.AddComponent<CanvasScaler>().matchWidthOrHeight = 0.5f;
        return c;
    }

    UIEnemyInfo& MakeBar(const char* name) {
        GameObject& bar = world.CreateGameObject(name, barLayer);
        bar.AddComponent<RectTransform>();
        UIEnemyInfo& info = bar.AddComponent<UIEnemyInfo>();
        GameObject& shown = world.CreateGameObject("Info", &bar.transform());
        shown.AddComponent<RectTransform>();
        info.info = &shown;
        return info;
    }

    // Where a bar over the creature belongs now, converted the plain way.
    Vector3 Wanted() const {
        const Vector2 at = CommonFunc::WorldToUISpace(Camera::main(), manager->Canvas(), creature->position());
        return {at.x, at.y - kBelow, 0.0f};
    }

    void Step(bool hidden) {
        float damage = 5.0f; // a creature hurt a moment ago: its bar shows unless hidden
        opponents::StepInfoBar(*kept, creature->position(), damage, hidden, kBelow);
        fresh->placement = {};
        damage = 5.0f;
        opponents::StepInfoBar(*fresh, creature->position(), damage, hidden, kBelow);
    }

    ScreenKept screen;
    World world;
    Camera* main = nullptr;
    Camera* uiCamera = nullptr;
    Transform* uiRoot = nullptr;
    Canvas* canvas = nullptr;
    Transform* barLayer = nullptr;
    Transform* otherLayer = nullptr;
    UIManager* manager = nullptr;
    UIEnemyInfo* kept = nullptr;
    UIEnemyInfo* fresh = nullptr;
    Transform* creature = nullptr;
};

TEST_F(InfoBarPlacementTest, AKeptPlacementIsWhatAFreshOneGivesAfterEveryChange) {
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool hidden;   // the creature's own reason to hide its bar (dead, the stage cleared)
        bool shows;    // the bar ends the step shown
        bool converts; // the kept bar works its point out again
    };
    Canvas* second = nullptr;
    const Change changes[] = {
        {"the first step", [] {}, false, true, true},
        {"nothing", [] {}, false, true, false},
        {"the rig sets the camera where it stands",
         [&] {
             Transform& t = main->transform();
             t.SetPosition(t.position());
             t.SetRotation(t.rotation());
         },
         false, true, false},
        {"the camera moves", [&] { main->transform().SetPosition({4, 13, -12}); }, false, true, true},
        {"the camera turns", [&] { main->transform().LookAt(Vector3(1, 0, 3)); }, false, true, true},
        {"the field of view", [&] { main->fieldOfView = 55.0f; }, false, true, true},
        {"the near plane", [&] { main->nearClipPlane = 1.0f; }, false, true, true},
        {"the camera's rectangle", [&] { main->rect = {0.1f, 0.05f, 0.8f, 0.9f}; }, false, true, true},
        {"the screen size", [] { Device::SetScreenSize(720, 1560); }, false, true, true},
        {"the screen turns", [] { Device::SetScreenSize(1920, 1080); }, false, true, true},
        {"the canvas's reference resolution",
         [&] { canvas->GetComponent<CanvasScaler>()->referenceResolution = {750, 1334}; }, false, true, true},
        {"the canvas matches the height", [&] { canvas->GetComponent<CanvasScaler>()->matchWidthOrHeight = 1.0f; },
         false, true, true},
        {"the plane distance", [&] { canvas->planeDistance = 35.0f; }, false, true, true},
        {"the interface camera moves", [&] { uiCamera->transform().SetLocalPosition({7, -3, -80}); }, false, true,
         true},
        {"the interface camera's size", [&] { uiCamera->orthographicSize = 6.5f; }, false, true, true},
        // Rays start on the near plane: the canvas stays, the point found on it may not.
        {"the interface camera's near plane", [&] { uiCamera->nearClipPlane = 40.0f; }, false, true, true},
        {"the canvas's parent moves", [&] { uiRoot->SetPosition({40, -900, 12}); }, false, true, true},
        {"the canvas's parent scales", [&] { uiRoot->SetLocalScale({2, 0.5f, 1.25f}); }, false, true, true},
        {"the creature moves", [&] { creature->SetPosition({-2, 0.5f, 6}); }, false, true, true},
        {"the creature's parent moves it",
         [&] {
             GameObject& herd = world.CreateGameObject("Herd");
             herd.transform().SetPosition({0.5f, 0, -1});
             creature->SetParent(&herd.transform(), false);
         },
         false, true, true},
        // The bar's point is on the canvas, whatever layer holds the bar.
        {"the bar moves to another layer", [&] { kept->transform().SetParent(otherLayer, false); }, false, true,
         false},
        {"the bar is hidden", [] {}, true, false, false},
        {"the camera moves while the bar is hidden", [&] { main->transform().SetPosition({2, 15, -10}); }, true, false,
         false},
        {"the bar shows again", [] {}, false, true, true},
        {"the creature walks behind the camera", [&] { creature->SetPosition({2, 15, -14}); }, false, false, false},
        {"and back in sight", [&] { creature->SetPosition({0, 0, 3}); }, false, true, true},
        {"another camera becomes the main one",
         [&] {
             main->gameObject().tag = "Untagged";
             main = &MakeMainCamera();
         },
         false, true, true},
        {"the main camera is replaced by one just like it",
         [&] {
             world.DestroyImmediate(main->gameObject());
             main = &MakeMainCamera();
         },
         false, true, true},
        {"the play canvas is another one",
         [&] {
             second = &MakeCanvas("Second canvas");
             second->planeDistance = 60.0f;
             manager->canvas = second;
         },
         false, true, true},
        {"nothing again", [] {}, false, true, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const Vector3 before = kept->transform().localPosition();
        const std::uint64_t conversions = kept->placement.conversions;
        c.apply();
        Step(c.hidden);
        ASSERT_EQ(kept->info->activeSelf(), c.shows);
        EXPECT_EQ(fresh->info->activeSelf(), c.shows);
        EXPECT_EQ(kept->placement.conversions != conversions, c.converts);
        const Vector3 at = kept->transform().localPosition();
        if (!c.shows) {
            EXPECT_TRUE(SameBits(at, before)) << "a hidden bar is not placed";
            continue;
        }
        const Vector3 want = Wanted();
        EXPECT_TRUE(SameBits(at, want)) << at.x << "," << at.y << " vs " << want.x << "," << want.y;
        EXPECT_TRUE(SameBits(fresh->transform().localPosition(), want));
    }
}

// The check that keeps a placement must see a canvas that a conversion would move: it is placed before the
// kept point is trusted, exactly as the conversion would place it.
TEST_F(InfoBarPlacementTest, AStepThatKeepsItsPointStillPlacesTheCanvasAConversionWould) {
    Step(false);
    Step(false);
    const std::uint64_t conversions = kept->placement.conversions;
    // Nothing but the interface pass would notice this until a conversion places the canvas again.
    canvas->transform().SetPosition({0, 0, 0});
    float damage = 5.0f;
    opponents::StepInfoBar(*kept, creature->position(), damage, false, kBelow);
    EXPECT_NE(kept->placement.conversions, conversions) << "the canvas moved, so the point is worked out again";
    const Vector3 want = Wanted();
    EXPECT_TRUE(SameBits(kept->transform().localPosition(), want));
    EXPECT_FALSE(SameBits(canvas->transform().position(), Vector3(0.0f))) << "placed in front of its camera again";
}

} // namespace
} // namespace chiefdom
