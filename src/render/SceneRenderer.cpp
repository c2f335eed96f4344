/*
 * Gathers everything visible in the world into draw lists, once per frame, through Collect.
 * SetupView runs first, because the walk reads the camera axes, culling mask and frustum it
 * stores. WalkWorld then goes down the object tree and sends meshes straight to their lists, while
 * sprites, texts and particles write vertices into a scratch buffer with one Billboard range per
 * item. Those ranges are sorted before they are copied to the world list. Icons live in the
 * backend's atlas, and its generation number tells when stored texture places have become stale.
 */
#include "render/SceneRenderer.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/platform/Log.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"
#include "render/Icons.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace chiefdom {

namespace {

constexpr int kIconSize = 128;

bool Contains(const std::string& s, std::string_view part) {
    // Clip names are authored with capitals ("Walk", "Attack_01"); match either case of the first letter.
    if (s.find(part) != std::string::npos) return true;
    // Only the first letter is varied: "Attack" matches "Attack_01" and "heavy_attack" but not
    // "ATTACK". The match may be anywhere in the name.
    std::string lower(part);
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    return s.find(lower) != std::string::npos;
}

} // namespace

// The text renderer is given the same atlas that Icon adds to, so glyphs and icons share one
// texture.
SceneRenderer::SceneRenderer(gfx::Backend& backend)
    : backend_(backend), text_(std::make_unique<gfx::TextRenderer>(backend.atlas())) {}

SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init() { return text_->Open(); }

// Builds a bit mask from independent tests, so a component could carry more than one bit.
// WalkWorld draws by the first drawing bit it finds.
std::uint32_t SceneRenderer::WorldKindOf(const Component& c) const {
    std::uint32_t k = 0;
    if (dynamic_cast<const ShapeRenderer*>(&c)) k |= kShape;
    if (dynamic_cast<const SpriteRenderer*>(&c)) k |= kSprite;
    if (dynamic_cast<const WorldText*>(&c)) k |= kWorldText;
    if (dynamic_cast<const Animator*>(&c)) k |= kAnimator;
    if (dynamic_cast<const ParticleSystem*>(&c)) k |= kParticles;
    if (dynamic_cast<const CharacterController*>(&c)) k |= kCharacter;
    return k;
}

// Returns the icon's place in the atlas, rasterising it on first use or after a wipe. The
// reference points into icons_, so a later call that clears the cache invalidates it; copy the
// region if it must last longer.
const gfx::Atlas::Region& SceneRenderer::Icon(const std::string& name) {
    gfx::Atlas& atlas = backend_.atlas();
    auto it = icons_.find(name);
    // A wipe triggered outside this method leaves the cache filled, so each entry's own generation
    // has to be compared.
    if (it != icons_.end() && it->second.generation == atlas.generation()) return it->second.region;
    IconStyle icon = ParseIconName(name);
    // The insert comes last in the condition, so only faulty names are remembered, and each warns
    // once even if it is rasterised again.
    if ((!icon.knownShape || !icon.knownColor) && reportedIcons_.insert(name).second)
        LogWarning(fmt::format("Sprite '{}': {} (shapes: circle, square, rounded, diamond, star, heart, coin, ring, "
                               "triangle, hexagon, shield, drop, tooth, cross, arrow, glow)",
                               name, !icon.knownShape ? "unknown shape, drawn as a square" : "unknown colour, drawn white"));
    auto pixels = RasterizeIcon(icon, kIconSize, [this](const std::string& g, int size) {
        return text_->IconGlyphCoverage(g, size);
    });
    IconEntry e;
    e.sliced = IconIsSliced(icon.shape);
    unsigned before = atlas.generation();
    atlas.Add(kIconSize, kIconSize, pixels.data(), e.region);
    // Adding this icon wiped the atlas, so every other cached region is stale. The new entry is
    // stored afterwards with the new generation and survives.
    if (atlas.generation() != before) icons_.clear();
    e.generation = atlas.generation();
    return (icons_[name] = e).region;
}

void SceneRenderer::Collect(World& world, int width, int height, const WindowInput::Stick& stick, bool paused) {
    auto t0 = std::chrono::steady_clock::now();
    width_ = width;
    height_ = height;
    // A full atlas is wiped while pictures are added; quads made before the wipe point at old
    // places, so the frame is gathered again (the second pass finds room for everything).
    for (int pass = 0; pass < 2; ++pass) {
        const unsigned generation = backend_.atlas().generation();
        lists_.Clear();
        billboards_.clear();
        billboardScratch_.clear();
        SetupView(world, width, height);
        // Roots start with an identity pose and no shadow owner; both are handed down and replaced
        // on the way.
        for (Transform* root : world.roots()) WalkWorld(root->gameObject(), glm::mat4(1.0f), false, nullptr, 0);
        // Has to follow the walk, which fills the scratch buffer and the ranges that are sorted
        // here.
        AddBillboards();
        SortMeshes();
        CollectInterface(world);
        DrawOverlay(stick, paused);
        if (backend_.atlas().generation() == generation) break;
    }
    collectMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Uses the main camera, else the first perspective camera, else a fixed view. Whichever is chosen,
// the camera axes, the mask and the frustum are all set before it returns.
void SceneRenderer::SetupView(World& world, int width, int height) {
    // Starting from the defaults keeps the last frame's clear colour and fog limits from carrying
    // over.
    view_ = gfx::FrameView{};
    Camera* cam = Camera::main(world);
    if (!cam) {
        // No camera in the scene: look at the origin from above and behind.
        for (Camera* c : Camera::allCameras(world))
            if (!c->orthographic) {
                cam = c;
                break;
            }
    }
    if (cam) {
        view_.view = cam->worldToCameraMatrix();
        view_.projection = cam->projectionMatrix();
        const Transform& t = cam->transform();
        camPos_ = t.position();
        camRight_ = t.right();
        camUp_ = t.up();
        camForward_ = t.forward();
        cullingMask_ = cam->cullingMask;
        if (cam->clearFlags == CameraClearFlags::SolidColor) view_.clearColor = {cam->clearColor.r, cam->clearColor.g, cam->clearColor.b, 1};
        // Fog must be complete at the far plane at the latest, and begins no later than halfway:
        // if a far plane of 60 is the smaller limit, fog ends at 60 and starts at 30 or nearer.
        view_.fogEnd = std::min(cam->farClipPlane, view_.fogEnd);
        view_.fogStart = std::min(view_.fogStart, view_.fogEnd * 0.5f);
    } else {
        camPos_ = {0.0f, 14.0f, -12.0f};
        glm::mat4 look = glm::lookAtLH(camPos_, glm::vec3(0.0f), glm::vec3(0, 1, 0));
        view_.view = look;
        view_.projection = glm::perspectiveLH_NO(glm::radians(60.0f), static_cast<float>(width) / static_cast<float>(std::max(1, height)), 0.3f, 1000.0f);
        // The inverse of the view matrix maps camera space to the world, so its first three
        // columns are the right, up and forward axes. Forward is +z because the view is
        // left-handed.
        glm::mat4 inv = glm::inverse(look);
        camRight_ = glm::vec3(inv[0]);
        camUp_ = glm::vec3(inv[1]);
        camForward_ = glm::vec3(inv[2]);
        // All bits set, so no layer is hidden.
        cullingMask_ = -1;
    }
    view_.cameraPosition = camPos_;
    viewProj_ = view_.projection * view_.view;
    // Frustum planes (inside: dot(plane, p) >= 0), normalised for sphere tests.
    const glm::mat4 m = glm::transpose(viewProj_);
    frustum_[0] = m[3] + m[0];
    frustum_[1] = m[3] - m[0];
    frustum_[2] = m[3] + m[1];
    frustum_[3] = m[3] - m[1];
    frustum_[4] = m[3] + m[2];
    frustum_[5] = m[3] - m[2];
    // Dividing by the normal's length turns the dot product into a distance in world units,
    // comparable with a radius. The lower limit avoids a division by zero.
    for (glm::vec4& p : frustum_) p /= std::max(glm::length(glm::vec3(p)), 1e-6f);
}

bool SceneRenderer::Visible(const glm::vec3& c, float radius) const {
    for (const glm::vec4& p : frustum_)
        if (glm::dot(glm::vec3(p), c) + p.w < -radius) return false;
    return true;
}

// Makes up a motion from the clip's name when the clip has no tracks. The result is a world-space
// matrix to be put in front of the object's own; identity means no motion. The order of the tests
// decides for names with several words, so "RunAttack" lunges instead of walking.
glm::mat4 SceneRenderer::AnimationPose(const GameObject& object, const Component& c) const {
    const auto& animator = static_cast<const Animator&>(c);
    const AnimationClipInfo* clip = animator.GetCurrentClip();
    if (!clip || !clip->tracks.empty()) return glm::mat4(1.0f); // authored motion wins
    const std::string& name = clip->name;
    const float t = animator.time();
    // The lower limit keeps a clip of zero length from dividing by zero in the attack phase.
    const float len = std::max(clip->length, 0.05f);
    const Transform& tr = object.transform();
    const glm::vec3 root = tr.position();
    const glm::vec3 fwd = tr.forward();
    const glm::vec3 right = tr.right();
    const float pi = 3.14159265f;
    // Moves the root to the origin, applies the motion and moves it back, so turns and scales
    // pivot on the object's position.
    auto around = [&](const glm::mat4& m) {
        return glm::translate(glm::mat4(1.0f), root) * m * glm::translate(glm::mat4(1.0f), -root);
    };
    if (Contains(name, "Death") || Contains(name, "Die") || Contains(name, "Dead")) {
        float k = std::clamp(t / std::min(0.6f, len), 0.0f, 1.0f);
        // Eases out: halfway through the fall k goes from 0.5 to 0.75. The final angle is 0.47 *
        // pi, about 85 degrees, and it is held because k is clamped at 1.
        k = 1.0f - (1.0f - k) * (1.0f - k);
        // Topples backward over the feet.
        return around(glm::rotate(glm::mat4(1.0f), -k * pi * 0.47f, right));
    }
    if (Contains(name, "Attack") || Contains(name, "Skill")) {
        float p = std::fmod(t, len) / len;
        // The lunge fills the stretch from 10% to 70% of the clip, peaks at 40% with 0.35 units
        // forward, and is still for the rest.
        float lunge = std::sin(std::clamp((p - 0.1f) / 0.6f, 0.0f, 1.0f) * pi);
        glm::mat4 m = glm::translate(glm::mat4(1.0f), fwd * (0.35f * lunge));
        return around(m * glm::rotate(glm::mat4(1.0f), lunge * 0.22f, right));
    }
    if (Contains(name, "Walk") || Contains(name, "Run") || Contains(name, "Move")) {
        float steps = Contains(name, "Run") ? 3.2f : 2.4f; // steps a second
        // The absolute value gives one bob per step, while the signed sway leans to the other side
        // on each step. At 2.4 steps a second a bob takes about 0.42 s and a full sway about 0.83
        // s.
        float b = std::fabs(std::sin(t * steps * pi));
        float sway = std::sin(t * steps * pi) * 0.06f;
        return around(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.12f * b, 0)) *
                      glm::rotate(glm::mat4(1.0f), sway, fwd));
    }
    if (Contains(name, "Hit") || Contains(name, "Damage")) {
        // Half a sine wave: pushed back up to 0.15 units and returned within a quarter second, or
        // the clip's length if shorter.
        float k = std::sin(std::clamp(t / std::min(0.25f, len), 0.0f, 1.0f) * pi);
        return around(glm::translate(glm::mat4(1.0f), -fwd * (0.15f * k)));
    }
    if (Contains(name, "Victory") || Contains(name, "Win") || Contains(name, "Jump")) {
        // The absolute sine doubles the rate, giving 1.8 hops a second.
        float hop = std::fabs(std::sin(t * 2.0f * pi * 0.9f));
        return around(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.45f * hop, 0)));
    }
    if (Contains(name, "Idle") || Contains(name, "Stand")) {
        // Breathes by 2.5% along the world's y axis, 0.6 times a second; points at the root's
        // height do not move.
        float s = 1.0f + 0.025f * std::sin(t * 2.0f * pi * 0.6f);
        return around(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, s, 1.0f)));
    }
    return glm::mat4(1.0f);
}

// An inactive object ends its whole branch, as does a depth beyond 128. `pose` is the motion
// gathered from the ancestors, and `shadow` collects the footprint for the nearest enclosing
// owner, or is null if there is none yet.
void SceneRenderer::WalkWorld(const GameObject& object, const glm::mat4& pose, bool posed, ShadowAccumulator* shadow,
                              int depth) {
    if (!object.activeInHierarchy() || depth > 128) return;
    // A hidden layer skips only this object's own drawing; its children are still visited and
    // tested by their own layers. The & 31 keeps the shift within the int's bits.
    const bool layerShown = (cullingMask_ & (1 << (object.layer & 31))) != 0;
    glm::mat4 ownPose = pose;
    bool ownPosed = posed;
    ShadowAccumulator own;
    ShadowAccumulator* acc = shadow;
    bool startsShadow = false;
    // Motion hints and the shadow owner first, so the object's own shapes follow them.
    for (const auto& c : object.components()) {
        std::uint32_t k = KindOf(*c);
        if ((k & kAnimator) && c->enabled()) {
            glm::mat4 p = AnimationPose(object, *c);
            if (p != glm::mat4(1.0f)) {
                // The object's motion is built around its unposed position, so it applies first
                // and the inherited pose after it.
                ownPose = pose * p;
                ownPosed = true;
            }
        }
        // Only the outermost animator or character starts a shadow. Those nested below add to it,
        // so a figure with an animated part casts one blob instead of two.
        if ((k & (kAnimator | kCharacter)) && !acc) {
            own.root = object.transform().position();
            acc = &own;
            startsShadow = true;
        }
    }
    if (layerShown) {
        for (const auto& c : object.components()) {
            std::uint32_t k = KindOf(*c);
            if (!(k & (kShape | kSprite | kWorldText | kParticles)) || !c->enabled()) continue;
            if (k & kShape) AddShape(static_cast<const ShapeRenderer&>(*c), ownPose, ownPosed, acc);
            else if (k & kSprite) AddSprite(static_cast<const SpriteRenderer&>(*c), ownPose, ownPosed);
            else if (k & kWorldText) AddWorldText(static_cast<const WorldText&>(*c), ownPose, ownPosed);
            else AddParticles(static_cast<const ParticleSystem&>(*c));
        }
    }
    for (Transform* child : object.transform().children())
        WalkWorld(child->gameObject(), ownPose, ownPosed, acc, depth + 1);
    // Must come after the children, since their shapes widen the radius too. A radius still at 0
    // means nothing cast a shadow.
    if (startsShadow && own.radius > 0.0f) {
        // A footprint of 1 gives 0.85, while one of 0.2 would give 0.17 and is raised to 0.25.
        float radius = std::clamp(own.radius * 0.85f, 0.25f, 4.0f);
        if (Visible(own.root, radius))
            lists_.shadows.push_back({glm::vec3(own.root.x, own.root.y + 0.03f, own.root.z), radius, 0.38f});
    }
}

void SceneRenderer::AddShape(const ShapeRenderer& shape, const glm::mat4& pose, bool posed, ShadowAccumulator* shadow) {
    const auto si = static_cast<size_t>(shape.shape);
    // The cast makes a negative shape value huge, so this one test covers both ends before si
    // indexes the lists.
    if (si >= gfx::kShapeCount) {
        if (reportedMeshes_.insert(shape.gameObject().name).second)
            LogWarning(fmt::format("Renderer: '{}' has an unknown shape ({}); not drawn", shape.gameObject().name, si));
        return;
    }
    const glm::mat4 rest = shape.ShapeToWorldMatrix();
    const glm::mat4 model = posed ? pose * rest : rest;
    const MeshBounds b = ShapeBounds(static_cast<MeshShape>(si));
    const glm::vec3 localCentre = (b.min + b.max) * 0.5f, half = (b.max - b.min) * 0.5f;
    const glm::vec3 centre = glm::vec3(model * glm::vec4(localCentre, 1.0f));
    // The sum of the three scaled half axes is at least as long as the half diagonal, so the
    // sphere encloses the box under any rotation or skew. A unit cube gets 1.5 where 0.87 would
    // do.
    const float radius = glm::length(glm::vec3(model[0]) * half.x) + glm::length(glm::vec3(model[1]) * half.y) +
                         glm::length(glm::vec3(model[2]) * half.z);
    if (shadow && shape.castShadows && si != static_cast<size_t>(MeshShape::Plane) && si != static_cast<size_t>(MeshShape::Quad)) {
        // The footprint of the standing pose: a falling body keeps the shadow it had.
        const glm::vec3 c = glm::vec3(rest * glm::vec4(localCentre, 1.0f));
        // The distance from the root plus the shape's half width: a part 0.3 to the side with a
        // half width of 0.5 asks for 0.8.
        float ext = std::max(glm::length(glm::vec3(rest[0])) * half.x, glm::length(glm::vec3(rest[2])) * half.z);
        float d = glm::length(glm::vec2(c.x - shadow->root.x, c.z - shadow->root.z));
        shadow->radius = std::max(shadow->radius, d + ext);
    }
    // Comes after the shadow part on purpose: a shape out of view still counts towards a shadow
    // that may be in view.
    if (!Visible(centre, radius)) return;
    const Material& m = shape.material;
    gfx::MeshInstance inst{model, {m.color.r, m.color.g, m.color.b, m.color.a},
                           {m.emission.r, m.emission.g, m.emission.b, m.emission.a}};
    if (m.color.a >= 0.999f)
        (glm::determinant(glm::mat3(model)) < 0.0f ? lists_.mirrored : lists_.opaque)[si].push_back(inst);
    else if (m.color.a > 0.0f)
        lists_.transparent[si].push_back(inst);
}

// Builds one quad in world space. An unfilled, fully transparent or out-of-view sprite adds
// nothing.
void SceneRenderer::AddSprite(const SpriteRenderer& sprite, const glm::mat4& pose, bool posed) {
    const Material& m = sprite.material;
    if (m.color.a <= 0.0f) return;
    const Transform& t = sprite.transform();
    glm::mat4 model = t.localToWorldMatrix();
    if (posed) model = pose * model;
    const glm::vec3 centre{model[3]};
    const glm::vec3 scale{glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), 1.0f};
    glm::vec2 half = glm::vec2(sprite.size.x * scale.x, sprite.size.y * scale.y) * 0.5f;
    if (!Visible(centre, glm::length(half))) return;
    gfx::Atlas::Region r = sprite.sprite.empty() ? gfx::Atlas::Region{} : Icon(sprite.sprite);
    if (sprite.sprite.empty()) {
        // Without a picture all corners sample the atlas's white texel, leaving the plain colour.
        r.u0 = r.u1 = backend_.atlas().whiteU();
        r.v0 = r.v1 = backend_.atlas().whiteV();
    }
    if (sprite.flipX) std::swap(r.u0, r.u1);
    if (sprite.flipY) std::swap(r.v0, r.v1);
    Color c = m.color;
    // The quad carries a single colour, so emission is added to it, weighted by its alpha and
    // capped at 1.
    c.r = std::min(1.0f, c.r + m.emission.r * m.emission.a);
    c.g = std::min(1.0f, c.g + m.emission.g * m.emission.a);
    c.b = std::min(1.0f, c.b + m.emission.b * m.emission.a);
    const float depth = glm::dot(centre - camPos_, camForward_);
    const float fill = std::clamp(sprite.fillAmount, 0.0f, 1.0f);
    if (fill <= 0.0f) return;
    if (sprite.billboard && fill >= 1.0f) {
        BillboardQuad(centre, half, r, c, depth, sprite.sortingOrder);
        return;
    }
    // Flat in the object's x-y plane, facing its -z like a quad; a billboard faces the camera.
    const glm::vec3 rx = sprite.billboard ? camRight_ * half.x : glm::normalize(glm::vec3(model[0])) * half.x;
    const glm::vec3 uy = sprite.billboard ? camUp_ * half.y : glm::normalize(glm::vec3(model[1])) * half.y;
    // A partly filled sprite keeps its left part (and that part of its picture).
    const glm::vec3 right = centre - rx + rx * (2.0f * fill);
    r.u1 = r.u0 + (r.u1 - r.u0) * fill;
    const glm::vec3 corners[4] = {centre - rx - uy, right - uy, right + uy, centre - rx + uy};
    size_t begin = billboardScratch_.size();
    gfx::PushQuad(billboardScratch_, corners, r.u0, r.v0, r.u1, r.v1, c);
    billboards_.push_back({sprite.sortingOrder, depth, begin, billboardScratch_.size()});
}

void SceneRenderer::AddWorldText(const WorldText& text, const glm::mat4& pose, bool posed) {
    const Material& m = text.material;
    if (text.text.empty() || m.color.a <= 0.0f || text.fontSize <= 0) return;
    glm::mat4 model = text.transform().localToWorldMatrix();
    if (posed) model = pose * model;
    const glm::vec3 origin{model[3]};
    const float scale = glm::length(glm::vec3(model[1]));
    const float lineWorld = text.LineHeight() * scale;
    const float depth = glm::dot(origin - camPos_, camForward_);
    // The block has not been measured yet, so eight line heights serve as its radius. Text behind
    // the camera is dropped by the depth test.
    if (depth <= 0.0f || lineWorld <= 0.0f || !Visible(origin, lineWorld * 8.0f)) return;
    // Laid out in font pixels at a size that stays sharp on screen, then mapped into the world.
    glm::vec4 clip = viewProj_ * glm::vec4(origin, 1.0f);
    // Projects the line height to pixels. For example 0.5 units at distance 10, with 1080 rows and
    // a projection factor of 1.732, gives about 47 pixels.
    float screenPx = clip.w > 0.0f ? lineWorld * static_cast<float>(height_) * std::fabs(view_.projection[1][1]) * 0.5f / clip.w
                                   : 16.0f;
    const float px = std::clamp(screenPx, 8.0f, 128.0f);
    // Derived from the clamped size, so clamping affects sharpness but not the text's size in the
    // world.
    const float toWorld = lineWorld / px;
    gfx::TextStyle style;
    style.size = px;
    style.color = m.color;
    style.wrap = false;
    // The remainder by 3 is the column of the alignment: 0 left, 1 centre, 2 right.
    style.hAlign = static_cast<int>(text.alignment) % 3 == 0 ? gfx::HAlign::Left
                   : static_cast<int>(text.alignment) % 3 == 2 ? gfx::HAlign::Right
                                                                : gfx::HAlign::Center;
    style.vAlign = gfx::VAlign::Bottom;
    // Weighted brightness decides the outline: yellow scores 0.886 and gets one, pure red scores
    // 0.299 and does not.
    style.outline = 0.299f * m.color.r + 0.587f * m.color.g + 0.114f * m.color.b > 0.62f;
    glyphs_.clear();
    gfx::TextRenderer::Extent ext = text_->Measure(text.text, px);
    text_->Layout(text.text, style, 0.0f, 0.0f, ext.width, ext.height, glyphs_);
    if (glyphs_.empty()) return;
    // The anchor picks the point of the text block that sits at the object's position.
    const Vector2 a = TextAnchorPoint(text.anchor);
    // An anchor point of (0.5, 0.5) shifts a 200 x 40 block by -100 and -20, which centres it.
    const float ox = -a.x * ext.width, oy = -a.y * ext.height;
    glm::vec3 rx, uy;
    if (text.billboard) {
        rx = camRight_;
        uy = camUp_;
    } else {
        rx = glm::normalize(glm::vec3(model[0]));
        uy = glm::normalize(glm::vec3(model[1]));
    }
    rx *= toWorld;
    uy *= toWorld;
    size_t begin = billboardScratch_.size();
    for (const gfx::GlyphQuad& g : glyphs_) {
        const glm::vec3 corners[4] = {origin + rx * (g.x0 + ox) + uy * (g.y0 + oy), origin + rx * (g.x1 + ox) + uy * (g.y0 + oy),
                                      origin + rx * (g.x1 + ox) + uy * (g.y1 + oy), origin + rx * (g.x0 + ox) + uy * (g.y1 + oy)};
        gfx::PushQuad(billboardScratch_, corners, g.u0, g.v0, g.u1, g.v1, g.color);
    }
    // All glyphs form one range, so a text is sorted as a whole.
    billboards_.push_back({text.sortingOrder, depth, begin, billboardScratch_.size()});
}

void SceneRenderer::AddParticles(const ParticleSystem& ps) {
    const auto& particles = ps.particles();
    if (particles.empty()) return;
    // Fetched once before the loop, in which no other icon is requested, so the reference stays
    // valid.
    const gfx::Atlas::Region& r = Icon("glow");
    const size_t begin = billboardScratch_.size();
    for (const Particle& p : particles) {
        float half = p.size * 0.5f;
        if (half <= 0.0f || p.color.a <= 0.0f || !Visible(p.position, half)) continue;
        // Fade out over the last fifth of the life.
        float life = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
        Color c = p.color;
        // At 90% of the life the factor is 0.1 * 5 = 0.5; up to 80% it is held at 1.
        c.a *= std::clamp((1.0f - life) * 5.0f, 0.0f, 1.0f);
        glm::vec3 rx = camRight_ * half, uy = camUp_ * half;
        const glm::vec3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
        gfx::PushQuad(billboardScratch_, corners, r.u0, r.v0, r.u1, r.v1, c);
    }
    if (billboardScratch_.size() == begin) return;
    const float depth = glm::dot(ps.transform().position() - camPos_, camForward_);
    // The system is sorted as one item by its own position; its particles keep their stored order.
    billboards_.push_back({ps.sortingOrder, depth, begin, billboardScratch_.size()});
}

void SceneRenderer::SortMeshes() {
    // Opaque near to far, so hidden pixels fail the depth test before they are shaded;
    // transparent far to near, so they blend over what is behind them.
    const glm::vec3 eye = camPos_, fwd = camForward_;
    // Measured at the instance's origin along the view direction, not at its nearest point.
    auto depth = [&](const gfx::MeshInstance& i) { return glm::dot(glm::vec3(i.model[3]) - eye, fwd); };
    for (auto* sets : {&lists_.opaque, &lists_.mirrored})
        for (auto& list : *sets)
            std::sort(list.begin(), list.end(), [&](const gfx::MeshInstance& a, const gfx::MeshInstance& b) {
                return depth(a) < depth(b);
            });
    for (auto& list : lists_.transparent)
        std::sort(list.begin(), list.end(), [&](const gfx::MeshInstance& a, const gfx::MeshInstance& b) {
            return depth(a) > depth(b);
        });
}

void SceneRenderer::BillboardQuad(const glm::vec3& centre, glm::vec2 half, const gfx::Atlas::Region& r,
                                  const Color& color, float depth, int order) {
    glm::vec3 rx = camRight_ * half.x, uy = camUp_ * half.y;
    const glm::vec3 corners[4] = {centre - rx - uy, centre + rx - uy, centre + rx + uy, centre - rx + uy};
    size_t begin = billboardScratch_.size();
    gfx::PushQuad(billboardScratch_, corners, r.u0, r.v0, r.u1, r.v1, color);
    billboards_.push_back({order, depth, begin, billboardScratch_.size()});
}

void SceneRenderer::AddBillboards() {
    // Far to near within each sorting order, lower orders first.
    std::stable_sort(billboards_.begin(), billboards_.end(), [](const Billboard& a, const Billboard& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.depth > b.depth;
    });
    lists_.world.reserve(billboardScratch_.size());
    for (const Billboard& b : billboards_)
        lists_.world.insert(lists_.world.end(), billboardScratch_.begin() + static_cast<long>(b.begin),
                            billboardScratch_.begin() + static_cast<long>(b.end));
}

} // namespace chiefdom
