/*
 * Places and scales canvases and combines the canvas groups above an object. A nested canvas
 * defers to its root for render mode, event camera, screen size and scale. UpdatePlacement sizes
 * and poses a root canvas so that it fills the screen or its camera's view, taking the scale from
 * an enabled CanvasScaler, and returns early while nothing it depends on has changed. Cached
 * lookups are tied to the hierarchy stamp, the placement to the transforms' pose clock, and
 * canvases join the UISystem while enabled.
 */
#include "engine/ui/Canvas.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Device.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

#include <cmath>
#include <cstring>

namespace chiefdom {

CHIEFDOM_COMPONENT(Canvas);
CHIEFDOM_COMPONENT(CanvasScaler);
CHIEFDOM_COMPONENT(CanvasGroup);

// Starts at the parent, so a canvas cannot find itself. A null answer is cached as well, and the
// pointer is trusted only while the hierarchy stamp stands.
const Canvas* Canvas::ParentCanvas() const {
    const std::uint64_t stamp = gameObject().hierarchyStamp();
    if (parentStamp_ != stamp) {
        const Transform* p = transform().parent();
        parentCanvas_ = p ? p->gameObject().GetComponentInParent<Canvas>() : nullptr;
        parentStamp_ = stamp;
    }
    return parentCanvas_;
}

bool Canvas::isRootCanvas() const { return ParentCanvas() == nullptr; }

const Canvas* Canvas::rootCanvas() const {
    const Canvas* c = this;
    while (const Canvas* p = c->ParentCanvas()) c = p;
    return c;
}

Canvas* Canvas::rootCanvas() { return const_cast<Canvas*>(static_cast<const Canvas*>(this)->rootCanvas()); }

RenderMode Canvas::EffectiveRenderMode() const {
    const Canvas* root = rootCanvas();
    // Decided anew on each call, so a canvas turns into an overlay once its camera reference is
    // empty and back when one is set.
    if (root->renderMode == RenderMode::ScreenSpaceCamera && !root->worldCamera) return RenderMode::ScreenSpaceOverlay;
    return root->renderMode;
}

Camera* Canvas::EventCamera() const {
    // As EffectiveRenderMode decides, with the root found once: screen space with a camera but no live
    // camera is an overlay, which sees through none.
    const Canvas* root = rootCanvas();
    Camera* camera = root->worldCamera.get();
    switch (root->renderMode) {
    case RenderMode::ScreenSpaceOverlay: return nullptr;
    case RenderMode::ScreenSpaceCamera: return camera;
    // A world-space canvas without its own camera uses the main one, which may itself be null.
    case RenderMode::WorldSpace: return camera ? camera : Camera::main(world());
    }
    return nullptr;
}

Vector2 Canvas::ScreenSize() const {
    const Canvas* root = rootCanvas();
    if (root->EffectiveRenderMode() == RenderMode::ScreenSpaceCamera) {
        // The effective mode is ScreenSpaceCamera only while worldCamera is set, so it is
        // dereferenced without a check.
        const Rect r = root->worldCamera->pixelRect();
        return {r.width, r.height};
    }
    return {static_cast<float>(Device::ScreenWidth()), static_cast<float>(Device::ScreenHeight())};
}

// An enabled scaler on the root replaces the stored factor, except in world space.
float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    float f = root->scaleFactor_;
    if (root->EffectiveRenderMode() != RenderMode::WorldSpace)
        if (const CanvasScaler* s = root->GetComponent<CanvasScaler>(); s && s->enabled())
            f = s->ScaleFactorFor(root->ScreenSize());
    // Zero, negative and NaN all become 1, so callers can divide by the result.
    return f > 0.0f ? f : 1.0f;
}

int Canvas::EffectiveSortingOrder() const {
    // The nearest canvas that overrides sorting decides, otherwise the root. Below a child
    // overriding with 5 under a root of 0, a grandchild without an override gets 5. A root ends
    // the walk at the latest.
    for (const Canvas* c = this; c; c = c->ParentCanvas())
        if (c->overrideSorting || c->isRootCanvas()) return c->sortingOrder;
    return sortingOrder;
}

RectTransform& Canvas::rectTransform() {
    if (RectTransform* rt = GetComponent<RectTransform>()) return *rt;
    return gameObject().AddComponent<RectTransform>();
}

namespace {
// Exact bits, with no tolerance: a difference in the last digit makes UpdatePlacement place the
// canvas again.
bool Same(const Vector2& a, const Vector2& b) { return std::memcmp(&a, &b, sizeof(Vector2)) == 0; }
} // namespace

// Leaves nested and world-space canvases alone: their transforms are set by whoever laid them out.
void Canvas::UpdatePlacement() {
    if (!isRootCanvas()) return;
    // As EffectiveRenderMode, ScreenSize and scaleFactor answer for a root canvas, asked once.
    RenderMode mode = renderMode;
    if (mode == RenderMode::ScreenSpaceCamera && !worldCamera) mode = RenderMode::ScreenSpaceOverlay;
    if (mode == RenderMode::WorldSpace) return;
    const std::uint64_t stamp = gameObject().hierarchyStamp();
    // The component lookups are repeated only when the hierarchy stamp moves, as this runs even
    // when nothing needs placing.
    if (partsStamp_ != stamp) {
        ownRect_ = GetComponent<RectTransform>();
        ownScaler_ = GetComponent<CanvasScaler>();
        partsStamp_ = stamp;
    }
    RectTransform& rt = ownRect_ ? *ownRect_ : rectTransform();
    const Camera* camera = mode == RenderMode::ScreenSpaceOverlay ? nullptr : worldCamera.get();
    Vector2 screen;
    float aspect = 0.0f;
    if (camera) {
        const Camera::Screen& state = camera->ScreenState();
        screen = {state.pixelRect.width, state.pixelRect.height};
        aspect = state.aspect;
    } else {
        screen = {static_cast<float>(Device::ScreenWidth()), static_cast<float>(Device::ScreenHeight())};
    }
    float s = scaleFactor_;
    if (ownScaler_ && ownScaler_->enabled()) s = ownScaler_->ScaleFactorFor(screen);
    if (!(s > 0.0f)) s = 1.0f;
    // Size in canvas units: a 1920 by 1080 screen at scale 2 gives 960 by 540.
    const Vector2 size = screen / s;

    Transform& self = transform();
    // The camera fields stay 0 for an overlay, so camera settings cannot trigger a new placement
    // there.
    Placement from{static_cast<float>(mode), screen.x, screen.y, s, planeDistance, 0, 0, 0, 0};
    if (camera)
        from = {from.mode, from.screenX, from.screenY, from.scale, from.planeDistance, camera->orthographic ? 1.0f : 0.0f,
                camera->orthographicSize, camera->fieldOfView, aspect};
    // Equal inputs are not enough. The camera is compared by address too, since another may have
    // the same settings, and the canvas, its parent and the camera must not have moved since. The
    // rect values are checked directly, so a change made by other code is put back.
    if (placedAt_ != 0 && camera == placedCamera_ && std::memcmp(&from, &placedFrom_, sizeof(Placement)) == 0 &&
        self.changeStamp() <= placedAt_ && (!self.parent() || !self.parent()->ChangedSince(placedAt_)) &&
        (!camera || !camera->transform().ChangedSince(placedAt_)) && Same(rt.anchorMin(), Vector2(0.0f)) &&
        Same(rt.anchorMax(), Vector2(0.0f)) && Same(rt.pivot(), Vector2(0.5f)) && Same(rt.sizeDelta(), size))
        return;

    rt.SetAnchors(Vector2(0.0f), Vector2(0.0f));
    rt.SetPivot(Vector2(0.5f));
    rt.SetSizeDelta(size);

    Transform& t = transform();
    float worldScale = s;
    if (mode == RenderMode::ScreenSpaceOverlay) {
        // For an overlay one world unit is one pixel: the centre of a 1920 by 1080 screen lies at
        // (960, 540), and scale s stretches the size back to the full screen.
        t.SetPosition(Vector3(screen * 0.5f, 0.0f));
        t.SetRotation(Quat::identity);
    } else {
        const Camera& cam = *worldCamera;
        const float d = planeDistance;
        t.SetPosition(cam.ViewportToWorldPoint(Vector3(0.5f, 0.5f, d)));
        t.SetRotation(cam.transform().rotation());
        // Height of the view at the plane distance. At 60 degrees and d = 100 it is about 115.5,
        // so a canvas 1080 units high gets a world scale of about 0.107. The width then fits too,
        // as size has the camera's aspect.
        const float viewHeight = cam.orthographic ? 2.0f * cam.orthographicSize
                                                  : 2.0f * d * std::tan(cam.fieldOfView * Mathf::Deg2Rad * 0.5f);
        worldScale = size.y > 0.0f ? viewHeight / size.y : 1.0f;
    }
    Vector3 parentScale(1.0f);
    if (const Transform* p = t.parent()) parentScale = p->lossyScale();
    // Dividing by the parent's scale cancels it: a wanted 0.5 under a parent of 2 becomes a local
    // 0.25. A parent scale of nearly zero cannot be cancelled and counts as 1.
    const auto safe = [](float v) { return std::fabs(v) > 1e-12f ? v : 1.0f; };
    t.SetLocalScale(Vector3(worldScale / safe(parentScale.x), worldScale / safe(parentScale.y),
                            worldScale / safe(parentScale.z)));
    placedFrom_ = from;
    placedCamera_ = camera;
    // Read after the writes above, so the canvas's own placement does not count as a change next
    // time.
    placedAt_ = Transform::PoseClock();
}

// Adds the RectTransform if the object came without one.
void Canvas::Awake() { rectTransform(); }

void Canvas::OnEnable() {
    world().GetSystem<UISystem>().Add(*this);
    // Children were laid out against whatever size the canvas had while it loaded; code that runs
    // before the frame's interface pass already sees them in place.
    if (isRootCanvas()) UISystem::RefreshTree(gameObject());
}

void Canvas::OnDisable() {
    if (UISystem* ui = world().FindSystem<UISystem>()) ui->Remove(*this);
}

float CanvasScaler::ScaleFactorFor(const Vector2& screen) const {
    if (uiScaleMode != ScaleMode::ScaleWithScreenSize) return scaleFactor;
    const Asked asked{screen.x, screen.y, referenceResolution.x, referenceResolution.y, matchWidthOrHeight,
                      scaleFactor, static_cast<float>(uiScaleMode), static_cast<float>(screenMatchMode)};
    // The key holds the scaler's own settings beside the screen size, so changing a field needs no
    // explicit reset.
    if (hasAnswer_ && std::memcmp(&asked, &asked_, sizeof(Asked)) == 0) return answer_;
    asked_ = asked;
    hasAnswer_ = true;
    answer_ = ComputeScaleFactor(screen);
    return answer_;
}

float CanvasScaler::ComputeScaleFactor(const Vector2& screen) const {
    // Also keeps zero and negative ratios away from the logarithms below.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return 1.0f;
    const float w = screen.x / referenceResolution.x;
    const float h = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
    // With a reference of 800 by 600 on a 1600 by 900 screen the ratios are 2 and 1.5. Expand
    // takes 1.5, leaving a canvas of at least the reference size on both axes; Shrink takes 2,
    // giving 800 by 450, at most the reference.
    case ScreenMatchMode::Expand: return std::min(w, h);
    case ScreenMatchMode::Shrink: return std::max(w, h);
    case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending in log space keeps a half-way match fair to both axes.
    const float m = Mathf::Clamp01(matchWidthOrHeight);
    // Ratios 2 and 0.5 at m = 0.5 have logs 1 and -1, which blend to 0 and give a scale of 1; a
    // plain average would give 1.25.
    return std::exp2(Mathf::LerpUnclamped(std::log2(w), std::log2(h), m));
}

namespace {
// Visits the enabled groups on the object and then on each ancestor. A group with
// ignoreParentGroups ends the walk only after its whole object is done, so its siblings still
// count. A disabled group is passed over together with that flag.
template <class F>
void WalkGroups(const GameObject& object, F&& visit) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool stop = false;
        for (const CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            visit(*g);
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}
} // namespace

// Alphas multiply: 0.5 inside 0.5 gives 0.25, and an object under no group gets 1.
float CanvasGroup::AlphaOf(const GameObject& object) {
    float a = 1.0f;
    WalkGroups(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

// One refusing group is enough to block, and without groups the answer is true. AllowsInteraction
// works the same way.
bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
    bool ok = true;
    WalkGroups(object, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool ok = true;
    WalkGroups(object, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

// Takes the first active root canvas in the UISystem's list that has a camera. One set to
// ScreenSpaceCamera with an empty reference is passed over and the search goes on.
Camera* FindInterfaceCamera(World& world) {
    UISystem* ui = world.FindSystem<UISystem>();
    if (!ui) return nullptr;
    for (Canvas* c : ui->canvases())
        if (c->isActiveAndEnabled() && c->isRootCanvas() && c->renderMode == RenderMode::ScreenSpaceCamera)
            if (Camera* cam = c->worldCamera.get()) return cam;
    return nullptr;
}

} // namespace chiefdom
