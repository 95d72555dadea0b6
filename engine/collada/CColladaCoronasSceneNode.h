// collada::CCoronasSceneNode: the glow sprite of a light: a quad drawn over the node's position
// on the screen, always on top of the scene (depth test "Always" for its draw), with a fixed
// apparent size and a spin that grows with the distance to the viewer. An optional occlusion
// test (a function of the segment from the node to the camera) keeps a hidden corona from
// registering; its colours never fade. Built from a model file's coronas record by the factory,
// or directly. A corona whose screen position cannot be computed (the light in the camera's
// plane or behind it) is not drawn that frame. Counted from 1 (a scene node). Main thread only.
#pragma once

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaObject.h"
#include "engine/core/dimension2d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class CMaterial;
class CVertexStreams;
class IVideoDriver;
} // namespace video
namespace collada {

class CRootSceneNode;
struct SCoronas;

class CCoronasSceneNode : public scene::ISceneNode, public collada::IObject
{
public:
    // True when the light is hidden along the segment from start (the node) to end (the camera).
    typedef bool (*OcclusionTest)(const core::vector3df& start, const core::vector3df& end);

    struct SVertex
    {
        core::vector3df Pos;
        f32 U;
        f32 V;
        core::vector3df Normal;
        video::SColor Color;
    };
    static_assert(sizeof(SVertex) == 36, "interleaved corona vertex");

    // From a coronas record: name, spin, angle and size from the record; white; no material.
    CCoronasSceneNode(const CColladaDatabase& db, video::IVideoDriver* driver,
                      const SCoronas& record, CRootSceneNode* root);
    CCoronasSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                      const intrusive_ptr<video::CMaterial>& material,
                      const core::dimension2d<f32>& size, video::SColor colour);
    ~CCoronasSceneNode() override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_CORONAS; }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override { return 1; }
    // Writes and reads only "Width", "Height" and "VColor".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // A width or height of exactly 0 becomes 1.
    void setSize(const core::dimension2d<f32>& size);
    const core::dimension2d<f32>& getSize() const { return Size; }
    void setMaterial(const intrusive_ptr<video::CMaterial>& material);
    void setOcclusionTest(OcclusionTest test) { Occlusion = test; }
    f32 getSpinRate() const { return SpinRate; }
    f32 getBaseAngle() const { return BaseAngle; }
    // The spin angle at a distance from the viewer: base + (distance / 50) pi rate.
    f32 getAngle(f64 distance) const;
    const SVertex* getVertices() const { return Vertices; }
    const intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return Streams; }
    CRootSceneNode* getRoot() const { return Root; }

private:
    void initStreams(video::IVideoDriver* driver);
    void setColour(video::SColor colour);

    OcclusionTest Occlusion = nullptr;
    f32 SpinRate = 0.f;
    f32 BaseAngle = 0.f;
    core::dimension2d<f32> Size{0.f, 0.f};
    core::aabbox3df Box{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    intrusive_ptr<video::CMaterial> Material;
    SVertex Vertices[4] = {};
    intrusive_ptr<video::CVertexStreams> Streams;
    CRootSceneNode* Root = nullptr;
};

} // namespace collada
} // namespace vantry
