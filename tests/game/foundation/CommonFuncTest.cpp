// The geometry helpers: screen headings, the ballistic throw and its integration step, world and
// screen points converted into a canvas, and popups attached to the popup layer.
#include "game/foundation/CommonFunc.h"

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Device.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace chiefdom {
namespace {

TEST(CommonFuncTest, GetAngleIsCounterClockwiseFromZeroTo360) {
    struct Case {
        Vector2 from, to;
        float degrees;
    };
    // Headings run from the first vector to the second. From up (0,1) to (1,1) is 45 degrees
    // clockwise, which counts as 360 - 45 = 315. A zero vector has no heading and must give 0.
    for (const Case& c : {Case{{1, 0}, {0, 1}, 90.0f}, Case{{0, 1}, {1, 0}, 270.0f}, Case{{0, 1}, {0, 1}, 0.0f},
                          Case{{0, 1}, {-1, 0}, 90.0f}, Case{{0, 1}, {0, -1}, 180.0f}, Case{{0, 1}, {1, 1}, 315.0f},
                          Case{{0, 1}, {0, 0}, 0.0f}}) {
        EXPECT_NEAR(CommonFunc::GetAngle(c.from, c.to), c.degrees, 1e-3f)
            << "(" << c.from.x << "," << c.from.y << ") -> (" << c.to.x << "," << c.to.y << ")";
    }
}

class ThrowTest : public testing::Test {
protected:
    // No test names this member, yet it has to be there: CalculatePerfectSpeed takes no gravity
    // argument and Physics::gravity() is static, so the numbers below rest on the gravity of a
    // live World.
    World world; // its physics gravity: (0, -9.81, 0)
};

TEST_F(ThrowTest, PerfectSpeedPeaksAtTheApexHeightHalfWay) {
    // The apex is 2 above the start, so the upward speed is sqrt(2 * 9.81 * 2) = sqrt(39.24) =
    // 6.26. Rising takes 6.26 / 9.81 = 0.64 s and falling the same, so 4 units across in 1.28 s
    // need 3.13, which is sqrt(9.81).
    const Vector3 v = CommonFunc::CalculatePerfectSpeed({0, 0, 0}, {2, 2, 0}, {4, 0, 0});
    EXPECT_NEAR(v.x, std::sqrt(9.81f), 1e-4f);
    EXPECT_NEAR(v.x, 3.13f, 0.01f);
    EXPECT_NEAR(v.y, std::sqrt(39.24f), 1e-4f);
    EXPECT_NEAR(v.y, 6.26f, 0.01f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
}

TEST_F(ThrowTest, PerfectSpeedKeepsTheSignOfEachHorizontalDistance) {
    struct Case {
        Vector3 dest;
        int signX, signZ;
    };
    // Distances are signed, so a destination at -4 needs a negative speed. A distance of 0 must
    // give a speed of exactly 0, because the sign helper has no tolerance. The last case also ends
    // higher than it starts, and its direction must still hold.
    for (const Case& c : {Case{{0, 0, 5}, 0, 1}, Case{{-4, 0, 0}, -1, 0}, Case{{-3, 0, -3}, -1, -1}, Case{{3, 1, 3}, 1, 1}}) {
        const Vector3 v = CommonFunc::CalculatePerfectSpeed({0, 0, 0}, {0, 3, 0}, c.dest);
        const auto sign = [](float x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); };
        EXPECT_EQ(sign(v.x), c.signX) << c.dest.x << "," << c.dest.z;
        EXPECT_EQ(sign(v.z), c.signZ) << c.dest.x << "," << c.dest.z;
    }
}

TEST_F(ThrowTest, AnApexBelowTheEndsGivesAFiniteFlatThrow) {
    // The apex is 2 below both ends, so the usual root of twice gravity times the rise would be
    // taken of a negative number and give NaN. The result must be finite and still head towards
    // the destination.
    const Vector3 v = CommonFunc::CalculatePerfectSpeed({0, 2, 0}, {1, 0, 0}, {2, 2, 0});
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_GT(v.x, 0.0f);
}

TEST_F(ThrowTest, HeunStepsCarryTheThrowOntoItsDestination) {
    // The ends are level and the apex is 3 above them, so the flight lasts 2 * sqrt(6 / 9.81) =
    // 1.56 s. That is about 1560 steps of 0.001 s, well within the loop's bound of 10000. The
    // fastest axis moves about 0.004 per step, which keeps the landing error inside the 0.02
    // tolerance.
    const Vector3 start{1, 0.5f, -2}, apex{3, 3.5f, 1}, dest{5, 0.5f, 4};
    Vector3 p = start;
    Vector3 v = CommonFunc::CalculatePerfectSpeed(start, apex, dest);
    const Vector3 g = Physics::gravity();
    float highest = p.y;
    for (int i = 0; i < 10000; ++i) {
        Vector3 np, nv;
        CommonFunc::Heuns(0.001f, p, v, g, np, nv);
        // Stops before the step is taken over, so p remains the last point not below the start
        // height. The velocity test limits the stop to the falling half of the flight.
        if (np.y < start.y && nv.y < 0.0f) break;
        p = np;
        v = nv;
        highest = std::max(highest, p.y);
    }
    EXPECT_NEAR(p.x, dest.x, 0.02f);
    EXPECT_NEAR(p.z, dest.z, 0.02f);
    EXPECT_NEAR(highest, apex.y, 0.01f);
}

TEST_F(ThrowTest, HeunIsExactUnderConstantAcceleration) {
    Vector3 p, v;
    // Heun moves by the mean of the speeds at both ends of the step. Vertically they are 4 and -1,
    // so the mean 1.5 over 0.5 s adds 0.75; a plain Euler step would add 2. These numbers have
    // exact float forms, so equality holds without a tolerance.
    CommonFunc::Heuns(0.5f, {0, 10, 0}, {2, 4, 0}, {0, -10, 0}, p, v);
    EXPECT_EQ(v, Vector3(2, -1, 0));
    EXPECT_EQ(p, Vector3(1, 10.75f, 0)); // 10 + 4*0.5 - 5*0.25
}

class UISpaceTest : public testing::Test {
protected:
    // The camera keeps its default pose at the origin looking along +z, which is why the tests
    // place points ahead at positive z and points behind at negative z.
    void SetUp() override {
        GameObject& cam = world.CreateGameObject("MainCamera");
        // WorldToUIWorldSpace gets no camera argument, unlike WorldToUISpace, so it depends on
        // finding this one by itself.
        cam.tag = "MainCamera";
        camera = &cam.AddComponent<Camera>();
        GameObject& root = world.CreateGameObject("Canvas");
        canvas = &root.AddComponent<Canvas>();
        canvas->renderMode = RenderMode::ScreenSpaceOverlay;
        // These tests never step the world, so the canvas is brought up to date by hand before a
        // conversion reads its size.
        RefreshUI(world);
    }
    World world;
    // Both pointers are borrowed: the world owns the components and they live as long as it does.
    Camera* camera = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(UISpaceTest, APointAheadLandsWhereTheCameraSeesIt) {
    // Canvas coordinates start at the centre, so a point straight ahead maps to (0,0) and not to
    // half the screen size.
    EXPECT_NEAR(glm::length(CommonFunc::WorldToUISpace(camera, canvas, {0, 0, 10})), 0.0f, 1e-2f);
    const Vector2 right = CommonFunc::WorldToUISpace(camera, canvas, {2, 0, 10});
    // The bound of 10 asks for a clear shift to the right and leaves the exact amount open.
    EXPECT_GT(right.x, 10.0f);
    EXPECT_NEAR(right.y, 0.0f, 1e-2f);
    // Screen points count from a corner and canvas points from the centre, so half the width and
    // half the height must come out as zero.
    const Vector2 screenCentre(Device::ScreenWidth() * 0.5f, Device::ScreenHeight() * 0.5f);
    EXPECT_NEAR(glm::length(CommonFunc::ScreenToUISpace(canvas, screenCentre)), 0.0f, 1e-2f);
}

TEST_F(UISpaceTest, APointBehindTheCameraStaysOnItsOwnSide) {
    for (float side : {1.0f, -1.0f}) {
        // Multiplying by side folds both cases into one check: 5 to the right must land beyond
        // +half the width, 5 to the left beyond -half the width. The point thus ends up off the
        // screen and on its own side.
        const Vector2 p = CommonFunc::WorldToUISpace(camera, canvas, {5 * side, 0, -10});
        // A plain projection mirrors points behind the camera to the other side.
        EXPECT_GT(p.x * side, Device::ScreenWidth() * 0.5f) << "side " << side;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // The same rule holds vertically: 5 up and 1 behind must land above the top edge.
    const Vector2 above = CommonFunc::WorldToUISpace(camera, canvas, {0, 5, -1});
    EXPECT_GT(above.y, Device::ScreenHeight() * 0.5f);
}

TEST_F(UISpaceTest, WorldToUIWorldSpaceRaisesThePointByTheOffset) {
    const Vector2 low = CommonFunc::WorldToUIWorldSpace(canvas, {0, 0, 10}, 0.0f);
    // The second point differs in the offset alone, and just the direction of the shift is pinned.
    const Vector2 high = CommonFunc::WorldToUIWorldSpace(canvas, {0, 0, 10}, 1.0f);
    // An overlay canvas's world units are screen pixels.
    EXPECT_NEAR(low.x, Device::ScreenWidth() * 0.5f, 0.5f);
    EXPECT_NEAR(low.y, Device::ScreenHeight() * 0.5f, 0.5f);
    EXPECT_GT(high.y, low.y);
}

TEST_F(UISpaceTest, APopupIsAttachedToThePopupLayerStretchedToFillIt) {
    GameObject& layer = world.CreateGameObject("PopupRoot", &canvas->transform());
    layer.AddComponent<RectTransform>();
    // UIChildPopupAttach receives nothing but the popup, so it has to reach the layer through the
    // manager. The manager must exist with tr_Popup set before the call.
    UIManager& ui = world.CreateGameObject("UIManager").AddComponent<UIManager>();
    ui.tr_Popup = &layer.transform();
    GameObject& popup = world.CreateGameObject("Popup");
    RectTransform& rect = popup.AddComponent<RectTransform>();
    rect.SetAnchors({0, 0}, {1, 1});
    // With anchors at the parent's corners, the size delta is what the rectangle adds to the
    // parent's size: here 300 wider and 200 taller than the layer. Attaching must reset it to zero
    // for the popup to fill the layer exactly.
    rect.SetSizeDelta({300, 200});
    CommonFunc::UIChildPopupAttach(popup);
    EXPECT_EQ(popup.transform().parent(), &layer.transform());
    EXPECT_EQ(rect.sizeDelta(), Vector2(0.0f));
}


// The play screen's setup: a root canvas seen through an orthographic interface camera, both under one
// object, and the main camera looking down on the world. Everything a conversion depends on is here.
struct PanelScene {
    Vector3 mainPosition{3, 14, -11};
    Vector3 mainLookAt{0, 0, 2};
    float fieldOfView = 40.0f;
    Rect mainRect{0, 0, 1, 1};
    Vector3 rootPosition{0, -1000, 0};
    Vector3 rootScale{1, 1, 1};
    Vector3 uiCameraPosition{0, 0, -100};
    float uiSize = 10.0f;
    float planeDistance = 100.0f;
    Vector2 reference{1080, 1920};
    int screenWidth = 1080, screenHeight = 1920;

    // The pointers belong to the World given to Build and must not be used after it is gone.
    struct Built {
        Camera* main;
        Camera* ui;
        Canvas* canvas;
        GameObject* root;
    };
    // Fills a world with the objects, then hands the values to Apply. A scene built from scratch
    // and one changed step by step therefore get their values through the same code, and a
    // difference between them cannot come from the set-up.
    Built Build(World& world) const {
        GameObject& cam = world.CreateGameObject("MainCamera");
        cam.tag = "MainCamera";
        Camera& main = cam.AddComponent<Camera>();
        GameObject& root = world.CreateGameObject("UI");
        GameObject& uiCam = world.CreateGameObject("UICamera", &root.transform());
        Camera& ui = uiCam.AddComponent<Camera>();
        ui.orthographic = true;
        GameObject& canvasObject = world.CreateGameObject("Canvas", &root.transform());
        canvasObject.AddComponent<RectTransform>();
        Canvas& canvas = canvasObject.AddComponent<Canvas>();
        canvas.worldCamera = &ui;
        // A match of one half lets the width and the height both take part in the scale, so the
        // screen and reference steps matter in both directions.
        canvasObject.AddComponent<CanvasScaler>().matchWidthOrHeight = 0.5f;
        const Built built{&main, &ui, &canvas, &root};
        Apply(built, nullptr);
        return built;
    }
    // Sets what differs from `before` (everything without it), so that nothing else is touched.
    void Apply(const Built& b, const PanelScene* before) const {
        if (!before || before->screenWidth != screenWidth || before->screenHeight != screenHeight)
            Device::SetScreenSize(screenWidth, screenHeight);
        // Position and aim are set together because LookAt turns the camera from where it stands:
        // after a move the old rotation would no longer point at mainLookAt.
        if (!before || before->mainPosition != mainPosition || before->mainLookAt != mainLookAt) {
            b.main->transform().SetLocalPosition(mainPosition);
            b.main->transform().LookAt(mainLookAt);
        }
        // Plain fields are assigned without a comparison, since writing an equal value changes
        // nothing. The guarded setters are calls and could mark something as changed even for an
        // equal value.
        b.main->fieldOfView = fieldOfView;
        b.main->rect = mainRect;
        if (!before || before->rootPosition != rootPosition) b.root->transform().SetLocalPosition(rootPosition);
        if (!before || before->rootScale != rootScale) b.root->transform().SetLocalScale(rootScale);
        if (!before || before->uiCameraPosition != uiCameraPosition)
            b.ui->transform().SetLocalPosition(uiCameraPosition);
        b.ui->orthographicSize = uiSize;
        b.canvas->planeDistance = planeDistance;
        b.canvas->GetComponent<CanvasScaler>()->referenceResolution = reference;
    }
};

// The screen size is process-wide: put back as it was.
struct ScreenKept {
    // The size is read when the object is made, so it must be made before the first SetScreenSize.
    int w = Device::ScreenWidth(), h = Device::ScreenHeight();
    ~ScreenKept() { Device::SetScreenSize(w, h); }
};

// Stricter than ==: 0.0 and -0.0 count as different, and a NaN equals itself when the bits agree.
bool SameBits(const Vector2& a, const Vector2& b) { return std::memcmp(&a, &b, sizeof(Vector2)) == 0; }

// One scene lives through all the changes while a new one is built from the same state after each
// of them. The new scene has nothing kept from earlier, so its answers are the reference; a stale
// value in the long-lived scene shows up as a difference in bits.
TEST(UISpaceCacheTest, KeptConversionsMatchAFreshSceneAfterEveryChange) {
    // Declared first, so it records the size before Build changes it and restores it after the
    // live world is gone.
    const ScreenKept screen;
    PanelScene state;
    World live;
    const PanelScene::Built kept = state.Build(live);
    struct Step {
        const char* change;
        std::function<void(PanelScene&)> apply;
    };
    // Changes pile up, because the state is not reset between steps: when the screen turns, the
    // field of view is still 55 and the camera rectangle still inset. The first step changes
    // nothing and compares the two scenes as built.
    const Step steps[] = {
        {"nothing", [](PanelScene&) {}},
        {"the main camera moves", [](PanelScene& s) { s.mainPosition += Vector3(1.5f, -2, 0.25f); }},
        {"the main camera turns", [](PanelScene& s) { s.mainLookAt = {-4, 1, 6}; }},
        {"the field of view", [](PanelScene& s) { s.fieldOfView = 55.0f; }},
        {"the main camera's rectangle", [](PanelScene& s) { s.mainRect = {0.1f, 0.05f, 0.8f, 0.9f}; }},
        {"the screen size", [](PanelScene& s) { s.screenWidth = 720, s.screenHeight = 1560; }},
        {"the screen turns", [](PanelScene& s) { s.screenWidth = 1920, s.screenHeight = 1080; }},
        {"the interface camera moves", [](PanelScene& s) { s.uiCameraPosition = {7, -3, -80}; }},
        {"the interface camera's size", [](PanelScene& s) { s.uiSize = 6.5f; }},
        {"the canvas's parent moves", [](PanelScene& s) { s.rootPosition = {40, -900, 12}; }},
        {"the canvas's parent scales", [](PanelScene& s) { s.rootScale = {2, 0.5f, 1.25f}; }},
        {"the plane distance", [](PanelScene& s) { s.planeDistance = 35.0f; }},
        {"the reference resolution", [](PanelScene& s) { s.reference = {750, 1334}; }},
    };
    // The first three points lie ahead of the main camera, the last two behind it, in its starting
    // pose and after its move and turn. Both branches of the conversion are thus compared at each
    // step.
    const Vector3 points[] = {{0, 0, 2}, {5, 1, 9}, {-6, 0.5f, -3}, {3, 14, -13}, {2, 0, -40}};
    for (const Step& step : steps) {
        // Copied before the change, so that Apply can tell which setters to call.
        const PanelScene before = state;
        step.apply(state);
        state.Apply(kept, &before);
        World fresh;
        const PanelScene::Built built = state.Build(fresh);
        for (const Vector3& p : points) {
            SCOPED_TRACE(testing::Message() << "after " << step.change << ", point " << p.x << "," << p.y << "," << p.z);
            // The first call comes right after the change and must notice it; the second repeats
            // it with nothing changed. Both have to equal the new scene's answer.
            const Vector2 first = CommonFunc::WorldToUISpace(kept.main, kept.canvas, p);
            const Vector2 again = CommonFunc::WorldToUISpace(kept.main, kept.canvas, p);
            const Vector2 expected = CommonFunc::WorldToUISpace(built.main, built.canvas, p);
            EXPECT_TRUE(SameBits(first, expected)) << first.x << "," << first.y << " vs " << expected.x << "," << expected.y;
            EXPECT_TRUE(SameBits(again, expected)) << again.x << "," << again.y;
            // The screen point seen through the main camera agrees too, as the panels' on-screen test uses it.
            const Vector3 s = kept.main->WorldToScreenPoint(p), e = built.main->WorldToScreenPoint(p);
            EXPECT_EQ(std::memcmp(&s, &e, sizeof(Vector3)), 0) << s.x << "," << s.y << " vs " << e.x << "," << e.y;
        }
    }
}

} // namespace
} // namespace chiefdom
