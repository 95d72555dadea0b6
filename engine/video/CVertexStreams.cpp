/*
 * Describes where each vertex attribute lies in its buffer, and copies, reads and bounds vertices
 * through that description. A set of streams is one heap block: the header, then the streams in
 * ascending attribute order, then pairs of scale and offset vectors. The allocate functions fix
 * the attributes and the size of the block; afterwards setStreams and setupStreams only change
 * what the streams point at. Flags caches facts about the buffers, so it has to be refreshed when
 * they change. Attribute maps turn an attribute into a stream index, which holds only for streams
 * laid out in the same way.
 */
#include "engine/video/CVertexStreams.h"

#include "engine/video/SColor.h"

#include <cstring>
#include <new>

namespace vantry {
namespace video {

namespace {

using detail::SVertexAttributeTypeInspection;

static_assert(sizeof(CVertexStreams*) <= 8, "host pointers");

u32 countBits(u32 mask)
{
    u32 n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// A type outside the table has size 0, so getElementSize gives 0 and a copy of such an element
// moves no bytes.
u32 valueTypeSize(u16 valueType)
{
    return valueType < EVAVT_COUNT ? SVertexAttributeTypeInspection::ValueTypeSize[valueType] : 0;
}

// The neighbour rule of the one-buffer flag: a stream without a buffer is skipped, so the
// buffers on either side of it are not compared.
bool buffersDiffer(const IBuffer* previous, const IBuffer* current)
{
    return previous && current && previous != current;
}

} // namespace

// Component k of an element at p, which need not be aligned, hence the memcpy. Integers are
// converted by value and not normalised: an unsigned byte of 255 gives 255.0, not 1.0.
float readVertexComponent(const u8* p, u32 valueType, u32 k)
{
    switch (valueType) {
    case EVAVT_BYTE: return float(reinterpret_cast<const s8*>(p)[k]);
    case EVAVT_UBYTE: return float(p[k]);
    case EVAVT_SHORT: { s16 v; std::memcpy(&v, p + 2 * k, 2); return float(v); }
    case EVAVT_USHORT: { u16 v; std::memcpy(&v, p + 2 * k, 2); return float(v); }
    case EVAVT_INT: { s32 v; std::memcpy(&v, p + 4 * k, 4); return float(v); }
    case EVAVT_UINT: { u32 v; std::memcpy(&v, p + 4 * k, 4); return float(v); }
    // Any other type is read as a float, so callers check the type against EVAVT_COUNT first.
    default: { float v; std::memcpy(&v, p + 4 * k, 4); return v; }
    }
}

// SVertexStream ------------------------------------------------------------------------------

u32 SVertexStream::getElementSize() const { return u32(Count) * valueTypeSize(ValueType); }

// Attribute is kept: the stream holds its place in the sorted array, and getStream still finds it.
void SVertexStream::clear()
{
    Buffer.reset();
    Offset = 0;
    ValueType = EVAVT_NONE;
    Count = 0;
    Stride = 0;
}

void SVertexStream::unmapBuffer() const
{
    if (Buffer)
        Buffer->unmap();
}

// Copies vertices first to last - 1 as raw bytes, using this stream's element size for both sides.
// Type and count must therefore match, which copyStreams checks before it calls this.
void SVertexStream::copyStream(const SVertexStream& source, u32 first, u32 last, int destFirst)
{
    if (!Buffer || !source.Buffer || last <= first)
        return;
    const u8* from = static_cast<const u8*>(
        static_cast<const IBuffer*>(source.Buffer.get())->map(EBRMA_CLIENT));
    u8* to = static_cast<u8*>(Buffer->map(E_BUFFER_MAP_ACCESS(4)));
    if (from && to) {
        const u32 bytes = getElementSize();
        for (u32 k = 0; k < last - first; ++k) {
            // Offsets may be negative (a range that starts past vertex 0 is pointed at with
            // offset - start x stride): the byte position is computed in 32 bits.
            const u8* src = from + u32(source.Offset + u32(source.Stride) * (first + k));
            // The sum wraps in 32 bits: with offset -24 and stride 12, vertex 2 lands on byte 0
            // and vertex 3 on byte 12.
            u8* dst = to + u32(Offset + u32(Stride) * u32(destFirst + int(k)));
            std::memcpy(dst, src, bytes);
        }
    }
    // Each side is unmapped on its own, as one map can succeed while the other fails.
    if (from)
        source.Buffer->unmap();
    if (to)
        Buffer->unmap();
}

template <class T>
SVertexStream::SMapBuffer<T>::SMapBuffer(const SVertexStream& stream)
    : Stream(&stream), Pointer(nullptr)
{
    if (!stream.Buffer)
        return;
    void* base = const_cast<void*>(
        static_cast<const IBuffer*>(stream.Buffer.get())->map(EBRMA_CLIENT));
    // Points at the element of vertex 0, which lies before the buffer's start when the offset is
    // negative. The stride is not applied here. Pointer stays null without a buffer or when the
    // map fails.
    if (base)
        Pointer = reinterpret_cast<T*>(static_cast<u8*>(base) + s32(stream.Offset));
}

// The constructor template is defined in this source file, so an element type used elsewhere needs
// an instantiation here or it will not link.
template struct SVertexStream::SMapBuffer<core::vector2d<float>>;
template struct SVertexStream::SMapBuffer<core::vector3d<float>>;
template struct SVertexStream::SMapBuffer<const core::vector3d<float>>;
template struct SVertexStream::SMapBuffer<SColor>;

// CVertexStreams ------------------------------------------------------------------------------

static_assert(sizeof(CVertexStreams) % alignof(SVertexStream) == 0,
              "the streams follow the header without a gap");

CVertexStreams::CVertexStreams(u32 vertexCount, u32 mask, u8 texCoordRecords, u8 streamCount,
                               const SVertexStream* streams, const core::vector3d<float>* records)
    : ReferenceCounter(0), AttributeMask(mask), VertexCount(vertexCount),
      TexCoordRecordCount(texCoordRecords), StreamCount(streamCount), Flags(EF_ONE_BUFFER | EF_CLIENT_DATA),
      Records(nullptr)
{
    SVertexStream* s = Streams();
    if (streams) {
        for (u32 i = 0; i < streamCount; ++i)
            new (s + i) SVertexStream(streams[i]);
    } else {
        u32 i = 0;
        // Walking the bits upwards gives the ascending order that getStream relies on: mask 0b1001
        // makes stream 0 attribute 0 and stream 1 attribute 3.
        for (u32 bit = 0; bit < 32 && i < streamCount; ++bit) {
            if (mask & (1u << bit)) {
                new (s + i) SVertexStream();
                s[i].Attribute = u16(bit);
                ++i;
            }
        }
        for (; i < streamCount; ++i)
            new (s + i) SVertexStream();
    }
    Records = reinterpret_cast<core::vector3d<float>*>(s + streamCount);
    // Counts vectors, not floats: one pair for the position and one for each texture coordinate
    // record, so two records make 2 * (2 + 1) = 6. The zeroed position pair does not act on
    // positions until EF_QUANTIZED_BASE is set.
    const u32 recordFloats = 2u * (texCoordRecords + 1u);
    for (u32 i = 0; i < recordFloats; ++i)
        new (Records + i) core::vector3d<float>(records ? records[i] : core::vector3d<float>(0, 0, 0));
}

CVertexStreams::~CVertexStreams()
{
    SVertexStream* s = Streams();
    for (u32 i = 0; i < StreamCount; ++i)
        s[i].~SVertexStream();
}

void intrusive_ptr_release(const CVertexStreams* s)
{
    if (--s->ReferenceCounter != 0)
        return;
    CVertexStreams* block = const_cast<CVertexStreams*>(s);
    // The block came from raw operator new with extra bytes behind the header, so it is destroyed
    // by hand and freed with the matching raw operator delete.
    block->~CVertexStreams();
    ::operator delete(static_cast<void*>(block));
}

intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u32 vertexCount, u32 mask,
                                                       u8 texCoordRecords, u8 streamCount,
                                                       const SVertexStream* streams,
                                                       const core::vector3d<float>* records)
{
    const size_t bytes = sizeof(CVertexStreams) + sizeof(SVertexStream) * streamCount +
                         sizeof(core::vector3d<float>) * 2u * (texCoordRecords + 1u);
    void* memory = ::operator new(bytes);
    CVertexStreams* block = new (memory)
        CVertexStreams(vertexCount, mask, texCoordRecords, streamCount, streams, records);
    // The counter starts at 0, so this first handle is what takes ownership of the block.
    return intrusive_ptr<CVertexStreams>(block);
}

intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u32 mask)
{
    // The position is added even if the caller left it out, as computeBoundingBox reads stream 0
    // as the position.
    mask |= EVAM_POSITION;
    u32 texCoords = 0;
    for (u32 a = EVA_TEXCOORD0; a <= EVA_TEXCOORD15; ++a)
        if (mask & (1u << a))
            ++texCoords;
    return allocate(0, mask, u8(texCoords), u8(countBits(mask)), nullptr, nullptr);
}

intrusive_ptr<CVertexStreams> CVertexStreams::allocate(u8 texCoordCount, u32 mask)
{
    mask &= ~(3u << 30);
    mask |= EVAM_POSITION;
    // Adds the bits of the first texCoordCount coordinates. The number of records follows
    // texCoordCount, whatever coordinate bits the mask already had.
    for (u32 i = 0; i < texCoordCount && i < 16; ++i)
        mask |= 1u << (EVA_TEXCOORD0 + i);
    return allocate(0, mask, texCoordCount, u8(countBits(mask)), nullptr, nullptr);
}

// The copy has its own streams and records but shares the buffers: addOffset on one leaves the
// other alone, while vertex data written through one shows in both.
intrusive_ptr<CVertexStreams> CVertexStreams::clone() const
{
    intrusive_ptr<CVertexStreams> c = allocate(VertexCount, AttributeMask, TexCoordRecordCount,
                                               StreamCount, Streams(), Records);
    // The constructor sets its own starting flags without looking at the buffers, so the real ones
    // are carried over.
    c->Flags = Flags;
    return c;
}

// Stops at the first attribute that is not smaller, so the streams must be sorted: among 0, 3 and
// 5, a search for 4 ends at 5. A miss returns getStreamsEnd() even when `to` lies earlier, so
// compare the result with that.
SVertexStream* CVertexStreams::getStream(E_VERTEX_ATTRIBUTE attribute, SVertexStream* from,
                                         SVertexStream* to)
{
    while (from != to && from->Attribute < attribute)
        ++from;
    return (from != to && from->Attribute == attribute) ? from : getStreamsEnd();
}

const SVertexStream* CVertexStreams::getStream(E_VERTEX_ATTRIBUTE attribute,
                                               const SVertexStream* from,
                                               const SVertexStream* to) const
{
    while (from != to && from->Attribute < attribute)
        ++from;
    return (from != to && from->Attribute == attribute) ? from : getStreamsEnd();
}

u32 CVertexStreams::getActiveAttributeMask() const
{
    u32 mask = 0;
    for (const SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s)
        if (s->Buffer)
            mask |= 1u << s->Attribute;
    return mask;
}

void CVertexStreams::addOffset(int delta)
{
    for (SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s)
        s->Offset += delta;
}

// Stricter than the one-buffer flag: once a buffer was seen, a selected stream without one also
// makes the answer false. Buffers (none, A, A) give true, (A, none, A) false. A selection with no
// buffers gives true.
bool CVertexStreams::isHomogeneous(u32 mask) const
{
    mask &= AttributeMask;
    const IBuffer* first = nullptr;
    bool seen = false;
    for (const SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (!(mask & (1u << s->Attribute)))
            continue;
        if (!seen) {
            if (s->Buffer) {
                first = s->Buffer.get();
                seen = true;
            }
            continue;
        }
        if (s->Buffer.get() != first)
            return false;
    }
    return true;
}

void CVertexStreams::updateHomogeneityInternal(bool forceOff)
{
    if (forceOff) {
        Flags &= u16(~EF_ONE_BUFFER);
        return;
    }
    Flags |= EF_ONE_BUFFER;
    const IBuffer* previous = nullptr;
    for (const SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (buffersDiffer(previous, s->Buffer.get())) {
            Flags &= u16(~EF_ONE_BUFFER);
            return;
        }
        // Becomes null after a stream without a buffer, so the next one is not compared: (A, none,
        // B) keeps the flag.
        previous = s->Buffer.get();
    }
}

void CVertexStreams::updateStates(bool forceNotOneBuffer)
{
    updateStatesInternal(forceNotOneBuffer);
}

// Recomputes both buffer flags, while setStreams and setupStreams touch only EF_ONE_BUFFER.
// EF_CLIENT_DATA survives when no attached buffer returns null from getData(); streams without a
// buffer do not count against it.
void CVertexStreams::updateStatesInternal(bool forceNotOneBuffer)
{
    if (forceNotOneBuffer)
        Flags &= u16(~EF_ONE_BUFFER);
    else
        Flags |= EF_ONE_BUFFER;
    Flags |= EF_CLIENT_DATA;
    const IBuffer* previous = nullptr;
    for (const SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (s->Buffer) {
            if (!s->Buffer->getData())
                Flags &= u16(~EF_CLIENT_DATA);
            if (buffersDiffer(previous, s->Buffer.get()))
                Flags &= u16(~EF_ONE_BUFFER);
        }
        previous = s->Buffer.get();
    }
}

// Takes over the buffer and layout of the attributes that both sides have and the mask selects;
// other streams keep theirs. Returns the attributes taken, or 0 with nothing changed, flags
// included, when there are none.
u32 CVertexStreams::setStreams(const intrusive_ptr<CVertexStreams>& source, u32 mask,
                               int offsetDelta, bool forceOff)
{
    if (!source)
        return 0;
    u32 effective = AttributeMask & source->AttributeMask & mask;
    if (!effective)
        return 0;
    for (u32 a = 0; a < EVA_COUNT; ++a) {
        if (!(effective & (1u << a)))
            continue;
        SVertexStream* own = getStream(E_VERTEX_ATTRIBUTE(a));
        const SVertexStream* src = source->getStream(E_VERTEX_ATTRIBUTE(a));
        if (own == getStreamsEnd() || src == source->getStreamsEnd()) {
            effective &= ~(1u << a);
            continue;
        }
        own->Buffer = src->Buffer;
        own->Offset = src->Offset + offsetDelta;
        own->ValueType = src->ValueType;
        own->Count = src->Count;
        own->Stride = src->Stride;
    }
    updateHomogeneityInternal(forceOff);
    return effective;
}

// data is indexed by stream position, not by attribute: entry i belongs to stream i, and a stream
// left out by the mask still takes up its entry. Unlike in setStreams, streams left out are
// cleared.
u32 CVertexStreams::setupStreams(const SVertexStreamData* data, u32 mask, bool forceOff)
{
    const u32 effective = mask & AttributeMask;
    SVertexStream* s = getStreams();
    for (u32 i = 0; i < StreamCount; ++i) {
        if (effective & (1u << s[i].Attribute)) {
            s[i].Buffer = data[i].Buffer;
            s[i].Offset = s32(data[i].Offset);
            s[i].ValueType = data[i].ValueType;
            s[i].Count = data[i].Count;
            s[i].Stride = data[i].Stride;
        } else {
            s[i].clear();
        }
        updateHomogeneityInternal(forceOff);
    }
    return effective;
}

// Lays the selected attributes out interleaved in one buffer, in stream order and with their
// default types, and returns the vertex size in bytes. Defaults of three floats and then two
// floats would give offsets 0 and 12 and a stride of 20.
u16 CVertexStreams::setupStreams(const intrusive_ptr<IBuffer>& buffer, u32 mask)
{
    u16 offset = 0;
    for (SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s) {
        if (s->Attribute < EVA_COUNT && (mask & (1u << s->Attribute))) {
            const SVertexAttributeTypeInspection::SDefault& d =
                SVertexAttributeTypeInspection::Defaults[s->Attribute];
            s->Buffer = buffer;
            s->Offset = offset;
            s->ValueType = d.ValueType;
            s->Count = d.Count;
            s->Stride = 0;
            offset = u16(offset + d.Count * valueTypeSize(d.ValueType));
        } else {
            s->clear();
        }
    }
    // The stride is the size of the whole vertex, known only after the first pass has added up the
    // elements.
    for (SVertexStream* s = getStreams(); s != getStreamsEnd(); ++s)
        if (s->Attribute < EVA_COUNT && (mask & (1u << s->Attribute)))
            s->Stride = offset;
    Flags |= EF_ONE_BUFFER;
    return offset;
}

u32 CVertexStreams::copyStreams(const intrusive_ptr<const CVertexStreams>& source, u32 first,
                                u32 last, int destFirst, u32 mask)
{
    if (!source)
        return 0;
    u32 effective = AttributeMask & source->AttributeMask & mask;
    // Runs over all 32 bits, not just EVA_COUNT, so that bits without an attribute are also
    // removed from the result.
    for (u32 a = 0; a < 32; ++a) {
        if (!(effective & (1u << a)))
            continue;
        SVertexStream* own = a < EVA_COUNT ? getStream(E_VERTEX_ATTRIBUTE(a)) : getStreamsEnd();
        const SVertexStream* src =
            a < EVA_COUNT ? source->getStream(E_VERTEX_ATTRIBUTE(a)) : source->getStreamsEnd();
        // Elements are copied without conversion, so a stream of another type or component count
        // is dropped, not converted.
        if (own == getStreamsEnd() || src == source->getStreamsEnd() || !own->Buffer ||
            !src->Buffer || own->ValueType != src->ValueType || own->Count != src->Count) {
            effective &= ~(1u << a);
            continue;
        }
        own->copyStream(*src, first, last, destFirst);
    }
    // Tells which streams matched, not that bytes moved: an empty range returns the same mask.
    return effective;
}

bool CVertexStreams::readPosition(const u8* bytes, u32 size, u32 v,
                                  core::vector3d<float>& out) const
{
    const SVertexStream* s = getStream(EVA_POSITION);
    if (!bytes || s == getStreamsEnd() || s->ValueType >= EVAVT_COUNT || s->Count == 0)
        return false;
    // Worked out in 64 bits so that a negative offset shows as such: offset -24 and stride 12 put
    // vertex 2 at byte 0, while vertex 1 gives -12 and is refused. The whole element must fit
    // within size; on failure `out` is left alone.
    const std::int64_t at = std::int64_t(s->Offset) + std::int64_t(s->Stride) * v;
    if (at < 0 || at + std::int64_t(s->getElementSize()) > std::int64_t(size))
        return false;
    float c[3] = {0.f, 0.f, 0.f};
    const u32 count = s->Count < 3 ? s->Count : 3;
    for (u32 k = 0; k < count; ++k)
        c[k] = readVertexComponent(bytes + at, s->ValueType, k);
    out.set(c[0], c[1], c[2]);
    // Stored values are quantised: with scale 0.5 and offset 10, a stored 100 becomes 60.
    if (Flags & EF_QUANTIZED_BASE) {
        const core::vector3d<float>& scale = Records[0];
        const core::vector3d<float>& offset = Records[1];
        out.set(out.X * scale.X + offset.X, out.Y * scale.Y + offset.Y, out.Z * scale.Z + offset.Z);
    }
    return true;
}

// An empty range, a missing buffer or a failed map leaves the box as it was. Otherwise the first
// vertex resets it, so its old extent does not count. The range must lie within the buffer.
void CVertexStreams::computeBoundingBox(u32 first, u32 last, core::aabbox3d<float>& box) const
{
    const SVertexStream& s = getStreams()[0];
    if (!s.Buffer || last <= first || s.ValueType >= EVAVT_COUNT)
        return;
    const u8* base = static_cast<const u8*>(
        static_cast<const IBuffer*>(s.Buffer.get())->map(EBRMA_DEFAULT));
    if (!base)
        return;
    const u32 count = s.Count < 3 ? s.Count : 3;
    for (u32 v = first; v < last; ++v) {
        const u8* p = base + u32(s.Offset + u32(s.Stride) * v);
        float c[3] = {0.f, 0.f, 0.f};
        for (u32 k = 0; k < count; ++k)
            c[k] = readVertexComponent(p, s.ValueType, k);
        const core::vector3d<float> point(c[0], c[1], c[2]);
        if (v == first)
            box.reset(point);
        else
            box.addInternalPoint(point);
    }
    s.Buffer->unmap();
    // The box was built from stored values, so scaling its two corners replaces scaling every
    // vertex. This needs scales that are not negative, or the minimum and maximum would change
    // places.
    if (Flags & EF_QUANTIZED_BASE) {
        const core::vector3d<float>& scale = Records[0];
        const core::vector3d<float>& offset = Records[1];
        box.MinEdge.set(box.MinEdge.X * scale.X + offset.X, box.MinEdge.Y * scale.Y + offset.Y,
                        box.MinEdge.Z * scale.Z + offset.Z);
        box.MaxEdge.set(box.MaxEdge.X * scale.X + offset.X, box.MaxEdge.Y * scale.Y + offset.Y,
                        box.MaxEdge.Z * scale.Z + offset.Z);
    }
}

// CVertexAttributeMap ------------------------------------------------------------------------

CVertexAttributeMap::CVertexAttributeMap(const u8* map) { std::memcpy(Map, map, EVA_COUNT); }

CVertexAttributeMap::CVertexAttributeMap(const CVertexAttributeMap& other)
{
    std::memcpy(Map, other.Map, EVA_COUNT);
}

CVertexAttributeMap& CVertexAttributeMap::operator=(const CVertexAttributeMap& other)
{
    std::memcpy(Map, other.Map, EVA_COUNT);
    return *this;
}

CVertexAttributeMap::CVertexAttributeMap(const intrusive_ptr<const CVertexStreams>& streams)
{
    // 0xFF marks an attribute without a stream.
    std::memset(Map, 0xFF, EVA_COUNT);
    if (!streams)
        return;
    const SVertexStream* s = streams->getStreams();
    for (u32 i = 0; i < streams->getStreamCount(); ++i)
        if (s[i].Attribute < EVA_COUNT)
            Map[s[i].Attribute] = u8(i);
}

CVertexAttributeMap::CVertexAttributeMap(const intrusive_ptr<const CVertexStreams>& streams,
                                         u32 pairCount, const u8* pairs, bool sequential)
{
    std::memset(Map, 0xFF, EVA_COUNT);
    if (streams)
        set(streams, pairCount, pairs, sequential);
}

// Each pair is a target attribute and the source attribute whose stream it shall use. Entries not
// named, or whose source is not found, keep their old value.
void CVertexAttributeMap::set(const intrusive_ptr<const CVertexStreams>& streams, u32 pairCount,
                              const u8* pairs, bool sequential)
{
    if (!streams)
        return;
    const SVertexStream* start = streams->getStreams();
    const SVertexStream* end = streams->getStreamsEnd();
    for (u32 i = 0; i < pairCount; ++i) {
        const u8 target = pairs[2 * i];
        const u8 source = pairs[2 * i + 1];
        const SVertexStream* found = streams->getStream(E_VERTEX_ATTRIBUTE(source), start, end);
        if (found == end || target >= EVA_COUNT)
            continue;
        Map[target] = u8(found - streams->getStreams());
        // The next search starts at the stream just found, so sources must not descend: with
        // streams 0, 3 and 5, source 3 followed by 0 misses the 0. Repeating a source works, as
        // the found stream is still in range.
        if (sequential)
            start = found;
    }
}

} // namespace video
} // namespace vantry
