// PDomain: regions from which emitters draw random points and against which points are
// tested: box, sphere, cylinder (the emitter model's three shapes), point, line, cone and a
// Gaussian blob. generate() draws from the system's PSRandom; the blob's within() draws from
// platform::Rand. Owned through plain pointers by their holder (the emitter model).
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"
#include "engine/ps/PSRandom.h"

namespace vantry {
namespace ps {

enum E_PDOMAIN_TYPE
{
    EPD_BOX = 0,
    EPD_SPHERE = 1,
    EPD_CYLINDER = 2,
    EPD_POINT = 3,
    EPD_LINE = 4,
    EPD_CONE = 5,
    EPD_BLOB = 6,
};

class PDomain
{
public:
    virtual ~PDomain() {}
    virtual bool within(const core::vector3df& q) const = 0;
    virtual core::vector3df generate(PSRandom& random) const = 0;
    virtual void transform(const core::CMatrix4<f32>& m) = 0;
    // The box's edge sum, the length of a line, a volume or shell area, 1 for point and blob.
    virtual f32 size() const = 0;
    virtual int getType() const = 0;
    // A new domain of the same kind and fields; the caller owns it.
    virtual PDomain* copy() const = 0;
};

// m applied to a point (with translation) and to a direction (without).
core::vector3df transformPoint(const core::CMatrix4<f32>& m, const core::vector3df& p);
core::vector3df transformDirection(const core::CMatrix4<f32>& m, const core::vector3df& d);

class PDPoint : public PDomain
{
public:
    explicit PDPoint(const core::vector3df& p) : P(p) {}
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return 1.0f; }
    int getType() const override { return EPD_POINT; }
    PDomain* copy() const override { return new PDPoint(*this); }

    core::vector3df P;
};

class PDLine : public PDomain
{
public:
    PDLine(const core::vector3df& p0, const core::vector3df& p1);
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return Length; }
    int getType() const override { return EPD_LINE; }
    PDomain* copy() const override { return new PDLine(*this); }

    core::vector3df P0, Vec, UnitDir;
    f32 Length = 0;
};

class PDBox : public PDomain
{
public:
    // The box between two corners in any order.
    PDBox(const core::vector3df& a, const core::vector3df& b);
    // A box of edges sx, sy, sz centred on the origin.
    PDBox(f32 sx, f32 sy, f32 sz);
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    // Rebuilds the box from its extents through m, so a repeated call gives the same box.
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return Size; }
    int getType() const override { return EPD_BOX; }
    PDomain* copy() const override { return new PDBox(*this); }

    core::vector3df P0, P1, Dif;
    f32 Size = 0;
    core::vector3df Extents, U, V, W;

private:
    void setEdges();
};

// Radii, their squares and difference, the shell flag: shared by cylinder, cone and sphere.
struct SPDRadii
{
    void set(f32 r0, f32 r1);
    f32 Outer = 0, Inner = 0, OuterSq = 0, InnerSq = 0, Dif = 0;
    bool ThinShell = false;
};

class PDCylinder : public PDomain
{
public:
    PDCylinder(const core::vector3df& e0, const core::vector3df& e1, f32 r0, f32 r1);
    // An upright solid cylinder of height h centred on the origin.
    PDCylinder(f32 h, f32 r);
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    // Rebuilds the upright cylinder from its height through m (general cylinders have no
    // height and are moved as they are).
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return Size; }
    int getType() const override { return EPD_CYLINDER; }
    PDomain* copy() const override { return new PDCylinder(*this); }

    core::vector3df Apex, Axis, U, V;
    SPDRadii R;
    f32 RadiusDiffInvSq = 0; // inverse squared axis length
    f32 Size = 0;
    f32 Height = 0;
    bool Upright = false;

private:
    void setAxis(const core::vector3df& base, const core::vector3df& axis);
};

class PDCone : public PDomain
{
public:
    PDCone(const core::vector3df& apex, const core::vector3df& baseCentre, f32 r0, f32 r1);
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    // The cone keeps its place: nothing in the engine moves one.
    void transform(const core::CMatrix4<f32>&) override {}
    f32 size() const override { return Size; }
    int getType() const override { return EPD_CONE; }
    PDomain* copy() const override { return new PDCone(*this); }

    core::vector3df Apex, Axis, U, V;
    SPDRadii R;
    f32 InvAxisSq = 0;
    f32 Size = 0;
};

class PDSphere : public PDomain
{
public:
    PDSphere(const core::vector3df& c, f32 r0, f32 r1);
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return Size; }
    int getType() const override { return EPD_SPHERE; }
    PDomain* copy() const override { return new PDSphere(*this); }

    core::vector3df Centre;
    SPDRadii R;
    f32 Size = 0;
};

class PDBlob : public PDomain
{
public:
    PDBlob(const core::vector3df& c, f32 sigma);
    // A random test against the Gaussian density (15-bit platform::Rand draws).
    bool within(const core::vector3df& q) const override;
    core::vector3df generate(PSRandom& random) const override;
    void transform(const core::CMatrix4<f32>& m) override;
    f32 size() const override { return 1.0f; }
    int getType() const override { return EPD_BLOB; }
    PDomain* copy() const override { return new PDBlob(*this); }

    core::vector3df Centre;
    f32 Sigma = 0, ScaleExp = 0, ScaleNorm = 0;
};

} // namespace ps
} // namespace vantry
