// Objects that need the back end: the internal buffers and stream layouts of debug drawing
// and textured quads, the first pooled process buffer, the one-point stream of the forced
// texture commit and the two append buffers of dynamic batching.
#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace video {

namespace {

void setStream(const intrusive_ptr<CVertexStreams>& streams, E_VERTEX_ATTRIBUTE attribute,
               const intrusive_ptr<IBuffer>& buffer, u32 offset, E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
               u16 count, u16 stride)
{
    SVertexStream* s = streams->getStream(attribute);
    s->Buffer = buffer;
    s->Offset = offset;
    s->ValueType = u16(type);
    s->Count = count;
    s->Stride = stride;
    streams->updateHomogeneityInternal(false);
}

} // namespace

void IVideoDriver::initImplementationDependentData()
{
    ProcessBuffers.push_back(createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 0, nullptr, true));
    InternalVertexBufferA = createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 0, nullptr, true);
    InternalVertexBufferB = createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 0, nullptr, true);
    InternalIndexBuffer = createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 0, nullptr, true);

    if (queryFeature(EVDF_COMMIT_TEXTURE_BY_DRAW)) {
        float* zeros = new float[3]();
        intrusive_ptr<IBuffer> point = createBuffer(EBT_VERTEX, EBU_STATIC, 12, zeros, true);
        // Resident at once; the bind rule keeps the client copy so that a context loss can
        // refill the buffer (see IBuffer::bind).
        point->bind(true);
        OnePointStreams = CVertexStreams::allocate(0u);
        OnePointStreams->setupStreams(point, 0xFFFFFFFF);
        OnePointStreams->setVertexCount(1);
        const u8 pairs[4] = {0, 0, 1, 0};
        intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(
            intrusive_ptr<const CVertexStreams>(OnePointStreams.get()), 2, pairs, true));
        TextureCommitAttributeMaps.assign(4, map);
        setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    }

    ColoredVertexStreams = CVertexStreams::allocate(u8(0), EVAM_COLOR0);
    setStream(ColoredVertexStreams, EVA_POSITION, InternalVertexBufferA, 4, EVAVT_FLOAT, 3, 16);
    setStream(ColoredVertexStreams, EVA_COLOR0, InternalVertexBufferA, 0, EVAVT_UBYTE, 4, 16);

    LineStreams = CVertexStreams::allocate(u8(0), EVAM_COLOR0);
    setStream(LineStreams, EVA_POSITION, InternalVertexBufferA, 0, EVAVT_FLOAT, 3, 12);
    setStream(LineStreams, EVA_COLOR0, InternalVertexBufferB, 0, EVAVT_UBYTE, 4, 4);

    TexturedVertexStreams = CVertexStreams::allocate(u8(1), EVAM_COLOR0);
    setStream(TexturedVertexStreams, EVA_POSITION, InternalVertexBufferA, 12, EVAVT_FLOAT, 3, 24);
    setStream(TexturedVertexStreams, EVA_TEXCOORD0, InternalVertexBufferA, 0, EVAVT_FLOAT, 2, 24);
    setStream(TexturedVertexStreams, EVA_COLOR0, InternalVertexBufferA, 8, EVAVT_UBYTE, 4, 24);

    u32 vertexBytes = 32768;
    u32 indexBytes = 4096;
    if (Device) {
        vertexBytes = Device->getCreationParameters().BatchVertexBytes;
        indexBytes = Device->getCreationParameters().BatchIndexBytes;
    }
    AppendBuffers.clear();
    for (int i = 0; i < 2; ++i)
        AppendBuffers.push_back(adopt(
            new scene::CAppendMeshBuffer(vertexBytes, indexBytes, this, EBU_CLIENT_ONLY, 0xFFFFFFFF)));
    CurrentAppendBufferIndex = 0;
    CurrentAppendBuffer = AppendBuffers[0].get();
}

void IVideoDriver::clearImplementationDependentData()
{
    OnePointStreams.reset();
    TextureCommitAttributeMaps.clear();
    ColoredVertexStreams.reset();
    LineStreams.reset();
    TexturedVertexStreams.reset();
    InternalVertexBufferA.reset();
    InternalVertexBufferB.reset();
    InternalIndexBuffer.reset();

    AppendBuffers.clear();
    CurrentAppendBuffer = nullptr;
    CurrentAppendBufferIndex = 0;

    // The requested material's private copy goes; the batch baker and the requested technique
    // stay (the technique is read only beside a requested material, which sets it again).
    BatchMaterial.reset();
    const u8 requestedTechnique = RequestedTechnique;
    destroyRequestedMaterial();
    RequestedTechnique = requestedTechnique;

    if (StateFlags & ESTF_OWNS_TEXTURE_AND_PARAMETER_MANAGERS) {
        if (FirstDynamicLightID != 0xFFFF)
            releaseGlobalParameters();
        TextureManager->clearDriverSpecificResources();
    }
    ShaderManager->clearDriverSpecificResources();
}

} // namespace video
} // namespace vantry
