// Seeds for the particle fuzz targets: the particle sample model written by the model-file
// writer, and attribute sets that particle nodes write, in the fuzz target's byte form.
#include "engine/core/InitSteps.h"
#include "engine/ps/classic/CParticleSystemSceneNode.h"
#include "fuzz/ParticleAttributesCodec.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/modelfile/lib/ParticleSamples.h"

namespace {

namespace mf = ov::modelfile;
using namespace vantry;

// Makes seeds for two particle targets, one taking model files and the other encoded attribute
// sets. The model seeds serialise the showcase whole and cut down to one emitter. The attribute
// seeds build a live scene node, attach an emitter and affectors, and only then have the node
// write its attributes, so that the set describes a node already equipped.
const ov::fuzz::SSeedWriter RecordSeeds("fuzz_particle_records", [](ov::fuzz::SeedSink& sink) {
    sink.add("showcase", mf::WriteModelFile(mf::ParticleShowcase()));
    mf::SModelDesc small = mf::ParticleShowcase();
    small.emitters.resize(1);
    small.vnpsEmitters.clear();
    sink.add("one_emitter", mf::WriteModelFile(small));
});

const ov::fuzz::SSeedWriter AttributeSeeds("fuzz_particle_attributes", [](ov::fuzz::SeedSink& sink) {
    init();
    const video::SColor black(0, 0, 0, 255), white(255, 255, 255, 255);
    for (int kind = 0; kind < 2; ++kind) {
        intrusive_ptr<scene::CParticleSystemSceneNode> node(
            new scene::CParticleSystemSceneNode(false, -1, core::vector3df(), core::vector3df(),
                                                core::vector3df(1, 1, 1)),
            false);
        scene::IParticleEmitter* e =
            kind == 0 ? static_cast<scene::IParticleEmitter*>(node->createBoxEmitter(
                            core::aabbox3df(-1, 0, -1, 1, 2, 1), core::vector3df(0, 0.01f, 0), 20,
                            40, black, white, 500, 1500, 20))
                      : node->createPointEmitter(core::vector3df(0, 0.02f, 0), 5, 10, black,
                                                 white, 800, 900, 0);
        node->setEmitter(e);
        // The local reference is given up only after the node has received the emitter, and the
        // pointer is not used again. The affectors below follow the same order.
        e->drop();
        scene::IParticleAffector* affectors[] = {
            node->createFadeOutParticleAffector(video::SColor(0, 0, 0, 0), 400),
            node->createGravityAffector(core::vector3df(0, -0.001f, 0), 800),
            node->createSizeAffector(2, 10, 100, 100), node->createSpinAffector(700, 5)};
        for (scene::IParticleAffector* a : affectors) {
            node->addAffector(a);
            a->drop();
        }
        // A fresh set for each kind keeps the box emitter's attributes out of the point emitter's
        // seed.
        intrusive_ptr<io::CAttributes> attrs(new io::CAttributes(), false);
        node->serializeAttributes(attrs.get(), nullptr);
        sink.add(kind == 0 ? "box_emitter" : "point_emitter",
                 ov::fuzz::EncodeParticleAttributes(*attrs));
    }
});

} // namespace
