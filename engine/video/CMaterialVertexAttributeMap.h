// CMaterialVertexAttributeMap: for one material renderer and one set of vertex streams, the
// vertex attribute map of every pass of every technique (which stream feeds which attribute),
// in the order of the renderer's passes. Meshes and nodes keep one beside each material and hand
// the current technique's maps to the driver with the material. One allocation, counted by its
// first word. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {

class CMaterialVertexAttributeMap : public ISharedMemoryBlockHeader<CMaterialVertexAttributeMap>
{
public:
    // The number of passes of the renderer: one map entry each.
    static unsigned int totalMapCount(const CMaterialRenderer& renderer);

    // Every entry null; null when the heap yields no memory.
    static intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const intrusive_ptr<CMaterialRenderer>& renderer);
    // Every entry a new map built from the streams.
    static intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
             const intrusive_ptr<const CVertexStreams>& streams);

    // Without deep, the entries share the source's maps; with deep, each is a copy (a null
    // entry stays null).
    intrusive_ptr<CMaterialVertexAttributeMap> clone(bool deep) const;

    // The entry of technique t's pass p holds map (may be null).
    void set(unsigned char technique, unsigned char pass,
             const intrusive_ptr<CVertexAttributeMap>& map);
    const intrusive_ptr<CVertexAttributeMap>& get(unsigned char technique,
                                                  unsigned char pass) const;
    // The maps of a technique's passes, as the driver takes them.
    const intrusive_ptr<CVertexAttributeMap>* getTechniqueMaps(unsigned char technique) const;

    const intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return Renderer; }

    ~CMaterialVertexAttributeMap();
    CMaterialVertexAttributeMap(const CMaterialVertexAttributeMap&) = delete;
    CMaterialVertexAttributeMap& operator=(const CMaterialVertexAttributeMap&) = delete;
    static void operator delete(void* block) { ::operator delete(block); }

private:
    static void* allocateBase(const CMaterialRenderer& renderer);

    explicit CMaterialVertexAttributeMap(const intrusive_ptr<CMaterialRenderer>& renderer);
    CMaterialVertexAttributeMap(const intrusive_ptr<CMaterialRenderer>& renderer,
                                const intrusive_ptr<const CVertexStreams>& streams);
    CMaterialVertexAttributeMap(const intrusive_ptr<CMaterialRenderer>& renderer,
                                const intrusive_ptr<CVertexAttributeMap>* maps, bool deep);

    intrusive_ptr<CVertexAttributeMap>* entries()
    {
        return reinterpret_cast<intrusive_ptr<CVertexAttributeMap>*>(this + 1);
    }
    const intrusive_ptr<CVertexAttributeMap>* entries() const
    {
        return reinterpret_cast<const intrusive_ptr<CVertexAttributeMap>*>(this + 1);
    }

    intrusive_ptr<CMaterialRenderer> Renderer;
};

} // namespace video
} // namespace vantry
