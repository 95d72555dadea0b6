/*
 * Keeps one vertex attribute map pointer for every pass of every technique of a renderer, in an
 * array that shares a single allocation with the object itself. The allocate functions and clone
 * size the block through totalMapCount, and the constructors then build each entry in the raw
 * memory behind the fields. Lookups add the pass to the technique's first pass index. The
 * destructor counts the entries again from the renderer, so its technique and pass layout must not
 * change while the object lives.
 */
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <new>

namespace vantry {
namespace video {

// The first entry lies directly behind the object, so a size off the pointer's alignment would
// misalign all entries.
static_assert(sizeof(CMaterialVertexAttributeMap) % alignof(intrusive_ptr<CVertexAttributeMap>) ==
                  0,
              "the entries follow the fields");

// The last technique's first pass index plus its pass count: techniques with 2, 1 and 3 passes
// start at 0, 2 and 3, giving 6. Zero techniques return early because count - 1 would otherwise
// wrap to 255.
unsigned int CMaterialVertexAttributeMap::totalMapCount(const CMaterialRenderer& renderer)
{
    const u8 count = renderer.getTechniqueCount();
    if (count == 0)
        return 0;
    return renderer.getFirstPassIndex(u8(count - 1)) + renderer.getTechnique(u8(count - 1)).PassCount;
}

void* CMaterialVertexAttributeMap::allocateBase(const CMaterialRenderer& renderer)
{
    // The nothrow form reports failure as null, which the callers turn into an empty pointer.
    return ::operator new(sizeof(CMaterialVertexAttributeMap) +
                              totalMapCount(renderer) * sizeof(intrusive_ptr<CVertexAttributeMap>),
                          std::nothrow);
}

intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const intrusive_ptr<CMaterialRenderer>& renderer)
{
    void* block = renderer ? allocateBase(*renderer) : nullptr;
    if (!block)
        return intrusive_ptr<CMaterialVertexAttributeMap>();
    return intrusive_ptr<CMaterialVertexAttributeMap>(new (block)
                                                          CMaterialVertexAttributeMap(renderer));
}

// Each pass gets its own map object over the same streams, so replacing or changing one pass
// leaves the others alone.
intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                      const intrusive_ptr<const CVertexStreams>& streams)
{
    void* block = renderer ? allocateBase(*renderer) : nullptr;
    if (!block)
        return intrusive_ptr<CMaterialVertexAttributeMap>();
    return intrusive_ptr<CMaterialVertexAttributeMap>(
        new (block) CMaterialVertexAttributeMap(renderer, streams));
}

// A deep clone copies each map object, while a shallow one shares them with this object. The
// renderer is shared either way.
intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::clone(bool deep) const
{
    void* block = allocateBase(*Renderer);
    if (!block)
        return intrusive_ptr<CMaterialVertexAttributeMap>();
    return intrusive_ptr<CMaterialVertexAttributeMap>(
        new (block) CMaterialVertexAttributeMap(Renderer, entries(), deep));
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(
    const intrusive_ptr<CMaterialRenderer>& renderer)
    : Renderer(renderer)
{
    ReferenceCounter = 0;
    const unsigned count = totalMapCount(*renderer);
    // Placement new is required: assigning to raw memory would try to release a garbage pointer.
    for (unsigned i = 0; i < count; ++i)
        new (&entries()[i]) intrusive_ptr<CVertexAttributeMap>();
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(
    const intrusive_ptr<CMaterialRenderer>& renderer,
    const intrusive_ptr<const CVertexStreams>& streams)
    : Renderer(renderer)
{
    ReferenceCounter = 0;
    const unsigned count = totalMapCount(*renderer);
    for (unsigned i = 0; i < count; ++i)
        new (&entries()[i]) intrusive_ptr<CVertexAttributeMap>(new CVertexAttributeMap(streams));
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(
    const intrusive_ptr<CMaterialRenderer>& renderer,
    const intrusive_ptr<CVertexAttributeMap>* maps, bool deep)
    : Renderer(renderer)
{
    ReferenceCounter = 0;
    const unsigned count = totalMapCount(*renderer);
    for (unsigned i = 0; i < count; ++i) {
        if (deep && maps[i])
            new (&entries()[i]) intrusive_ptr<CVertexAttributeMap>(new CVertexAttributeMap(*maps[i]));
        else if (deep)
            new (&entries()[i]) intrusive_ptr<CVertexAttributeMap>(); // a null entry stays null
        else
            new (&entries()[i]) intrusive_ptr<CVertexAttributeMap>(maps[i]);
    }
}

CMaterialVertexAttributeMap::~CMaterialVertexAttributeMap()
{
    // The entries are no members, so they must be destroyed by hand. This works here because
    // Renderer is destroyed only after the body has run.
    const unsigned count = totalMapCount(*Renderer);
    for (unsigned i = 0; i < count; ++i)
        entries()[i].~intrusive_ptr<CVertexAttributeMap>();
}

// Neither index is checked, so both must be in range for the renderer. With passes 2, 1 and 3,
// technique 2 and pass 1 address entry 4.
void CMaterialVertexAttributeMap::set(unsigned char technique, unsigned char pass,
                                      const intrusive_ptr<CVertexAttributeMap>& map)
{
    // The assignment takes the new reference before it releases the old one.
    entries()[Renderer->getFirstPassIndex(technique) + pass] = map;
}

const intrusive_ptr<CVertexAttributeMap>&
CMaterialVertexAttributeMap::get(unsigned char technique, unsigned char pass) const
{
    return entries()[Renderer->getFirstPassIndex(technique) + pass];
}

// The technique's entries are consecutive, so the result can be indexed by pass up to its pass
// count. It points into this object and must not outlive it.
const intrusive_ptr<CVertexAttributeMap>*
CMaterialVertexAttributeMap::getTechniqueMaps(unsigned char technique) const
{
    return entries() + Renderer->getFirstPassIndex(technique);
}

} // namespace video
} // namespace vantry
