// The cost of the frame loop itself: many objects with an Update each, routines waiting, and figures
// playing clips.
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace chiefdom;

struct Spinner : Component {
    float angle = 0.0f;
    void Update() override {
        angle += 90.0f * Time::deltaTime;
        transform().SetLocalRotation(Quat::Euler(0.0f, angle, 0.0f));
    }
};

struct Waiter : Component {
    int wakes = 0;
    Routine Loop() {
        while (true) {
            co_await Seconds{0.05f};
            ++wakes;
        }
    }
    void Start() override { StartRoutine(Loop()); }
};

void BM_FrameWithUpdates(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("Spinner").AddComponent<Spinner>();
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithUpdates)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithRoutines(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateGameObject("Waiter").AddComponent<Waiter>();
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Strolling animals and watchdogs count a pause in frame times: by hand, resumed every frame to add one
// (0), or by the scheduler, resumed once at the end (1).
struct PauseCounter : Component {
    bool byScheduler = false;
    int pauses = 0;
    Routine Loop() {
        while (true) {
            if (byScheduler) {
                co_await CountFrameTimes{0.5f};
            } else {
                float counted = 0.0f;
                while (counted <= 0.5f) {
                    co_await NextFrame{};
                    counted += Time::deltaTime;
                }
            }
            ++pauses;
        }
    }
    void Start() override { StartRoutine(Loop()); }
};

void BM_FrameWithCountedPauses(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        world.CreateGameObject("Counter").AddComponent<PauseCounter>().byScheduler = state.range(1) != 0;
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithCountedPauses)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMicrosecond);

AnimationTrack Track(std::string path, AnimatedProperty property, std::vector<std::vector<float>> values, float length) {
    AnimationTrack t;
    t.path = std::move(path);
    t.property = property;
    for (size_t k = 0; k < values.size(); ++k) {
        const float time = values.size() > 1 ? length * static_cast<float>(k) / static_cast<float>(values.size() - 1) : 0.0f;
        t.keys.push_back({time, std::move(values[k])});
    }
    return t;
}

// A walk as the shipped characters have it: the body bobs, four limbs swing about one axis, the head and
// the hips hold a pose.
AnimatorState WalkState() {
    AnimatorState walk;
    walk.stateValue = 0;
    AnimationClipInfo& c = walk.clip;
    c.name = "Walk";
    c.length = 0.8f;
    c.loop = true;
    const float l = c.length;
    using P = AnimatedProperty;
    c.tracks.push_back(Track("Body", P::LocalPosition, {{0, 0.5f, 0}, {0, 0.55f, 0}, {0, 0.5f, 0}, {0, 0.55f, 0}, {0, 0.5f, 0}}, l));
    for (const char* limb : {"Body/Arm_L", "Body/Arm_R", "Leg_L", "Leg_R"})
        c.tracks.push_back(Track(limb, P::LocalEulerAngles, {{30, 0, 0}, {-30, 0, 0}, {30, 0, 0}}, l));
    c.tracks.push_back(Track("Body/Head", P::LocalEulerAngles, {{0, 0, 0}}, l));
    c.tracks.push_back(Track("Hips", P::LocalPosition, {{0, 0.4f, 0}}, l));
    return walk;
}

// Figures walking in place; with range(1) set, code turns every figure's head each frame (as steering does
// to objects a clip also holds), so the held pose is written again.
void BM_AnimatedFigures(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    const bool turned = state.range(1) != 0;
    std::vector<Transform*> heads;
    for (int i = 0; i < n; ++i) {
        GameObject& figure = world.CreateGameObject("Figure");
        Transform& root = figure.transform();
        Transform& body = world.CreateGameObject("Body", &root).transform();
        world.CreateGameObject("Arm_L", &body);
        world.CreateGameObject("Arm_R", &body);
        heads.push_back(&world.CreateGameObject("Head", &body).transform());
        world.CreateGameObject("Leg_L", &root);
        world.CreateGameObject("Leg_R", &root);
        world.CreateGameObject("Hips", &root);
        Animator& animator = figure.AddComponent<Animator>();
        animator.states.push_back(WalkState());
        animator.Play(0);
        animator.speed = 1.0f + 0.05f * static_cast<float>(i % 7); // not all in step
    }
    world.Step(1.0f / 60.0f);
    for (auto _ : state) {
        if (turned)
            for (Transform* head : heads) head->SetLocalRotation(Quat::Euler(0.0f, 10.0f, 0.0f));
        world.Step(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AnimatedFigures)->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMicrosecond);

} // namespace
