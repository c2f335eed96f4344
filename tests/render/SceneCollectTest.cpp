// The scene walk without a GL context: what the renderer would draw, read from its draw lists.
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "render/Backend.h"
#include "render/SceneRenderer.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

// Checks what the scene walk hands to the renderer by reading the draw lists it fills, with no
// window involved. Each test builds objects in a world, steps or runs it, calls Collect for a 540
// x 960 screen, and then inspects the lists. Meshes are kept in one list per shape, indexed
// through Slot, while sprites and interface are flat vertex arrays with four vertices per quad, so
// quad n starts at index 4n. The derived fixtures reuse this setup, one for clip parameters and
// one for canvases.
constexpr size_t Slot(MeshShape s) { return static_cast<size_t>(s); }

class SceneCollect : public testing::Test {
protected:
    // SDL_ttf is initialised for the whole process, so this is done once per suite. The derived
    // fixtures are suites of their own and inherit the pair, which keeps each init matched by a
    // quit.
    static void SetUpTestSuite() { TTF_Init(); }
    static void TearDownTestSuite() { TTF_Quit(); }
    void SetUp() override {
        oldW_ = Device::ScreenWidth();
        oldH_ = Device::ScreenHeight();
        // No window sets the size here, so it is fixed by hand before the camera and any canvas
        // exist.
        Device::SetScreenSize(540, 960);
        scene.Init();
        GameObject& cam = world.CreateGameObject("Main Camera");
        cam.tag = "MainCamera";
        // Ten up and ten back, looking down on the origin at 45 degrees. Tests on depth order and
        // culling depend on this place.
        cam.transform().SetPosition({0, 10, -10});
        cam.transform().LookAt(Vector3(0.0f));
        camera = &cam.AddComponent<Camera>();
    }
    void TearDown() override { Device::SetScreenSize(oldW_, oldH_); }

    MeshRenderer& Shape(const std::string& name, PrimitiveShape shape, Vector3 pos, Transform* parent = nullptr,
                        Color color = Color::White()) {
        GameObject& g = world.CreateGameObject(name, parent);
        // With a parent, pos is an offset from it, so a figure's head stays 2.2 above its root
        // wherever the figure stands; without one it is a world position.
        if (parent)
            g.transform().SetLocalPosition(pos);
        else
            g.transform().SetPosition(pos);
        auto& r = g.AddComponent<MeshRenderer>();
        r.shape = shape;
        r.material.color = color;
        return r;
    }
    // A figure: an animator on the root, a body and a head.
    GameObject& Figure(const std::string& clip, Vector3 pos, bool withTracks = false) {
        GameObject& root = world.CreateGameObject("Figure");
        root.transform().SetPosition(pos);
        Animator& a = root.AddComponent<Animator>();
        AnimatorState st;
        st.clip.name = clip;
        st.clip.loop = true;
        st.clip.length = 1.0f;
        // A track whose last field is empty moves nothing itself, but is enough to make the clip
        // count as having motion of its own.
        if (withTracks) st.clip.tracks.push_back(AnimationTrack{"", AnimatedProperty::LocalScale, {}});
        // The list takes a copy of the state, so the clip must be complete by this line.
        a.states = {st};
        Shape("Body", PrimitiveShape::Capsule, {0, 1, 0}, &root.transform());
        Shape("Head", PrimitiveShape::Sphere, {0, 2.2f, 0}, &root.transform());
        return root;
    }
    void Collect(bool stick = false, bool paused = false) {
        // Left at its defaults the stick adds nothing to the lists, which the vertex counts of the
        // other interface tests rely on.
        WindowInput::Stick s;
        if (stick) {
            s.visible = true;
            s.centre = {200, 200};
            s.knob = {240, 200};
            s.radius = 60;
        }
        scene.Collect(world, 540, 960, s, paused);
    }
    const gfx::DrawLists& lists() { return scene.lists(); }
    // The fourth column of a model matrix holds the translation, which is the sphere's centre in
    // the world. at() throws if no sphere was collected.
    glm::vec3 HeadPosition() {
        // The sphere list holds the heads; with one figure, its only entry.
        return glm::vec3(lists().opaque[Slot(MeshShape::Sphere)].at(0).model[3]);
    }

    gfx::Backend backend;
    // Built from the backend, which must therefore stay declared above it: members are initialised
    // in the order of declaration.
    SceneRenderer scene{backend};
    World world;
    Camera* camera = nullptr;
    int oldW_ = 0, oldH_ = 0;
};

TEST_F(SceneCollect, ShapesGoToTheirListByShapeColourAndVisibility) {
    Shape("Box", PrimitiveShape::Box, {0, 0, 0}, nullptr, {1, 0, 0, 1});
    Shape("Glass", PrimitiveShape::Box, {1, 0, 0}, nullptr, {0, 0, 1, 0.5f});
    Shape("Cone", PrimitiveShape::Cone, {-1, 0, 0});
    Shape("Off", PrimitiveShape::Box, {0, 0, 1}).SetEnabled(false);
    Shape("Hidden", PrimitiveShape::Box, {0, 0, 2}).gameObject().SetActive(false);
    Shape("Behind", PrimitiveShape::Box, {0, 10, -30}); // behind the camera
    // A negative scale on one axis turns the winding of the triangles around, so such shapes go to
    // a list of their own and not among the opaque ones.
    Shape("Mirror", PrimitiveShape::Box, {2, 0, 0}).transform().SetLocalScale({-1, 1, 1});
    Shape("UiLayer", PrimitiveShape::Box, {0, 0, 3}).gameObject().layer = 5;
    // Clears bit 5 only, so every layer but the last box's stays visible.
    camera->cullingMask = ~(1 << 5);
    world.Step(1.0f / 60.0f);
    Collect();
    ASSERT_EQ(lists().opaque[Slot(MeshShape::Box)].size(), 1u);
    EXPECT_EQ(lists().opaque[Slot(MeshShape::Box)][0].color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(lists().opaque[Slot(MeshShape::Cone)].size(), 1u);
    ASSERT_EQ(lists().transparent[Slot(MeshShape::Box)].size(), 1u);
    EXPECT_EQ(lists().transparent[Slot(MeshShape::Box)][0].color.w, 0.5f);
    EXPECT_EQ(lists().mirrored[Slot(MeshShape::Box)].size(), 1u);
    // The red box, the cone, the glass and the mirrored box; the other four objects are dropped.
    EXPECT_EQ(lists().meshCount(), 4u);
    EXPECT_TRUE(lists().shadows.empty()); // props cast none
}

TEST_F(SceneCollect, OpaqueShapesAreSortedNearToFar) {
    // Created out of order, so that creation order cannot pass for sorting. Seen from z = -10, the
    // box at -2 is nearest and the one at 6 farthest.
    for (float z : {6.0f, -2.0f, 2.0f}) Shape("Box", PrimitiveShape::Box, {0, 0, z});
    world.Step(1.0f / 60.0f);
    Collect();
    // Drawing near shapes first lets the depth test reject hidden pixels before they are shaded.
    const auto& boxes = lists().opaque[Slot(MeshShape::Box)];
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].model[3].z, -2.0f);
    EXPECT_EQ(boxes[2].model[3].z, 6.0f);
}

TEST_F(SceneCollect, CharactersGetABlobShadowUnderTheirFeet) {
    Figure("Idle", {3, 0, 1});
    GameObject& shy = Figure("Idle", {-3, 0, 1});
    // The second figure differs in this flag and its place alone, so the single shadow expected
    // below must belong to the first, at (3, 0, 1).
    for (auto* r : shy.GetComponentsInChildren<MeshRenderer>()) r->castShadows = false;
    world.Step(1.0f / 60.0f);
    Collect();
    ASSERT_EQ(lists().shadows.size(), 1u);
    const gfx::ShadowBlob& s = lists().shadows[0];
    EXPECT_NEAR(s.centre.x, 3.0f, 1e-4f);
    EXPECT_NEAR(s.centre.z, 1.0f, 1e-4f);
    EXPECT_GT(s.radius, 0.3f);
    EXPECT_LT(s.radius, 1.0f);
    EXPECT_GT(s.alpha, 0.0f);
}

// The time says how far into the one-second clip the figure is examined, so a case of 1.0 sees it
// played through; the motion picks the check.
struct ClipCase {
    const char* clip;
    float seconds;
    enum Motion { Up, Forward, Fallen, Still } motion;
};

// Each case runs as its own test with a fresh world, so HeadPosition finds a single figure.
class ClipHints : public SceneCollect, public testing::WithParamInterface<ClipCase> {};

// Figures face +z; the head sits at (0, 2.2, 0) at rest.
TEST_P(ClipHints, ClipNamesMoveTheFigureGenerically) {
    const ClipCase c = GetParam();
    Figure(c.clip, {0, 0, 0});
    world.Run(c.seconds);
    Collect();
    const glm::vec3 head = HeadPosition();
    switch (c.motion) {
    // The head rests at 2.2, so it must have risen by more than 0.01.
    case ClipCase::Up: EXPECT_GT(head.y, 2.21f); break;
    case ClipCase::Forward: EXPECT_GT(head.z, 0.05f); break;
    case ClipCase::Fallen:
        // When a figure tips over its heels, the head swings from 2.2 above the ground to low down
        // and far back, so both height and depth are checked.
        EXPECT_LT(head.y, 1.0f);
        EXPECT_LT(head.z, -1.0f); // backward, over the heels
        break;
    case ClipCase::Still:
        EXPECT_NEAR(head.y, 2.2f, 1e-4f);
        EXPECT_NEAR(head.z, 0.0f, 1e-4f);
        break;
    }
}

// The clip's name becomes part of the test's name, so a new case needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clips, ClipHints,
                         testing::Values(ClipCase{"Walk", 0.25f, ClipCase::Up}, ClipCase{"Run", 0.15f, ClipCase::Up},
                                         ClipCase{"Attack_01", 0.35f, ClipCase::Forward},
                                         ClipCase{"Die", 1.0f, ClipCase::Fallen}, ClipCase{"Death", 1.0f, ClipCase::Fallen},
                                         ClipCase{"Pose", 0.5f, ClipCase::Still}),
                         [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.clip); });

TEST_F(SceneCollect, ClipsWithTracksOfTheirOwnGetNoHint) {
    Figure("Walk", {0, 0, 0}, true);
    // The same clip and time as the Walk case above, where the head rises, so only the track can
    // explain the difference.
    world.Run(0.25f);
    Collect();
    EXPECT_NEAR(HeadPosition().y, 2.2f, 1e-4f);
}

TEST_F(SceneCollect, SpritesTextsAndParticlesBecomeCameraFacingQuads) {
    GameObject& coin = world.CreateGameObject("Coin");
    auto& sprite = coin.AddComponent<SpriteRenderer>();
    sprite.sprite = "coin:gold";
    sprite.billboard = true;
    GameObject& label = world.CreateGameObject("Label");
    label.transform().SetPosition({0, 2, 0});
    auto& text = label.AddComponent<WorldText>();
    text.text = "Hi";
    GameObject& fx = world.CreateGameObject("Fx");
    auto& ps = fx.AddComponent<ParticleSystem>();
    // With looping and automatic play off, the three particles emitted by hand are the only ones.
    ps.loop = false;
    ps.playOnAwake = false;
    ps.Emit(3);
    world.Step(1.0f / 60.0f);
    Collect();
    // 4 corners per quad: the sprite, two glyphs with a rim (4 + 1 quads each) only when light:
    // white text gets the rim, so 2 * 5 glyph quads, and 3 particles.
    EXPECT_EQ(lists().world.size(), 4u * (1 + 10 + 3));
    // The sprite's quad faces the camera: its edges are along the camera's right and up axes.
    const glm::vec3 right = camera->transform().right();
    const auto& v = lists().world;
    // Stays zero if no quad matches; normalising it then gives no valid number and the check below
    // fails.
    glm::vec3 edge{0.0f};
    // Takes a quad whose first corner lies within 1 unit of the origin, where the coin stands. If
    // several match, the last is kept.
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        if (glm::length(v[i].position - glm::vec3(0.0f)) < 1.0f) edge = v[i + 1].position - v[i].position;
    EXPECT_NEAR(glm::dot(glm::normalize(edge), right), 1.0f, 1e-4f);
}

class InterfaceCollect : public SceneCollect {
protected:
    // The canvas is activated last, with its order and scaler already set.
    Canvas& MakeCanvas(int order) {
        GameObject& g = world.CreateGameObject("Canvas", nullptr, false);
        Canvas& c = g.AddComponent<Canvas>();
        c.renderMode = RenderMode::ScreenSpaceOverlay;
        c.sortingOrder = order;
        g.AddComponent<CanvasScaler>();
        g.SetActive(true);
        return c;
    }
    // The size is in canvas units, and the scale here is 0.5, so the default box covers 100 x 100
    // px around the middle of the screen.
    Image& Box(Canvas& canvas, Color color, Vector2 size = {200, 200}) {
        GameObject& g = world.CreateGameObject("Box", &canvas.transform());
        auto& rt = g.AddComponent<RectTransform>();
        rt.SetSizeDelta(size);
        Image& img = g.AddComponent<Image>();
        img.color = color;
        return img;
    }
    static Color VertexColour(const gfx::SpriteVertex& v) {
        return {v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, v.color[3] / 255.0f};
    }
};

TEST_F(InterfaceCollect, CanvasesDrawInSortingOrderAndTreeOrderWithGroupAlpha) {
    // The canvas with the higher order is made first, so creation order alone would give the wrong
    // result.
    Canvas& top = MakeCanvas(5);
    Canvas& bottom = MakeCanvas(1);
    Box(top, {1, 0, 0, 1});
    Box(bottom, {0, 1, 0, 1});
    Box(bottom, {0, 0, 1, 1}).gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    Box(bottom, {1, 1, 0, 1}).gameObject().SetActive(false);
    world.Step(1.0f / 60.0f);
    Collect();
    const auto& ui = lists().ui;
    // Three visible boxes of four vertices; the inactive yellow one adds none.
    ASSERT_EQ(ui.size(), 12u);
    // Vertices 0 and 4 start the lower canvas's green and blue boxes in tree order, and 8 starts
    // the red box of the upper canvas.
    EXPECT_EQ(VertexColour(ui[0]).g, 1.0f);
    EXPECT_EQ(VertexColour(ui[4]).b, 1.0f);
    // Colours are stored as bytes, which cannot hold 0.5 exactly, hence the tolerance.
    EXPECT_NEAR(VertexColour(ui[4]).a, 0.5f, 0.01f);
    EXPECT_EQ(VertexColour(ui[8]).r, 1.0f);
    // 200 x 200 units at scale 0.5, centred on the 540 x 960 screen.
    EXPECT_NEAR(ui[0].position.x, 270 - 50, 1e-3f);
    EXPECT_NEAR(ui[2].position.y, 480 + 50, 1e-3f);
}

TEST_F(InterfaceCollect, LabelsBecomeGlyphsInsideTheirRectangle) {
    Canvas& c = MakeCanvas(0);
    GameObject& g = world.CreateGameObject("Label", &c.transform());
    auto& rt = g.AddComponent<RectTransform>();
    // 300 x 50 px on screen, which gives the limits of 150 and 25 px around (270, 480) below.
    rt.SetSizeDelta({600, 100});
    Text& t = g.AddComponent<Text>();
    t.text = "AB C";
    t.fontSize = 40;
    t.alignment = TextAnchor::MiddleCenter;
    world.Step(1.0f / 60.0f);
    Collect();
    const auto& ui = lists().ui;
    ASSERT_EQ(ui.size(), 3u * 4u); // dark text: no rim
    for (const auto& v : ui) {
        EXPECT_GE(v.position.x, 270 - 150);
        EXPECT_LE(v.position.x, 270 + 150);
        EXPECT_GE(v.position.y, 480 - 25);
        EXPECT_LE(v.position.y, 480 + 25);
    }
    // Centred: the glyphs' middle is near the rectangle's.
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& v : ui) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
    }
    // Glyphs do not fill their advance widths evenly, so the drawn middle may be a few pixels off.
    EXPECT_NEAR((minX + maxX) * 0.5f, 270.0f, 3.0f);
}

TEST_F(InterfaceCollect, FilledImagesCutOrSweepAndTheStickComesLast) {
    Canvas& c = MakeCanvas(0);
    // 400 units are 200 px, so the bar spans x 170..370 and a fill of 0.25 ends it at 170 + 50 =
    // 220.
    Image& bar = Box(c, Color::White(), {400, 100});
    bar.type = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    bar.SetFillAmount(0.25f);
    Image& ring = Box(c, Color::White());
    ring.sprite = "ring";
    ring.type = ImageType::Filled;
    ring.SetFillAmount(0.5f);
    world.Step(1.0f / 60.0f);
    Collect(true);
    const auto& ui = lists().ui;
    // The canvas takes vertices 0..7 and the stick 8..15, so the stick is drawn over the
    // interface.
    ASSERT_EQ(ui.size(), 16u); // bar, ring, stick ring, stick knob
    // The bar: a quarter of 200 px from its left edge at 170.
    EXPECT_NEAR(ui[0].position.x, 170.0f, 1e-3f);
    EXPECT_NEAR(ui[1].position.x, 220.0f, 1e-3f);
    // The ring sweeps half a turn clockwise from the bottom.
    EXPECT_EQ(ui[4].fill.w, 1.0f);
    // Angles are in radians, counted anticlockwise from the right, so 270 degrees is the bottom.
    // The sweep is half of a full turn, negative because it runs clockwise.
    EXPECT_NEAR(ui[4].fill.x, glm::radians(270.0f), 1e-4f);
    EXPECT_NEAR(ui[4].fill.y, -glm::pi<float>(), 1e-4f);
    // The stick's ring is centred on the press.
    EXPECT_NEAR((ui[8].position.x + ui[10].position.x) * 0.5f, 200.0f, 1e-3f);
}

} // namespace
