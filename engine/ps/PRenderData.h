// The render-data model of a particle system: once per update it bounds and sorts the
// particles (farthest from the viewer first); when the owner draws, it bakes one copy of the
// template mesh per particle into the destination vertex streams: camera-facing quads for the
// billboard compositions, the template turned along the motion for the mesh ones. The owner
// supplies template, material, index buffer, view matrix and vertex memory by parameter name.
// The bake never writes past the destination buffer nor draws past the index buffer or the
// reach of 16-bit indices: it bakes as many particles as all three hold. Main thread only.
#pragma once

#include "engine/ps/IParticleContext.h"
#include "engine/ps/PClassicModels.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace ps {

// Baker kinds named by the compositions: they select the billboard or the mesh bake.
template <class T>
struct PSBillboardColorBaker {};
template <class T>
struct PSBillboardNormalBaker {};
template <class T>
struct PSBillboardPositionBaker {};
template <class T>
struct PSBillboardTexCoordsBaker {};
template <class T>
struct PSNullColorBaker {};
template <class T>
struct PSGenericNormalBaker {};
template <class T>
struct PSGenericPositionBaker {};
template <class T>
struct PSGenericTexCoordsBaker {};
struct PSNullShaderParametersBaker {};

struct PRenderData
{
    PRenderData();
    // Lays the destination streams out for the template's attributes (interleaved over the
    // kept buffer, or a new client buffer of the driver); bytes per particle follow.
    void setRenderDataInfo(scene::CMeshBuffer* mesh, video::IVideoDriver* driver);

    intrusive_ptr<video::CVertexStreams> Streams;
    video::CPrimitiveStream Primitives;
    u32 BytesPerParticle = 0;
};

// The number of particles the bake writes: all, unless the destination buffer, the index
// buffer or the 16-bit index range holds fewer copies of the template.
u32 bakeableParticles(u32 count, const video::CVertexStreams& destination,
                      const scene::CMeshBuffer& templ, const video::IBuffer* indices);

template <class T>
class CParticleSystemBaker
{
public:
    // Writes `count` particles from `particles` (in order) into destination; see the class
    // comment of the render-data model. billboard selects the quad bake, else the mesh bake.
    static void bake(const IParticleContext<T>& context, const T* particles, u32 count,
                     const scene::CMeshBuffer& templ, video::CVertexStreams& destination,
                     const core::CMatrix4<f32>& view, bool billboard);
};

template <class T, class ShaderParametersBaker, class ColorBaker, class NormalBaker,
          class PositionBaker, class TexCoordsBaker>
class PRenderDataBillboardModel : public virtual IParticleContext<T>
{
public:
    typedef typename IParticleContext<T>::iterator iterator;
    static const bool Billboard = std::is_same<PositionBaker, PSBillboardPositionBaker<T>>::value;

    PRenderDataBillboardModel()
    {
        this->registerPParameter(AllocateBuffer, "AllocateBuffer");
        this->registerPParameter(RenderMesh, "RenderMesh");
        this->registerPParameter(OutIndexBuffer, "OutIndexBuffer");
        this->registerPParameter(RenderMaterial, "RenderMaterial");
        this->registerPParameter(RenderBuffer, "RenderBuffer");
        this->registerPParameter(RBufferSizeNeeded, "RBufferSizeNeeded");
        this->registerPParameter(ViewMatrix, "ViewMatrix");
        this->registerPParameter(BBox, "BBox");
        this->AxisLock[0] = this->AxisLock[1] = false;
        this->Axis[0] = core::vector3df(0.5f, 0, 0);
        this->Axis[1] = core::vector3df(0, 0.5f, 0);
        this->VelocityAligned = false;
    }
    // An owned render buffer is freed, and the destination vertex buffer, which others may
    // still hold through the streams, is emptied first so that it never points at freed memory.
    ~PRenderDataBillboardModel() override
    {
        if (AllocateBuffer && RenderBuffer) {
            if (intrusive_ptr<video::IBuffer> buffer = destinationBuffer())
                buffer->reset(0, nullptr, false);
            PS_FREE(RenderBuffer);
        }
        RenderBuffer = nullptr;
    }

    void initPRenderDataModel() override
    {
        const u32* maxParticles = this->template getParameter<u32>("MaxParticles");
        if (!RenderMesh || !RenderMaterial)
            return;
        RenderData.setRenderDataInfo(RenderMesh.get(), nullptr);
        RenderData.Primitives.IndexType = video::EIT_16BIT;
        RenderData.Primitives.IndexCount = 0;
        RenderData.Primitives.VertexStart = 0;
        RenderData.Primitives.VertexEnd = 0;
        RenderData.Primitives.IndexBuffer = OutIndexBuffer;
        // For the shader-parameters baker: the renderer's "Diffuse Color", or 0xFFFF.
        const video::CMaterialRenderer* renderer = RenderMaterial->getMaterialRenderer().get();
        DiffuseColorId = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0) : 0xFFFF;
        // The most particles the system holds ("no limit" and values from data past the
        // ceiling hold the ceiling) and the bake can index, so the product never wraps.
        const u32 count =
            maxParticles ? ps::indexableCopies(*RenderMesh, effectiveCapacity(*maxParticles)) : 0;
        RBufferSizeNeeded = RenderData.BytesPerParticle * count;
    }
    void initPRenderData(iterator, iterator) override {}
    void applyPRenderData(iterator first, iterator last) override
    {
        const f32 m = FLT_MAX;
        BBox = core::aabbox3df(m, m, m, -m, -m, -m);
        const core::vector3df eye = ViewMatrix.getTranslation();
        for (iterator p = first; p != last; ++p) {
            p->ViewDistance = (p->Position - eye).getLengthSQ();
            const f32 h = p->Size / 2;
            BBox.addInternalPoint(p->Position + core::vector3df(h, h, h));
            BBox.addInternalPoint(p->Position - core::vector3df(h, h, h));
        }
        // A NaN distance (a position made NaN by the data) sorts first; a plain > would not be
        // an ordering, and std::sort may then read past the range.
        std::sort(first, last, [](const T& a, const T& b) {
            const bool an = std::isnan(a.ViewDistance), bn = std::isnan(b.ViewDistance);
            return an || bn ? an && !bn : a.ViewDistance > b.ViewDistance;
        });
    }

    PRenderData* getRenderData(int) override
    {
        u32 baked = 0;
        const u32 templVerts =
            RenderMesh && RenderMesh->VertexStreams ? RenderMesh->VertexStreams->getVertexCount() : 0;
        if (RenderMesh && RenderData.Streams && templVerts) {
            baked = bakeableParticles(this->size(), *RenderData.Streams, *RenderMesh,
                                      OutIndexBuffer.get());
            if (baked)
                CParticleSystemBaker<T>::bake(*this, this->Particles.data(), baked, *RenderMesh,
                                              *RenderData.Streams, ViewMatrix, Billboard);
            RenderData.Streams->setVertexCount(templVerts * baked);
        }
        RenderData.Primitives.IndexCount = RenderMesh ? RenderMesh->Primitives.IndexCount * baked : 0;
        RenderData.Primitives.VertexStart = 0;
        RenderData.Primitives.VertexEnd = templVerts * baked;
        return &RenderData;
    }
    intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() override { return RenderData.Streams; }
    // For an owner that bakes into memory of its own. The particle nodes draw through the
    // driver's process buffer and never call these two.
    u32 getRenderBufferSizeNeeded() const override { return RBufferSizeNeeded; }
    void setRenderBuffer(void* memory, u32 size) override
    {
        if (!memory)
            return;
        intrusive_ptr<video::IBuffer> buffer = destinationBuffer();
        if (AllocateBuffer && RenderBuffer) {
            PS_FREE(RenderBuffer);
            if (buffer)
                buffer->reset(0, nullptr, false);
        }
        AllocateBuffer = false;
        RenderBuffer = memory;
        RenderBufferSize = size;
        if (buffer)
            buffer->reset(size, memory, false);
    }

    intrusive_ptr<scene::CMeshBuffer> RenderMesh;
    intrusive_ptr<video::CMaterial> RenderMaterial;
    u16 DiffuseColorId = 0xFFFF;
    PRenderData RenderData;
    core::CMatrix4<f32> ViewMatrix;
    core::aabbox3df BBox = core::aabbox3df(-1, -1, -1, 1, 1, 1);
    bool AllocateBuffer = true;
    void* RenderBuffer = nullptr;
    u32 RenderBufferSize = 0;
    u32 RBufferSizeNeeded = 0;
    intrusive_ptr<video::IBuffer> OutIndexBuffer;

private:
    intrusive_ptr<video::IBuffer> destinationBuffer() const
    {
        if (!RenderData.Streams || RenderData.Streams->getStreamCount() == 0)
            return intrusive_ptr<video::IBuffer>();
        return RenderData.Streams->getStreams()[0].Buffer;
    }
};

} // namespace ps
} // namespace vantry
