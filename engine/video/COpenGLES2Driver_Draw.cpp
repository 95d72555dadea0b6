// The GL driver's draw path: index and vertex buffers bound through the shadow, the shader's
// attributes fed from the vertex streams (or given constant defaults), and the draw calls, with
// quads and the line and point polygon modes drawn in software since GL ES has none of them.
#include "engine/video/COpenGLES2Driver.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <cstring>

namespace vantry {
namespace video {

namespace {

const GLenum PrimitiveTypeMap[] = {GL_POINTS,         GL_LINE_STRIP,   GL_LINE_LOOP,
                                   GL_LINES,          GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                                   GL_TRIANGLES,      GL_TRIANGLE_STRIP, 0};
static_assert(std::size(PrimitiveTypeMap) == EPT_COUNT, "one GL value per E_PRIMITIVE_TYPE");

// 32-bit indices are not drawable on GL ES 2.0.
const GLenum IndexTypeMap[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, 0};
static_assert(std::size(IndexTypeMap) == EIT_COUNT, "one GL value per E_INDEX_TYPE");

const GLenum VertexAttributeTypeMap[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                         0,       0,                GL_FLOAT};
static_assert(std::size(VertexAttributeTypeMap) == EVAVT_COUNT,
              "one GL value per E_VERTEX_ATTRIBUTE_VALUE_TYPE");

// Software polygon modes, per type from Triangle Strip to Quads: primitives advanced per
// outline, and corners of one outline.
const u32 SoftStride[] = {1, 1, 3, 2, 4};
const u32 SoftCorners[] = {3, 3, 3, 4, 4};

// The value a shader attribute gets when no stream feeds it, per E_VERTEX_ATTRIBUTE: position
// and texture coordinates, normal, two colours, four tangents, four binormals, skin weights
// and skin indices.
const float DefaultAttributeValue[EVA_COUNT][4] = {
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    {0, 0, 1, 1},
    {1, 1, 1, 1}, {1, 1, 1, 1},
    {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
    {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1},
};

// Bytes per index of each E_INDEX_TYPE.
u32 getIndexTypeSize(u32 indexType)
{
    static const u32 Sizes[] = {1, 2, 4};
    static_assert(std::size(Sizes) == EIT_COUNT, "one size per E_INDEX_TYPE");
    return Sizes[indexType];
}

} // namespace

// Makes the buffer's GL copy current; returns the base address for GL (the client copy for a
// client-only buffer, else null with the GL name bound).
// GL takes an offset into the bound buffer object as a pointer value; with no client memory the
// base is null, and adding to a null pointer is undefined in C++, so the sum is made as an integer.
static const u8* atOffset(const u8* base, std::uintptr_t offset)
{
    return reinterpret_cast<const u8*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}

// A stream's offset may be negative (vertices that start past 0 in their buffer).
static const u8* atStreamOffset(const u8* base, std::intptr_t offset)
{
    return reinterpret_cast<const u8*>(reinterpret_cast<std::intptr_t>(base) + offset);
}

static const u8* prepareBuffer(detail::GLES2Common* driver, IBuffer* buffer)
{
    buffer->bind(false);
    if (buffer->getUsage() == EBU_CLIENT_ONLY || !buffer->isInVRAM()) {
        driver->bindBufferName(buffer->getType(), 0);
        return static_cast<const u8*>(buffer->getData());
    }
    driver->bindBufferName(buffer->getType(),
                           static_cast<detail::GLES2Common::CBuffer*>(buffer)->getGLName());
    return nullptr;
}

void detail::GLES2Common::drawImpl(const intrusive_ptr<const CVertexStreams>& streams,
                                   const CPrimitiveStream& primitives, CDriverBinding**)
{
    if (!streams)
        return;
    StateFlags |= ESTF_IN_DRAW_IMPL;
    if (RenderMode != 1) {
        RenderMode = 2;
        ++DrawCalls;
    } else {
        ++DrawCalls2D;
    }
    PrimitivesDrawn += primitives.getPrimitiveCount();

    // Index buffer.
    const u8* indexBase = nullptr;
    IBuffer* indexBuffer = primitives.IndexBuffer.get();
    if (indexBuffer)
        indexBase = prepareBuffer(this, indexBuffer);

    // The passes of the current technique; without a material, the current shader once.
    u8 passCount = 1;
    CMaterialRenderer* renderer = nullptr;
    if (CurrentMaterial && CurrentMaterial->getMaterialRenderer()) {
        renderer = CurrentMaterial->getMaterialRenderer().get();
        passCount = CurrentTechnique < renderer->getTechniqueCount()
                        ? renderer->getPassCount(CurrentTechnique)
                        : 0;
    }
    // Pass 0 was set up by the material commit; later passes are set up here. A technique of
    // several passes ends its draw on its last pass: drawn again without being set again, its
    // first pass needs its own program, state and values back.
    const bool firstPassAgain = renderer && passCount > 1 && !driver()->isFirstPassSetUp();
    for (u8 pass = 0; pass < passCount; ++pass) {
        if (renderer && (pass > 0 || firstPassAgain)) {
            driver()->setupPass(pass);
            driver()->commitCurrentMaterialDirectParameters(pass);
        }
        if (!getCurrentShader())
            continue;
        // The attribute map: each attribute's stream index, 255 for none. The material's map
        // of this pass says which stream feeds which shader input (a texture-coordinate set
        // may feed another, say); without one each stream feeds its own attribute.
        u8 map[EVA_COUNT];
        const intrusive_ptr<CVertexAttributeMap>* passMaps = getCurrentVertexAttributeMap();
        const CVertexAttributeMap* given = passMaps ? passMaps[pass].get() : nullptr;
        if (given) {
            const u8* m = given->getMap();
            for (u32 a = 0; a < EVA_COUNT; ++a)
                map[a] = m[a] < streams->getStreamCount() ? m[a] : u8(255);
        } else {
            for (u8& m : map)
                m = 255;
            const SVertexStream* first = streams->getStreams();
            for (u8 i = 0; i < streams->getStreamCount(); ++i)
                if (first[i].Attribute < EVA_COUNT)
                    map[first[i].Attribute] = i;
        }
        driver()->commitCurrentMaterialIndirectParameters(pass, streams.get(), map);
        const TDriver::SDrawSetup setup(driver(), streams.get(), primitives, map, pass);
        drawPrimitives(primitives, indexBuffer, indexBase);
    }
    StateFlags &= ~u32(ESTF_IN_DRAW_IMPL);
}

void detail::GLES2Common::drawPrimitives(const CPrimitiveStream& p, IBuffer* indexBuffer,
                                         const u8* indexBase)
{
    const E_POLYGON_MODE mode = State.getPolygonModeFront();
    const u32 type = p.PrimitiveType < EPT_COUNT ? u32(p.PrimitiveType) : u32(EPT_TRIANGLES);
    if (indexBuffer) {
        const u32 indexType = p.IndexType < EIT_COUNT ? u32(p.IndexType) : u32(EIT_16BIT);
        if (!IndexTypeMap[indexType])
            return; // 32-bit indices are not drawable here
        const u8* indices = atOffset(indexBase, p.Offset);
        const u32 size = getIndexTypeSize(indexType);
        if (mode != EPM_FILL) {
            drawIndexedSoftPolygonMode(p, mode, indices);
        } else if (type != EPT_QUADS) {
            GL->DrawElements(PrimitiveTypeMap[type], GLsizei(p.IndexCount),
                             IndexTypeMap[indexType], indices);
        } else {
            // Each quad's four indices drawn as a strip, from the same base as every other
            // indexed draw (a GL buffer offset, or the client copy when there is no GL buffer).
            const u32 quads = p.getPrimitiveCount();
            for (u32 q = 0; q < quads; ++q)
                GL->DrawElements(GL_TRIANGLE_STRIP, 4, IndexTypeMap[indexType],
                                 atOffset(indices, 4 * q * size));
        }
        return;
    }
    const GLint firstVertex = GLint(p.VertexStart);
    const GLsizei count = GLsizei(p.VertexEnd - p.VertexStart);
    if (mode == EPM_POINT) {
        GL->DrawArrays(GL_POINTS, firstVertex, count);
    } else if (mode == EPM_LINE && type >= EPT_TRIANGLE_STRIP) {
        const u32 stride = SoftStride[type - EPT_TRIANGLE_STRIP];
        const u32 corners = SoftCorners[type - EPT_TRIANGLE_STRIP];
        for (u32 f = p.VertexStart; f + corners <= p.VertexEnd; f += stride)
            GL->DrawArrays(GL_LINE_LOOP, GLint(f), GLsizei(corners));
    } else if (type == EPT_QUADS || type == EPT_QUAD_STRIP) {
        drawUnindexedSoftQuads(p);
    } else {
        GL->DrawArrays(PrimitiveTypeMap[type], firstVertex, count);
    }
}

void detail::GLES2Common::drawIndexedSoftPolygonMode(const CPrimitiveStream& p, E_POLYGON_MODE mode,
                                                     const u8* indices)
{
    const u32 indexType = p.IndexType < EIT_COUNT ? u32(p.IndexType) : u32(EIT_16BIT);
    const GLenum glType = IndexTypeMap[indexType];
    const u32 type = p.PrimitiveType < EPT_COUNT ? u32(p.PrimitiveType) : u32(EPT_TRIANGLES);
    if (mode == EPM_POINT || type == EPT_POINTS) {
        GL->DrawElements(GL_POINTS, GLsizei(p.IndexCount), glType, indices);
    } else if (type <= EPT_LINES) {
        GL->DrawElements(PrimitiveTypeMap[type], GLsizei(p.IndexCount), glType, indices);
    } else {
        const u32 stride = SoftStride[type - EPT_TRIANGLE_STRIP];
        const u32 corners = SoftCorners[type - EPT_TRIANGLE_STRIP];
        const u32 outlines = p.IndexCount / stride;
        for (u32 i = 0; i < outlines; ++i) {
            // The last outlines of a strip would read past the list: stop at its end.
            if (i * stride + corners > p.IndexCount)
                break;
            GL->DrawElements(GL_LINE_LOOP, GLsizei(corners), glType,
                             atOffset(indices, i * stride * getIndexTypeSize(indexType)));
        }
    }
}

void detail::GLES2Common::drawUnindexedSoftQuads(const CPrimitiveStream& p)
{
    const bool strip = p.PrimitiveType == EPT_QUAD_STRIP;
    u32 vertices = p.VertexEnd - p.VertexStart;
    vertices = strip ? (vertices & ~1u) : (vertices & ~3u);
    if (vertices < 4)
        return;
    const u32 quads = strip ? (vertices - 2) / 2 : vertices / 4;
    // Indices are 16-bit: a list that would pass them is cut at the last quad that fits.
    const u32 fit = quads < 65536 / 6 ? quads : 65536 / 6;
    u16* indices = static_cast<u16*>(core::allocProcessBuffer(int(fit * 6 * sizeof(u16))));
    if (!indices)
        return;
    for (u32 q = 0; q < fit; ++q) {
        const u32 base = p.VertexStart + (strip ? 2 * q : 4 * q);
        // Quad corners 0, 1, 2, 3 around its edge; a strip's quads are 0, 1, 3, 2.
        const u16 c0 = u16(base), c1 = u16(base + 1);
        const u16 c2 = u16(strip ? base + 3 : base + 2), c3 = u16(strip ? base + 2 : base + 3);
        const u16 pattern[6] = {c0, c1, c3, c3, c1, c2};
        for (int k = 0; k < 6; ++k)
            indices[6 * q + k] = pattern[k];
    }
    bindBufferName(EBT_INDEX, 0);
    GL->DrawElements(GL_TRIANGLES, GLsizei(6 * fit), GL_UNSIGNED_SHORT, indices);
    core::releaseProcessBuffer(indices);
}

detail::GLES2Programmable::SDrawSetup::SDrawSetup(CProgrammableGLDriver* driver,
                                                  const CVertexStreams* streams,
                                                  const CPrimitiveStream&, const u8* attributeMap,
                                                  u8)
    : Driver(driver)
{
    Driver->setupArrays(static_cast<const CGLSLShader*>(Driver->getCurrentShader()), streams,
                        attributeMap);
}

void detail::GLES2Programmable::setupArrays(const CGLSLShader* shader,
                                            const CVertexStreams* streams, const u8* map)
{
    u32 enabled = 0;
    const IBuffer* previousBuffer = nullptr;
    const u8* base = nullptr;
    const SVertexStream* all = streams->getStreams();
    SCommonShadowState& common = State.getShadowForUpdate().Common;
    for (u8 i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const SShaderVertexAttributeDef& def = shader->getVertexAttributes()[i];
        const u32 a = def.Attribute;
        if (def.Name.c_str() == nullptr || def.Name.c_str()[0] == '\0')
            continue; // an attribute of an unknown name: GL keeps its own default
        const GLuint location = def.Location;
        const u8 s = a < EVA_COUNT ? map[a] : 255;
        IBuffer* buffer = s < streams->getStreamCount() ? all[s].Buffer.get() : nullptr;
        if (!buffer || (buffer->getUsage() == EBU_CLIENT_ONLY && !buffer->getData())) {
            const float* v = DefaultAttributeValue[a < EVA_COUNT ? a : u32(EVA_POSITION)];
            SVertexAttribShadow* known = location < 32 ? &common.VertexAttribs[location] : nullptr;
            if (known && known->ConstantValid && std::memcmp(known->Constant, v, 16) == 0)
                continue;
            GL->VertexAttrib4f(location, v[0], v[1], v[2], v[3]);
            if (known) {
                std::memcpy(known->Constant, v, 16);
                known->ConstantValid = true;
            }
            continue;
        }
        if (buffer != previousBuffer) {
            base = prepareBuffer(this, buffer);
            previousBuffer = buffer;
        }
        const SVertexStream& stream = all[s];
        const u32 valueType = stream.ValueType < EVAVT_COUNT ? u32(stream.ValueType) : u32(EVAVT_FLOAT);
        // Everything but floats is normalised, except positions and skin indices.
        const bool normalized = valueType != EVAVT_FLOAT && ((0xDFFFFFFEu >> a) & 1u);
        const GLenum type = VertexAttributeTypeMap[valueType];
        const GLboolean norm = normalized ? GL_TRUE : GL_FALSE;
        const void* pointer = atStreamOffset(base, stream.Offset);
        if (location >= 32) {
            GL->VertexAttribPointer(location, stream.Count, type, norm, stream.Stride, pointer);
            continue;
        }
        // Sent only when it differs from what this location was last given.
        SVertexAttribShadow& known = common.VertexAttribs[location];
        const GLuint bufferName = common.BoundBuffers[EBT_VERTEX];
        if (!known.PointerValid || known.Buffer != bufferName || known.Pointer != pointer ||
            known.Count != GLint(stream.Count) || known.Type != type ||
            known.Normalized != norm || known.Stride != GLsizei(stream.Stride)) {
            GL->VertexAttribPointer(location, stream.Count, type, norm, stream.Stride, pointer);
            known.PointerValid = true;
            known.Buffer = bufferName;
            known.Pointer = pointer;
            known.Count = GLint(stream.Count);
            known.Type = type;
            known.Normalized = norm;
            known.Stride = GLsizei(stream.Stride);
        }
        // A draw from an array leaves the location's constant value undefined.
        known.ConstantValid = false;
        enabled |= 1u << location;
    }
    u32& shadow = State.getShadowForUpdate().Common.EnabledVertexAttribArrays;
    // Visits only the locations whose state changes (usually none).
    for (u32 changed = shadow ^ enabled; changed != 0; changed &= changed - 1) {
        const u32 n = u32(__builtin_ctz(changed));
        if ((enabled >> n) & 1u)
            GL->EnableVertexAttribArray(n);
        else
            GL->DisableVertexAttribArray(n);
    }
    shadow = enabled;
}

} // namespace video
} // namespace vantry
