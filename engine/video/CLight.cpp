/*
 * Builds, copies, places and saves lights whose matrix is either their own or borrowed. Both
 * constructors leave that choice to makeTransformation; the Attached flag it sets then decides
 * whether setAbsoluteTransformation may write the matrix and whether the destructor returns it to
 * the pool. allocate and clone wrap the new light in an intrusive_ptr, whose two hooks at the end
 * count its holders and delete it with the last one.
 */
#include "engine/video/CLight.h"

#include "engine/core/MemoryPools.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"

#include <new>

namespace vantry {
namespace video {

namespace {

// Indexed by E_LIGHT_TYPE, so the order must match: ELT_DIRECTIONAL is 2, "Directional". The null
// closes the list, which is passed without a length.
const char* const LightTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

// Attached to the caller's source (which learns where the light's source record is), or the
// light's own identity matrix from the pool.
void makeTransformation(CLight::STransformationSource& own, CLight::STransformationSource** source)
{
    if (source) {
        own.Attached = true;
        // Stays null until the holder of the source record fills it in. The record lies inside the
        // light, so its address is good only while the light lives.
        own.Matrix = nullptr;
        *source = &own;
        return;
    }
    own.Attached = false;
    own.Matrix = new (memory::Matrix4Pool.malloc()) core::matrix4(core::IdentityMatrix);
}

} // namespace

const char* const* getStringsInternal(E_LIGHT_TYPE*)
{
    return LightTypeNames;
}

CLight::CLight(STransformationSource** source)
{
    makeTransformation(Transformation, source);
}

// Placement is not copied: without a source the copy starts at identity, even if the other light
// was moved. Its count starts at 0, since nobody holds it yet.
CLight::CLight(const CLight& other, STransformationSource** source)
    : ReferenceCounter(0), AmbientColor(other.AmbientColor), DiffuseColor(other.DiffuseColor),
      SpecularColor(other.SpecularColor), Attenuation(other.Attenuation), Radius(other.Radius),
      InnerConeAngle(other.InnerConeAngle), OuterConeAngle(other.OuterConeAngle),
      Falloff(other.Falloff), Transformation(), Type(other.Type), CastShadows(other.CastShadows)
{
    makeTransformation(Transformation, source);
}

CLight::~CLight()
{
    if (!Transformation.Attached && Transformation.Matrix) {
        // Placement new built the matrix in pool memory, so it is destroyed by hand before the
        // block goes back; a borrowed matrix is left alone.
        Transformation.Matrix->~CMatrix4();
        memory::Matrix4Pool.free(Transformation.Matrix);
    }
    Transformation.Matrix = nullptr;
}

intrusive_ptr<CLight> CLight::allocate(STransformationSource** source)
{
    return intrusive_ptr<CLight>(new CLight(source));
}

intrusive_ptr<CLight> CLight::clone(STransformationSource** source) const
{
    return intrusive_ptr<CLight>(new CLight(*this, source));
}

bool CLight::setAbsoluteTransformation(const core::CMatrix4<float>& matrix)
{
    if (Transformation.Attached) {
        os::Printer::log("Can not set absolute transform on light attached to a transformation "
                         "source",
                         ELL_ERROR);
        return false;
    }
    *Transformation.Matrix = matrix; // the identity flag travels with the elements
    return true;
}

void CLight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    // The names must match those in deserializeAttributes. The transformation is not written, so
    // reading leaves the light where it is.
    out->addEnum("Type", Type, LightTypeNames, false);
    out->addColorf("AmbientColor", AmbientColor, false);
    out->addColorf("DiffuseColor", DiffuseColor, false);
    out->addColorf("SpecularColor", SpecularColor, false);
    out->addVector3d("Attenuation", Attenuation, false);
    out->addFloat("Radius", Radius, false);
    out->addFloat("InnerConeAngle", InnerConeAngle, false);
    out->addFloat("OuterConeAngle", OuterConeAngle, false);
    out->addFloat("Falloff", Falloff, false);
    out->addBool("CastShadows", CastShadows, false);
}

void CLight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    // A missing or unknown "Type" reads as -1, kept as 65535 like the other defaults of a
    // missing attribute.
    Type = u16(in->getEnum("Type", LightTypeNames));
    AmbientColor = in->getColorf("AmbientColor");
    DiffuseColor = in->getColorf("DiffuseColor");
    SpecularColor = in->getColorf("SpecularColor");
    Attenuation = in->getVector3d("Attenuation");
    Radius = in->getFloat("Radius");
    InnerConeAngle = in->getFloat("InnerConeAngle");
    OuterConeAngle = in->getFloat("OuterConeAngle");
    Falloff = in->getFloat("Falloff");
    CastShadows = in->getBool("CastShadows");
}

void intrusive_ptr_add_ref(const CLight* light)
{
    ++light->ReferenceCounter;
}

void intrusive_ptr_release(const CLight* light)
{
    if (--light->ReferenceCounter == 0)
        delete light;
}

} // namespace video
} // namespace vantry
