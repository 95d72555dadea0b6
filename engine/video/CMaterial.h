// CMaterial: an instance of a material renderer: its own value for every parameter of the
// renderer, the technique to draw with, and a hash code per technique. Every draw goes
// through a material that the driver makes current and commits pass by pass. One allocation,
// counted by its first word; clones for batching live in the process buffers, uncounted.
// Declared here with the operations the video driver uses; the materials side defines them.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class CMaterialRenderer;
class IShader;

class CMaterial
{
public:
    // A new material with the renderer's default values, technique 0 (count 1).
    static intrusive_ptr<CMaterial> allocate(const intrusive_ptr<CMaterialRenderer>& renderer,
                                             const char* name, unsigned char unused);
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    const intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const;
    // The technique to draw with (after the driver's technique map, if any).
    u8 getTechnique() const;
    // Parameters-dirty mask and hash-dirty mask: one bit per technique.
    u8 getDirtyMask() const;
    void setDirtyMask(u8 mask);
    u8 getHashDirtyMask() const;
    void updateParametersHashCode(u8 technique) const;
    // A copy in the process buffers, not counted; destroyed with the destructor and
    // core::releaseProcessBuffer.
    CMaterial* cloneHeap(const char* name) const;
    // Element index of parameter id takes value (a texture for the texture commit).
    template <class T>
    bool setParameter(u16 id, u32 index, const T& value);

    friend void intrusive_ptr_add_ref(const CMaterial* m);
    friend void intrusive_ptr_release(const CMaterial* m);

protected:
    CMaterial();
};

void intrusive_ptr_add_ref(const CMaterial* m);
void intrusive_ptr_release(const CMaterial* m);

// What the driver reads of a renderer: techniques, their passes, each pass's shader and
// dirty flag.
class CMaterialRenderer
{
public:
    u8 getTechniqueCount() const;
    u8 getPassCount(u8 technique) const;
    IShader* getPassShader(u8 technique, u8 pass) const;
    bool isPassDirty(u8 technique, u8 pass) const;
    // Index of the first parameter of that semantic from index start on; 0xFFFF when none.
    u16 getParameterID(u32 semantic, u16 start) const;
    s32 getReferenceCount() const;

    friend void intrusive_ptr_add_ref(const CMaterialRenderer* r);
    friend void intrusive_ptr_release(const CMaterialRenderer* r);

protected:
    CMaterialRenderer();
};

void intrusive_ptr_add_ref(const CMaterialRenderer* r);
void intrusive_ptr_release(const CMaterialRenderer* r);

} // namespace video
} // namespace vantry
