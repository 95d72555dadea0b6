// CGlobalMaterialParameterManager: shader parameters that are the same for every material
// (dynamic lights, scene ambient light, fog, globals of model files), each with a name, a
// 16-bit id, a definition and a value in one shared value block. Offsets never change once
// given; removal leaves a hole. The video driver makes one when it is constructed without one,
// registers its light and fog parameters in it and owns it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SIDedCollection.h"
#include "engine/video/EShaderParameterTypes.h"
#include "engine/video/IMaterialParameters.h"

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;

namespace detail {
namespace globalmaterialparametermanager {

// Use count of an entry: 1 while only the collection holds it.
struct SPropeties
{
    u32 UseCount = 1;
    // The collection's removal hook: releases the references held by the parameter's values.
    void onRemove(void* collection, unsigned short id);
};

// Definitions are stored by value; an empty definition has a null name, semantic, value type
// and sub-id 255 and every bit of array size and offset set. An entry is held elsewhere while
// its use count is not 1.
struct SValueTraits
{
    static bool isEmpty(const SShaderParameterDef& d) { return d.Name.c_str() == nullptr; }
    static SShaderParameterDef makeEmpty() { return SShaderParameterDef(); }
    static bool isHeldElsewhere(const SShaderParameterDef&, const SPropeties& p)
    {
        return p.UseCount != 1;
    }
};

struct SEmptyBase
{
};

} // namespace globalmaterialparametermanager
} // namespace detail

class CGlobalMaterialParameterManager
    : public core::detail::SIDedCollection<SShaderParameterDef, unsigned short, false,
                                           detail::globalmaterialparametermanager::SPropeties,
                                           detail::globalmaterialparametermanager::SValueTraits>,
      public detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                         detail::globalmaterialparametermanager::SEmptyBase>
{
public:
    typedef core::detail::SIDedCollection<SShaderParameterDef, unsigned short, false,
                                          detail::globalmaterialparametermanager::SPropeties,
                                          detail::globalmaterialparametermanager::SValueTraits>
        Collection;

    static const bool MarksDirty = false;

    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    // Frees the value block and the names; releases no reference a value holds (the driver's
    // clearParameters did that).
    ~CGlobalMaterialParameterManager();
    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // The id of the new or already existing parameter; 0xFFFF on error (logged).
    unsigned short addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, unsigned int arraySize,
                                unsigned char subId);
    // Only parameters nobody grabbed go; the first removal stops packing for good.
    bool remove(unsigned short id);
    unsigned short removeUnused();
    unsigned short removeAll();
    void pack();
    void setAutoPacking(bool on);
    // Use counts of live parameters; other ids are ignored, and a count never falls below 1.
    void grabInternal(unsigned short id);
    void dropInternal(unsigned short id);
    // Releases every reference held by any value; the definitions stay.
    void clearParameters();

    // The stored value of element index (for references: the slot holding the pointer), or null.
    const void* getParameterStorage(unsigned short id, u32 index) const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    IVideoDriver* getVideoDriver() const { return Driver; }
    u32 getValueBlockSize() const { return u32(ValuesEnd - ValuesBegin); }
    u32 getValueBlockCapacity() const { return u32(ValuesCapacityEnd - ValuesBegin); }
    bool isPacked() const { return Packed; }
    bool isPackable() const { return Packable; }
    u32 getUseCount(unsigned short id) const { return isLive(id) ? getProperties(id).UseCount : 0; }

    // The parameter block interface: definitions from the collection, walked in name order.
    const SShaderParameterDef* getParameterDef(u16 id) const
    {
        const SShaderParameterDef& def = Collection::get(id);
        return def.Name.c_str() ? &def : nullptr;
    }
    u8* getParameterBlock() { return ValuesBegin; }
    const u8* getParameterBlock() const { return ValuesBegin; }
    void setDirty() {}
    template <class F>
    void forEachParameterId(F f) const
    {
        for (ConstNameIterator it = idBegin(); it != idEnd(); ++it)
            f(it->second.ID);
    }

private:
    IVideoDriver* Driver = nullptr;
    u8* ValuesBegin = nullptr;
    u8* ValuesEnd = nullptr;
    u8* ValuesCapacityEnd = nullptr;
    bool Packable = true;
    bool Packed = true;
    bool AutoPacking = true;
};

} // namespace video
} // namespace vantry
