// A null driver that records what reaches the back end: every drawImpl with the vertex
// positions, colours and indices it would draw, material commits, viewport changes and
// framebuffer captures. Its implementation-dependent data is made at construction, as a back
// end does at the end of its initialisation.
#pragma once

#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/SColor.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace test {

// Stands in for a GPU back end and keeps what the driver hands to it, so tests can inspect draws
// without a GPU. Each drawImpl call copies the current material, technique, transforms, vertices,
// indices and pass maps into one SDraw and appends it to Draws. Commits and flushes are only
// counted, while viewports and capture rectangles are stored in call order. The records build up
// over the driver's life, so a test that wants only its later draws must clear them or remember
// the earlier size.
class CRecordingDriver : public video::CNullDriver
{
public:
    // The driver's process-buffer copy of the requested material while batching, or null.
    video::CMaterial* getRequestedMaterialCopy() const { return RequestedMaterialCopy; }

    // One draw as it stood when drawImpl ran. Positions, colours, indices and matrices are copies
    // and stay valid when buffers are refilled; Streams, Material and PassMaps are plain pointers
    // that keep nothing alive, so follow them only while their objects exist.
    struct SDraw
    {
        const video::CVertexStreams* Streams = nullptr;
        video::CPrimitiveStream Primitives;
        // The count of the whole stream set, which can differ from Positions.size(): positions are
        // read only up to the primitive's VertexEnd.
        u32 VertexCount = 0;
        video::CMaterial* Material = nullptr;
        u8 Technique = 0xFF;
        bool WorldIdentity = true;
        core::CMatrix4<float> World;
        core::CMatrix4<float> View;
        core::CMatrix4<float> Projection;
        // Empty when the draw has no position stream, its values are not floats or its buffer has
        // no readable data.
        std::vector<core::vector3d<float>> Positions;
        std::vector<video::SColor> Colours;
        std::vector<u16> Indices;
        // The attribute map each pass of the current technique draws with (null: none).
        std::vector<const video::CVertexAttributeMap*> PassMaps;
    };

    explicit CRecordingDriver(IDevice* device = nullptr, bool commitTexturesByDraw = false)
        : CNullDriver(device)
    {
        // The feature is set before the implementation-dependent data is made, so it is already in
        // force during that step.
        if (commitTexturesByDraw)
            setFeature(video::EVDF_COMMIT_TEXTURE_BY_DRAW, true);
        // A virtual call made here resolves to this class at the latest, so overrides in a class
        // derived from it do not take part.
        initImplementationDependentData();
    }
    ~CRecordingDriver() override { clearImplementationDependentData(); }

    using IVideoDriver::setFeature;

    // The streams must not be null, as they are read without a check. Material, technique and
    // transforms come from the driver's current state, not from the arguments.
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding**) override
    {
        SDraw d;
        d.Streams = streams.get();
        d.Primitives = primitives;
        d.VertexCount = streams->getVertexCount();
        d.Material = getCurrentMaterial();
        d.Technique = getCurrentTechnique();
        d.WorldIdentity = getTransform(video::ETS_WORLD).getIdentityFlag();
        d.World = getTransform(video::ETS_WORLD);
        d.View = getTransform(video::ETS_VIEW);
        d.Projection = getTransform(video::ETS_PROJECTION);
        // Reading starts at vertex 0, not at the first vertex used, so a value in Indices can be
        // used directly as an index into Positions.
        readVertices(*streams, primitives.VertexEnd, d);
        readIndices(primitives, d);
        readPassMaps(d);
        Draws.push_back(d);
    }
    void commitCurrentMaterial() override { ++MaterialCommits; }
    void commitMaterialRenderer(video::CMaterialRenderer*) override { ++RendererCommits; }
    void setViewportImpl(const core::rect<int>& viewport) override
    {
        Viewports.push_back(viewport);
    }
    // Reports success although no pixels are copied; the target texture is left untouched.
    bool captureFramebufferImpl(const intrusive_ptr<video::ITexture>&,
                                const core::position2d<int>& destination,
                                const core::rect<int>& source, u8, video::E_TEXTURE_CUBE_MAP_FACE,
                                bool) override
    {
        CaptureDestinations.push_back(destination);
        CaptureSources.push_back(source);
        return true;
    }
    // Forwarded as a GPU back end does, so that the driver forgets destroyed materials.
    void onMaterialDestroyed(video::CMaterial* material) override
    {
        IVideoDriver::onMaterialDestroyed(material);
    }
    void flush() override
    {
        // Counted before the base class runs, so the flush is included even while its own work is
        // going on.
        ++Flushes;
        CNullDriver::flush();
    }

    std::vector<SDraw> Draws;
    std::vector<core::rect<int>> Viewports;
    std::vector<core::position2d<int>> CaptureDestinations;
    std::vector<core::rect<int>> CaptureSources;
    int MaterialCommits = 0;
    int RendererCommits = 0;
    int Flushes = 0;

private:
    static void readVertices(const video::CVertexStreams& s, u32 end, SDraw& d)
    {
        const video::SVertexStream* p = s.getStream(video::EVA_POSITION);
        // getStreamsEnd() is the answer for an attribute the streams do not have, so it must be
        // ruled out before the stream is read.
        if (p != s.getStreamsEnd() && p->Buffer && p->ValueType == video::EVAVT_FLOAT) {
            const u8* base = static_cast<const u8*>(p->Buffer->getData());
            for (u32 v = 0; base && v < end; ++v) {
                float f[3] = {0, 0, 0};
                // Copies at most three floats: a two-component position keeps z at 0, and a fourth
                // component is dropped. With Offset 12 and Stride 20, vertex 2 is read at byte 52.
                // memcpy also copes with unaligned data.
                std::memcpy(f, base + u32(p->Offset + u32(p->Stride) * v), 4 * (p->Count < 3 ? p->Count : 3));
                d.Positions.push_back(core::vector3d<float>(f[0], f[1], f[2]));
            }
        }
        const video::SVertexStream* c = s.getStream(video::EVA_COLOR0);
        if (c != s.getStreamsEnd() && c->Buffer) {
            const u8* base = static_cast<const u8*>(c->Buffer->getData());
            for (u32 v = 0; base && v < end; ++v) {
                video::SColor colour;
                // The four bytes are taken as they lie in the buffer, with no check of the
                // stream's value type or component count.
                std::memcpy(&colour, base + u32(c->Offset + u32(c->Stride) * v), 4);
                d.Colours.push_back(colour);
            }
        }
    }
    // Reads the current map list as a back end does: one entry per pass.
    void readPassMaps(SDraw& d) const
    {
        const intrusive_ptr<video::CVertexAttributeMap>* maps = getCurrentVertexAttributeMap();
        video::CMaterial* m = getCurrentMaterial();
        // Without maps, a material or its renderer, PassMaps stays empty but the draw is still
        // recorded.
        if (!maps || !m || !m->getMaterialRenderer())
            return;
        const video::CMaterialRenderer& r = *m->getMaterialRenderer();
        const u8 t = getCurrentTechnique();
        // A technique index beyond the renderer's count gives no passes, so neither getPassCount
        // nor the map list is read out of range.
        const u8 passes = t < r.getTechniqueCount() ? r.getPassCount(t) : 0;
        for (u8 p = 0; p < passes; ++p)
            d.PassMaps.push_back(maps[p].get());
    }
    static void readIndices(const video::CPrimitiveStream& p, SDraw& d)
    {
        // Draws without an index buffer, with another index width or with no readable data leave
        // Indices empty; IndexCount in Primitives still tells what was asked for.
        if (!p.IndexBuffer || p.IndexType != video::EIT_16BIT || !p.IndexBuffer->getData())
            return;
        const u8* base = static_cast<const u8*>(p.IndexBuffer->getData()) + p.Offset;
        for (u32 i = 0; i < p.IndexCount; ++i) {
            u16 index;
            // Offset counts bytes, not indices: with Offset 6, index 2 is read at byte 10 of the
            // buffer.
            std::memcpy(&index, base + 2 * i, 2);
            d.Indices.push_back(index);
        }
    }
};

} // namespace test
} // namespace vantry
