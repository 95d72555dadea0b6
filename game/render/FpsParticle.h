// The particle of the game's particle system and the fixed-capacity array that holds a node's
// live particles. Removal moves the last particle into the gap (order is not kept).
#pragma once

#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"

#include <memory>

struct SFpsParticle
{
    vantry::core::vector3df position{0, 0, 0};
    vantry::core::vector3df previousPosition{0, 0, 0};
    vantry::core::vector3df velocity{0, 0, 0}; // per millisecond
    vantry::u32 startTime = 0;
    vantry::u32 endTime = 0;
    vantry::video::SColor color{0, 0, 0, 0};
    vantry::video::SColor startColor{0, 0, 0, 0};
    vantry::core::vector3df startVelocity{0, 0, 0};
    vantry::f32 spinAngle = 0;  // radians
    vantry::f32 spinAmount = 0; // radians
    vantry::f32 spinStart = 0;  // radians
    vantry::core::vector3df rotationAmount{0, 0, 0};  // degrees
    vantry::core::vector3df rotationApplied{0, 0, 0}; // degrees
    vantry::f32 size[2] = {0, 0};
    vantry::f32 sizeDelta[2] = {0, 0};
    vantry::f32 startSize[2] = {0, 0};
    vantry::f32 rotation = 0; // degrees
};

class CParticleArray
{
public:
    // Drops every particle and makes room for n.
    void setAllocated(vantry::u32 n)
    {
        m_particles.reset(n ? new SFpsParticle[n] : nullptr);
        m_capacity = n;
        m_count = 0;
    }
    vantry::u32 size() const { return m_count; }
    vantry::u32 capacity() const { return m_capacity; }
    vantry::u32 getAvailable() const { return m_capacity - m_count; }
    // The next free slot, reset to a new particle; the caller checked getAvailable.
    SFpsParticle& addNew()
    {
        SFpsParticle& p = m_particles[m_count++];
        p = SFpsParticle();
        return p;
    }
    void erase(vantry::u32 i)
    {
        m_particles[i] = m_particles[m_count - 1];
        --m_count;
    }
    void clear() { m_count = 0; }
    SFpsParticle& operator[](vantry::u32 i) { return m_particles[i]; }
    const SFpsParticle& operator[](vantry::u32 i) const { return m_particles[i]; }

private:
    std::unique_ptr<SFpsParticle[]> m_particles;
    vantry::u32 m_capacity = 0;
    vantry::u32 m_count = 0;
};
