// The walking character's leg as a skinned model mesh for tests: a source mesh of the leg in
// bind pose (interleaved positions and normals (0, 0, 1), a strip of triangles) that can also
// borrow process memory before each draw as a morphing mesh does, a factory that builds it for
// the controller "legBase", and the character whose skin names that controller as its source.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/video/IVideoDriver.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <cstring>
#include <vector>

namespace ov {
namespace test {

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

inline constexpr u32 PN = video::EVAM_POSITION | video::EVAM_NORMAL;

// The character's leg as a model mesh: one buffer of interleaved positions and normals (0, 0, 1)
// in bind pose, a strip of triangles. As a morphing mesh does, it can borrow process memory for
// its own vertices before each draw (Borrow) and give it back when told.
class CLegMesh : public IMesh
{
public:
    explicit CLegMesh(video::IVideoDriver* driver) : Driver(driver)
    {
        const std::vector<float> bind = mf::CharacterBindPositions();
        const u32 n = u32(bind.size() / 3);
        Data.resize(6 * n);
        for (u32 v = 0; v < n; ++v) {
            std::memcpy(&Data[6 * v], &bind[3 * v], 12);
            Data[6 * v + 5] = 1.f;
        }
        Indices.clear();
        for (u16 v = 0; u32(v) + 2 < n; ++v)
            Indices.insert(Indices.end(), {v, u16(v + 1), u16(v + 2)});
        intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(PN);
        streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY,
                                                   u32(4 * Data.size()), Data.data(), false),
                              PN);
        streams->setVertexCount(n);
        const video::CPrimitiveStream primitives(
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, u32(2 * Indices.size()),
                                 Indices.data(), false),
            video::EPT_TRIANGLES, 0, u32(Indices.size()), 0, n, video::EIT_16BIT);
        Buffer = new scene::CMeshBuffer(streams, primitives, 0);
    }
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return 1; }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override
    {
        return i == 0 ? Buffer : nullptr;
    }
    intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return Material; }
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override
    {
        return nullptr;
    }
    void setMaterial(u32, const intrusive_ptr<video::CMaterial>& m,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>&) override
    {
        Material = m;
    }
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3df& box) override { Box = box; }
    int getType() const override { return Borrow ? 1 : 0; }
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    u32) override
    {
        if (!Borrow || step != EPBS_RENDER)
            return EPBR_NOTHING_TO_PREPARE;
        const video::SVertexStream* before = Buffer->VertexStreams->getStream(video::EVA_POSITION);
        const intrusive_ptr<video::IBuffer> own = before->Buffer;
        const u32 r = driver->getProcessBuffer(video::EPBT_POOLED, 0, 10, PN,
                                               Buffer->VertexStreams, nullptr, true);
        if (r & 4)
            std::memcpy(Buffer->VertexStreams->getStream(video::EVA_POSITION)->Buffer->getData(),
                        own->getData(), 4 * Data.size());
        Own = own;
        return r;
    }
    void releaseProcessBuffer(video::IVideoDriver* driver, u32) override
    {
        driver->releaseProcessBuffer(video::EPBT_POOLED, Buffer->VertexStreams, 0, PN, nullptr);
        Buffer->VertexStreams->setStreams(Original, PN, 0, false);
        ++Releases;
    }

    video::IVideoDriver* Driver;
    std::vector<f32> Data;
    std::vector<u16> Indices;
    intrusive_ptr<scene::CMeshBuffer> Buffer;
    intrusive_ptr<video::CMaterial> Material;
    core::aabbox3df Box;
    bool Borrow = false;
    intrusive_ptr<video::IBuffer> Own;
    intrusive_ptr<video::CVertexStreams> Original;
    int Releases = 0;
};

// Builds the leg for the controller "legBase", which the character's skin names as its source.
class CLegFactory : public CColladaFactory
{
public:
    intrusive_ptr<IMesh> createSkin(const CColladaDatabase& db, video::IVideoDriver* driver,
                                    const SController* controller, CRootSceneNode* root) override
    {
        if (controller && std::strcmp(db.getFile().str(controller->id), "legBase") == 0) {
            Leg = new CLegMesh(driver);
            Leg->Borrow = Borrow;
            Leg->Original = Leg->Buffer->VertexStreams->clone();
            return Leg;
        }
        return CColladaFactory::createSkin(db, driver, controller, root);
    }
    intrusive_ptr<CLegMesh> Leg;
    bool Borrow = false;
};

inline mf::SModelDesc LegCharacter()
{
    mf::SModelDesc d = mf::WalkingCharacter();
    mf::SSkinDesc base = d.skins[0];
    base.id = "legBase";
    d.skins[0].source = "#legBase";
    d.skins.push_back(base);
    return d;
}

} // namespace test
} // namespace ov
