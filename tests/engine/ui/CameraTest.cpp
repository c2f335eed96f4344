/*
 * Checks the camera's conversions between world, screen and viewport points, its rays, matrices
 * and view volume, and the choice of a world's main camera. Screen points count pixels from the
 * lower-left corner and viewport points run from 0 to 1 across the view; both carry the distance
 * in front of the camera as z, which the way back to the world needs. The fixture's screen is 1080
 * by 1920, and its width-to-height ratio of 0.5625 recurs in the expected numbers.
 */
#include "engine/ui/Camera.h"

#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

class CameraTest : public testing::Test {
protected:
    ScreenSize screen{1080, 1920};
    World world;
};

TEST_F(CameraTest, PerspectiveProjectionPutsTheFrustumEdgesOnTheScreenEdges) {
    // Looking along +z with a 90 degree view: at depth 3 the view is 6 tall and 6 * 1080 / 1920 wide.
    Camera& cam = MakeCamera(world, "Cam", Vector3(0), false, 90.0f);
    ExpectVec3(cam.WorldToScreenPoint(Vector3(0, 0, 3)), Vector3(540, 960, 3));
    ExpectVec3(cam.WorldToScreenPoint(Vector3(0, 3, 3)), Vector3(540, 1920, 3));
    ExpectVec3(cam.WorldToScreenPoint(Vector3(-3 * 0.5625f, -3, 3)), Vector3(0, 0, 3));
    ExpectVec3(cam.WorldToViewportPoint(Vector3(3 * 0.5625f, 0, 3)), Vector3(1, 0.5f, 3));
}

TEST_F(CameraTest, OrthographicProjectionIgnoresDepth) {
    Camera& cam = MakeCamera(world, "Cam", Vector3(0), true, 5.0f);
    // The size of 5 is half the view's height, and 5 * 0.5625 = 2.8125 is half its width, so both
    // points fall on the upper-right corner; only the reported depth differs.
    ExpectVec3(cam.WorldToScreenPoint(Vector3(2.8125f, 5, 7)), Vector3(1080, 1920, 7));
    ExpectVec3(cam.WorldToScreenPoint(Vector3(2.8125f, 5, 70)), Vector3(1080, 1920, 70));
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTrips) {
    struct Case {
        const char* name;
        bool ortho;
        float sizeOrFov;
    };
    const Case cams[] = {{"perspective", false, 60.0f}, {"orthographic", true, 12.0f}};
    const Vector3 points[] = {{0, 0, 0}, {3, 1, 2}, {-7, 0.5f, 9}, {12, -4, -6}};
    for (const Case& c : cams) {
        Camera& cam = MakeCamera(world, c.name, Vector3(0, 15, -12), c.ortho, c.sizeOrFov);
        cam.transform().LookAt(Vector3(0, 0, 2));
        for (const Vector3& p : points) {
            SCOPED_TRACE(testing::Message() << c.name << " " << p.x << "," << p.y << "," << p.z);
            const Vector3 s = cam.WorldToScreenPoint(p);
            // Each chosen point lies in front of both cameras. s.z is its depth, and
            // ScreenToWorldPoint needs it to pick one point along the line of sight.
            EXPECT_GT(s.z, 0.0f);
            ExpectVec3(cam.ScreenToWorldPoint(s), p, 2e-3f);
            ExpectVec3(cam.ViewportToWorldPoint(cam.WorldToViewportPoint(p)), p, 2e-3f);
            // The ray through the screen point passes through the world point.
            const Ray ray = cam.ScreenPointToRay(Vector2(s));
            // The dot product is a distance along the ray only if the direction has length 1. A
            // point off the ray would come back as its nearest spot on the ray and fail the
            // comparison.
            const float along = glm::dot(p - ray.origin, ray.direction);
            ExpectVec3(ray.GetPoint(along), p, 5e-3f);
        }
    }
}

// A sphere is in view when it reaches between the near and far planes and inside the edges that the
// projection puts on the screen's edges.
TEST_F(CameraTest, TheFrustumHoldsWhatTheScreenShows) {
    struct Case {
        const char* what;
        Vector3 centre;
        // Zero tests a bare point. At depth 10 the side edge is at 5.625, so 5.5 is in and 5.8 is
        // out; a centre at y 10.2 is about 0.14 from the slanted top plane, within a radius of
        // 0.5.
        float radius;
        bool inside;
    };
    // Looking along +z, 90 degrees tall: at depth 10 the view is 20 tall and 11.25 wide.
    const Case cases[] = {
        {"straight ahead", {0, 0, 10}, 0.0f, true},
        {"just inside the top edge", {0, 9.9f, 10}, 0.0f, true},
        {"just above the top edge", {0, 10.2f, 10}, 0.0f, false},
        {"above, but reaching over the edge", {0, 10.2f, 10}, 0.5f, true},
        {"past the right edge", {5.8f, 0, 10}, 0.0f, false},
        {"inside the right edge", {5.5f, 0, 10}, 0.0f, true},
        {"behind", {0, 0, -2}, 1.0f, false},
        {"nearer than the near plane", {0, 0, 0.1f}, 0.0f, false},
        {"touching the near plane", {0, 0, 0.1f}, 0.25f, true},
        {"beyond the far plane", {0, 0, 1002}, 1.0f, false},
    };
    Camera& cam = MakeCamera(world, "Cam", Vector3(0), false, 90.0f);
    const ViewFrustum straight = cam.Frustum();
    for (const Case& c : cases) EXPECT_EQ(straight.Intersects(c.centre, c.radius), c.inside) << c.what;

    // The same volume follows the camera as it moves and turns, and as the screen changes shape.
    cam.transform().SetPosition(Vector3(100, 0, 0));
    cam.transform().SetRotation(Quat::Euler(Vector3(0, 90, 0))); // now looking along +x
    const ViewFrustum turned = cam.Frustum();
    EXPECT_TRUE(turned.Intersects(Vector3(110, 0, 0), 0.0f));
    EXPECT_FALSE(turned.Intersects(Vector3(0, 0, 10), 0.0f));
    EXPECT_FALSE(turned.Intersects(Vector3(110, 0, 5.8f), 0.0f));
    Device::SetScreenSize(1920, 1080); // landscape: 35.6 wide at depth 10
    // Half the width is now 10 * 1920 / 1080, about 17.8, so the point that was just outside at
    // 5.8 is in view. Frustum() is asked again because the earlier value belongs to the portrait
    // screen.
    EXPECT_TRUE(cam.Frustum().Intersects(Vector3(110, 0, 5.8f), 0.0f));
}

TEST_F(CameraTest, ABoxMeetsTheFrustumUnlessItLiesWhollyBeyondOnePlane) {
    struct Case {
        const char* what;
        // Opposite corners of an axis-aligned box, lo being the smaller on each axis. The slab
        // case has all eight corners outside the view, yet no single plane has them all beyond it,
        // so a test for corners inside the view would wrongly reject it.
        Vector3 lo, hi;
        bool meets;
    };
    // Looking along +z, 90 degrees tall: at depth 10 the view is 20 tall and 11.25 wide.
    const Case cases[] = {
        {"around the view's axis", {-1, -1, 9}, {1, 1, 11}, true},
        {"wholly above the top edge", {-1, 10.5f, 9.9f}, {1, 12, 10}, false},
        {"reaching down over the top edge", {-1, 9.5f, 9.9f}, {1, 12, 10}, true},
        {"wholly past the right edge", {5.8f, -1, 9.9f}, {8, 1, 10}, false},
        {"a slab across the whole view", {-100, -1, 20}, {100, 1, 30}, true},
        {"wholly behind", {-5, -5, -10}, {5, 5, -1}, false},
        {"from behind to in front", {-1, -1, -10}, {1, 1, 10}, true},
        {"beyond the far plane", {-1, -1, 1001}, {1, 1, 1010}, false},
    };
    Camera& cam = MakeCamera(world, "Cam", Vector3(0), false, 90.0f);
    const ViewFrustum view = cam.Frustum();
    for (const Case& c : cases) EXPECT_EQ(view.IntersectsBox(c.lo, c.hi), c.meets) << c.what;
}

TEST_F(CameraTest, PointsBehindTheCameraHaveNegativeDepth) {
    Camera& cam = MakeCamera(world, "Cam", Vector3(0, 10, -10), false, 60.0f);
    cam.transform().LookAt(Vector3(0));
    const Vector3 forward = cam.transform().forward();
    // The sideways step is at right angles to the view direction, so the depth stays at -4 while
    // the point moves off the axis.
    const Vector3 behind = cam.transform().position() - forward * 4.0f + Vector3(1, 0, 0);
    EXPECT_NEAR(cam.WorldToScreenPoint(behind).z, -4.0f, 1e-3f);
    EXPECT_NEAR(cam.WorldToScreenPoint(cam.transform().position() + forward * 4.0f).z, 4.0f, 1e-3f);
    // In the camera's own plane the projection stays finite.
    const Vector3 beside = cam.WorldToScreenPoint(cam.transform().position() + cam.transform().right());
    // The depth here is 0, and a perspective projection divides by depth, so a plain division
    // would give infinity.
    EXPECT_TRUE(std::isfinite(beside.x));
    EXPECT_NEAR(beside.z, 0.0f, 1e-4f);
}

TEST_F(CameraTest, PixelRectAndRaysFollowTheScreenAndViewport) {
    Camera& cam = MakeCamera(world, "Cam", Vector3(0), false, 60.0f);
    EXPECT_EQ(cam.pixelRect(), Rect(0, 0, 1080, 1920));
    cam.rect = Rect(0.5f, 0, 0.5f, 1);
    EXPECT_EQ(cam.pixelRect(), Rect(540, 0, 540, 1920));
    // The right half starts at 540 and is 540 wide, so its centre, where the camera's axis meets
    // the screen, is at 540 + 270 = 810.
    ExpectVec3(cam.WorldToScreenPoint(Vector3(0, 0, 5)), Vector3(810, 960, 5));
    cam.rect = Rect(0, 0, 1, 1);

    const Ray centre = cam.ScreenPointToRay(Vector2(540, 960));
    ExpectVec3(centre.origin, Vector3(0, 0, cam.nearClipPlane));
    ExpectVec3(centre.direction, Vector3(0, 0, 1));
    cam.orthographic = true;
    const Ray side = cam.ScreenPointToRay(Vector2(0, 960));
    ExpectVec3(side.direction, Vector3(0, 0, 1));
    // An orthographic camera's rays are parallel: going to the left edge moves the origin by half
    // the view's width and leaves the direction alone.
    EXPECT_NEAR(side.origin.x, -cam.orthographicSize * 0.5625f, 1e-4f);
}

TEST_F(CameraTest, MatricesAreLeftHandedWithZForward) {
    Camera& cam = MakeCamera(world, "Cam", Vector3(1, 2, 3), false, 60.0f);
    const Vector4 view = cam.worldToCameraMatrix() * Vector4(1, 2, 8, 1);
    // The point is 5 units ahead of the camera; a right-handed view looking along -z would give
    // -5.
    ExpectVec3(Vector3(view), Vector3(0, 0, 5));
    const Vector4 clip = cam.viewProjectionMatrix() * Vector4(1, 2, 8, 1);
    EXPECT_NEAR(clip.w, 5.0f, 1e-4f);
    EXPECT_GT(clip.z / clip.w, -1.0f);
    EXPECT_LT(clip.z / clip.w, 1.0f);
}

TEST_F(CameraTest, MainIsTheEnabledCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::main(world), nullptr);
    Camera& ui = MakeCamera(world, "UICamera", Vector3(0), true, 5.0f);
    ui.depth = 1;
    Camera& game = MakeCamera(world, "GameCamera", Vector3(0), false, 60.0f);
    EXPECT_EQ(Camera::main(world), nullptr) << "untagged cameras are not the main one";
    game.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(world), &game);
    EXPECT_EQ(Camera::main(), &game) << "the current world";
    // ui was created first but has depth 1, so the list goes by depth, lower first, and not by
    // creation.
    EXPECT_EQ(Camera::allCameras(world), (std::vector<Camera*>{&game, &ui}));

    // Disabling the component, deactivating the object and destroying it must each take the camera
    // out of the choice at once, with no earlier answer kept.
    game.SetEnabled(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    game.SetEnabled(true);
    game.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    game.gameObject().SetActive(true);
    world.DestroyImmediate(game.gameObject());
    EXPECT_EQ(Camera::main(world), nullptr);
    EXPECT_EQ(Camera::allCameras(world), (std::vector<Camera*>{&ui}));
}

// The interface system of the world asked last is remembered; worlds that come and go, with and without
// one, in the same place in memory or not, each answer with their own camera.
TEST_F(CameraTest, MainIsAlwaysThatOfTheWorldAsked) {
    Camera& here = MakeCamera(world, "GameCamera", Vector3(0), false, 60.0f);
    here.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(world), &here);
    for (int round = 0; round < 3; ++round) {
        auto other = std::make_unique<World>();
        EXPECT_EQ(Camera::main(*other), nullptr) << "a world without cameras, round " << round;
        Camera& there = MakeCamera(*other, "GameCamera", Vector3(0), false, 60.0f);
        there.gameObject().tag = "MainCamera";
        EXPECT_EQ(Camera::main(*other), &there) << round;
        EXPECT_EQ(Camera::main(world), &here) << round;
        EXPECT_EQ(Camera::main(*other), &there) << round;
        // The world asked last dies here, and the next one may get the same address, so an address
        // alone cannot prove that a remembered answer still holds.
        other.reset();
        auto bare = std::make_unique<World>(); // often where the last one stood
        EXPECT_EQ(Camera::main(*bare), nullptr) << round;
        EXPECT_EQ(Camera::main(world), &here) << round;
    }
}

} // namespace
