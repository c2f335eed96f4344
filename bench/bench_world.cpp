// The cost of the frame loop itself: many objects with an Update each, routines waiting, and figures
// playing clips.
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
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

// State 0 of a controller: a looping clip without tracks yet.
AnimatorState LoopingState(const char* name, float length) {
    AnimatorState state;
    state.stateValue = 0;
    state.clip.name = name;
    state.clip.length = length;
    state.clip.loop = true;
    return state;
}

// Plays `state` on the object, the i-th of a crowd (not all in step).
void Animate(GameObject& object, AnimatorState state, int i) {
    Animator& animator = object.AddComponent<Animator>();
    animator.states.push_back(std::move(state));
    animator.Play(0);
    animator.speed = 1.0f + 0.05f * static_cast<float>(i % 7);
}

// A walk as the shipped characters have it: the body bobs, four limbs swing about one axis, the head and
// the hips hold a pose.
AnimatorState WalkState() {
    AnimatorState walk = LoopingState("Walk", 0.8f);
    AnimationClipInfo& c = walk.clip;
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
        Animate(figure, WalkState(), i);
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

// A creature's stride as the shipped creatures have it: every bone carries a held position and a rotation,
// the body bobs, the head, the tail and the legs swing, the neck and the jaw hold a pose.
AnimatorState StrideState() {
    AnimatorState stride = LoopingState("Stride", 1.0f);
    AnimationClipInfo& c = stride.clip;
    const float l = c.length;
    using P = AnimatedProperty;
    c.tracks.push_back(Track("", P::LocalPosition, {{0, 0, 0}, {0, 0.1f, 0}, {0, 0, 0}, {0, 0.1f, 0}, {0, 0, 0}}, l));
    c.tracks.push_back(Track("", P::LocalEulerAngles, {{0, 0, 0}}, l));
    c.tracks.push_back(Track("Torso", P::LocalPosition, {{0, 2.7f, 0}}, l));
    c.tracks.push_back(Track("Torso", P::LocalEulerAngles, {{-8, 0, 0}}, l));
    c.tracks.push_back(Track("Torso/Neck", P::LocalPosition, {{0, 0.55f, 1.5f}}, l));
    c.tracks.push_back(Track("Torso/Neck", P::LocalEulerAngles, {{0, 0, 0}}, l));
    c.tracks.push_back(Track("Torso/Neck/Head", P::LocalPosition, {{0, 0.5f, 0.7f}}, l));
    c.tracks.push_back(Track("Torso/Neck/Head", P::LocalEulerAngles, {{0, 0, 0}, {6, 0, 0}, {0, 0, 0}, {6, 0, 0}, {0, 0, 0}}, l));
    c.tracks.push_back(Track("Torso/Neck/Head/Jaw", P::LocalPosition, {{0, -0.35f, 0.05f}}, l));
    c.tracks.push_back(Track("Torso/Neck/Head/Jaw", P::LocalEulerAngles, {{0, 0, 0}}, l));
    c.tracks.push_back(Track("Torso/Tail", P::LocalPosition, {{0, 0.1f, -1.5f}}, l));
    c.tracks.push_back(Track("Torso/Tail", P::LocalEulerAngles, {{0, -10, 0}, {0, 10, 0}, {0, -10, 0}}, l));
    for (const char* leg : {"LegL", "LegR"}) {
        c.tracks.push_back(Track(leg, P::LocalPosition, {{0.65f, 2.35f, -0.2f}}, l));
        c.tracks.push_back(Track(leg, P::LocalEulerAngles, {{25, 0, 0}, {-25, 0, 0}, {25, 0, 0}}, l));
    }
    return stride;
}

// A creature with the bones of the stride under `parent`, the i-th of a crowd; with `shapes` a shape on each bone.
GameObject& StridingCreature(World& world, Transform* parent, int i, bool shapes) {
    GameObject& creature = world.CreateGameObject("Creature", parent);
    Transform& root = creature.transform();
    Transform& torso = world.CreateGameObject("Torso", &root).transform();
    Transform& neck = world.CreateGameObject("Neck", &torso).transform();
    Transform& head = world.CreateGameObject("Head", &neck).transform();
    Transform* bones[] = {&torso, &neck, &head, &world.CreateGameObject("Jaw", &head).transform(),
                          &world.CreateGameObject("Tail", &torso).transform(),
                          &world.CreateGameObject("LegL", &root).transform(),
                          &world.CreateGameObject("LegR", &root).transform()};
    if (shapes)
        for (Transform* bone : bones) bone->gameObject().AddComponent<MeshRenderer>();
    Animate(creature, StrideState(), i);
    return creature;
}

// Creatures striding in place, sixteen tracks on eight bones each.
void BM_AnimatedCreatures(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) StridingCreature(world, nullptr, i, false);
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AnimatedCreatures)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same creatures with a shape on every bone, seen by a main camera: range(1) of every ten stand in its
// view, the others stroll out of it; range(2) is the culling mode of all of them.
void BM_AnimatedCreaturesInView(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    const int seen = static_cast<int>(state.range(1));
    GameObject& eye = world.CreateGameObject("Main Camera");
    eye.tag = "MainCamera";
    eye.transform().SetPosition({0, 46, -22});
    eye.transform().SetRotation(Quat::Euler(58.0f, 0.0f, 0.0f));
    eye.AddComponent<Camera>().fieldOfView = 50.0f;
    for (int i = 0; i < n; ++i) {
        // The clip moves the creature's own transform: it stands on a spot of its own.
        GameObject& spot = world.CreateGameObject("Spot");
        const bool inView = i % 10 < seen;
        spot.transform().SetPosition({static_cast<float>(i % 10) * 2.0f - 9.0f, 0.0f, inView ? 0.0f : 200.0f + static_cast<float>(i)});
        GameObject& creature = StridingCreature(world, &spot.transform(), i, true);
        creature.GetComponent<Animator>()->cullingMode = static_cast<AnimatorCullingMode>(state.range(2));
    }
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
    for (const auto& [name, value] : world.Statistics()) state.counters[name] = value;
}
BENCHMARK(BM_AnimatedCreaturesInView)
    ->Args({100, 2, static_cast<int>(AnimatorCullingMode::AlwaysAnimate)})
    ->Args({100, 2, static_cast<int>(AnimatorCullingMode::CullUpdateTransforms)})
    ->Args({100, 10, static_cast<int>(AnimatorCullingMode::CullUpdateTransforms)})
    ->Unit(benchmark::kMicrosecond);

} // namespace
