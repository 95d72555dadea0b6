// CGlobalMaterialParameterManager: shader parameters that are the same for every material
// (dynamic lights, scene ambient light, fog, globals of model files), each with a name, a
// 16-bit id, a definition and a value in one shared value block. Offsets never change once
// given; removal leaves a hole. The video driver makes one when it is constructed without one,
// registers its light and fog parameters in it and owns it. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SIDedCollection.h"
#include "engine/video/EShaderParameterTypes.h"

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

// Definitions are stored by value; an empty definition has a null name, and an entry is held
// elsewhere while its use count is not 1.
struct SValueTraits
{
    static bool isEmpty(const SShaderParameterDef& d) { return d.Name.c_str() == nullptr; }
    static SShaderParameterDef makeEmpty() { return SShaderParameterDef(); }
    static bool isHeldElsewhere(const SShaderParameterDef&, const SPropeties& p)
    {
        return p.UseCount != 1;
    }
};

} // namespace globalmaterialparametermanager
} // namespace detail

class CGlobalMaterialParameterManager
    : public core::detail::SIDedCollection<SShaderParameterDef, unsigned short, false,
                                           detail::globalmaterialparametermanager::SPropeties,
                                           detail::globalmaterialparametermanager::SValueTraits>
{
public:
    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    ~CGlobalMaterialParameterManager();

    // The id of the new or already existing parameter; 0xFFFF on error (logged).
    unsigned short addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, unsigned int arraySize,
                                unsigned char subId);
    bool remove(unsigned short id);
    unsigned short removeUnused();
    unsigned short removeAll();
    void pack();
    void setAutoPacking(bool on);
    void grabInternal(unsigned short id);
    void dropInternal(unsigned short id);
    // Releases every reference held by any value.
    void clearParameters();
    const SShaderParameterDef* getParameterDef(unsigned short id) const;

    // Typed access to element index of parameter id (textures, lights, colours, vectors,
    // floats, matrices); false when the id or the type does not fit.
    template <class T>
    bool setParameter(unsigned short id, u32 index, const T& value);
    template <class T>
    bool getParameter(unsigned short id, u32 index, T& value) const;
    // The storage of element index, or null for a free id. A reference value (texture, light,
    // matrix) is stored as one intrusive pointer: the driver reads its dynamic lights back as
    // `const intrusive_ptr<CLight>&` through it.
    const void* getParameterStorage(unsigned short id, u32 index) const;
    void dropParameter(unsigned short id);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    IVideoDriver* getVideoDriver() const { return Driver; }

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
