/*
 * Reads a force's parameter words from a model file into a block shared between the scene node and
 * the forces it adds to particle systems. The constructor fills the block through overloads chosen
 * by block type, and each bind wraps the same block in a new proxy for one particle type.
 * Attribute reading writes into that block too, so forces already bound work with the new values.
 * The destructor detaches the block, which may live on in those proxies.
 */
#include "engine/ps/collada/CForceSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/ps/collada/EmitterRecords.h"

#include <cstring>

namespace vantry {
namespace collada {
namespace particle_system {

namespace {

// recordFloat takes byte offsets while w is indexed in words, so offset 4 is w[1] and w[2] is byte
// 8. The type is copied as an integer, without float conversion.
void copyWords(ps::SGravityBlock& b, const u32* w)
{
    b.strength = ps::recordFloat(w, 0);
    b.decay = ps::recordFloat(w, 4);
    b.type = w[2];
}
void copyWords(ps::SWindBlock& b, const u32* w)
{
    b.strength = ps::recordFloat(w, 0);
    b.decay = ps::recordFloat(w, 4);
    b.type = w[2];
    b.turbulence = ps::recordFloat(w, 12);
    b.frequency = ps::recordFloat(w, 16);
    b.scale = ps::recordFloat(w, 20);
}
void copyWords(ps::SDeflectorBlock& b, const u32* w)
{
    // The array order is the file's word order: i = 6 reads byte 24 into length, the last of the
    // seven words.
    f32* v[] = {&b.bounce, &b.variation, &b.chaos, &b.friction, &b.inheritVelocity, &b.width,
                &b.length};
    for (int i = 0; i < 7; ++i)
        *v[i] = ps::recordFloat(w, 4 * u32(i));
}

// These counts set how many words are range-checked before copyWords runs, so they must cover its
// highest offset: wind reads up to byte 20, hence 6 words.
u32 wordCount(const ps::SGravityBlock&) { return 3; }
u32 wordCount(const ps::SWindBlock&) { return 6; }
u32 wordCount(const ps::SDeflectorBlock&) { return 7; }

s32 priorityOf(const ps::PGravity*) { return 0; }
s32 priorityOf(const ps::PWind*) { return 0; }
s32 priorityOf(const ps::PDeflector*) { return 1; }

// Writes (out) or reads (in) the kind's attributes in their order.
void exchange(ps::SGravityBlock& b, io::IAttributes* out, io::IAttributes* in)
{
    if (out) {
        out->addFloat("decay", b.decay, false);
        out->addFloat("strength", b.strength, false);
        out->addInt("type", s32(b.type), false);
        return;
    }
    if (!in)
        return;
    b.decay = in->getFloat("decay");
    b.strength = in->getFloat("strength");
}
void exchange(ps::SWindBlock& b, io::IAttributes* out, io::IAttributes* in)
{
    const char* names[] = {"strength", "decay", "turbulence", "frequency", "scale"};
    // names and v pair up by index, so both lists must change together.
    f32* v[] = {&b.strength, &b.decay, &b.turbulence, &b.frequency, &b.scale};
    for (int i = 0; i < 5; ++i) {
        if (out)
            out->addFloat(names[i], *v[i], false);
        else if (in)
            *v[i] = in->getFloat(names[i]);
    }
}
void exchange(ps::SDeflectorBlock& b, io::IAttributes* out, io::IAttributes* in)
{
    const char* names[] = {"bounce", "variation", "chaos", "friction", "inheritVelocity", "width",
                           "length"};
    f32* v[] = {&b.bounce, &b.variation, &b.chaos, &b.friction, &b.inheritVelocity, &b.width,
                &b.length};
    for (int i = 0; i < 7; ++i) {
        if (out)
            out->addFloat(names[i], *v[i], false);
        else if (in)
            *v[i] = in->getFloat(names[i]);
    }
}

template <class Kind, class T, class Node>
void addForce(Node* node, const std::shared_ptr<typename Kind::Block>& block)
{
    // A node without a system gets no force, and the request is not remembered. The null Kind
    // pointer below only selects the priorityOf overload and is never dereferenced.
    ps::IParticleSystem<T>* system = node ? node->getSystem() : nullptr;
    if (system)
        system->addPForce(new ps::PForceProxy<T, Kind>(block, priorityOf(static_cast<Kind*>(nullptr))));
}

} // namespace

CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const SForce* force)
    : scene::ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                        core::vector3df(1, 1, 1)),
      Database(database), Force(force)
{
}

const core::aabbox3df& CForceSceneNode::getBoundingBox() const
{
    // Static because the caller receives a reference.
    static const core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    return box;
}

const u32* CForceSceneNode::parameterWords(u32 count) const
{
    if (!Force || !Database.isValid())
        return nullptr;
    // Offset 12 of the record holds the slot of the parameters. The result is viewed as words
    // again because the type is not a float.
    return reinterpret_cast<const u32*>(ps::recordFloats(Database.getFile(), Force, 12, count));
}

template <class Kind>
TForceSceneNode<Kind>::TForceSceneNode(const CColladaDatabase& database, const SForce* force)
    : CForceSceneNode(database, force), Params(std::make_shared<Block>())
{
    Params->Transform = &AbsoluteTransformation;
    // Words that do not lie in the file leave the values at 0: a force without effect.
    if (const u32* words = parameterWords(wordCount(*Params)))
        copyWords(*Params, words);
}

template <class Kind>
TForceSceneNode<Kind>::~TForceSceneNode()
{
    // This body runs before the base class is destroyed, so the transform that the block points to
    // still exists here.
    Params->detach();
}

template <class Kind>
void TForceSceneNode<Kind>::bind(CParticleSystemSceneNode* node)
{
    addForce<Kind, ps::SParticle>(node, Params);
}

template <class Kind>
void TForceSceneNode<Kind>::bind(CVantryNewParticleSystemSceneNode* node)
{
    addForce<Kind, ps::VNPSParticle>(node, Params);
}

template <class Kind>
void TForceSceneNode<Kind>::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    scene::ISceneNode::serializeAttributes(out, options);
    exchange(*Params, out, nullptr);
}

template <class Kind>
void TForceSceneNode<Kind>::deserializeAttributes(io::IAttributes* in,
                                                  io::SAttributeReadWriteOptions* options)
{
    scene::ISceneNode::deserializeAttributes(in, options);
    exchange(*Params, nullptr, in);
}

// The member bodies are visible only in this source file, so each kind must be instantiated here.
// A new kind also needs its own copyWords, wordCount, priorityOf and exchange overloads.
template class TForceSceneNode<ps::PGravity>;
template class TForceSceneNode<ps::PWind>;
template class TForceSceneNode<ps::PDeflector>;

} // namespace particle_system
} // namespace collada
} // namespace vantry
