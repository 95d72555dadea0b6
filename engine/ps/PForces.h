// The forces of the particle framework: gravity, wind and deflector, each reading its values
// live from the parameter block of the force node that made it, so a change of the node's
// values or place takes effect at the next step. A force shares ownership of its block: when
// the node goes first, the block keeps the node's last transform (see SForceBlock::detach) and
// the force goes on with the last values instead of reading freed memory.
// PForceProxy<T, F> joins the force interface with a force kind. Main thread only.
#pragma once

#include "engine/ps/IParticleContext.h"

#include <memory>

namespace vantry {
namespace ps {

// The head of every parameter block: the transform the force works in.
struct SForceBlock
{
    const core::CMatrix4<f32>* Transform = nullptr;
    core::CMatrix4<f32> Kept;

    // Keeps a copy of the current transform and reads that from now on.
    void detach()
    {
        if (Transform)
            Kept = *Transform;
        Transform = &Kept;
    }
    const core::CMatrix4<f32>& matrix() const { return Transform ? *Transform : Kept; }
};

struct SGravityBlock : SForceBlock
{
    f32 strength = 0;
    f32 decay = 0;
    u32 type = 0; // non-zero: point source
};

struct SWindBlock : SForceBlock
{
    f32 strength = 0;
    f32 decay = 0;
    f32 turbulence = 0;
    f32 frequency = 0;
    f32 scale = 0;
    u32 type = 0;
};

struct SDeflectorBlock : SForceBlock
{
    f32 bounce = 0;
    f32 variation = 0;
    f32 chaos = 0;
    f32 friction = 0;
    f32 inheritVelocity = 0;
    f32 width = 0;
    f32 length = 0;
};

// The push of gravity and wind at p: direction d and strength g (before the time step).
struct SForceField
{
    core::vector3df Direction;
    f32 Strength = 0;
};
SForceField forceFieldAt(const core::CMatrix4<f32>& m, f32 strength, f32 decay, u32 type,
                         const core::vector3df& p);

class PGravity
{
public:
    typedef SGravityBlock Block;
    explicit PGravity(const std::shared_ptr<Block>& block) : Params(block) {}
    template <class T>
    void apply(T* first, T* last, f32 dt);

    std::shared_ptr<Block> Params;
};

class PWind
{
public:
    typedef SWindBlock Block;
    explicit PWind(const std::shared_ptr<Block>& block) : Params(block) {}
    template <class T>
    void apply(T* first, T* last, f32 dt);

    std::shared_ptr<Block> Params;
};

class PDeflector
{
public:
    typedef SDeflectorBlock Block;
    explicit PDeflector(const std::shared_ptr<Block>& block)
        : Params(block), Previous(block->matrix())
    {
    }
    template <class T>
    void apply(T* first, T* last, f32 dt, PSRandom& random);

    static f32 GetFrictionCoefficient(f32 friction, f32 normalSpeed, f32 tangentSpeed, f32 time);

    std::shared_ptr<Block> Params;
    // The transform at the previous step (the matrix keeps its identity flag).
    core::CMatrix4<f32> Previous;
};

template <class T, class F>
class PForceProxy : public PForce<T>, public F
{
public:
    typedef typename std::vector<T>::iterator iterator;
    PForceProxy(const std::shared_ptr<typename F::Block>& block, s32 priority)
        : PForce<T>(block.get(), priority), F(block)
    {
    }
    void apply(iterator first, iterator last, IParticleContext<T>* context) override
    {
        T* a = first == last ? nullptr : &*first;
        applyKind(a, a ? a + (last - first) : nullptr, context, (F*)this);
    }

private:
    static void applyKind(T* a, T* b, IParticleContext<T>* c, PGravity* f)
    {
        f->apply(a, b, c->getTimeStep());
    }
    static void applyKind(T* a, T* b, IParticleContext<T>* c, PWind* f)
    {
        f->apply(a, b, c->getTimeStep());
    }
    static void applyKind(T* a, T* b, IParticleContext<T>* c, PDeflector* f)
    {
        f->apply(a, b, c->getTimeStep(), c->getPRand());
    }
};

} // namespace ps
} // namespace vantry
