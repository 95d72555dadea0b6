// The world of the batch-file fuzz target and its seeds: a null driver whose material renderer
// manager knows the renderers the seed files name, a model cache for "materials.bdae", and the
// small batch mesh the seeds are written from.
#pragma once

#include "engine/collada/CColladaResFileManager.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/SRenderPass.h"

#include <cstring>
#include <vector>

namespace ov {
namespace fuzz {

// Owns the names that tie the pieces together: the constructor registers the shader and two
// material renderers under fixed strings, material() finds the renderers by those strings, and
// mesh() combines the materials with buffers from quads(). A renamed string must change in both
// places.
struct SBatchWorld
{
    SBatchWorld()
    {
        using namespace vantry;
        // Comes first because both render passes below refer to this shader by name. The cast
        // relies on the null driver having a null shader manager.
        static_cast<video::CNullShaderManager*>(Driver->getShaderManager())->createShader("fuzz/shader");
        video::CMaterialRendererManager* m = Driver->getMaterialRendererManager();
        // Pass 0 registers "fuzz/solid" and pass 1 "fuzz/glass"; apart from the name, blending is
        // the only difference between them.
        for (int blend = 0; blend < 2; ++blend) {
            video::detail::renderpass::SRenderState state;
            state.setBlendEnable(u32(blend));
            m->beginMaterialRenderer(blend ? "fuzz/glass" : "fuzz/solid", true);
            m->beginTechnique("main", true);
            m->addRenderPass("fuzz/shader", state, video::detail::material::SRenderState());
            m->endTechnique(true, 0);
            m->endMaterialRenderer();
        }
    }

    vantry::intrusive_ptr<vantry::video::CMaterial> material(bool blend) const
    {
        using namespace vantry;
        video::CMaterialRendererManager* m = Driver->getMaterialRendererManager();
        // The id is looked up on every call, and each call allocates a new material.
        const u16 id = m->getId(blend ? "fuzz/glass" : "fuzz/solid");
        return video::CMaterial::allocate(m->get(id), "fuzz", 0);
    }

    // A buffer of quads (4 vertices, 6 indices each) at x = 2 * quad.
    vantry::intrusive_ptr<vantry::scene::CMeshBuffer> quads(int count) const
    {
        using namespace vantry;
        std::vector<float> xyz;
        std::vector<u16> indices;
        for (int q = 0; q < count; ++q) {
            const float x = 2.0f * q;
            // Four corners of three floats, a unit square in the plane z = 0. Quad 1 spans x from
            // 2 to 3, which leaves a gap of one unit after quad 0.
            const float v[] = {x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0};
            xyz.insert(xyz.end(), v, v + 12);
            // Two triangles that share the diagonal from corner 0 to corner 2; quad 1 gives 4, 5,
            // 6 and 4, 6, 7. Indices are 16 bits wide, so count may be at most 16384, whose last
            // index is 65535.
            for (u16 k : {0, 1, 2, 0, 2, 3})
                indices.push_back(u16(4 * q + k));
        }
        // Sizes are in bytes: 48 of positions and 12 of indices for each quad.
        u8* vb = new u8[xyz.size() * 4];
        std::memcpy(vb, xyz.data(), xyz.size() * 4);
        u8* ib = new u8[indices.size() * 2];
        std::memcpy(ib, indices.data(), indices.size() * 2);
        intrusive_ptr<video::CVertexStreams> s = video::CVertexStreams::allocate(u32(video::EVAM_POSITION));
        s->setupStreams(Driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, u32(xyz.size() * 4), vb, true),
                        video::EVAM_POSITION);
        s->setVertexCount(u32(4 * count));
        // The index and vertex counts given here must match the buffers: 6 and 4 per quad,
        // starting at 0.
        video::CPrimitiveStream p(Driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY,
                                                       u32(indices.size() * 2), ib, true),
                                  video::EPT_TRIANGLES, 0, u32(indices.size()), 0, u32(4 * count),
                                  video::EIT_16BIT);
        return intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(s, p, 0));
    }

    // Two solid quads in one batch and one blending quad in another, sorted and boxed.
    vantry::intrusive_ptr<vantry::scene::CBatchMesh> mesh() const
    {
        using namespace vantry;
        intrusive_ptr<scene::CBatchMesh> m(new scene::CBatchMesh());
        m->addBatch();
        // Each segment stands for one quad, so the segments of a batch must add up to its buffer:
        // two of 4 vertices and 6 indices match the 8 and 12 of quads(2).
        m->addSegment(4, 6, 0);
        m->addSegment(4, 6, 1);
        m->setBuffer(0, quads(2), material(false));
        m->addBatch();
        m->addSegment(4, 6, 2);
        // quads() starts at x = 0 again, so the blending quad lies exactly on the first solid one.
        m->setBuffer(1, quads(1), material(true));
        m->sort(Driver);
        m->updateBoundingBox();
        m->initStaticSegmentBoundingBoxes();
        return m;
    }

    // Created by its initialiser, which runs before the constructor's body; the body already needs
    // the driver.
    vantry::video::CNullDriver* Driver = new vantry::video::CNullDriver(static_cast<vantry::IDevice*>(nullptr));
    vantry::collada::CResFileManager* Cache = new vantry::collada::CResFileManager(nullptr, nullptr);
};

} // namespace fuzz
} // namespace ov
