// IParticleContext<T>: what all nine models of one particle system share, as their virtual
// base: the particle array, the times of the step, the billboard axes, the parameter registry
// and the model interface (one group of operations per model kind, supplied by the
// composition). IParticleSystem<T> drives the models in a fixed order; PForce<T> is one force
// of the forces model. Instantiated for SParticle and VNPSParticle. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/ps/PSParameters.h"
#include "engine/ps/PSParticles.h"
#include "engine/ps/PSRandom.h"

#include <vector>

namespace vantry {
namespace video {
class CVertexStreams;
}
namespace ps {

struct PRenderData;
template <class T>
class IParticleContext;

// One force acting on the particles of a system. Id names its source (the parameter block of
// the force node that made it); forces are applied in ascending priority.
template <class T>
class PForce
{
public:
    PForce(const void* id, s32 priority) : Id(id), Priority(priority) {}
    virtual ~PForce() {}
    virtual void apply(typename std::vector<T>::iterator first,
                       typename std::vector<T>::iterator last, IParticleContext<T>* context) = 0;

    const void* Id;
    s32 Priority;
};

template <class T>
class IParticleContext
{
public:
    typedef T particle_type;
    typedef typename std::vector<T>::iterator iterator;

    IParticleContext() { registerPParameter(AnimationDatabase, "AnimationDatabase"); }
    virtual ~IParticleContext() {}
    IParticleContext(const IParticleContext&) = delete;
    IParticleContext& operator=(const IParticleContext&) = delete;

    // Render data (PRenderDataBillboardModel).
    virtual PRenderData* getRenderData(int) = 0;
    virtual intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() = 0;
    virtual u32 getRenderBufferSizeNeeded() const = 0;
    virtual void setRenderBuffer(void* memory, u32 size) = 0;
    // IParticleSystem.
    virtual PSRandom& getPRand() = 0;
    // Colour model.
    virtual bool hasColorAnimationTrack() const = 0;
    // IParticleSystem: the system's world matrix, null when none is set.
    virtual const core::CMatrix4<f32>* getWorldMatrixPtr() const = 0;
    // Generation model: appends this step's births; the iterator to the first of them.
    virtual void initGenerationModel() = 0;
    virtual iterator generateParticles() = 0;
    virtual void initPSizeModel() = 0;
    virtual void initPSize(iterator first, iterator last) = 0;
    virtual void applyPSize(iterator first, iterator last) = 0;
    virtual void initPColorModel() = 0;
    virtual void initPColor(iterator first, iterator last) = 0;
    virtual void applyPColor(iterator first, iterator last) = 0;
    virtual void initPEmitterModel() = 0;
    virtual void initPPosition(iterator first, iterator last) = 0;
    virtual void initPMotionModel() = 0;
    virtual void initPMotion(iterator first, iterator last) = 0;
    virtual void applyPMotion(iterator first, iterator last) = 0;
    // Forces model: owns the forces added; addPForce returns the new number of forces.
    virtual int addPForce(PForce<T>* force) = 0;
    virtual void removePForce(PForce<T>* force) = 0;
    virtual void removePForce(int position) = 0;
    // Removes every force whose id is `id` (used when a force's source goes away).
    virtual void removePForcesOf(const void* id) = 0;
    virtual void initPForcesModel() = 0;
    virtual void initPForces(iterator first, iterator last) = 0;
    virtual void applyPForces(iterator first, iterator last) = 0;
    virtual void initPSpinModel() = 0;
    virtual void initPSpin(iterator first, iterator last) = 0;
    virtual void applyPSpin(iterator first, iterator last) = 0;
    virtual void initPLifeModel() = 0;
    virtual void initPLife(iterator first, iterator last) = 0;
    virtual void applyPLife(iterator first, iterator last) = 0;
    virtual void initPRenderDataModel() = 0;
    virtual void initPRenderData(iterator first, iterator last) = 0;
    virtual void applyPRenderData(iterator first, iterator last) = 0;

    // Registry -------------------------------------------------------------------------------
    template <class V>
    void registerPParameter(V& field, const char* name)
    {
        Parameters.registerPParameter(field, name);
    }
    template <class V>
    bool setParameter(const char* name, const V& value)
    {
        return Parameters.setParameter(name, value);
    }
    template <class V>
    V* getParameter(const char* name) const
    {
        return Parameters.template getParameter<V>(name);
    }
    PParameterRegistry& getParameters() { return Parameters; }
    const PParameterRegistry& getParameters() const { return Parameters; }

    // Locks billboard axis 0 (horizontal) or 1 (vertical) to half the normalised direction (a
    // zero direction is kept as zero). Other axis numbers are ignored.
    void lockAxis(u32 axis, core::vector3df direction)
    {
        if (axis > 1)
            return;
        AxisLock[axis] = true;
        Axis[axis] = direction.normalize() * 0.5f;
    }

    iterator begin() { return Particles.begin(); }
    iterator end() { return Particles.end(); }
    u32 size() const { return u32(Particles.size()); }
    std::vector<T>& getParticles() { return Particles; }
    const std::vector<T>& getParticles() const { return Particles; }
    f32 getCurrentTime() const { return CurrentTime; }
    f32 getPreviousTime() const { return PreviousTime; }
    f32 getTimeStep() const { return TimeStep; }

    bool AxisLock[2] = {false, false};
    core::vector3df Axis[2] = {core::vector3df(0.5f, 0, 0), core::vector3df(0, 0.5f, 0)};
    bool VelocityAligned = false;
    bool LocalAxes = false;
    std::vector<T> Particles;
    PParameterRegistry Parameters;
    f32 CurrentTime = 0;
    f32 PreviousTime = 0;
    f32 TimeStep = 0;
    const collada::CAnimationData* AnimationDatabase = nullptr;
};

// The system interface: init and update run the models in the contract's order.
template <class T>
class IParticleSystem : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;

    PSRandom& getPRand() override { return Random; }
    const core::CMatrix4<f32>* getWorldMatrixPtr() const override { return WorldMatrix; }
    void setWorldMatrixPtr(const core::CMatrix4<f32>* matrix) { WorldMatrix = matrix; }

    // Restarts the random source and the clock, then initialises every model.
    virtual void init()
    {
        Random.setState(InitialRandomState);
        this->CurrentTime = 0;
        this->PreviousTime = 0;
        this->initGenerationModel();
        this->initPSizeModel();
        this->initPColorModel();
        this->initPEmitterModel();
        this->initPMotionModel();
        this->initPForcesModel();
        this->initPSpinModel();
        this->initPLifeModel();
        this->initPRenderDataModel();
    }

    // One step to `time` (seconds of the owner's clock); a time before the last restarts.
    virtual void update(f32 time)
    {
        if (time < this->CurrentTime)
            init();
        this->PreviousTime = this->CurrentTime;
        this->CurrentTime = time;
        this->TimeStep = this->CurrentTime - this->PreviousTime;
        // Births may move the array: read it afresh after generating.
        const iterator born = this->generateParticles();
        iterator newFirst = born;
        iterator last = this->end();
        this->initPLife(newFirst, last);
        this->initPColor(newFirst, last);
        this->initPSize(newFirst, last);
        this->initPPosition(newFirst, last);
        this->initPForces(newFirst, last);
        this->initPMotion(newFirst, last);
        this->initPSpin(newFirst, last);
        this->initPRenderData(newFirst, last);
        this->applyPLife(this->begin(), this->end());
        removeDead();
        this->applyPColor(this->begin(), this->end());
        this->applyPSize(this->begin(), this->end());
        this->applyPForces(this->begin(), this->end());
        this->applyPMotion(this->begin(), this->end());
        this->applyPSpin(this->begin(), this->end());
        this->applyPRenderData(this->begin(), this->end());
    }

    // Partitions dead particles (age >= life, or negative age) to the back, filling gaps with
    // live ones from the back, and cuts them off. The live count.
    u32 removeDead()
    {
        std::vector<T>& a = this->Particles;
        std::size_t cursor = 0, back = a.size();
        while (cursor < back) {
            if (!isDead(a[cursor])) {
                ++cursor;
                continue;
            }
            --back;
            while (back > cursor && isDead(a[back]))
                --back;
            if (back > cursor) {
                std::swap(a[cursor], a[back]);
                ++cursor;
            }
        }
        a.resize(back);
        return u32(back);
    }
    static bool isDead(const T& p) { return !(p.Age < p.Life) || p.Age < 0; }

    PSRandom Random;
    s32 InitialRandomState = PSRandom::InitialState;
    const core::CMatrix4<f32>* WorldMatrix = nullptr;
};

} // namespace ps
} // namespace vantry
