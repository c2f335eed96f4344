#pragma once
// The interface pass of each frame and the click routing. After LateUpdate (so after the camera
// moved) it places the root canvases, brings every active rectangle in line with its parent, lays
// out groups and moves slider fills, top down. It also keeps the lists of cameras and canvases.
//
// Each root canvas keeps its tree as a list in walking order, rebuilt when objects below it are added,
// removed or reordered. A rectangle that was brought in line while no rectangle anywhere changed
// since (the layout clock stands) and whose Transform was not moved since is left alone: bringing it
// in line again would find it in place.
//
// Drawing order, which is also the order clicks see (the last drawn is on top): overlay canvases
// above those seen through a camera; among camera canvases, the cameras' depth, then the sorting
// order, then the farther plane first; inside a canvas, parents before children and earlier
// siblings before later ones. Nested canvases with overrideSorting use their own sorting order.
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/ui/Rect.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace chiefdom {

class Button;
class Camera;
class Canvas;
class Graphic;
class RectTransform;

struct UIElement {
    GameObject* object = nullptr;
    RectTransform* rect = nullptr;
    Graphic* graphic = nullptr; // null for a button without a graphic of its own, which still takes clicks
    Button* button = nullptr;   // set for those graphic-less buttons only
    Canvas* canvas = nullptr;   // the canvas whose sorting order counts
    Canvas* rootCanvas = nullptr;
    Camera* camera = nullptr;   // what screen points are seen through; null for an overlay
};

class UISystem final : public WorldSystem {
public:
    explicit UISystem(World& world) : world_(world) {}
    ~UISystem() override;
    // The world's interface system, or null: as World::FindSystem, without hashing the type for the
    // world asked last (the main camera is looked for many times a frame).
    static UISystem* Of(World& world);

    void LateUpdate(World&) override { Refresh(); }
    void Refresh();

    // What the last pass did.
    struct Counters {
        std::uint64_t objects = 0; // active interface objects walked
        std::uint64_t rects = 0;   // rectangles brought in line with their parents
        std::uint64_t layouts = 0;
        std::uint64_t sliders = 0;
    };
    const Counters& counters() const { return counters_; }
    const char* StatisticsName() const override { return "ui"; }
    void Statistics(std::vector<std::pair<std::string, double>>& out) const override;
    // The pass for one tree (what Refresh does for each root canvas).
    static void RefreshTree(GameObject& root);

    // Every graphic of the enabled root canvases in drawing order, first drawn first. With
    // `withClickOnlyButtons`, buttons without a graphic on their object join as elements too.
    std::vector<UIElement> CollectElements(bool withClickOnlyButtons = false);

    void Add(Canvas& canvas);
    void Remove(Canvas& canvas);
    void Add(Camera& camera);
    void Remove(Camera& camera);
    // Live entries in the order they were enabled.
    std::vector<Canvas*> canvases() const;
    std::vector<Camera*> cameras() const;
    // The same without making a list; `visit` returns false to stop.
    template <class F>
    void ForEachCamera(F&& visit) const {
        for (const Ref<Camera>& r : cameras_)
            if (Camera* c = r.get())
                if (!visit(*c)) return;
    }

private:
    // One root canvas's tree in walking order (parents before children, siblings in order), active or
    // not, with what the last pass measured.
    struct Node {
        GameObject* object = nullptr;
        RectTransform* rect = nullptr;
        Canvas* canvas = nullptr; // on the object itself
        std::uint64_t hierarchy = 0; // the object's hierarchy stamp when the pointers were taken
        std::uint32_t parent = 0;    // index of the parent node (the root names itself)
        std::uint32_t end = 0;       // one past the last node of this subtree
        bool parts = false;          // layouts or sliders may sit here
        Rect own;                    // the rectangle handed to the children, valid at the clock `ownAt`
        std::uint64_t ownAt = 0;
        std::uint64_t syncedAt = 0;  // layout clock when last brought in line (0: never)
        std::uint64_t syncedPose = 0; // pose clock then
    };
    struct Tree {
        Ref<Canvas> root;
        std::uint64_t structure = 0;
        int mode = -1;                 // the root's render mode and camera when measured
        const Camera* camera = nullptr;
        std::vector<Node> nodes;
    };
    static void Fill(Node& n, GameObject& g);
    static void Collect(std::vector<Node>& nodes, GameObject& g, std::uint32_t parent);
    Tree& TreeOf(Canvas& root);
    void RefreshCached(Tree& tree);

    World& world_;
    std::vector<Tree> trees_;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> liveCanvases_;
    std::vector<Ref<Camera>> cameras_;
    Counters counters_;
};

// Runs the interface pass now (tests, and front ends before reading the tree).
void RefreshUI(World& world);

// The topmost element under the screen point that takes clicks: an enabled graphic with
// raycastTarget set (or a graphic-less button) whose canvas groups let raycasts through. A front end
// asks this to know whether a touch lands on the interface rather than in the world.
std::optional<UIElement> UIRaycast(World& world, const Vector2& screenPoint);
// The button that a tap at the point presses: the nearest Button at or above the topmost element,
// if it is interactable. A graphic without a button above it swallows the tap (null).
Button* UIHitTest(World& world, const Vector2& screenPoint);
// Taps the point; true when it pressed a button.
bool ClickAt(World& world, const Vector2& screenPoint);
// Presses the button on the object at the path ("Root/Child/..."), as a scripted click; false with a
// log line when there is none or it cannot be pressed.
bool ClickPath(World& world, std::string_view path);

} // namespace chiefdom
