/*
 * Brings the interface of a world up to date and answers what lies under a screen point. Refresh
 * walks each enabled root canvas from a cached node list, parents first, comparing clocks and
 * stamps to skip rectangles that still hold; when the tree changes mid-walk it falls back to the
 * plain recursive walk. Clicks build on that: UIRaycast refreshes, collects elements in drawing
 * order and tests them from the last drawn backwards, and UIHitTest climbs from the hit to a
 * button.
 */
#include "engine/ui/UISystem.h"

#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Slider.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace chiefdom {

namespace {

// Adding an item twice keeps its first position, so the list stays in registration order. Entries
// whose object is gone are swept out on the way.
template <class T>
void AddUnique(std::vector<Ref<T>>& list, T& item) {
    std::erase_if(list, [](const Ref<T>& r) { return !r; });
    for (const Ref<T>& r : list)
        if (r.get() == &item) return;
    list.emplace_back(&item);
}

// Removing an item that is not listed is harmless; dead entries go at the same time.
template <class T>
void RemoveItem(std::vector<Ref<T>>& list, T& item) {
    std::erase_if(list, [&item](const Ref<T>& r) { return !r || r.get() == &item; });
}

// The result is a separate list, so a caller can walk it while items are added or removed, but it
// holds plain pointers that do not keep anything alive.
template <class T>
std::vector<T*> Live(const std::vector<Ref<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (const Ref<T>& r : list)
        if (T* t = r.get()) out.push_back(t);
    return out;
}

// The interface pass over one tree, top down. Each rectangle is measured once, from its parent's
// rectangle as the walk hands it down; should anything change a rectangle on the way (a layout, a
// slider), the next one is measured afresh.
struct LayoutPass {
    UISystem::Counters& counters;

    // Layouts and sliders of the object, in component order (enabled ones, collected before any runs).
    void ApplyParts(GameObject& g) {
        // The first eight parts need no heap allocation. A ninth goes to `more`, which runs
        // afterwards, so component order still holds.
        Component* parts[8];
        size_t count = 0;
        std::vector<Component*> more;
        for (const auto& c : g.components())
            if (c->enabled() && (detail::ComponentCast<LayoutGroup>(c.get()) || detail::ComponentCast<Slider>(c.get()))) {
                if (count < std::size(parts)) parts[count++] = c.get();
                else more.push_back(c.get());
            }
        const auto apply = [&](Component* c) {
            if (auto* layout = detail::ComponentCast<LayoutGroup>(c)) {
                ++counters.layouts;
                layout->ApplyLayout();
            } else if (auto* slider = detail::ComponentCast<Slider>(c)) {
                ++counters.sliders;
                slider->UpdateVisuals();
            }
        };
        for (size_t i = 0; i < count; ++i) apply(parts[i]);
        for (Component* c : more) apply(c);
    }

    // `g` is active.
    void Visit(GameObject& g, const Rect& parentRect, std::uint64_t measuredAt) {
        ++counters.objects;
        // Placement and rectangles first: layouts and sliders measure them.
        RectTransform* rect = g.GetComponent<RectTransform>();
        // An object without a RectTransform can still carry a Canvas, so that case is looked up
        // directly.
        Canvas* canvas = rect ? rect->canvasOnObject() : g.GetComponent<Canvas>();
        // The parent's rectangle can be trusted only while the layout clock stands where it was
        // measured. This is asked again at each use because the steps in between may move the
        // clock.
        const auto fresh = [&] { return measuredAt == RectTransform::LayoutClock(); };
        // An enabled root canvas places itself; a nested or disabled one is treated like an
        // ordinary rectangle.
        if (canvas && canvas->enabled() && canvas->isRootCanvas()) {
            canvas->UpdatePlacement();
        } else if (rect) {
            ++counters.rects;
            if (fresh()) rect->SyncIn(parentRect);
            else rect->Sync();
        }
        // Without a RectTransform there is no hint about layout parts, so the components are
        // searched.
        if (!rect || rect->HasLayoutParts()) ApplyParts(g);
        const std::vector<Transform*>& children = g.transform().children();
        if (children.empty()) return;
        Rect own;
        if (rect) own = fresh() ? rect->RectIn(parentRect) : rect->rect();
        // Read once for all children: if this is 7 and the first child moves the clock to 8, the
        // second finds its parent's rectangle stale and uses Sync instead of SyncIn.
        const std::uint64_t at = RectTransform::LayoutClock();
        // Indexed, with the size read each round, because visiting a child can change this very
        // list and would invalidate an iterator.
        for (size_t i = 0; i < children.size(); ++i) {
            GameObject& child = children[i]->gameObject();
            if (child.activeInHierarchy()) Visit(child, own, at);
        }
    }
};

// Entry to the uncached walk. The top object's parent lies outside the walk, so its rectangle is
// measured here first.
void Visit(GameObject& g, UISystem::Counters& counters) {
    if (!g.activeInHierarchy()) return;
    const RectTransform* rect = g.GetComponent<RectTransform>();
    LayoutPass pass{counters};
    pass.Visit(g, rect ? rect->parentRect() : Rect{}, RectTransform::LayoutClock());
}

// Lexicographic: overlay last, camera depth, sorting order, farther plane first, tree order.
using SortKey = std::tuple<int, float, int, float, long>;

// Gathers elements from one root canvas after another into a single list. The caller sets the
// root, camera and leading key fields before each walk, while `index` runs on across canvases and
// settles ties by walking order.
struct Collector {
    bool withButtons;
    Canvas* root;
    Camera* camera;
    int overlay;
    float depth;
    float farFirst;
    long index = 0;
    std::vector<std::pair<SortKey, UIElement>> out;

    void Walk(GameObject& g, Canvas* sorting) {
        if (!g.activeInHierarchy()) return;
        RectTransform* rt = g.GetComponent<RectTransform>();
        // The caller has already checked the root. A disabled nested canvas hides its whole
        // subtree, not just its own object.
        if (Canvas* c = rt ? rt->canvasOnObject() : g.GetComponent<Canvas>(); c && c != root) {
            if (!c->enabled()) return;
            // `sorting` is passed by value, so the override reaches this object and its
            // descendants but not its siblings.
            if (c->overrideSorting) sorting = c;
        }
        if (rt) {
            bool hasGraphic = false;
            for (const auto& comp : g.components()) {
                auto* graphic = detail::ComponentCast<Graphic>(comp.get());
                if (!graphic) continue;
                hasGraphic = true;
                if (graphic->enabled()) Add(g, rt, graphic, nullptr, sorting);
            }
            // Disabled graphics count as well here, so a button whose only graphic is switched off
            // yields no element.
            if (withButtons && !hasGraphic)
                if (Button* b = g.GetComponent<Button>(); b && b->enabled()) Add(g, rt, nullptr, b, sorting);
        }
        const std::vector<Transform*>& children = g.transform().children();
        for (size_t i = 0; i < children.size(); ++i) Walk(children[i]->gameObject(), sorting);
    }

    void Add(GameObject& g, RectTransform* rt, Graphic* graphic, Button* button, Canvas* sorting) {
        UIElement e;
        e.object = &g;
        e.rect = rt;
        e.graphic = graphic;
        e.button = button;
        e.canvas = sorting;
        e.rootCanvas = root;
        e.camera = camera;
        out.emplace_back(SortKey{overlay, depth, sorting->sortingOrder, farFirst, index++}, e);
    }
};

} // namespace

void UISystem::Refresh() {
    counters_ = {};
    std::erase_if(trees_, [](const Tree& t) { return !t.root; });
    // The canvases as they stand when the pass starts, in a list kept from frame to frame (taken out while
    // in use, so a pass run from inside this one makes its own).
    std::vector<Canvas*> live = std::move(liveCanvases_);
    live.clear();
    for (const Ref<Canvas>& r : canvases_)
        if (Canvas* c = r.get()) live.push_back(c);
    // Asked at each canvas's turn, so one switched off by an earlier canvas's pass is left out.
    for (Canvas* c : live)
        if (c->isActiveAndEnabled() && c->isRootCanvas()) RefreshCached(TreeOf(*c));
    liveCanvases_ = std::move(live);
}

// A new entry starts with no nodes, which makes RefreshCached collect them on first use.
UISystem::Tree& UISystem::TreeOf(Canvas& root) {
    for (Tree& t : trees_)
        if (t.root.get() == &root) return t;
    Tree& t = trees_.emplace_back();
    t.root = &root;
    return t;
}

// Takes the object's pointers afresh and zeroes both clocks, so the node is synced and measured
// again. `parent` and `end` are left alone because they describe the list, not the object.
void UISystem::Fill(Node& n, GameObject& g) {
    n.object = &g;
    n.rect = g.GetComponent<RectTransform>();
    n.canvas = n.rect ? n.rect->canvasOnObject() : g.GetComponent<Canvas>();
    n.parts = !n.rect || n.rect->HasLayoutParts();
    n.hierarchy = g.hierarchyStamp();
    n.ownAt = 0;
    n.syncedAt = 0;
}

// Stores the subtree in preorder. A root with children A and C, where A has a child B, gives root
// 0, A 1, B 2, C 3 with ends 4, 3, 3, 4.
void UISystem::Collect(std::vector<Node>& nodes, GameObject& g, std::uint32_t parent) {
    const auto index = static_cast<std::uint32_t>(nodes.size());
    Node& n = nodes.emplace_back();
    Fill(n, g);
    n.parent = parent;
    for (Transform* child : g.transform().children()) Collect(nodes, child->gameObject(), index);
    // Written through the index because the recursion may have grown the vector and left `n`
    // dangling.
    nodes[index].end = static_cast<std::uint32_t>(nodes.size());
}

// The same walk as LayoutPass::Visit, over the kept list: what each step decides, and in which order,
// is unchanged; a rectangle is only left alone where bringing it in line would find it in place, and a
// rectangle handed to the children is only measured again after the layout clock moved.
void UISystem::RefreshCached(Tree& tree) {
    Canvas& root = *tree.root;
    GameObject& top = root.gameObject();
    if (tree.structure != top.structureStamp() || tree.nodes.empty()) {
        tree.nodes.clear();
        Collect(tree.nodes, top, 0);
        tree.structure = top.structureStamp();
    }
    const int mode = static_cast<int>(root.renderMode);
    const Camera* camera = root.worldCamera.get();
    if (tree.mode != mode || tree.camera != camera) {
        // Whether the canvas drives its own rectangle follows from these: measure everything afresh.
        for (Node& n : tree.nodes) n.ownAt = n.syncedAt = 0;
        tree.mode = mode;
        tree.camera = camera;
    }
    LayoutPass pass{counters_};
    // The list changes only through code run at a node; it is read again after any.
    Node* nodes = tree.nodes.data();
    auto count = static_cast<std::uint32_t>(tree.nodes.size());
    // No step in the loop header: an inactive node jumps past its subtree instead of moving on by
    // one.
    for (std::uint32_t i = 0; i < count;) {
        Node& node = nodes[i];
        GameObject& g = *node.object;
        if (!g.activeInHierarchy()) {
            // With A at 1 and its end at 3, the walk goes straight on to C.
            i = node.end;
            continue;
        }
        if (g.hierarchyStamp() != node.hierarchy) Fill(node, g);
        ++counters_.objects;
        Rect parentRect;
        std::uint64_t measuredAt;
        if (i == 0) {
            parentRect = node.rect ? node.rect->parentRect() : Rect{};
            measuredAt = RectTransform::LayoutClock();
        } else {
            // Parents precede children in the list, and a node with children has its `own`
            // measured before the walk moves on, so this is already filled in.
            const Node& parent = nodes[node.parent];
            parentRect = parent.own;
            measuredAt = parent.ownAt;
        }
        const auto fresh = [&] { return measuredAt == RectTransform::LayoutClock(); };
        RectTransform* rect = node.rect;
        // Only code run at this node (a placement, a rectangle brought in line, layouts and sliders) can
        // change the tree's structure.
        bool ran = false;
        if (Canvas* canvas = node.canvas; canvas && canvas->enabled() && canvas->isRootCanvas()) {
            canvas->UpdatePlacement();
            ran = true;
        } else if (rect) {
            // Both conditions are needed: the clock shows changes to rectangles anywhere, the pose
            // stamp shows that this Transform was moved directly.
            if (node.syncedAt != RectTransform::LayoutClock() || g.transform().changeStamp() > node.syncedPose) {
                ++counters_.rects;
                if (fresh()) rect->SyncIn(parentRect);
                else rect->Sync();
                // Read after the sync, which may move the clock itself; the earlier value would
                // make the next pass sync again for nothing.
                node.syncedAt = RectTransform::LayoutClock();
                node.syncedPose = Transform::PoseClock();
                ran = true;
            }
        }
        // Runs even when the rectangle was left alone, since that check says nothing about the
        // layouts and sliders here.
        if (node.parts) {
            pass.ApplyParts(g);
            ran = true;
        }
        if (ran) {
            if (top.structureStamp() != tree.structure) {
                // Something in the pass added or removed objects: walk the rest as the tree stands now.
                tree.structure = 0;
                // Starts again from the top, so objects already passed are counted a second time.
                Visit(top, counters_);
                return;
            }
            nodes = tree.nodes.data();
            count = static_cast<std::uint32_t>(tree.nodes.size());
        }
        // A leaf has nobody to hand a rectangle to, so only nodes with a subtree are measured.
        if (node.end > i + 1 && node.ownAt != RectTransform::LayoutClock()) {
            node.own = rect ? (fresh() ? rect->RectIn(parentRect) : rect->rect()) : Rect{};
            node.ownAt = RectTransform::LayoutClock();
        }
        ++i;
    }
}

// Walks without the cache and discards the counts, so Statistics keeps describing the last
// Refresh.
void UISystem::RefreshTree(GameObject& root) {
    Counters ignored;
    Visit(root, ignored);
}

void UISystem::Statistics(std::vector<std::pair<std::string, double>>& out) const {
    out.emplace_back("objects", static_cast<double>(counters_.objects));
    out.emplace_back("rects", static_cast<double>(counters_.rects));
    out.emplace_back("layouts", static_cast<double>(counters_.layouts));
    out.emplace_back("sliders", static_cast<double>(counters_.sliders));
}

std::vector<UIElement> UISystem::CollectElements(bool withClickOnlyButtons) {
    Collector col{withClickOnlyButtons, nullptr, nullptr, 0, 0.0f, 0.0f, 0, {}};
    for (Canvas* root : canvases()) {
        if (!root->isActiveAndEnabled() || !root->isRootCanvas()) continue;
        const RenderMode mode = root->EffectiveRenderMode();
        col.root = root;
        col.camera = root->EventCamera();
        // Compared first in the key, so 1 puts overlays after, and therefore above, everything
        // seen through a camera.
        col.overlay = mode == RenderMode::ScreenSpaceOverlay ? 1 : 0;
        col.depth = col.camera ? col.camera->depth : 0.0f;
        // Negated so that the farther plane sorts first: distances 10 and 5 become -10 and -5.
        if (mode == RenderMode::ScreenSpaceCamera) col.farFirst = -root->planeDistance;
        else if (mode == RenderMode::WorldSpace && col.camera)
            col.farFirst = -Vec3::Distance(col.camera->transform().position(), root->transform().position());
        else col.farFirst = 0.0f;
        col.Walk(root->gameObject(), root);
    }
    std::stable_sort(col.out.begin(), col.out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UIElement> elements;
    elements.reserve(col.out.size());
    for (auto& [key, e] : col.out) elements.push_back(e);
    return elements;
}

void UISystem::Add(Canvas& canvas) { AddUnique(canvases_, canvas); }
void UISystem::Remove(Canvas& canvas) { RemoveItem(canvases_, canvas); }

namespace {
// The world last asked of UISystem::Of and its system; cleared when that system goes with its world.
World* g_askedWorld = nullptr;
// Set and cleared together with the world pointer, as a cache of one entry.
UISystem* g_askedSystem = nullptr;
} // namespace

// Without this, a later world at the same address would be answered with a destroyed system.
UISystem::~UISystem() {
    if (g_askedSystem == this) {
        g_askedWorld = nullptr;
        g_askedSystem = nullptr;
    }
}

UISystem* UISystem::Of(World& world) {
    if (g_askedWorld == &world) return g_askedSystem;
    UISystem* ui = world.FindSystem<UISystem>();
    // A miss is not remembered, so a system added later is found on the next call.
    if (ui) {
        g_askedWorld = &world;
        g_askedSystem = ui;
    }
    return ui;
}

void UISystem::Add(Camera& camera) { AddUnique(cameras_, camera); }
void UISystem::Remove(Camera& camera) { RemoveItem(cameras_, camera); }
std::vector<Canvas*> UISystem::canvases() const { return Live(canvases_); }
std::vector<Camera*> UISystem::cameras() const { return Live(cameras_); }

void RefreshUI(World& world) { world.GetSystem<UISystem>().Refresh(); }

// Refreshes first so the test sees current rectangles, then goes from the topmost element down.
std::optional<UIElement> UIRaycast(World& world, const Vector2& screenPoint) {
    UISystem& ui = world.GetSystem<UISystem>();
    ui.Refresh();
    const std::vector<UIElement> elements = ui.CollectElements(true);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const UIElement& e = *it;
        if (e.graphic && !e.graphic->raycastTarget) continue;
        if (!CanvasGroup::AllowsRaycasts(*e.object)) continue;
        const Rect r = e.rect->rect();
        if (r.width <= 0.0f || r.height <= 0.0f) continue;
        Vector2 local;
        // When the point cannot be brought into the rectangle's plane, the element is passed over
        // and those below still get their chance.
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*e.rect, screenPoint, e.camera, local)) continue;
        if (r.Contains(local)) return e;
    }
    return std::nullopt;
}

Button* UIHitTest(World& world, const Vector2& screenPoint) {
    const std::optional<UIElement> hit = UIRaycast(world, screenPoint);
    if (!hit) return nullptr;
    // The climb passes over disabled buttons, but the first enabled one decides: if it is not
    // interactable the result is null, even with a usable button higher up.
    for (const Transform* t = &hit->object->transform(); t; t = t->parent()) {
        Button* b = t->gameObject().GetComponent<Button>();
        if (!b || !b->isActiveAndEnabled()) continue;
        return b->IsInteractable() ? b : nullptr;
    }
    return nullptr;
}

bool ClickAt(World& world, const Vector2& screenPoint) {
    Button* b = UIHitTest(world, screenPoint);
    return b && ClickButton(*b);
}

// Goes straight to the named object without a hit test, so a button covered by other elements can
// still be pressed.
bool ClickPath(World& world, std::string_view path) {
    GameObject* g = world.FindByPath(path);
    if (!g) g = world.Find(path);
    if (!g) {
        LogError(fmt::format("click: no object at '{}'", path));
        return false;
    }
    Button* b = g->GetComponent<Button>();
    if (!b) {
        LogError(fmt::format("click: '{}' has no Button", path));
        return false;
    }
    if (!ClickButton(*b)) {
        LogWarning(fmt::format("click: the button '{}' cannot be pressed now (inactive or not interactable)", path));
        return false;
    }
    return true;
}

} // namespace chiefdom
