/*
 * Counts the primitives a draw yields from its type and index count, maps its index buffer for
 * client access, and supplies the null-terminated name tables of the two enums.
 */
#include "engine/video/CPrimitiveStream.h"

namespace vantry {
namespace video {

namespace {

const char* const IndexTypeNames[] = {"u8", "u16", "u32", nullptr};
static_assert(sizeof(IndexTypeNames) / sizeof(*IndexTypeNames) == EIT_COUNT + 1,
              "one name per E_INDEX_TYPE value and the end mark");

const char* const PrimitiveTypeNames[] = {"Points",         "Line Strip",     "Line Loop",
                                          "Lines",          "Triangle Strip", "Triangle Fan",
                                          "Triangles",      "Quad Strip",     "Quads",
                                          nullptr};
static_assert(sizeof(PrimitiveTypeNames) / sizeof(*PrimitiveTypeNames) == EPT_COUNT + 1,
              "one name per E_PRIMITIVE_TYPE value and the end mark");

} // namespace

const char* const* getStringsInternal(E_INDEX_TYPE*) { return IndexTypeNames; }
const char* const* getStringsInternal(E_PRIMITIVE_TYPE*) { return PrimitiveTypeNames; }

// With 7 indices a triangle list gives 7 / 3 = 2, a triangle strip 5 and a quad strip (7 - 2) / 2
// = 2; leftover indices are dropped. With 1 index the strip forms reach 0 or less and return 0,
// where unsigned arithmetic would wrap to a huge count.
u32 CPrimitiveStream::getPrimitiveCount() const
{
    // The strip forms subtract on the signed count; a negative result counts no primitive.
    const s64 n = IndexCount;
    switch (PrimitiveType) {
    case EPT_POINTS: return IndexCount;
    case EPT_LINE_STRIP: return u32(n - 1 > 0 ? n - 1 : 0);
    case EPT_LINE_LOOP: return IndexCount;
    case EPT_LINES: return IndexCount / 2;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN: return u32(n - 2 > 0 ? n - 2 : 0);
    case EPT_TRIANGLES: return IndexCount / 3;
    case EPT_QUAD_STRIP: return u32((n - 2) / 2 > 0 ? (n - 2) / 2 : 0);
    case EPT_QUADS: return IndexCount / 4;
    default: return 0;
    }
}

template <class T>
CPrimitiveStream::SMapBuffer<T>::SMapBuffer(const CPrimitiveStream& stream)
    : Stream(&stream), Pointer(nullptr)
{
    // Pointer stays null without an index buffer or when map fails, and the destructor then skips
    // unmap, so callers must test it.
    if (!stream.IndexBuffer)
        return;
    void* base = const_cast<void*>(
        static_cast<const IBuffer*>(stream.IndexBuffer.get())->map(EBRMA_CLIENT));
    if (base)
        Pointer = reinterpret_cast<T*>(static_cast<u8*>(base) + s32(stream.Offset));
}

// The constructor body is visible only here, so other element types need their own instantiation.
template struct CPrimitiveStream::SMapBuffer<unsigned short>;
template struct CPrimitiveStream::SMapBuffer<const unsigned short>;

} // namespace video
} // namespace vantry
