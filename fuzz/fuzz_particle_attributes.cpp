// The self-contained particle node over arbitrary attribute sets: the node reads the set
// (emitter, affectors, settings), runs 60 updates of the engine's clock, and writes itself
// back; a clone runs too.
#include "engine/core/InitSteps.h"
#include "engine/ps/classic/CParticleSystemSceneNode.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ParticleAttributesCodec.h"

#include <cstdint>

using namespace vantry;

OV_FUZZ_INIT(fuzz_particle_attributes)
{
    init();
    return 0;
}

OV_FUZZ_TARGET(fuzz_particle_attributes)
{
    intrusive_ptr<io::CAttributes> in(new io::CAttributes(), false);
    ov::fuzz::DecodeParticleAttributes(data, size, *in);
    intrusive_ptr<scene::CParticleSystemSceneNode> node(
        new scene::CParticleSystemSceneNode(false, -1, core::vector3df(), core::vector3df(),
                                            core::vector3df(1, 1, 1)),
        false);
    node->deserializeAttributes(in.get(), nullptr);
    intrusive_ptr<scene::ISceneNode> copy(node->clone(), false);
    for (u32 step = 1; step <= 60; ++step) {
        node->doParticleSystem(step * 33);
        static_cast<scene::CParticleSystemSceneNode*>(copy.get())->doParticleSystem(step * 33);
    }
    intrusive_ptr<io::CAttributes> out(new io::CAttributes(), false);
    node->serializeAttributes(out.get(), nullptr);
    return 0;
}
