// CLight: a light as a shader-parameter value: type, colours, attenuation, range, cone and
// shadow flag, plus the transformation that places it (its own pooled matrix, or one borrowed
// from a transformation source such as a light node). No virtual table; counted through
// intrusive_ptr, starting at 0 until allocate or clone hands it out. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"

#include <cfloat>

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

enum E_LIGHT_TYPE
{
    ELT_POINT = 0,
    ELT_SPOT,
    ELT_DIRECTIONAL,
    ELT_AMBIENT
};

const char* const* getStringsInternal(E_LIGHT_TYPE*);

class CLight
{
public:
    struct STransformationSource
    {
        core::CMatrix4<float>* Matrix = nullptr;
        bool Attached = false;
    };

    // With a source: attached, the light stores the address of its own source there; without:
    // its own identity matrix from the matrix pool.
    explicit CLight(STransformationSource** source);
    CLight(const CLight& other, STransformationSource** source);
    CLight& operator=(const CLight&) = delete;

    static intrusive_ptr<CLight> allocate(STransformationSource** source);
    intrusive_ptr<CLight> clone(STransformationSource** source) const;

    // False (logged) for an attached light.
    bool setAbsoluteTransformation(const core::CMatrix4<float>& matrix);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options);

    friend void intrusive_ptr_add_ref(const CLight* light);
    friend void intrusive_ptr_release(const CLight* light);

    mutable u32 ReferenceCounter = 0;
    SColorf AmbientColor = SColorf(0.f, 0.f, 0.f, 1.f);
    SColorf DiffuseColor = SColorf(1.f, 1.f, 1.f, 1.f);
    SColorf SpecularColor = SColorf(1.f, 1.f, 1.f, 1.f);
    core::vector3d<float> Attenuation = core::vector3d<float>(1.f, 0.f, 0.f);
    float Radius = FLT_MAX;
    float InnerConeAngle = 0.f;
    float OuterConeAngle = 45.f;
    float Falloff = 2.f;
    STransformationSource Transformation;
    u16 Type = ELT_POINT;
    bool CastShadows = true;

private:
    ~CLight();
};

void intrusive_ptr_add_ref(const CLight* light);
void intrusive_ptr_release(const CLight* light);

} // namespace video
} // namespace vantry
