/*
 * Ties a light record to a node by pointing the record's matrix at the node's absolute
 * transformation, and derives the culling box from the record's type and radius. Every constructor
 * attaches the record; the destructor gives a record that outlives the node a matrix of its own.
 * Registration queues the node for the light pass, where render passes the record to the driver.
 */
#include "engine/scene/CLightSceneNode.h"

#include "engine/core/MemoryPools.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"

#include <cfloat>

namespace vantry {
namespace scene {

CLightSceneNode::CLightSceneNode(s32 id, const core::vector3df& position,
                                 const video::SColorf& colour, f32 radius)
    : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      Light(video::CLight::allocate(nullptr))
{
    attachLight();
    Light->Radius = radius;
    Light->DiffuseColor = colour;
    // Specular is the colour lifted towards white: 0 gives 0.3, 0.5 gives 0.65 and 1 stays 1,
    // alpha included.
    Light->SpecularColor = video::SColorf(0.3f + 0.7f * colour.r, 0.3f + 0.7f * colour.g,
                                          0.3f + 0.7f * colour.b, 0.3f + 0.7f * colour.a);
    doLightRecalc();
}

CLightSceneNode::CLightSceneNode(bool)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      Light(video::CLight::allocate(nullptr))
{
    attachLight();
    doLightRecalc();
}

// Light must stay declared before LightType, because LightType is read from the freshly cloned
// record.
CLightSceneNode::CLightSceneNode(CLightSceneNode& source)
    : IReferenceCounted(), ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      Light(source.Light->clone(nullptr)), LightType(Light->Type), Box(source.Box)
{
    attachLight();
    cloneMembers(&source);
}

CLightSceneNode::~CLightSceneNode()
{
    // A light still held elsewhere (by a material or the driver) stays where the node was.
    if (Light && Light->ReferenceCounter > 1 && Light->Transformation.Attached) {
        // The record's matrix is normally a member of this dying node, so its value moves to a
        // pool matrix; Attached false marks that matrix as the record's own, which attachLight
        // frees if the record is attached again.
        const core::CMatrix4<f32>& last = Light->Transformation.Matrix ? *Light->Transformation.Matrix
                                                                       : core::IdentityMatrix;
        Light->Transformation.Matrix = new (memory::Matrix4Pool.malloc()) core::CMatrix4<f32>(last);
        Light->Transformation.Attached = false;
    }
    Light.reset();
}

void CLightSceneNode::attachLight()
{
    video::CLight::STransformationSource& source = Light->Transformation;
    // Only an unattached record owns a pool matrix; an attached one points into a node, and that
    // matrix must not be freed here.
    if (!source.Attached && source.Matrix) {
        source.Matrix->~CMatrix4();
        memory::Matrix4Pool.free(source.Matrix);
    }
    source.Attached = true;
    source.Matrix = &AbsoluteTransformation;
    TransformationSource = &source;
}

void CLightSceneNode::doLightRecalc()
{
    switch (Light->Type) {
    case video::ELT_POINT:
    case video::ELT_SPOT:
        if (Light->Radius == FLT_MAX) {
            setAutomaticCulling(EAC_OFF);
        } else {
            // Radius 10 gives h = 0.5 * 10 * 10 = 50, a box from -50 to 50 on each axis; squaring
            // FLT_MAX would overflow, hence the separate case above.
            const f32 h = 0.5f * Light->Radius * Light->Radius;
            Box = core::aabbox3df(core::vector3df(-h, -h, -h), core::vector3df(h, h, h));
            setAutomaticCulling(EAC_BOX);
        }
        break;
    case video::ELT_DIRECTIONAL:
        Box = core::aabbox3df(core::vector3df(0, 0, 0));
        setAutomaticCulling(EAC_OFF);
        break;
    default:
        break;
    }
    LightType = Light->Type;
    Flags |= EF_BOX_OUT_OF_DATE;
}

const core::aabbox3df& CLightSceneNode::getBoundingBox() const
{
    // Only a changed type is noticed here; after a new radius doLightRecalc has to be called.
    if (LightType != Light->Type)
        const_cast<CLightSceneNode*>(this)->doLightRecalc();
    return Box;
}

bool CLightSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_LIGHT, nullptr,
                                               ESNRP_NODE_LAYER);
    return true;
}

void CLightSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (driver)
        driver->addDynamicLight(Light);
}

ISceneNode* CLightSceneNode::clone() { return new CLightSceneNode(*this); }

void CLightSceneNode::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // The record's attributes sit in their own Light group, which reading opens under the same
    // name.
    out->push("Light");
    Light->serializeAttributes(out, options);
    out->pop();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    in->push("Light");
    Light->deserializeAttributes(in, options);
    in->pop();
}

} // namespace scene
} // namespace vantry
