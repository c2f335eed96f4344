#pragma once
// The OpenGL 3.3 side of the renderer: it knows nothing of the world, only of draw lists that the
// scene walk fills each frame. Meshes are instanced per shape; billboards, particles, world text and
// the interface are textured quads from the shared atlas.
#include "engine/core/Color.h"
#include "render/GlUtil.h"
#include "render/Meshes.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace chiefdom::gfx {

struct MeshInstance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 emission; // rgb added after lighting
};

// One corner of a textured quad. `local` runs 0..1 across the quad (for radial fills);
// `fill` = (start angle, signed sweep (negative: clockwise), unused, 1 for a radial fill), radians
// counter-clockwise from +x around the quad's middle.
struct SpriteVertex {
    glm::vec3 position;
    glm::vec2 uv;
    std::uint8_t color[4];
    glm::vec2 local;
    glm::vec4 fill;
};

struct ShadowBlob {
    glm::vec3 centre;
    float radius;
    float alpha;
};

struct QuadFill {
    bool radial = false;
    float start = 0.0f;
    float sweep = 6.2831853f;
};

// Appends a quad given its four corners (bottom-left, bottom-right, top-right, top-left).
void PushQuad(std::vector<SpriteVertex>& out, const glm::vec3 corners[4], float u0, float v0, float u1, float v1,
              const Color& color, const QuadFill& fill = {});

constexpr size_t kShapeCount = static_cast<size_t>(MeshShape::Count);

struct DrawLists {
    std::array<std::vector<MeshInstance>, kShapeCount> opaque;
    std::array<std::vector<MeshInstance>, kShapeCount> transparent;
    // Opaque instances with a mirroring (negative) scale: their triangles wind the other way.
    std::array<std::vector<MeshInstance>, kShapeCount> mirrored;
    std::vector<ShadowBlob> shadows;
    std::vector<SpriteVertex> world; // billboards in draw order
    std::vector<SpriteVertex> ui;    // screen space, pixels with y up, in draw order
    void Clear();
    size_t meshCount() const;
};

struct FrameView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    Color clearColor{0.56f, 0.78f, 0.93f, 1.0f};
    bool ground = true;
    // Beyond the stage's own ground: dark wild land that fades into the haze.
    Color groundColor{0.25f, 0.37f, 0.2f, 1.0f};
    float groundY = -0.05f;
    float fogStart = 75.0f, fogEnd = 190.0f;
};

class Backend {
public:
    // The atlas exists at once (layouts need no GL); Init makes the GL objects.
    Backend();
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Compiles the programs and uploads the shapes; false (logged) without a usable GL 3.3 context.
    bool Init();
    bool ready() const { return ready_; }

    // Draws into the offscreen target (resized to width x height as needed), then copies it to the
    // window's framebuffer when `present`.
    void Draw(const FrameView& view, DrawLists& lists, int width, int height, bool present);
    // Draw calls of the last Draw.
    int drawCalls() const { return drawCalls_; }
    // The last frame as RGBA rows top first.
    void ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

    Atlas& atlas() { return *atlas_; }
    // Samples per pixel of the frame (smoothed edges); 0 without multisampling.
    int samples() const { return samples_; }
    // Asks for a number of samples (0 switches it off); takes effect at the next frame. Multisampling
    // takes the place of the edge filter.
    void SetSamples(int samples);
    // Whether the world's edges are smoothed by a filter over the finished picture (the default: a software
    // renderer pays for multisampling with half its frame rate, the filter costs a tenth of a frame).
    bool edgeFilter() const { return samples_ <= 1 && edgeFilter_ && sceneFbo_ != 0; }
    void SetEdgeFilter(bool on);

private:
    int drawCalls_ = 0;
    void EnsureTarget(int width, int height);
    void DrawMeshes(const std::array<std::vector<MeshInstance>, kShapeCount>& sets, bool mirrored);
    void DrawSprites(const std::vector<SpriteVertex>& verts, const glm::mat4& matrix);
    void EnsureQuadIndices(size_t quads);
    void FilterEdges(int width, int height);

    bool ready_ = false;
    std::unique_ptr<Atlas> atlas_;
    GLuint meshProgram_ = 0, spriteProgram_ = 0, groundProgram_ = 0, shadowProgram_ = 0;
    GLuint meshVao_ = 0, meshVbo_ = 0, instanceVbo_ = 0;
    std::array<GLint, kShapeCount> shapeFirst_{}, shapeCount_{};
    GLuint spriteVao_ = 0, spriteVbo_ = 0, quadIbo_ = 0;
    size_t quadIndexCapacity_ = 0;
    GLuint shadowVao_ = 0, shadowVbo_ = 0;
    GLuint groundVao_ = 0;
    std::vector<GLuint> staticBuffers_;
    // The frame is drawn multisampled (msFbo_) and resolved into fbo_, which is read back and shown;
    // without multisampling both are the same target.
    GLuint fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
    GLuint msFbo_ = 0, msColorRb_ = 0, msDepthRb_ = 0;
    // With the edge filter the world is drawn into sceneTex_ (sharing fbo_'s depth), filtered into fbo_,
    // and the billboards and the interface are drawn over the filtered picture.
    GLuint sceneFbo_ = 0, sceneTex_ = 0, edgeProgram_ = 0, edgeVao_ = 0;
    GLuint linearSampler_ = 0;
    GLint edgeTex_ = -1, edgeLinear_ = -1, edgeTexel_ = -1;
    bool edgeFilter_ = true;
    int samples_ = 0, wantSamples_ = 0;
    int targetW_ = 0, targetH_ = 0;
    // Uniform locations.
    struct MeshUniforms {
        GLint viewProj, lightDir, lightColor, ambientSky, ambientGround, fogColor, fog, cameraPos;
    } mu_{};
    struct GroundUniforms {
        GLint viewProj, lightDir, lightColor, ambientSky, ambientGround, fogColor, fog, cameraPos, color, y;
    } gu_{};
    GLint spriteMatrix_ = -1, spriteTex_ = -1, shadowViewProj_ = -1;
};

} // namespace chiefdom::gfx
