// Dynamic lights and the global light, ambient and fog parameters that every material can
// bind to. The light parameters have consecutive ids, so light i is parameter first id + i.
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/IVideoDriver.h"

#include "engine/core/vector2d.h"

#include <cstdio>

namespace vantry {
namespace video {

// The order of the addParameter calls matters: addDynamicLight and releaseGlobalParameters compute
// ids from the first light and from each fog colour instead of storing them all.
void IVideoDriver::registerGlobalParameters()
{
    CGlobalMaterialParameterManager* gp = GlobalParameterManager;
    char name[64];
    for (u32 i = 0; i < MaxDynamicLights; ++i) {
        if (i == 0)
            std::snprintf(name, sizeof name, "%s0", DynamicLightParameterNamePrefix);
        else
            std::snprintf(name, sizeof name, "%s%u", DynamicLightParameterNamePrefix, i);
        const u16 id = gp->addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 1, u8(i));
        // Each grabInternal here is matched by one dropInternal in releaseGlobalParameters.
        gp->grabInternal(id);
        // All free slots share the one DefaultLight object, so a material bound to an unused light
        // still finds a light there.
        gp->setParameter(id, 0, DefaultLight);
        if (i == 0)
            FirstDynamicLightID = id;
    }

    SceneAmbientLightID = gp->addParameter(SceneAmbientLightParameterName,
                                           ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 0xFF);
    gp->grabInternal(SceneAmbientLightID);

    for (u32 i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "%s%u", FogColorParameterNamePrefix, i);
        FogColorIDs[i] = gp->addParameter(name, ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0xFF);
        gp->grabInternal(FogColorIDs[i]);
        gp->setParameter(FogColorIDs[i], 0, SColor(255, 0, 128, 255));

        std::snprintf(name, sizeof name, "%s%u", FogDensityParameterNamePrefix, i);
        // Only the colour's id is kept. Density and start-end must be added right after it, as
        // they are released as colour id + 1 and + 2.
        const u16 density = gp->addParameter(name, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 0xFF);
        gp->grabInternal(density);
        gp->setParameter(density, 0, 1.0f);

        std::snprintf(name, sizeof name, "%s%u", FogStartEndParameterNamePrefix, i);
        const u16 startEnd = gp->addParameter(name, ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 0xFF);
        gp->grabInternal(startEnd);
        gp->setParameter(startEnd, 0, core::vector2d<float>(0.0f, 1.0f));
    }
}

// Call only while the parameters are registered; clearImplementationDependentData tests
// FirstDynamicLightID against 0xFFFF first.
void IVideoDriver::releaseGlobalParameters()
{
    CGlobalMaterialParameterManager* gp = GlobalParameterManager;
    for (u32 i = 0; i < MaxDynamicLights; ++i)
        gp->dropInternal(u16(FirstDynamicLightID + i));
    // Marks the lights as unregistered, so that a later clean-up does not drop them twice.
    FirstDynamicLightID = 0xFFFF;
    gp->dropInternal(SceneAmbientLightID);
    SceneAmbientLightID = 0xFFFF;
    for (u32 i = 0; i < 4; ++i) {
        // The density and start-end parameters of a fog follow its colour.
        gp->dropInternal(FogColorIDs[i]);
        gp->dropInternal(u16(FogColorIDs[i] + 1));
        gp->dropInternal(u16(FogColorIDs[i] + 2));
        FogColorIDs[i] = 0xFFFF;
    }
    gp->clearParameters();
}

void IVideoDriver::resetDefaultDynamicLight()
{
    // The object is changed in place, so the slots that already hold it see the new values.
    CLight& l = *DefaultLight;
    l.AmbientColor = SColorf(0.f, 0.f, 0.f, 0.f);
    l.DiffuseColor = SColorf(0.f, 0.f, 0.f, 0.f);
    l.SpecularColor = SColorf(0.f, 0.f, 0.f, 0.f);
    l.Attenuation = core::vector3d<float>(1.f, 0.f, 0.f);
    l.Radius = 0.f;
    l.InnerConeAngle = 0.f;
    l.OuterConeAngle = 0.f;
    l.Falloff = 0.f;
    l.Type = ELT_AMBIENT;
    l.CastShadows = false;
}

void IVideoDriver::addDynamicLight(const intrusive_ptr<CLight>& light)
{
    // A light beyond the limit is ignored without notice.
    if (DynamicLightCount >= MaxDynamicLights)
        return;
    // Lights fill the slots without gaps: with first id 10 and two lights present, the next goes
    // to id 12.
    GlobalParameterManager->setParameter(u16(FirstDynamicLightID + DynamicLightCount), 0, light);
    ++DynamicLightCount;
}

const intrusive_ptr<CLight>& IVideoDriver::getDynamicLight(u16 index) const
{
    // Gives the returned reference something lasting to refer to when the index is out of range.
    static const intrusive_ptr<CLight> NullLight;
    if (index >= DynamicLightCount)
        return NullLight;
    // The result refers to the parameter's own storage, so it shows another light once that slot
    // is set again.
    const void* storage =
        GlobalParameterManager->getParameterStorage(u16(FirstDynamicLightID + index), 0);
    return *static_cast<const intrusive_ptr<CLight>*>(storage);
}

void IVideoDriver::deleteAllDynamicLights()
{
    // Slots past the count already hold the default light, so only the used ones are put back.
    for (u32 i = 0; i < DynamicLightCount; ++i)
        GlobalParameterManager->setParameter(u16(FirstDynamicLightID + i), 0, DefaultLight);
    DynamicLightCount = 0;
}

} // namespace video
} // namespace vantry
