#include "game/app/GameUtils.h"

std::uint32_t g_nRandomSeed = 0;

namespace {

int Step()
{
    g_nRandomSeed = g_nRandomSeed * 1664525u + 1013904223u;
    return int(g_nRandomSeed >> 16);
}

} // namespace

int getRand()
{
    return Step();
}

int getRand(int low, int high)
{
    Step();
    const int r = Step();
    if (high <= low)
        return low;
    const std::int64_t range = std::int64_t(high) - low + 1;
    return int(low + r % range);
}

float getRand(float low, float high)
{
    const int r = Step();
    return low + (high - low) * float(r) * 1.5259022e-5f;
}

int random(int low, int high)
{
    const std::int64_t range = std::int64_t(high) - low;
    if (range < 1)
        return 0;
    return int(low + Step() % range);
}

int random(int n)
{
    if (n < 1)
        return 0;
    return Step() % n;
}

bool EqualsVector3d(const vantry::core::vector3d<float>& a, const vantry::core::vector3d<float>& b,
                    float tolerance)
{
    return a.X - 0.1f <= b.X && b.X <= a.X + 0.1f && a.Y - 0.1f <= b.Y && b.Y <= a.Y + 0.1f &&
           a.Z - tolerance <= b.Z && b.Z <= a.Z + tolerance;
}

void GetRotationFromVectorToVector(const vantry::core::vector3d<float>& from,
                                   const vantry::core::vector3d<float>& to,
                                   vantry::core::CMatrix4<float>& out)
{
    typedef vantry::core::vector3d<float> V;
    const float e = from.dotProduct(to);
    if (double(e) >= 0.9999) {
        out.makeIdentity();
        return;
    }
    float m[9];
    if (double(e) <= -0.9999) {
        V a = from.crossProduct(V(1.0f, 0.0f, 0.0f));
        if (double(a.getLengthSQ()) < 0.0001)
            a = from.crossProduct(V(0.0f, 1.0f, 0.0f));
        a.normalize();
        const V b = from.crossProduct(a);
        const float* bv = &b.X;
        const float* fv = &from.X;
        const float* av = &a.X;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r * 3 + c] = bv[r] * bv[c] - fv[r] * fv[c] - av[r] * av[c];
    } else {
        const V w = to.crossProduct(from);
        const float h = (1.0f - e) / w.dotProduct(w);
        m[0] = e + h * w.X * w.X;
        m[4] = e + h * w.Y * w.Y;
        m[8] = e + h * w.Z * w.Z;
        m[1] = h * w.X * w.Y - w.Z;
        m[3] = h * w.X * w.Y + w.Z;
        m[2] = h * w.X * w.Z + w.Y;
        m[6] = h * w.X * w.Z - w.Y;
        m[5] = h * w.Y * w.Z - w.X;
        m[7] = h * w.Y * w.Z + w.X;
    }
    // Row r, column c of the rotation is element r * 4 + c of the matrix.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[unsigned(r * 4 + c)] = m[r * 3 + c];
    out.setIdentityFlag(false);
}
