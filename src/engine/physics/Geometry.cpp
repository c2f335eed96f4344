/*
 * Tests world-space shapes against each other and against points and rays, keeping no state
 * between calls. A sphere is handled as a segment of zero length, so spheres and capsules share
 * the code for a segment with a radius, while boxes are tested in a box's own frame. Overlap picks
 * the routine by shape kind and keeps one convention throughout: the normal points from the second
 * shape towards the first. With a null result pointer the routines stop at the yes or no answer. A
 * false answer leaves the Penetration untouched, and a positive tolerance lets shapes a small gap
 * apart count as touching, with a negative depth.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chiefdom {

ColliderShape ColliderShape::Sphere(const Vector3& c, float r) {
    ColliderShape s;
    s.kind = Kind::Sphere;
    // Both ends sit on the centre, which is what lets the segment routines take a sphere without a
    // case of their own.
    s.center = s.p0 = s.p1 = c;
    s.radius = r;
    return s;
}

ColliderShape ColliderShape::Capsule(const Vector3& a, const Vector3& b, float r) {
    ColliderShape s;
    s.kind = Kind::Capsule;
    s.p0 = a;
    s.p1 = b;
    // The midpoint is needed later: contact code uses it to choose a push direction when two cores
    // cross.
    s.center = (a + b) * 0.5f;
    s.radius = r;
    return s;
}

// The rotation should be a unit quaternion, because bounds and the box tests turn it into a matrix
// with mat3_cast, which does not normalise.
ColliderShape ColliderShape::Box(const Vector3& c, const Quaternion& rot, const Vector3& half) {
    ColliderShape s;
    s.kind = Kind::Box;
    s.center = s.p0 = s.p1 = c;
    s.rotation = rot;
    s.halfExtents = half;
    return s;
}

Bounds ColliderShape::bounds() const {
    // The box around a segment is the box around its two ends, grown by the radius on each side.
    if (kind != Kind::Box) {
        Vector3 r(radius);
        return {glm::min(p0, p1) - r, glm::max(p0, p1) + r};
    }
    if (axisAligned()) return {center - halfExtents, center + halfExtents};
    glm::mat3 m = glm::mat3_cast(rotation);
    Vector3 e(0.0f);
    // Each world extent sums what the three turned half-extents add along that world axis; glm
    // stores columns first, so m[j][i] is component i of the box's axis j. Half-extents (2, 1, 1)
    // turned 45 degrees about y reach 0.707 * 2 + 0.707 * 1, about 2.12, along x and stay 1 along
    // y.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * halfExtents[j];
    return {center - e, center + e};
}

namespace geometry {

namespace {

// Compared with squared lengths as well as direction components. As a squared length it makes a
// segment shorter than about 0.0003 count as a point.
constexpr float kEps = 1e-7f;

// Normalises `v`, or returns the fallback when it is too short to divide by. A NaN length fails
// the comparison too and so also gives the fallback.
Vector3 SafeNormal(const Vector3& v, const Vector3& fallback) {
    float len = glm::length(v);
    return len > 1e-6f ? v / len : fallback;
}

// Any unit vector at right angles to `axis`.
Vector3 Perpendicular(const Vector3& axis) {
    // The helper axis must not be nearly parallel to `axis`, or the cross product would shrink
    // towards zero; y serves unless `axis` is already close to it.
    Vector3 other = std::fabs(axis.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    return SafeNormal(glm::cross(axis, other), Vector3(1, 0, 0));
}

// Parameter in [0,1] of the point of segment a + t*d nearest to the box [-h, h]. The squared
// distance is a convex piecewise quadratic in t, with pieces split where a coordinate crosses a face.
float SegmentBoxClosestT(const Vector3& a, const Vector3& d, const Vector3& h) {
    // Room for the two ends plus two face crossings on each of three axes.
    float ts[8];
    int n = 0;
    ts[n++] = 0.0f;
    ts[n++] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // A coordinate that hardly changes along the segment has no useful crossing, and dividing
        // by it would blow up.
        if (std::fabs(d[i]) < kEps) continue;
        for (float face : {-h[i], h[i]}) {
            float t = (face - a[i]) / d[i];
            if (t > 0.0f && t < 1.0f) ts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i) // at most eight values
        for (int j = i; j > 0 && ts[j - 1] > ts[j]; --j) std::swap(ts[j - 1], ts[j]);
    auto dist2 = [&](float t) {
        Vector3 p = a + d * t;
        Vector3 q = glm::clamp(p, -h, h);
        Vector3 diff = p - q;
        return glm::dot(diff, diff);
    };
    // Starting from t = 0 and replacing it only by something strictly nearer means the result is
    // never farther than the first end. SegmentBox relies on this for its early answer.
    float bestT = 0.0f;
    float best = dist2(0.0f);
    for (int k = 0; k + 1 < n; ++k) {
        float t0 = ts[k], t1 = ts[k + 1];
        if (t1 - t0 < 1e-9f) continue;
        // No face is crossed inside a piece, so its midpoint tells which faces the whole piece
        // lies beyond. Only those axes add to the distance.
        Vector3 mid = a + d * ((t0 + t1) * 0.5f);
        float num = 0.0f, den = 0.0f;
        for (int i = 0; i < 3; ++i) {
            float c;
            if (mid[i] > h[i]) c = h[i];
            else if (mid[i] < -h[i]) c = -h[i];
            else continue;
            num += d[i] * (a[i] - c);
            den += d[i] * d[i];
        }
        // Setting the derivative to zero gives t = -num / den. With a = (-3, 2, 0), d = (6, 0, 0)
        // and h = (1, 1, 1), the first piece runs from 0 to 1/3 and gives 12 / 36 = 1/3. In the
        // next piece den is 0, as the distance is constant there, so its start will do.
        float t = den > 0.0f ? Mathf::Clamp(-num / den, t0, t1) : t0;
        float v = dist2(t);
        if (v < best) {
            best = v;
            bestT = t;
        }
        float v1 = dist2(t1);
        if (v1 < best) {
            best = v1;
            bestT = t1;
        }
    }
    return bestT;
}

// Finds the nearest points of the two cores and compares their gap with the summed radii. Squared
// values are compared first, so pairs that are apart cost no square root.
bool SegmentSegment(const ColliderShape& a, const ColliderShape& b, Penetration* out, float tolerance) {
    float s, t;
    Vector3 ca, cb;
    ClosestSegmentSegment(a.p0, a.p1, b.p0, b.p1, s, t, ca, cb);
    Vector3 diff = ca - cb;
    float d2 = glm::dot(diff, diff);
    float reach = a.radius + b.radius + tolerance;
    if (d2 > reach * reach) return false;
    if (!out) return true;
    float d = std::sqrt(d2);
    Vector3 n;
    if (d > 1e-6f) {
        n = diff / d;
    } else {
        // The cores cross: push apart across the first segment, or by the centres.
        Vector3 byCentres = a.center - b.center;
        Vector3 axis = SafeNormal(a.p1 - a.p0, SafeNormal(b.p1 - b.p0, Vector3(0, 1, 0)));
        Vector3 across = byCentres - axis * glm::dot(byCentres, axis);
        n = glm::length(across) > 1e-6f ? glm::normalize(across) : Perpendicular(axis);
        // Two spheres get here only with centres within 1e-6 of each other, so the fallback
        // applies and the push is straight up.
        if (a.kind == ColliderShape::Kind::Sphere && b.kind == ColliderShape::Kind::Sphere)
            n = SafeNormal(byCentres, Vector3(0, 1, 0));
    }
    out->normal = n;
    // Radii of 0.5 each with cores 0.8 apart give a depth of 0.2. Cores 1.1 apart, let through by
    // a tolerance, give a depth of -0.1 and a distance of 0.1.
    out->depth = a.radius + b.radius - d;
    out->distance = std::max(0.0f, -out->depth);
    out->point = cb + n * b.radius;
    return true;
}

// Segment shape `a` against box `box`; the normal points from the box towards `a`.
bool SegmentBox(const ColliderShape& a, const ColliderShape& box, Penetration* out, float tolerance) {
    const Vector3& h = box.halfExtents;
    if (!out) {
        // Only whether they meet: an unturned box (the ground, most walls) needs no turning into its frame,
        // and a sphere's segment is one point, whose nearest point of the box is its clamp. Both give what
        // the general walk below gives (up to the sign of a zero).
        const Quaternion& r = box.rotation;
        // A quaternion and its negation describe the same rotation, so w may be 1 or -1.
        const bool unturned = r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && (r.w == 1.0f || r.w == -1.0f);
        const Quaternion inv = unturned ? Quaternion(1, 0, 0, 0) : glm::inverse(r);
        const Vector3 la = unturned ? a.p0 - box.center : inv * (a.p0 - box.center);
        // Written as a negated "greater than" to mirror the rejection test of the full path, so
        // that a NaN distance gets the same answer with or without `out`.
        const bool endMeets = !(glm::length(la - glm::clamp(la, -h, h)) > a.radius + tolerance);
        // The walk never ends farther than its first end: a capsule standing on the ground meets it there.
        if (endMeets || a.kind == ColliderShape::Kind::Sphere) return endMeets;
        const Vector3 lb = unturned ? a.p1 - box.center : inv * (a.p1 - box.center);
        const Vector3 d = lb - la;
        const Vector3 p = la + d * SegmentBoxClosestT(la, d, h);
        return !(glm::length(p - glm::clamp(p, -h, h)) > a.radius + tolerance);
    }
    Quaternion inv = glm::inverse(box.rotation);
    // In the box's frame the box spans -h to h, so its nearest point is a plain clamp.
    Vector3 la = inv * (a.p0 - box.center);
    Vector3 lb = inv * (a.p1 - box.center);
    Vector3 d = lb - la;
    float t = SegmentBoxClosestT(la, d, h);
    Vector3 p = la + d * t;
    Vector3 q = glm::clamp(p, -h, h);
    Vector3 diff = p - q;
    float dist = glm::length(diff);
    if (dist > a.radius + tolerance) return false;
    if (!out) return true;
    Vector3 nLocal;
    Vector3 pointLocal;
    float depth;
    if (dist > 1e-6f) {
        nLocal = diff / dist;
        depth = a.radius - dist;
        pointLocal = q;
    } else {
        // The core reaches into the box: leave through the face that needs the shortest push.
        depth = std::numeric_limits<float>::max();
        int axis = 1;
        float sign = 1.0f;
        for (int i = 0; i < 3; ++i) {
            float lo = std::min(la[i], lb[i]);
            float hi = std::max(la[i], lb[i]);
            // The push must carry the segment's lowest end, radius included, past the upper face.
            // With h = 1, ends at 0.5 and 0.9 and radius 0.2, `up` is 1 - 0.5 + 0.2 = 0.7 and
            // `down` is 0.9 + 1 + 0.2 = 2.1, so this axis offers 0.7 upwards.
            float up = h[i] - lo + a.radius;
            float down = hi + h[i] + a.radius;
            if (up < depth) {
                depth = up;
                axis = i;
                sign = 1.0f;
            }
            if (down < depth) {
                depth = down;
                axis = i;
                sign = -1.0f;
            }
        }
        nLocal = Vector3(0.0f);
        nLocal[axis] = sign;
        pointLocal = q;
        pointLocal[axis] = sign * h[axis];
    }
    out->normal = box.rotation * nLocal;
    out->depth = depth;
    out->distance = std::max(0.0f, dist - a.radius);
    out->point = box.rotation * pointLocal + box.center;
    return true;
}

// Separating axes in a's frame: three faces of each box and the nine edge crossings.
bool BoxBox(const ColliderShape& a, const ColliderShape& b, Penetration* out, float tolerance) {
    if (a.axisAligned() && b.axisAligned()) {
        // Unturned boxes (the ground, most walls): their bounds are exact.
        const Vector3 overlap = glm::min(a.center + a.halfExtents, b.center + b.halfExtents) -
                                glm::max(a.center - a.halfExtents, b.center - b.halfExtents);
        if (overlap.x < -tolerance || overlap.y < -tolerance || overlap.z < -tolerance) return false;
        if (!out) return true;
        int axis = 0;
        // The axis with the least overlap wins, the lower index on a tie. Half-extents of 1 with
        // centres 1.5 apart in x overlap by 0.5 there and by 2 in y and z, so the normal lies
        // along x.
        for (int i = 1; i < 3; ++i)
            if (overlap[i] < overlap[axis]) axis = i;
        out->normal = Vector3(0.0f);
        out->normal[axis] = a.center[axis] >= b.center[axis] ? 1.0f : -1.0f;
        out->depth = overlap[axis];
        out->distance = std::max(0.0f, -overlap[axis]);
        Vector3 pb = ClosestPoint(b, a.center);
        Vector3 pa = ClosestPoint(a, pb);
        out->point = (pa + pb) * 0.5f;
        return true;
    }
    const glm::mat3 ma = glm::mat3_cast(a.rotation);
    const glm::mat3 mb = glm::mat3_cast(b.rotation);
    const Vector3& ea = a.halfExtents;
    const Vector3& eb = b.halfExtents;
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(ma[i], mb[j]);
            // The small addition keeps rounding from inventing a separating axis when edges are
            // nearly parallel and their cross product is close to zero. It widens the projected
            // radii slightly.
            AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
        }
    const Vector3 d = b.center - a.center;
    const float t[3] = {glm::dot(d, ma[0]), glm::dot(d, ma[1]), glm::dot(d, ma[2])};

    float bestDepth = std::numeric_limits<float>::max();
    Vector3 bestAxis(0, 1, 0); // in a's frame, pointing from a towards b
    // `sep` is the centre distance along the axis, `len` the axis length (crossings are not unit).
    auto consider = [&](float ra, float rb, float sep, float len, const Vector3& axisLocal) {
        // For an edge crossing, `ra`, `rb` and `sep` are all scaled by the axis length, so the
        // tolerance is scaled to match and the depth is divided by it before axes are compared.
        if (std::fabs(sep) > ra + rb + tolerance * len) return false;
        if (out && len > 1e-5f) {
            float depth = (ra + rb - std::fabs(sep)) / len;
            if (depth < bestDepth) {
                bestDepth = depth;
                bestAxis = (sep >= 0.0f ? axisLocal : -axisLocal) / len;
            }
        }
        return true;
    };
    // One separating axis settles the answer, so each loop may return early. Face axes go first
    // and win ties, because a later axis must be strictly shallower.
    for (int i = 0; i < 3; ++i) {
        float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        Vector3 axis(0.0f);
        axis[i] = 1.0f;
        if (!consider(ea[i], rb, t[i], 1.0f, axis)) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        float sep = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (!consider(ra, eb[j], sep, 1.0f, Vector3(R[0][j], R[1][j], R[2][j]))) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Axis a_i x b_j, written in a's frame.
            Vector3 axis(0.0f);
            axis[i1] = -R[i2][j];
            axis[i2] = R[i1][j];
            const float len = glm::length(axis);
            if (len < 1e-5f) continue; // parallel edges: the face axes decide
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            float sep = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (!consider(ra, rb, sep, len, axis)) return false;
        }
    }
    if (!out) return true;
    out->normal = -(ma * bestAxis); // from b towards a
    out->depth = bestDepth;
    out->distance = std::max(0.0f, -bestDepth);
    Vector3 pb = ClosestPoint(b, a.center);
    Vector3 pa = ClosestPoint(a, pb);
    out->point = (pa + pb) * 0.5f;
    return true;
}

// Solves for the nearer root, and needs a unit `d`. A ray from (-3, 0, 0) along +x at a unit
// sphere on the origin has b = -3 and cc = 8, so disc is 1 and t is 3 - 1 = 2.
bool RaySphere(const Vector3& c, float r, const Vector3& o, const Vector3& d, float& t) {
    Vector3 m = o - c;
    float b = glm::dot(m, d);
    float cc = glm::dot(m, m) - r * r;
    if (cc <= 0.0f) return false; // starts inside
    if (b > 0.0f) return false;   // pointing away
    float disc = b * b - cc;
    if (disc < 0.0f) return false;
    t = -b - std::sqrt(disc);
    return t >= 0.0f;
}

} // namespace

// Solves for the nearest points of the two infinite lines, then brings the parameters back into
// [0, 1]. Segments of nearly zero length are handled first, since `a` and `e` are divisors below.
void ClosestSegmentSegment(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2, float& s,
                           float& t, Vector3& c1, Vector3& c2) {
    Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    if (a <= kEps && e <= kEps) {
        s = t = 0.0f;
    } else if (a <= kEps) {
        s = 0.0f;
        t = Mathf::Clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = glm::dot(d1, r);
        if (e <= kEps) {
            t = 0.0f;
            s = Mathf::Clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = glm::dot(d1, d2);
            float denom = a * e - b * b;
            // Parallel segments have no single nearest pair, so s starts at 0 and t follows from
            // it.
            s = denom > kEps ? Mathf::Clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Clamping t moves the point on the second segment, so s has to be worked out again
            // for that end; keeping the old s could miss the nearest point.
            if (t < 0.0f) {
                t = 0.0f;
                s = Mathf::Clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Mathf::Clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    Vector3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    if (len2 <= kEps) return a;
    float t = Mathf::Clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

bool Overlap(const ColliderShape& a, const ColliderShape& b, Penetration* out, float tolerance) {
    if (!a.isBox() && !b.isBox()) return SegmentSegment(a, b, out, tolerance);
    if (!a.isBox()) return SegmentBox(a, b, out, tolerance);
    if (!b.isBox()) {
        if (!SegmentBox(b, a, out, tolerance)) return false;
        // SegmentBox points its normal from the box to the segment shape, but here the box is the
        // first shape, so the direction is turned round.
        if (out) out->normal = -out->normal;
        return true;
    }
    return BoxBox(a, b, out, tolerance);
}

Vector3 ClosestPoint(const ColliderShape& s, const Vector3& p) {
    if (s.isBox()) {
        Quaternion inv = glm::inverse(s.rotation);
        Vector3 local = glm::clamp(inv * (p - s.center), -s.halfExtents, s.halfExtents);
        return s.rotation * local + s.center;
    }
    Vector3 c = ClosestPointOnSegment(s.p0, s.p1, p);
    Vector3 v = p - c;
    float len = glm::length(v);
    // Returning here for inside points also keeps the division below away from a zero length.
    if (len <= s.radius) return p;
    return c + v * (s.radius / len);
}

// Read `t` and `normal` only after a true result: a sphere hit beyond maxDistance still writes
// `t`.
bool Raycast(const ColliderShape& s, const Vector3& origin, const Vector3& dir, float maxDistance, float& t,
             Vector3& normal) {
    if (s.kind == ColliderShape::Kind::Sphere) {
        if (!RaySphere(s.center, s.radius, origin, dir, t) || t > maxDistance) return false;
        normal = SafeNormal(origin + dir * t - s.center, -dir);
        return true;
    }
    if (s.kind == ColliderShape::Kind::Capsule) {
        // Checked against the whole capsule, because a start inside the straight part may lie
        // outside both end spheres, whose own checks would not notice it.
        Vector3 core = ClosestPointOnSegment(s.p0, s.p1, origin);
        if (glm::distance(core, origin) <= s.radius) return false;
        float best = std::numeric_limits<float>::max();
        float ts;
        if (RaySphere(s.p0, s.radius, origin, dir, ts)) best = std::min(best, ts);
        if (RaySphere(s.p1, s.radius, origin, dir, ts)) best = std::min(best, ts);
        Vector3 axis = s.p1 - s.p0;
        float len = glm::length(axis);
        if (len > 1e-6f) {
            Vector3 u = axis / len;
            Vector3 o = origin - s.p0;
            // Removing the part along the axis reduces the side surface to a circle, giving a
            // quadratic in t. A ray parallel to the axis leaves qa near 0 and can only enter
            // through an end sphere.
            Vector3 od = o - u * glm::dot(o, u);
            Vector3 dd = dir - u * glm::dot(dir, u);
            float qa = glm::dot(dd, dd);
            if (qa > kEps) {
                float qb = 2.0f * glm::dot(od, dd);
                float qc = glm::dot(od, od) - s.radius * s.radius;
                float disc = qb * qb - 4.0f * qa * qc;
                if (disc >= 0.0f) {
                    float tc = (-qb - std::sqrt(disc)) / (2.0f * qa);
                    // The quadratic describes an endless cylinder; hits past either end of the
                    // core are dropped and left to the end spheres.
                    float along = glm::dot(o + dir * tc, u);
                    if (tc >= 0.0f && along >= 0.0f && along <= len) best = std::min(best, tc);
                }
            }
        }
        if (best > maxDistance) return false;
        t = best;
        Vector3 hit = origin + dir * t;
        normal = SafeNormal(hit - ClosestPointOnSegment(s.p0, s.p1, hit), -dir);
        return true;
    }
    Quaternion inv = glm::inverse(s.rotation);
    Vector3 o = inv * (origin - s.center);
    Vector3 d = inv * dir;
    const Vector3& h = s.halfExtents;
    float tNear = -std::numeric_limits<float>::max();
    float tFar = std::numeric_limits<float>::max();
    int nearAxis = -1;
    float nearSign = 0.0f;
    // Narrows the ray to the stretch lying between all three pairs of faces: the latest entry and
    // the earliest exit. If the entry comes after the exit, the ray misses.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < kEps) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        float sign = -1.0f; // entering through the -h face
        // A ray heading towards -axis meets the +h face first. With h = 1, o = 3 and d = -1 the
        // values are 4 and 2, so they swap and the entry is 2 with sign +1.
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1.0f;
        }
        if (t1 > tNear) {
            tNear = t1;
            nearAxis = i;
            nearSign = sign;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    // A negative entry means the box is behind the ray or the start is inside it, and neither
    // counts as a hit.
    if (nearAxis < 0 || tFar < 0.0f || tNear < 0.0f || tNear > maxDistance) return false;
    t = tNear;
    Vector3 n(0.0f);
    n[nearAxis] = nearSign;
    normal = s.rotation * n;
    return true;
}

} // namespace geometry
} // namespace chiefdom
