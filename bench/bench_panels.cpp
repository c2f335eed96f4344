// Health panels placed over many creatures: each point projected through the main camera and brought
// into the play canvas (seen through its own interface camera), and the panel moved there, as every
// physics step does for each animal, warrior and dinosaur on screen.
#include "engine/core/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/foundation/CommonFunc.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace chiefdom;

void BM_PlaceHealthPanels(benchmark::State& state) {
    World world;
    GameObject& cameraObject = world.CreateGameObject("MainCamera");
    cameraObject.tag = "MainCamera";
    Camera& main = cameraObject.AddComponent<Camera>();
    main.fieldOfView = 40.0f;
    GameObject& root = world.CreateGameObject("UI");
    root.transform().SetPosition({0, -1000, 0});
    GameObject& uiCameraObject = world.CreateGameObject("UICamera", &root.transform());
    uiCameraObject.transform().SetLocalPosition({0, 0, -100});
    Camera& ui = uiCameraObject.AddComponent<Camera>();
    ui.orthographic = true;
    ui.orthographicSize = 10.0f;
    GameObject& canvasObject = world.CreateGameObject("Canvas", &root.transform());
    canvasObject.AddComponent<RectTransform>();
    Canvas& canvas = canvasObject.AddComponent<Canvas>();
    canvas.worldCamera = &ui;
    canvasObject.AddComponent<CanvasScaler>().matchWidthOrHeight = 0.5f;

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

} // namespace
