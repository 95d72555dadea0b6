// CMaterialRenderer: the techniques and passes that materials instantiate, each pass with its
// shader, render states and parameter bindings. Declared here with the operations the video
// driver reads; the materials side defines the class.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class IShader;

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
