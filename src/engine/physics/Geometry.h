#pragma once
// Exact tests between world shapes: overlap, penetration, closest points and rays.
#include "engine/physics/Shape.h"

namespace chiefdom::geometry {

// How to push shape `a` out of shape `b`: move `a` by normal * depth.
struct Penetration {
    Vector3 normal{0.0f, 1.0f, 0.0f}; // unit, from b towards a
    float depth = 0.0f;              // > 0 while they overlap
    Vector3 point{0.0f};             // a point where they touch (approximate for two boxes)
    float distance = 0.0f;           // gap between the surfaces when apart (0 when overlapping)
};

// True when the shapes overlap or touch within `tolerance`; fills `out` when given.
bool Overlap(const ColliderShape& a, const ColliderShape& b, Penetration* out = nullptr, float tolerance = 0.0f);

// The point of the shape nearest to `p` (`p` itself when inside).
Vector3 ClosestPoint(const ColliderShape& s, const Vector3& p);

// The first entry of a ray (unit direction) into the shape within maxDistance. A ray that starts
// inside the shape does not hit it.
bool Raycast(const ColliderShape& s, const Vector3& origin, const Vector3& dir, float maxDistance, float& t,
             Vector3& normal);

// Closest points between segments [p1,q1] and [p2,q2]: parameters s, t and the points.
void ClosestSegmentSegment(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2, float& s,
                           float& t, Vector3& c1, Vector3& c2);
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);

} // namespace chiefdom::geometry
