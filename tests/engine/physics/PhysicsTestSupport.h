/*
 * Gives the physics tests a world with a clean start, short builders for objects and colliders,
 * and a log of contact messages. Recorders on any object write to one static log, which tests read
 * in place or take and empty after a step. Because that log and the physics settings are shared by
 * the whole process, the fixture resets them around each test.
 */
#pragma once
// Small helpers for the physics tests: a contact recorder and shape builders.
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace chiefdom::physics_test {

// Every contact message as "<receiver object>.<Enter|Exit|Collision>(<other object>)", in order.
inline std::vector<std::string>& Contacts() {
    static std::vector<std::string> log;
    return log;
}

class ContactRecorder : public Component {
public:
    std::function<void(Collider&)> onEnter; // runs after the entry is logged
    std::vector<Collision> collisions;

    void OnTriggerEnter(Collider& other) override {
        Contacts().push_back(name() + ".Enter(" + other.name() + ")");
        // Runs inside the physics step, so a handler that destroys objects does so in the middle
        // of it.
        if (onEnter) onEnter(other);
    }
    void OnTriggerExit(Collider& other) override { Contacts().push_back(name() + ".Exit(" + other.name() + ")"); }
    void OnCollisionEnter(Collision& c) override {
        Contacts().push_back(name() + ".Collision(" + c.gameObject->name + ")");
        collisions.push_back(c);
    }
};

using Lines = std::vector<std::string>;

struct PhysicsFixture : testing::Test {
    // A fixture that overrides this must call it first, or it starts with the messages and layer
    // matrix of an earlier test.
    void SetUp() override {
        Contacts().clear();
        Physics::ResetLayerCollisionMatrix();
    }
    void TearDown() override {
        Physics::ResetLayerCollisionMatrix();
        Physics::queriesHitTriggers = true;
    }

    // One frame holding exactly one physics step.
    void Step() { world.Step(Time::fixedDeltaTime); }
    Lines TakeContacts() {
        Lines out = Contacts();
        Contacts().clear();
        return out;
    }

    GameObject& Object(const std::string& name, const Vector3& at, Transform* parent = nullptr) {
        GameObject& g = world.CreateGameObject(name, parent);
        // Sets the world position even under a parent; set the local position afterwards to place
        // a child relative to it.
        g.transform().SetPosition(at);
        return g;
    }
    SphereCollider& Sphere(GameObject& g, float radius, bool trigger = false) {
        auto& c = g.AddComponent<SphereCollider>();
        c.radius = radius;
        c.isTrigger = trigger;
        return c;
    }
    BoxCollider& Box(GameObject& g, const Vector3& size, bool trigger = false) {
        auto& c = g.AddComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return c;
    }
    ContactRecorder& Recorder(GameObject& g) { return g.AddComponent<ContactRecorder>(); }

    World world;
};

} // namespace chiefdom::physics_test
