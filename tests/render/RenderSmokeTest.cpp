// Draws small scenes in a hidden window and checks the picture. Without a display the test runs
// itself again under xvfb-run (with Mesa's software rasterizer), or skips when that is missing.
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "render/GameWindow.h"
#include "render/Png.h"
#include "render/SceneRenderer.h"
#include "render/NeedDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace chiefdom;

namespace {

// Renders small worlds into a real but hidden window and judges the result from the pixels read
// back. The fixture opens the window, builds a shared scene, and copies each rendered picture into
// a Pixels, which is read in engine coordinates. Order matters: opening the window sets the global
// screen size that layout and projection rely on, so it comes before building the scene and taking
// frames. That size outlives a test, so the fixture saves and restores it. Shape colours are
// checked by ranges, which leaves room for shading.
struct Pixels {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    // (x, y) in screen pixels with y up, as the engine counts them.
    const std::uint8_t* at(int x, int y) const {
        // The buffer holds the top row first, so y is flipped: with h = 960, y = 0 reads row 959
        // and y = 959 reads row 0. Callers must keep x in 0..w-1 and y in 0..h-1.
        int row = h - 1 - y;
        return &rgba[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u];
    }
    // x1 and y1 are exclusive, so (0, 0, w, h) covers the whole picture and an empty range gives
    // 0.
    size_t DistinctColours(int x0, int y0, int x1, int y1) const {
        std::set<std::uint32_t> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = at(x, y);
                // Red, green and blue are packed into one integer to serve as the set's key. Alpha
                // is left out, so pixels that differ only in alpha count as one colour.
                seen.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
            }
        return seen.size();
    }
};

ShapeRenderer& AddShape(World& world, const std::string& name, PrimitiveShape shape, Vector3 pos, Color color,
                        Transform* parent = nullptr) {
    GameObject& g = world.CreateGameObject(name, parent);
    g.transform().SetPosition(pos);
    auto& r = g.AddComponent<MeshRenderer>();
    r.shape = shape;
    r.material.color = color;
    return r;
}

// Both anchors are the same point, so the rectangle does not stretch with its parent and the size
// delta is its size. With anchor and pivot {0, 1}, position {40, -40} puts its top left corner 40
// units right of and below the parent's.
RectTransform& AddRect(Transform& parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    GameObject& g = parent.world().CreateGameObject(name, &parent);
    RectTransform& rt = g.AddComponent<RectTransform>();
    rt.SetAnchors(anchor, anchor);
    rt.SetPivot(pivot);
    rt.SetSizeDelta(size);
    rt.SetAnchoredPosition(pos);
    return rt;
}

class RenderGl : public testing::Test {
protected:
    // Must read the size before the test opens its window, because that changes it.
    void SetUp() override {
        oldW_ = Device::ScreenWidth();
        oldH_ = Device::ScreenHeight();
    }
    void TearDown() override {
        window.Close();
        Device::SetScreenSize(oldW_, oldH_);
    }
    // The default is half of 1080 x 1920, which gives the canvas scale of 0.5 that the pixel
    // positions in the tests rest on.
    bool Open(int w = 540, int h = 960) {
        WindowOptions o;
        o.width = w;
        o.height = h;
        o.hidden = true;
        // Waiting for the display's refresh would slow the tests and cap the rate that the bench
        // test measures.
        o.vsync = false;
        return window.Open(o);
    }

    // A camera high behind the origin, five shapes in a row, and an overlay canvas with a label
    // at the top left and a half-filled radial image at the bottom right.
    void BuildScene() {
        GameObject& camObj = world.CreateGameObject("Main Camera");
        camObj.tag = "MainCamera";
        camObj.transform().SetPosition({0, 8, -10});
        camObj.transform().LookAt(Vector3(0, 0, 0));
        camera = &camObj.AddComponent<Camera>();
        camera->fieldOfView = 50.0f;

        // Only the box is kept, as the tests project its centre and switch it off. Adding or
        // removing a shape here changes the mesh count of 5 that the bench test expects.
        box = &AddShape(world, "Box", PrimitiveShape::Box, {-3, 0.5f, 0}, {0.9f, 0.15f, 0.1f, 1});
        AddShape(world, "Sphere", PrimitiveShape::Sphere, {-1.5f, 0.5f, 0}, {0.15f, 0.3f, 0.9f, 1});
        AddShape(world, "Cylinder", PrimitiveShape::Cylinder, {0, 1, 0}, {0.95f, 0.85f, 0.1f, 1});
        AddShape(world, "Capsule", PrimitiveShape::Capsule, {1.5f, 1, 0}, {0.6f, 0.2f, 0.7f, 1});
        AddShape(world, "Cone", PrimitiveShape::Cone, {3, 0.5f, 0}, {0.9f, 0.5f, 0.1f, 1});

        // Created inactive and switched on only once the canvas, its render mode and the scaler
        // are in place, so that activation finds a complete setup.
        GameObject& canvasObj = world.CreateGameObject("Canvas", nullptr, false);
        Canvas& canvas = canvasObj.AddComponent<Canvas>();
        canvas.renderMode = RenderMode::ScreenSpaceOverlay;
        canvasObj.AddComponent<CanvasScaler>();
        canvasObj.SetActive(true);
        // 1080 x 1920 units at scale 0.5.
        RectTransform& label = AddRect(canvasObj.transform(), "Gold", {0, 1}, {0, 1}, {40, -40}, {500, 120});
        text = &label.gameObject().AddComponent<Text>();
        text->text = "Gold 1234";
        text->fontSize = 80;
        text->color = Color::White();
        text->alignment = TextAnchor::MiddleLeft;
        RectTransform& ring = AddRect(canvasObj.transform(), "Loading", {1, 0}, {1, 0}, {-40, 40}, {300, 300});
        image = &ring.gameObject().AddComponent<Image>();
        image->sprite = "circle:#F020F0";
        image->type = ImageType::Filled;
        image->fillMethod = FillMethod::Radial360;
        image->fillOrigin = 2; // top
        image->fillClockwise = true;
        image->SetFillAmount(0.5f);
        // Frame renders without advancing the world, so the one step is taken here. Changes a test
        // makes afterwards are drawn without another step.
        world.Step(1.0f / 60.0f);
    }

    // A failed read is recorded but does not end the test, since gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    Pixels Frame() {
        window.Render(world);
        Pixels p;
        EXPECT_TRUE(window.ReadPixels(p.rgba, p.w, p.h));
        // To look at what the checks see: CHIEFDOM_RENDER_SHOTS=folder.
        if (const char* dir = std::getenv("CHIEFDOM_RENDER_SHOTS"))
            WritePng(std::string(dir) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         std::to_string(++frames_) + ".png",
                     p.w, p.h, p.rgba);
        return p;
    }
    // Keeps several frames of one test apart in the file names (_1, _2, ...); it counts only while
    // pictures are being written.
    int frames_ = 0;

    GameWindow window;
    World world;
    // These four are null until BuildScene sets them, and point to components of objects in the
    // world.
    Camera* camera = nullptr;
    ShapeRenderer* box = nullptr;
    Text* text = nullptr;
    Image* image = nullptr;
    int oldW_ = 0, oldH_ = 0;
};

TEST_F(RenderGl, ShapesLabelsAndFilledImagesShowWhereTheSceneSaysTheyAre) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open());
    EXPECT_EQ(Device::ScreenWidth(), 540);
    EXPECT_EQ(Device::ScreenHeight(), 960);
    BuildScene();
    Pixels p = Frame();
    // The checks below index the buffer at fixed positions, so a wrong size has to end the test
    // here.
    ASSERT_EQ(p.w, 540);
    ASSERT_EQ(p.h, 960);
    // A blank picture would count 1; shading and text push the number well up.
    EXPECT_GE(p.DistinctColours(0, 0, p.w, p.h), 40u);

    // The red box where the camera projects its centre.
    Vector3 s = camera->WorldToScreenPoint(box->transform().position());
    const std::uint8_t* c = p.at(static_cast<int>(s.x), static_cast<int>(s.y));
    // Unshaded, the box would be about (230, 38, 26), so the limits tolerate a good deal of light
    // and shadow.
    EXPECT_GT(c[0], 120) << "box pixel " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    EXPECT_LT(c[1], 90);
    EXPECT_LT(c[2], 90);

    // The label: white glyphs with a dark rim somewhere in its rectangle (20..270, 900..960 - 20).
    int bright = 0, dark = 0;
    // At scale 0.5 the label's 500 x 120 units are 250 x 60 px, set 20 px in from the left and top
    // edges: x from 20 up to 270, y from 880 up to 940.
    for (int y = 880; y < 940; ++y)
        for (int x = 20; x < 270; ++x) {
            const std::uint8_t* q = p.at(x, y);
            if (q[0] > 230 && q[1] > 230 && q[2] > 230) ++bright;
            if (q[0] < 60 && q[1] < 60 && q[2] < 60) ++dark;
        }
    EXPECT_GT(bright, 200);
    EXPECT_GT(dark, 100);

    // The radial image: 150 x 150 px, lower-right corner at (520, 20); filled clockwise from the
    // top, half way: the right half shows, the left half does not.
    const std::uint8_t* right = p.at(520 - 40, 20 + 75);
    // The image spans x 370..520 with its middle at 445, so the two probes at 480 and 410 lie 35
    // px to either side of it, at mid height.
    const std::uint8_t* left = p.at(520 - 110, 20 + 75);
    // The sprite's colour F020F0 is (240, 32, 240).
    auto magenta = [](const std::uint8_t* q) { return q[0] > 150 && q[2] > 150 && q[1] < 100; };
    EXPECT_TRUE(magenta(right)) << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
    EXPECT_FALSE(magenta(left)) << "the unfilled half is drawn";
}

TEST_F(RenderGl, InactiveObjectsDisabledRenderersAndFadedGroupsAreNotDrawn) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open());
    BuildScene();
    Pixels before = Frame();
    Vector3 s = camera->WorldToScreenPoint(box->transform().position());
    const int bx = static_cast<int>(s.x), by = static_cast<int>(s.y);
    // Proves that the box is visible at this pixel first; without that, its absence later would
    // show nothing.
    ASSERT_GT(before.at(bx, by)[0], 120);
    ASSERT_LT(before.at(bx, by)[1], 90);

    box->gameObject().SetActive(false);
    // The group sits on the canvas, the label's parent, so its alpha has to reach the label down
    // the tree.
    text->gameObject().Parent()->AddComponent<CanvasGroup>().alpha = 0.0f;
    Pixels after = Frame();
    auto isBox = [](const std::uint8_t* q) { return q[0] > 120 && q[1] < 90 && q[2] < 90; };
    EXPECT_FALSE(isBox(after.at(bx, by)));
    int bright = 0;
    for (int y = 880; y < 940; ++y)
        for (int x = 20; x < 270; ++x) {
            const std::uint8_t* q = after.at(x, y);
            if (q[0] > 230 && q[1] > 230 && q[2] > 230) ++bright;
        }
    EXPECT_EQ(bright, 0);

    // The object is active again, so only the disabled component can keep the box out of the
    // picture.
    box->gameObject().SetActive(true);
    box->SetEnabled(false);
    Pixels disabled = Frame();
    EXPECT_FALSE(isBox(disabled.at(bx, by)));
}

TEST_F(RenderGl, ScreenshotsAreWrittenAsPngOfTheWindowSize) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open(320, 480));
    BuildScene();
    window.Render(world);
    auto path = std::filesystem::temp_directory_path() / "chiefdom_render_shot.png";
    ASSERT_TRUE(window.SavePng(path.string()));
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(ReadPng(path.string(), w, h, px));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    // Read without rendering again, so file and window hold the same picture. PNG is lossless,
    // hence the exact comparison.
    std::vector<std::uint8_t> live;
    int lw = 0, lh = 0;
    window.ReadPixels(live, lw, lh);
    EXPECT_EQ(px, live);
    std::filesystem::remove(path);
}

TEST_F(RenderGl, F12SavesAStampedPictureIntoTheScreenshotFolder) {
    REQUIRE_DISPLAY();
    auto dir = std::filesystem::temp_directory_path() / "chiefdom_render_f12";
    // Pictures left by an earlier run would upset the count of 2 below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WindowOptions o;
    o.width = 200;
    o.height = 300;
    o.hidden = true;
    o.screenshotDir = dir.string();
    ASSERT_TRUE(window.Open(o));
    BuildScene();
    for (int i = 0; i < 2; ++i) {
        // Zeroed, so the repeat field is 0 and the event reads as a fresh press, not a held key.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_F12;
        SDL_PushEvent(&e);
        ASSERT_TRUE(window.PumpEvents(world));
        window.Render(world);
    }
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir)) names.push_back(f.path().filename().string());
    ASSERT_EQ(names.size(), 2u); // two presses in one second get distinct names
    for (const auto& n : names) {
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(n.rfind("chiefdom-", 0), 0u) << n;
        int w = 0, h = 0;
        std::vector<std::uint8_t> px;
        EXPECT_TRUE(ReadPng((dir / n).string(), w, h, px));
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 300);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(RenderGl, TheFloatingStickAndThePauseVeilDrawOverEverything) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open());
    BuildScene();
    Pixels plain = Frame();
    auto sum = [](const std::uint8_t* q) { return int(q[0]) + q[1] + q[2]; };

    // A press in the empty lower middle of the play area: the knob shows there, whitish.
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 270;
    down.button.y = 700; // screen y 260
    SDL_PushEvent(&down);
    ASSERT_TRUE(window.PumpEvents(world));
    EXPECT_TRUE(MainJoystick().IsTouched());
    Pixels stick = Frame();
    // Grass is green; the knob is a pale disc over it.
    auto grey = [](const std::uint8_t* q) { return std::abs(int(q[0]) - q[1]) < 30 && std::abs(int(q[1]) - q[2]) < 30; };
    EXPECT_FALSE(grey(plain.at(270, 260)));
    EXPECT_TRUE(grey(stick.at(270, 260)));
    // A dark pixel would also pass as grey; a sum over 300 asks for a mean above 100 per channel.
    EXPECT_GT(sum(stick.at(270, 260)), 300);

    window.input().SetPaused(true);
    Pixels paused = Frame();
    // Dimming has to take away more than 40 percent: a sum of 400 must fall below 240. The pixel
    // lies well away from the stick.
    EXPECT_LT(sum(paused.at(100, 300)), sum(plain.at(100, 300)) * 6 / 10);
    window.input().SetPaused(false);
    // The joystick is not a member of the fixture, so the press is ended here lest a later test in
    // the same process find it held.
    MainJoystick().Release();
}

TEST_F(RenderGl, KoreanAndLatinTextBothProduceGlyphs) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open(320, 480));
    std::vector<gfx::GlyphQuad> quads;
    gfx::TextStyle style;
    style.size = 30;
    window.scene().text().Layout("\xEA\xB3\xA8\xEB\x93\x9C 12", style, 0, 0, 300, 60, quads); // "골드 12"
    // Two syllables and two digits give one quad each and the space gives none. Counting bytes
    // would go wrong, as each syllable takes three in UTF-8.
    EXPECT_EQ(quads.size(), 4u);
    size_t cached = window.scene().text().cachedGlyphs();
    quads.clear();
    window.scene().text().Layout("\xEA\xB3\xA8\xEB\x93\x9C 12", style, 0, 0, 300, 60, quads);
    EXPECT_EQ(window.scene().text().cachedGlyphs(), cached); // drawn once, reused
}

TEST_F(RenderGl, BenchReportsFrameTimes) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(Open(270, 480));
    BuildScene();
    BenchResult r = RenderBench(window, world, 10);
    EXPECT_EQ(r.frames, 10);
    EXPECT_GT(r.fps, 0.0);
    // Times vary from run to run, so only a relation that must hold is checked: the median cannot
    // exceed the maximum.
    EXPECT_LE(r.p50Ms, r.maxMs);
    // The five shapes of BuildScene; the label and the image do not count as meshes.
    EXPECT_EQ(r.meshes, 5u);
}

} // namespace
