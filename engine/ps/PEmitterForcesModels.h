// The two model kinds shared by both particle records: PEmitterModel places newborn particles
// at random points of its domain (box, sphere or cylinder by EmitterType, moved with the
// system's world matrix); PForcesModel owns the forces acting on the system and applies them
// in ascending priority every step. Main thread only.
#pragma once

#include "engine/ps/IParticleContext.h"
#include "engine/ps/PDomain.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantry {
namespace ps {

// A shape size from outside data: not finite counts as 0, so no position becomes NaN.
inline f32 finiteOrZero(f32 v) { return std::isfinite(v) ? v : 0.0f; }

template <class T>
class PEmitterModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;

    PEmitterModel()
        : Domain(new PDBox(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)))
    {
        this->registerPParameter(EmitterType, "EmitterType");
        this->registerPParameter(RadiusLength, "RadiusLength");
        this->registerPParameter(Width, "Width");
        this->registerPParameter(Height, "Height");
    }

    void initPEmitterModel() override
    {
        const f32 radius = finiteOrZero(RadiusLength);
        switch (EmitterType) {
        case EPD_BOX:
            Domain.reset(new PDBox(finiteOrZero(Width), finiteOrZero(Height), radius));
            break;
        case EPD_SPHERE:
            Domain.reset(new PDSphere(core::vector3df(0, 0, 0), radius, 0));
            break;
        case EPD_CYLINDER:
            Domain.reset(new PDCylinder(finiteOrZero(Height), radius));
            break;
        default:
            // No domain: newborn particles stay at the origin of the system.
            Domain.reset();
            break;
        }
    }

    void initPPosition(iterator first, iterator last) override
    {
        if (!Domain)
            return;
        PSRandom& random = this->getPRand();
        if (const core::CMatrix4<f32>* world = this->getWorldMatrixPtr())
            Domain->transform(*world);
        for (iterator p = first; p != last; ++p)
            p->Position = Domain->generate(random);
    }

    const PDomain* getDomain() const { return Domain.get(); }

    std::unique_ptr<PDomain> Domain;
    s32 EmitterType = 0;
    f32 RadiusLength = 2.0f;
    f32 Width = 2.0f;
    f32 Height = 2.0f;
};

template <class T>
class PForcesModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;

    ~PForcesModel() override
    {
        for (PForce<T>* f : Forces)
            delete f;
    }

    int addPForce(PForce<T>* force) override
    {
        if (!force)
            return int(Forces.size());
        Forces.push_back(force);
        NeedsSorting = true;
        return int(Forces.size());
    }
    void removePForce(PForce<T>* force) override
    {
        if (!force)
            return;
        for (auto it = Forces.begin(); it != Forces.end(); ++it)
            if ((*it)->Id == force->Id) {
                delete *it;
                Forces.erase(it);
                NeedsSorting = true;
                return;
            }
    }
    // Positions below 1 are ignored like those past the end: nothing removes a force by its
    // position, and keeping the first force out of reach keeps the model's behaviour for any
    // caller that counted on it.
    void removePForce(int position) override
    {
        if (position < 1 || position >= int(Forces.size()))
            return;
        delete Forces[std::size_t(position)];
        Forces.erase(Forces.begin() + position);
        NeedsSorting = true;
    }
    void removePForcesOf(const void* id) override
    {
        for (std::size_t i = Forces.size(); i-- > 0;)
            if (Forces[i]->Id == id) {
                delete Forces[i];
                Forces.erase(Forces.begin() + std::ptrdiff_t(i));
            }
    }
    void initPForcesModel() override { sortIfNeeded(); }
    void initPForces(iterator, iterator) override {}
    void applyPForces(iterator first, iterator last) override
    {
        sortIfNeeded();
        for (PForce<T>* f : Forces)
            f->apply(first, last, this);
    }
    u32 getForceCount() const { return u32(Forces.size()); }
    PForce<T>* getForce(u32 i) const { return i < Forces.size() ? Forces[i] : nullptr; }

    std::vector<PForce<T>*> Forces;
    bool NeedsSorting = false;

private:
    void sortIfNeeded()
    {
        if (!NeedsSorting)
            return;
        std::stable_sort(Forces.begin(), Forces.end(),
                         [](const PForce<T>* a, const PForce<T>* b) { return a->Priority < b->Priority; });
        NeedsSorting = false;
    }
};

} // namespace ps
} // namespace vantry
