/*
 * Sets up the scene an interface test measures, in a fixed order: a ScreenSize first, then a
 * canvas, which is refreshed at that size, then rectangles below it. The objects are created in
 * the caller's World, and the helpers return references into it, so these must not be used after
 * the world is gone. The comparison helpers check results component by component within an
 * absolute tolerance.
 */
#pragma once
// Small builders for interface tests: a world with a screen size, canvases and rectangles.
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

#include <gtest/gtest.h>

#include <string>

namespace chiefdom::testing_ui {

// The screen size is process-wide: each test sets its own and puts the old one back.
class ScreenSize {
public:
    // The old size is read in the initialisers, before the body overwrites it. Nested instances
    // unwind correctly because they are destroyed in reverse order.
    ScreenSize(int w, int h) : w_(Device::ScreenWidth()), h_(Device::ScreenHeight()) { Device::SetScreenSize(w, h); }
    ~ScreenSize() { Device::SetScreenSize(w_, h_); }
    // A copy would put the old size back a second time, possibly in the middle of another test.
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;

private:
    int w_, h_;
};

inline Canvas& MakeCanvas(World& world, const std::string& name = "Canvas", Camera* camera = nullptr,
                          int sortingOrder = 0) {
    // Created inactive, so the canvas and its scaler are configured before activation.
    GameObject& g = world.CreateGameObject(name, nullptr, false);
    Canvas& c = g.AddComponent<Canvas>();
    c.renderMode = RenderMode::ScreenSpaceCamera;
    c.worldCamera = camera;
    c.sortingOrder = sortingOrder;
    g.AddComponent<CanvasScaler>(); // 1080 x 1920, matching the width
    g.SetActive(true);
    RefreshUI(world);
    return c;
}

// The last argument is the orthographic size or the field of view, depending on the flag. The
// other field keeps its default.
inline Camera& MakeCamera(World& world, const std::string& name, const Vector3& position, bool orthographic,
                          float sizeOrFov) {
    GameObject& g = world.CreateGameObject(name);
    g.transform().SetPosition(position);
    Camera& cam = g.AddComponent<Camera>();
    cam.orthographic = orthographic;
    if (orthographic) cam.orthographicSize = sizeOrFov;
    else cam.fieldOfView = sizeOrFov;
    return cam;
}

// The last two arguments have the same type and are easily swapped: position comes first, then
// size.
inline RectTransform& AddRect(Transform& parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax,
                              Vector2 pivot, Vector2 anchored, Vector2 sizeDelta) {
    GameObject& g = parent.world().CreateGameObject(name, &parent);
    RectTransform& rt = g.AddComponent<RectTransform>();
    rt.SetAnchors(anchorMin, anchorMax);
    rt.SetPivot(pivot);
    rt.SetSizeDelta(sizeDelta);
    rt.SetAnchoredPosition(anchored);
    return rt;
}

// A centred rectangle of `size` at `anchored` from the parent's centre.
inline RectTransform& AddBox(Transform& parent, const std::string& name, Vector2 anchored, Vector2 size) {
    // With both anchors on the same point, sizeDelta is the whole size of the rectangle.
    return AddRect(parent, name, Vector2(0.5f), Vector2(0.5f), Vector2(0.5f), anchored, size);
}

// EXPECT rather than ASSERT, so one wrong component does not hide the other. Failures point at
// this helper, so loops should add a SCOPED_TRACE.
inline void ExpectVec2(const Vector2& actual, const Vector2& expected, float tol = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

inline void ExpectVec3(const Vector3& actual, const Vector3& expected, float tol = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

} // namespace chiefdom::testing_ui
