// Geometry records of the model-file writer: the geometry library, each geometry's mesh record
// with its vertex sources (separate arrays or one interleaved block) and mesh-buffer records,
// vertex and index data in a removable block of mesh data; morph bodies; and the geometry and
// controller instances of nodes with their instance materials and binding lists.
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <algorithm>

namespace ov {
namespace modelfile {

namespace {

// Byte offset of the geometry vector field in the root record, directly after the 8-byte materials
// field at 92.
const uint32_t RootGeometries = 100;
// Bytes per single value, indexed by value type from 0 (Byte) to 6 (Float).
const uint8_t ValueSizes[7] = {1, 1, 2, 2, 4, 4, 4};

// An unknown type counts as 4 bytes, which keeps the array access in range and the divisor in
// valueCountOf above zero.
uint32_t valueSize(uint32_t type) { return type < 7 ? ValueSizes[type] : 4; }

// Bytes of mesh data: a removable block of mesh data each (slots from the data area may only
// point at a block's start), or the data area.
struct SMeshData
{
    ResImageWriter& w;
    bool inBlock;
    // Reserves `size` bytes for one array. In block mode each call opens a new block, so the
    // returned ref is a block's start and a slot in the data area may point at it. Taking two
    // arrays from one block would break that rule.
    SRef take(uint32_t size)
    {
        if (!inBlock)
            return w.data(size);
        return w.blockData(w.addBlock(1), size);
    }
};

// Fills bytes 32 to 47 of a mesh-buffer record: smallest index, largest index, index count and the
// slot of the index data. The range is settled first because the index width depends on it.
void writeIndices(SMeshData& data, SRef record, const SMeshBufferDesc& b)
{
    ResImageWriter& w = data.w;
    uint32_t smallest = b.smallest, largest = b.largest;
    // With no indices and no explicit range there is nothing to scan, so the description's own
    // values (0 and 0 by default) are written.
    if (!b.explicitRange && !b.indices.empty()) {
        smallest = *std::min_element(b.indices.begin(), b.indices.end());
        largest = *std::max_element(b.indices.begin(), b.indices.end());
    }
    w.putU32(record + 32, smallest);
    w.putU32(record + 36, largest);
    w.putU32(record + 40, uint32_t(b.indices.size()));
    // An empty list opens no block and leaves the slot at 44 unwritten.
    if (b.indices.empty())
        return;
    // The width follows the largest index as written, not the list itself: 65535 gives 2 bytes per
    // index, 65536 gives 4. An explicit range must therefore cover the real indices, since the
    // 16-bit cast below would turn 70000 into 4464.
    const bool wide = largest >= 65536;
    const uint32_t width = wide ? 4 : 2;
    SRef at = data.take(uint32_t(b.indices.size()) * width);
    for (size_t i = 0; i < b.indices.size(); ++i) {
        if (wide) {
            w.putU32(at + uint32_t(4 * i), b.indices[i]);
        } else {
            const uint16_t v = uint16_t(b.indices[i]);
            w.putBytes(at + uint32_t(2 * i), &v, 2);
        }
    }
    w.putSlot(record + 44, at);
}

// Writes one 56-byte mesh-buffer record. The primitive is at 0 and the 18 attribute numbers are at
// 12 to 29; writeIndices continues at 32.
void writeBuffer(SMeshData& data, SRef record, const SMeshBufferDesc& b)
{
    ResImageWriter& w = data.w;
    w.putU32(record, b.primitive);
    // The position in this array is the meaning: 0 position, 1 normal, 2-3 colours, 4-7 texture
    // coordinates, 8-11 binormals, 12-15 tangents, 16 skin weights, 17 skin indices. Reordering it
    // changes the file format.
    int8_t attributes[18] = {b.position, b.normal, b.color[0], b.color[1]};
    for (int i = 0; i < 4; ++i) {
        attributes[4 + i] = b.texCoord[i];
        attributes[8 + i] = b.binormal[i];
        attributes[12 + i] = b.tangent[i];
    }
    attributes[16] = b.skinWeights;
    attributes[17] = b.skinIndices;
    w.putBytes(record + 12, attributes, 18);
    writeIndices(data, record, b);
}

// Counts single values, not vertices: 36 bytes of floats give 9, which is 3 vertices of 3
// components.
uint32_t valueCountOf(const SVertexSourceDesc& s)
{
    return s.overrideValueCount ? s.valueCount : uint32_t(s.bytes.size() / valueSize(s.valueType));
}

// Writes the mesh as a table of 20-byte source records in the data area, with each non-empty
// source's bytes in an array from take(). Here mesh + 4 holds the number of sources, while
// writeInterleaved puts the vertex count there.
void writeSeparate(SMeshData& data, SRef mesh, const SGeometryDesc& g)
{
    ResImageWriter& w = data.w;
    w.putU32(mesh + 4, uint32_t(g.sources.size()));
    if (g.sources.empty())
        return;
    SRef sources = w.data(uint32_t(20 * g.sources.size()));
    for (size_t i = 0; i < g.sources.size(); ++i) {
        const SVertexSourceDesc& s = g.sources[i];
        SRef at = sources + uint32_t(20 * i);
        w.putU32(at, s.valueType);
        w.putU32(at + 4, s.components);
        w.putU32(at + 8, valueCountOf(s));
        if (!s.bytes.empty()) {
            // The reserved size is rounded up to a multiple of 4, so 7 bytes take 8, but just the
            // real bytes are copied.
            SRef bytes = data.take(uint32_t((s.bytes.size() + 3) & ~size_t(3)));
            w.putBytes(bytes, s.bytes.data(), uint32_t(s.bytes.size()));
            w.putSlot(at + 12, bytes);
        }
    }
    w.putSlot(mesh + 8, sources);
}

// Merges the sources into one vertex block. A first pass fixes each attribute's offset and the
// stride, then the 44-byte block record gets four parallel arrays (offsets, types, component
// counts, decode records), and last the vertices are copied attribute by attribute.
void writeInterleaved(SMeshData& data, SRef mesh, const SGeometryDesc& g)
{
    ResImageWriter& w = data.w;
    const uint32_t n = uint32_t(g.sources.size());
    std::vector<uint32_t> offsets(n), sizes(n);
    uint32_t stride = 0;
    for (uint32_t i = 0; i < n; ++i) {
        offsets[i] = stride;
        sizes[i] = g.sources[i].components * valueSize(g.sources[i].valueType);
        // Each attribute is padded to 4 bytes. Three floats followed by three bytes have sizes 12
        // and 3, offsets 0 and 12, and a stride of 16.
        stride += (sizes[i] + 3) & ~3u;
    }
    // The first source alone sets the vertex count; the test on its size also prevents a division
    // by zero.
    const uint32_t vertices = n && sizes[0] ? uint32_t(g.sources[0].bytes.size() / sizes[0]) : 0;
    w.putU32(mesh + 4, vertices);
    SRef block = w.data(44);
    w.putU32(block, stride);
    // With no sources each array still gets one entry, so the four slots below have storage to
    // point at.
    SRef offs = w.data(4 * std::max(n, 1u)), types = w.data(4 * std::max(n, 1u)),
         counts = w.data(4 * std::max(n, 1u)), decode = w.data(4 * std::max(n, 1u));
    for (uint32_t i = 0; i < n; ++i) {
        w.putU32(offs + 4 * i, offsets[i]);
        w.putU32(types + 4 * i, g.sources[i].valueType);
        w.putU32(counts + 4 * i, g.sources[i].components);
        // A missing decode entry, or one without exactly six floats, leaves that attribute's
        // decode slot unwritten.
        if (i < g.decode.size() && g.decode[i].size() == 6) {
            SRef record = w.data(24);
            for (uint32_t k = 0; k < 6; ++k)
                w.putF32(record + 4 * k, g.decode[i][k]);
            w.putSlot(decode + 4 * i, record);
        }
    }
    w.putSlot(block + 8, offs);
    w.putSlot(block + 16, types);
    w.putSlot(block + 24, counts);
    w.putSlot(block + 32, decode);
    if (vertices && stride) {
        SRef bytes = data.take(vertices * stride);
        for (uint32_t v = 0; v < vertices; ++v)
            for (uint32_t i = 0; i < n; ++i) {
                const std::vector<uint8_t>& src = g.sources[i].bytes;
                // A source shorter than the first runs out early; its remaining vertices are
                // skipped instead of being read past the end.
                if (size_t(v + 1) * sizes[i] <= src.size())
                    w.putBytes(bytes + (v * stride + offsets[i]), &src[size_t(v) * sizes[i]],
                               sizes[i]);
            }
        w.putSlot(block + 36, bytes);
    }
    w.putSlot(mesh + 8, block);
}

// Writes one {count, slot} list of 12-byte technique records, each with a name and a nested vector
// of 12-byte passes. A pass keeps its pair count at 4 and the slot of its byte pairs at 8.
void writeBindingList(ResImageWriter& w, SRef list, const std::vector<STechniqueBindingDesc>& l)
{
    SRef techniques = VectorAt(w, list, uint32_t(l.size()), 12);
    for (size_t t = 0; t < l.size(); ++t) {
        SRef te = techniques + uint32_t(12 * t);
        w.putSlot(te, w.string(l[t].technique));
        SRef passes = VectorAt(w, te + 4, uint32_t(l[t].passes.size()), 12);
        for (size_t p = 0; p < l[t].passes.size(); ++p) {
            const auto& pairs = l[t].passes[p];
            SRef pe = passes + uint32_t(12 * p);
            w.putU32(pe + 4, uint32_t(pairs.size()));
            if (pairs.empty())
                continue;
            SRef bytes = w.data(uint32_t(2 * pairs.size()));
            for (size_t k = 0; k < pairs.size(); ++k) {
                const uint8_t pair[2] = {pairs[k].first, pairs[k].second};
                w.putBytes(bytes + uint32_t(2 * k), pair, 2);
            }
            w.putSlot(pe + 8, bytes);
        }
    }
}

} // namespace

// Writes a {count, slot} field and reserves its elements in one run. For a count of zero it
// returns a null ref, which callers must not write through; their loops over the same count then
// do nothing.
SRef VectorAt(ResImageWriter& w, SRef at, uint32_t count, uint32_t elementSize)
{
    w.putU32(at, count);
    if (count == 0)
        return SRef();
    SRef first = w.data(count * elementSize);
    w.putSlot(at + 4, first);
    return first;
}

SVertexSourceDesc SourceF32(const std::vector<float>& values, uint32_t components)
{
    SVertexSourceDesc s;
    s.valueType = 6;
    s.components = components;
    s.bytes.resize(values.size() * 4);
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (!values.empty())
        std::memcpy(s.bytes.data(), values.data(), s.bytes.size());
    return s;
}

// Fills the library with 16-byte entries (id, name, type, mesh slot), each pointing at a 44-byte
// mesh record. That record starts with the interleaved flag, which decides how the fields at 4 and
// 8 are to be read.
void WriteGeometries(ResImageWriter& w, SRef root, const std::vector<SGeometryDesc>& geometries)
{
    SRef library = VectorAt(w, root + RootGeometries, uint32_t(geometries.size()), 16);
    for (size_t i = 0; i < geometries.size(); ++i) {
        const SGeometryDesc& g = geometries[i];
        SRef at = library + uint32_t(16 * i);
        w.putSlot(at, w.string(g.id));
        if (!g.name.empty())
            w.putSlot(at + 4, w.string(g.name));
        w.putU32(at + 8, g.type);
        SRef mesh = w.data(44);
        w.putSlot(at + 12, mesh);
        SMeshData data{w, g.dataInBlock};
        w.putU32(mesh, g.interleaved ? 1 : 0);
        if (g.interleaved)
            writeInterleaved(data, mesh, g);
        else
            writeSeparate(data, mesh, g);
        SRef buffers = VectorAt(w, mesh + 12, uint32_t(g.buffers.size()), 56);
        for (size_t b = 0; b < g.buffers.size(); ++b)
            writeBuffer(data, buffers + uint32_t(56 * b), g.buffers[b]);
        // The six box floats take bytes 20 to 43, exactly the end of the mesh record.
        for (uint32_t k = 0; k < 6; ++k)
            w.putF32(mesh + 20 + 4 * k, g.box[k]);
    }
}

// Targets and weights carry separate counts, and nothing here makes them equal; the caller has to
// supply matching lists.
void WriteMorphBody(ResImageWriter& w, SRef body, const SMorphDesc& m)
{
    w.putSlot(body, w.string(m.source));
    w.putU32(body + 4, m.method);
    SRef targets = VectorAt(w, body + 16, uint32_t(m.targets.size()), 4);
    for (size_t i = 0; i < m.targets.size(); ++i)
        w.putU32(targets + uint32_t(4 * i), m.targets[i]);
    w.putU32(body + 24, uint32_t(m.weights.size()));
    if (!m.weights.empty()) {
        SRef weights = w.data(uint32_t(4 * m.weights.size()));
        for (size_t i = 0; i < m.weights.size(); ++i)
            w.putF32(weights + uint32_t(4 * i), m.weights[i]);
        w.putSlot(body + 28, weights);
    }
}

void WriteMeshInstance(ResImageWriter& w, SRef entry, const SMeshInstanceDesc& d)
{
    w.putU32(entry, d.type);
    w.putSlot(entry + 4, WriteMeshInstanceRecord(w, d));
}

// Writes type 13 and a 24-byte record into an 8-byte instance entry. Categories are 16-byte
// records, each with its own vector of modules.
void WriteModularSkinInstance(ResImageWriter& w, SRef entry, const SModularSkinDesc& d)
{
    SRef record = w.data(24);
    w.putU32(entry, 13);
    w.putSlot(entry + 4, record);
    SRef categories = VectorAt(w, record, uint32_t(d.categories.size()), 16);
    for (size_t c = 0; c < d.categories.size(); ++c) {
        const SModularCategoryDesc& category = d.categories[c];
        SRef at = categories + uint32_t(16 * c);
        w.putSlot(at, w.string(category.name));
        w.putSlot(at + 4, w.string(category.defaultModule));
        SRef modules = VectorAt(w, at + 8, uint32_t(category.modules.size()), 8);
        // Just the slot half of the 8-byte module entry is written, so the `type` of a module's
        // description has no effect here.
        for (size_t m = 0; m < category.modules.size(); ++m)
            w.putSlot(modules + uint32_t(8 * m + 4), WriteMeshInstanceRecord(w, category.modules[m]));
    }
    w.putU32(record + 8, uint32_t(d.extraSlots));
    w.putU32(record + 20, uint32_t(d.renderingLayer));
}

// Writes the 24-byte record shared by plain mesh instances and modular skin modules, and returns
// it so that the caller can point its own slot at it.
SRef WriteMeshInstanceRecord(ResImageWriter& w, const SMeshInstanceDesc& d)
{
    SRef record = w.data(24);
    if (!d.externalFile.empty())
        w.putSlot(record, w.string(d.externalFile));
    w.putSlot(record + 4, w.string(d.reference));
    SRef materials = VectorAt(w, record + 12, uint32_t(d.materials.size()), 60);
    for (size_t k = 0; k < d.materials.size(); ++k) {
        const SInstanceMaterialDesc& m = d.materials[k];
        SRef at = materials + uint32_t(60 * k);
        if (!m.externalFile.empty())
            w.putSlot(at, w.string(m.externalFile));
        if (!m.reference.empty())
            w.putSlot(at + 4, w.string(m.reference));
        w.putU32(at + 8, m.materialIndex);
        // The five lists lie at 12, 20, 28, 36 and 44 of the 60-byte material record, in the order
        // of the driver families, so the list index must not be changed.
        for (uint32_t l = 0; l < 5; ++l)
            writeBindingList(w, at + 12 + 8 * l, m.bindings[l]);
    }
    w.putU32(record + 20, d.renderingLayer);
    return record;
}

} // namespace modelfile
} // namespace ov
