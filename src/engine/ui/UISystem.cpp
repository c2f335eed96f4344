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

template <class T>
void AddUnique(std::vector<Ref<T>>& list, T& item) {
    std::erase_if(list, [](const Ref<T>& r) { return !r; });
    for (const Ref<T>& r : list)
        if (r.get() == &item) return;
    list.emplace_back(&item);
}

template <class T>
void RemoveItem(std::vector<Ref<T>>& list, T& item) {
    std::erase_if(list, [&item](const Ref<T>& r) { return !r || r.get() == &item; });
}

template <class T>
std::vector<T*> Live(const std::vector<Ref<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (const Ref<T>& r : list)
        if (T* t = r.get()) out.push_back(t);
    return out;
}

void Visit(GameObject& g) {
    if (!g.activeInHierarchy()) return;
    // Placement and rectangles first: layouts and sliders measure them.
    Canvas* canvas = nullptr;
    RectTransform* rect = nullptr;
    for (const auto& c : g.components()) {
        if (!canvas) canvas = dynamic_cast<Canvas*>(c.get());
        if (!rect) rect = dynamic_cast<RectTransform*>(c.get());
    }
    if (canvas && canvas->enabled() && canvas->isRootCanvas()) canvas->UpdatePlacement();
    else if (rect) rect->Sync();
    std::vector<Component*> parts;
    for (const auto& c : g.components())
        if (c->enabled() && (dynamic_cast<LayoutGroup*>(c.get()) || dynamic_cast<Slider*>(c.get())))
            parts.push_back(c.get());
    for (Component* c : parts) {
        if (auto* layout = dynamic_cast<LayoutGroup*>(c)) layout->ApplyLayout();
        else if (auto* slider = dynamic_cast<Slider*>(c)) slider->UpdateVisuals();
    }
    const std::vector<Transform*>& children = g.transform().children();
    for (size_t i = 0; i < children.size(); ++i) Visit(children[i]->gameObject());
}

// Lexicographic: overlay last, camera depth, sorting order, farther plane first, tree order.
using SortKey = std::tuple<int, float, int, float, long>;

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
        if (Canvas* c = g.GetComponent<Canvas>(); c && c != root) {
            if (!c->enabled()) return;
            if (c->overrideSorting) sorting = c;
        }
        if (RectTransform* rt = g.GetComponent<RectTransform>()) {
            bool hasGraphic = false;
            for (const auto& comp : g.components()) {
                auto* graphic = dynamic_cast<Graphic*>(comp.get());
                if (!graphic) continue;
                hasGraphic = true;
                if (graphic->enabled()) Add(g, rt, graphic, nullptr, sorting);
            }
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
    for (Canvas* c : canvases())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) Visit(c->gameObject());
}

void UISystem::RefreshTree(GameObject& root) { Visit(root); }

std::vector<UIElement> UISystem::CollectElements(bool withClickOnlyButtons) {
    Collector col{withClickOnlyButtons, nullptr, nullptr, 0, 0.0f, 0.0f, 0, {}};
    for (Canvas* root : canvases()) {
        if (!root->isActiveAndEnabled() || !root->isRootCanvas()) continue;
        const RenderMode mode = root->EffectiveRenderMode();
        col.root = root;
        col.camera = root->EventCamera();
        col.overlay = mode == RenderMode::ScreenSpaceOverlay ? 1 : 0;
        col.depth = col.camera ? col.camera->depth : 0.0f;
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
void UISystem::Add(Camera& camera) { AddUnique(cameras_, camera); }
void UISystem::Remove(Camera& camera) { RemoveItem(cameras_, camera); }
std::vector<Canvas*> UISystem::canvases() const { return Live(canvases_); }
std::vector<Camera*> UISystem::cameras() const { return Live(cameras_); }

void RefreshUI(World& world) { world.GetSystem<UISystem>().Refresh(); }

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
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*e.rect, screenPoint, e.camera, local)) continue;
        if (r.Contains(local)) return e;
    }
    return std::nullopt;
}

Button* UIHitTest(World& world, const Vector2& screenPoint) {
    const std::optional<UIElement> hit = UIRaycast(world, screenPoint);
    if (!hit) return nullptr;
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
