// Health panels placed over many creatures: each point projected through the main camera and brought
// into the play canvas (seen through its own interface camera), and the panel moved there, as every
// physics step does for each animal, warrior and dinosaur on screen. BM_StepInfoBars runs the creatures'
// own step of their bars: shown or hidden, under a camera that stands or follows the chief.
#include "engine/core/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/foundation/CommonFunc.h"
#include "game/opponents/OpponentSupport.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace chiefdom;

// The main camera over the world, and the play canvas seen through its own camera far below.
struct PanelStage {
    explicit PanelStage(World& world)
        : main(world.CreateGameObject("MainCamera").AddComponent<Camera>()),
          canvasObject(world.CreateGameObject("Canvas")) {
        main.gameObject().tag = "MainCamera";
        main.fieldOfView = 40.0f;
        GameObject& root = world.CreateGameObject("UI");
        root.transform().SetPosition({0, -1000, 0});
        GameObject& uiCameraObject = world.CreateGameObject("UICamera", &root.transform());
        uiCameraObject.transform().SetLocalPosition({0, 0, -100});
        Camera& ui = uiCameraObject.AddComponent<Camera>();
        ui.orthographic = true;
        ui.orthographicSize = 10.0f;
        canvasObject.transform().SetParent(&root.transform(), false);
        canvasObject.AddComponent<RectTransform>();
        canvas = &canvasObject.AddComponent<Canvas>();
        canvas->worldCamera = &ui;
        canvasObject.AddComponent<CanvasScaler>().matchWidthOrHeight = 0.5f;
    }
    Camera& main;
    GameObject& canvasObject;
    Canvas* canvas = nullptr;
};

void BM_PlaceHealthPanels(benchmark::State& state) {
    World world;
    PanelStage stage(world);
    Camera& main = stage.main;
    Canvas& canvas = *stage.canvas;
    GameObject& canvasObject = stage.canvasObject;

    const int n = static_cast<int>(state.range(0));
    std::vector<Vector3> creatures;
    std::vector<Transform*> panels;
    for (int i = 0; i < n; ++i) {
        creatures.emplace_back(static_cast<float>(i % 8) * 2.5f - 9.0f, 0.0f, static_cast<float>(i / 8) * 3.0f - 6.0f);
        panels.push_back(&world.CreateGameObject("Panel", &canvasObject.transform()).transform());
    }
    float t = 0.0f;
    for (auto _ : state) {
        // The camera follows the chief: it moves every step.
        t += 1.0f / 50.0f;
        main.transform().SetPosition({0.5f * t, 14.0f, -11.0f + 0.25f * t});
        main.transform().LookAt({0.5f * t, 0.0f, 2.0f + 0.25f * t});
        for (int i = 0; i < n; ++i) {
            const Vector3 screen = main.WorldToScreenPoint(creatures[static_cast<size_t>(i)]);
            const Vector2 at = CommonFunc::WorldToUISpace(main, &canvas, creatures[static_cast<size_t>(i)], screen);
            panels[static_cast<size_t>(i)]->SetLocalPosition({at.x, at.y - 20.0f, 0.0f});
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlaceHealthPanels)->Arg(40)->Unit(benchmark::kMicrosecond);

// Arguments: the number of creatures, whether their bars show (a fight) and whether the camera moves.
void BM_StepInfoBars(benchmark::State& state) {
    World world;
    PanelStage stage(world);
    Camera& main = stage.main;
    GameObject& canvasObject = stage.canvasObject;
    world.CreateGameObject("UIManager").AddComponent<UIManager>().canvas = stage.canvas;

    const int n = static_cast<int>(state.range(0));
    const bool shown = state.range(1) != 0;
    const bool moving = state.range(2) != 0;
    std::vector<Vector3> creatures;
    std::vector<UIEnemyInfo*> bars;
    for (int i = 0; i < n; ++i) {
        creatures.emplace_back(static_cast<float>(i % 8) * 1.2f - 4.2f, 0.0f, static_cast<float>(i / 8) * 1.5f - 1.0f);
        GameObject& bar = world.CreateGameObject("Bar", &canvasObject.transform());
        bar.AddComponent<RectTransform>();
        UIEnemyInfo& info = bar.AddComponent<UIEnemyInfo>();
        GameObject& body = world.CreateGameObject("Info", &bar.transform());
        body.AddComponent<RectTransform>();
        info.info = &body;
        bars.push_back(&info);
    }
    float t = 0.0f;
    for (auto _ : state) {
        // The rig sets the camera every frame, moved or not; moving, it sways over the herd.
        if (moving) t += 1.0f / 50.0f;
        const float sway = std::sin(t);
        main.transform().SetPosition({0.5f * sway, 14.0f, -11.0f + 0.25f * sway});
        main.transform().LookAt(Vector3(0.5f * sway, 0.0f, 2.0f + 0.25f * sway));
        for (int i = 0; i < n; ++i) {
            float damageTime = shown ? 1.0f : 0.0f;
            opponents::StepInfoBar(*bars[static_cast<size_t>(i)], creatures[static_cast<size_t>(i)], damageTime, false,
                                   20.0f);
        }
    }
    int onScreen = 0;
    for (const Vector3& p : creatures) onScreen += opponents::OnScreen(p) ? 1 : 0;
    state.counters["onScreen"] = onScreen;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StepInfoBars)
    ->ArgNames({"bars", "shown", "moving"})
    ->Args({40, 0, 0})
    ->Args({40, 1, 0})
    ->Args({40, 1, 1})
    ->Args({40, 0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
