// A triangle selector over a plain list of world triangles, for collision tests and benchmarks
// (the engine has no selector of its own). Box queries return the triangles whose own box
// overlaps the query box, in list order; a transform is applied to each triangle written.
#pragma once

#include "engine/scene/ITriangleSelector.h"

#include <vector>

namespace vantry {
namespace test {

class CTriangleListSelector : public scene::ITriangleSelector
{
public:
    CTriangleListSelector() = default;
    explicit CTriangleListSelector(std::vector<core::triangle3df> triangles)
        : Triangles(std::move(triangles))
    {
    }

    void add(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c)
    {
        Triangles.push_back(core::triangle3df(a, b, c));
    }
    // Two triangles (a, b, c) and (a, c, d) of a flat quad. Collision queries take a triangle's
    // front as the side of (c - a) x (b - a): both triangles face that way.
    void addQuad(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c,
                 const core::vector3df& d)
    {
        add(a, b, c);
        add(a, c, d);
    }

    s32 getTriangleTotal() const override { return s32(Triangles.size()); }
    void getTriangles(core::triangle3df* out, s32 capacity, s32& outCount,
                      const core::CMatrix4<f32>* transform) const override
    {
        outCount = 0;
        for (const core::triangle3df& t : Triangles)
            if (outCount < capacity)
                out[outCount++] = transformed(t, transform);
    }
    void collectTrianglesNearBox(core::triangle3df* out, s32 capacity, s32& outCount,
                                 const core::aabbox3df& box,
                                 const core::CMatrix4<f32>* transform) const override
    {
        ++BoxQueries;
        outCount = 0;
        for (const core::triangle3df& t : Triangles) {
            if (outCount >= capacity)
                break;
            core::aabbox3df tb(t.pointA);
            tb.addInternalPoint(t.pointB);
            tb.addInternalPoint(t.pointC);
            if (tb.MinEdge.X > box.MaxEdge.X || tb.MinEdge.Y > box.MaxEdge.Y ||
                tb.MinEdge.Z > box.MaxEdge.Z || tb.MaxEdge.X < box.MinEdge.X ||
                tb.MaxEdge.Y < box.MinEdge.Y || tb.MaxEdge.Z < box.MinEdge.Z)
                continue;
            out[outCount++] = transformed(t, transform);
        }
    }

    std::vector<core::triangle3df> Triangles;
    mutable int BoxQueries = 0;

private:
    static core::triangle3df transformed(core::triangle3df t, const core::CMatrix4<f32>* m)
    {
        if (m) {
            m->transformVect(t.pointA);
            m->transformVect(t.pointB);
            m->transformVect(t.pointC);
        }
        return t;
    }
};

} // namespace test
} // namespace vantry
