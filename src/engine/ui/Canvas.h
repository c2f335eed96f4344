#pragma once
// The root of an interface tree. A root canvas in screen space fills the screen: its rectangle is the
// screen size divided by the scale factor (from a CanvasScaler on the same object), and it places its
// own Transform, either facing its camera at `planeDistance` (scaled so that it covers that camera's
// view exactly) or, without a camera, at one world unit per screen pixel with the lower-left screen
// corner at the origin. A world-space canvas is placed and sized as authored. Nested canvases take
// their own sorting order when `overrideSorting` is set.
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <cstdint>

namespace chiefdom {

class Camera;
class CanvasScaler;
class RectTransform;

enum class RenderMode : std::int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
template <>
struct EnumTraits<RenderMode> {
    using E = RenderMode;
    static constexpr EnumEntry<E> entries[] = {
        {E::ScreenSpaceOverlay, "ScreenSpaceOverlay"}, {E::ScreenSpaceCamera, "ScreenSpaceCamera"},
        {E::WorldSpace, "WorldSpace"}};
};

class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceCamera;
    Ref<Camera> worldCamera;
    float planeDistance = 100.0f;
    int sortingOrder = 0;
    bool overrideSorting = false; // nested canvases only

    template <class V>
    void Reflect(V& v) {
        v("renderMode", renderMode);
        v("worldCamera", worldCamera);
        v("planeDistance", planeDistance);
        v("sortingOrder", sortingOrder);
        v("overrideSorting", overrideSorting);
        v("scaleFactor", scaleFactor_);
    }

    bool isRootCanvas() const;
    Canvas* rootCanvas();
    const Canvas* rootCanvas() const;
    // The mode of the root canvas; screen space with a camera but no live camera acts as overlay.
    RenderMode EffectiveRenderMode() const;
    // The camera that screen points are seen through: null for overlay (screen pixels are world
    // units), the world camera, or for a world-space canvas without one the main camera.
    Camera* EventCamera() const;
    // The pixel size the root canvas fills: its camera's rectangle, or the device screen.
    Vector2 ScreenSize() const;
    // From the root's CanvasScaler, or the authored factor (default 1).
    float scaleFactor() const;
    void SetScaleFactor(float f) { scaleFactor_ = f; }
    // Sorting order that counts for this canvas's graphics (own when overriding or root, else the root's).
    int EffectiveSortingOrder() const;

    RectTransform& rectTransform();
    // Root canvases in screen space: size and place the canvas for the current screen and camera.
    void UpdatePlacement();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // The nearest canvas above this one's object, kept while the hierarchy stays.
    const Canvas* ParentCanvas() const;
    // What the last placement was made from (all floats, compared bit for bit), and the pose clock after
    // it: placing again from the same inputs would write what is there.
    struct Placement {
        float mode, screenX, screenY, scale, planeDistance, orthographic, orthographicSize, fieldOfView, aspect;
    };
    Placement placedFrom_{};
    const Camera* placedCamera_ = nullptr;
    std::uint64_t placedAt_ = 0;
    float scaleFactor_ = 1.0f;
    // The rectangle and scaler on this object, kept while its hierarchy stamp stays.
    std::uint64_t partsStamp_ = 0;
    RectTransform* ownRect_ = nullptr;
    const CanvasScaler* ownScaler_ = nullptr;
    mutable std::uint64_t parentStamp_ = 0;
    mutable const Canvas* parentCanvas_ = nullptr;
};

enum class ScaleMode : std::int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
template <>
struct EnumTraits<ScaleMode> {
    using E = ScaleMode;
    static constexpr EnumEntry<E> entries[] = {{E::ConstantPixelSize, "ConstantPixelSize"},
                                                {E::ScaleWithScreenSize, "ScaleWithScreenSize"},
                                                {E::ConstantPhysicalSize, "ConstantPhysicalSize"}};
};

enum class ScreenMatchMode : std::int32_t { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
template <>
struct EnumTraits<ScreenMatchMode> {
    using E = ScreenMatchMode;
    static constexpr EnumEntry<E> entries[] = {
        {E::MatchWidthOrHeight, "MatchWidthOrHeight"}, {E::Expand, "Expand"}, {E::Shrink, "Shrink"}};
};

// Sets the scale factor of the canvas on its object.
class CanvasScaler final : public Component {
public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f; // 0 = match the width, 1 = the height, logarithmic in between
    float scaleFactor = 1.0f;        // constant pixel size

    template <class V>
    void Reflect(V& v) {
        v("uiScaleMode", uiScaleMode);
        v("referenceResolution", referenceResolution);
        v("screenMatchMode", screenMatchMode);
        v("matchWidthOrHeight", matchWidthOrHeight);
        v("scaleFactor", scaleFactor);
    }

    // Physical size has no screen density to go by here and counts as constant pixel size.
    float ScaleFactorFor(const Vector2& screenSize) const;

private:
    float ComputeScaleFactor(const Vector2& screenSize) const;
    // The last answer and what it came from (asked many times a frame for one screen).
    struct Asked {
        float screenX, screenY, refX, refY, match, factor, mode, matchMode;
    };
    mutable Asked asked_{};
    mutable float answer_ = 0.0f;
    mutable bool hasAnswer_ = false;
};

// Fades and gates a subtree: alphas multiply down the tree; a group that does not block raycasts lets
// clicks through its graphics; a non-interactable group makes the buttons below it inert.
class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    template <class V>
    void Reflect(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("ignoreParentGroups", ignoreParentGroups);
    }

    // What the enabled groups on the object and above it allow, up to the first that ignores its parents.
    static float AlphaOf(const GameObject& object);
    static bool AllowsRaycasts(const GameObject& object);
    static bool AllowsInteraction(const GameObject& object);
};

// The camera of the interface: the world camera of the first enabled root canvas that has one.
Camera* FindInterfaceCamera(World& world);

} // namespace chiefdom
