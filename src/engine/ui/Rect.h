#pragma once
// An axis-aligned rectangle: position of the lower-left corner and size (y up, as screens and
// interface rectangles are measured here).
#include "engine/core/Math.h"

namespace chiefdom {

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static Rect MinMax(const Vector2& min, const Vector2& max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }

    Vector2 position() const { return {x, y}; }
    Vector2 size() const { return {width, height}; }
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }

    // Edges count as inside; a rectangle with a negative size contains what lies between its edges.
    bool Contains(const Vector2& p) const {
        const float x0 = width < 0 ? x + width : x, x1 = width < 0 ? x : x + width;
        const float y0 = height < 0 ? y + height : y, y1 = height < 0 ? y : y + height;
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    }
    // The point at normalized coordinates (0,0 lower left, 1,1 upper right).
    Vector2 PointAt(const Vector2& normalized) const { return {x + width * normalized.x, y + height * normalized.y}; }

    bool operator==(const Rect&) const = default;

    template <class V>
    void Reflect(V& v) {
        v("x", x);
        v("y", y);
        v("width", width);
        v("height", height);
    }
};

} // namespace chiefdom
