#pragma once
// Walks a World each frame and fills the draw lists: the main camera's view of every active
// MeshRenderer (grouped by shape), blob shadows under characters, billboards for world text, sprites
// and particles, then every canvas of the interface in sorting order, and the floating joystick.
// It only reads the scene; the caches it keeps (icons, glyphs, component kinds) hold no game state.
#include "render/Backend.h"
#include "render/Input.h"
#include "render/Text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace chiefdom {

class World;
class GameObject;
class Component;
class Camera;
class Image;
class ParticleSystem;
class RectTransform;
class ShapeRenderer;
class SpriteRenderer;
class Text;
class WorldText;

class SceneRenderer {
public:
    explicit SceneRenderer(gfx::Backend& backend);
    ~SceneRenderer();

    // Opens the fonts; the renderer works without them (no labels), logged.
    bool Init();

    // Fills lists() and view() for one frame of `width` x `height` pixels.
    void Collect(World& world, int width, int height, const WindowInput::Stick& stick, bool paused);

    gfx::DrawLists& lists() { return lists_; }
    const gfx::FrameView& view() const { return view_; }
    gfx::TextRenderer& text() { return *text_; }
    double lastCollectMs() const { return collectMs_; }

    // The window's pause button at the top of the play screen (the game's window shows it; bare scenes not).
    void SetPauseButton(bool shown) { pauseButton_ = shown; }

    // The atlas region of a named icon (drawn on first use).
    const gfx::Atlas::Region& Icon(const std::string& name);

private:
    enum Kind : std::uint32_t {
        kShape = 1u << 0,
        kSprite = 1u << 1,
        kWorldText = 1u << 2,
        kParticles = 1u << 3,
        kAnimator = 1u << 4,
        kCharacter = 1u << 5,
        kImage = 1u << 6,
        kText = 1u << 7,
    };
    std::uint32_t KindOf(const Component& c);
    std::uint32_t WorldKindOf(const Component& c) const;

    // World pass.
    void SetupView(World& world, int width, int height);
    struct ShadowAccumulator {
        glm::vec3 root{0.0f};
        float radius = 0.0f;
    };
    void WalkWorld(const GameObject& object, const glm::mat4& pose, bool posed, ShadowAccumulator* shadow, int depth);
    glm::mat4 AnimationPose(const GameObject& object, const Component& animator) const;
    void AddShape(const ShapeRenderer& shape, const glm::mat4& pose, bool posed, ShadowAccumulator* shadow);
    void AddSprite(const SpriteRenderer& sprite, const glm::mat4& pose, bool posed);
    void AddWorldText(const WorldText& text, const glm::mat4& pose, bool posed);
    void AddParticles(const ParticleSystem& particles);
    bool Visible(const glm::vec3& centre, float radius) const;
    void AddBillboards();
    void SortMeshes();
    void BillboardQuad(const glm::vec3& centre, glm::vec2 half, const gfx::Atlas::Region& r, const Color& color,
                       float depth, int order);

    // Interface pass.
    void CollectInterface(World& world);
    void DrawImage(const RectTransform& rt, const Image& image, const Color& color);
    void DrawText(const RectTransform& rt, const Text& text, const Color& color);
    void DrawOverlay(const WindowInput::Stick& stick, bool paused);
    bool ScreenCorners(const RectTransform& rt, glm::vec2 out[4]) const;

    gfx::Backend& backend_;
    std::unique_ptr<gfx::TextRenderer> text_;
    gfx::DrawLists lists_;
    gfx::FrameView view_;
    int width_ = 0, height_ = 0;
    bool pauseButton_ = false;
    double collectMs_ = 0;

    std::vector<std::uint32_t> kinds_; // by component class index; kUnknownKind until first met
    struct IconEntry {
        gfx::Atlas::Region region;
        unsigned generation = 0;
        bool sliced = false;
    };
    std::unordered_map<std::string, IconEntry> icons_;
    std::unordered_set<std::string> reportedIcons_;
    std::unordered_set<std::string> reportedMeshes_;

    // Frame state of the walks.
    glm::mat4 viewProj_{1.0f};
    glm::vec4 frustum_[6];
    glm::vec3 camRight_{1, 0, 0}, camUp_{0, 1, 0}, camForward_{0, 0, 1}, camPos_{0.0f};
    int cullingMask_ = -1;
    const Camera* uiCamera_ = nullptr; // camera of the canvas being walked (null: overlay pixels)
    float uiPixelScale_ = 1.0f;
    struct Billboard {
        int order;
        float depth;
        size_t begin, end; // vertices in billboardScratch_
    };
    std::vector<Billboard> billboards_;
    std::vector<gfx::SpriteVertex> billboardScratch_;
    std::vector<gfx::GlyphQuad> glyphs_;
};

} // namespace chiefdom
