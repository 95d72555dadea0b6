// Shaders with scripted parameter tables for the material tests: the automatic parameters are
// sorted first, as the driver's program linker does, and the lowest light sub-id is kept.
#pragma once

#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "engine/video/ShaderParameterGuessing.h"

#include <initializer_list>
#include <vector>

namespace vantry {
namespace test {

struct SShaderParam
{
    const char* Name;
    unsigned Type;
    unsigned ValueType;
    u32 ArraySize;
    u8 SubId;
};

class CMaterialTestShader : public video::IShader
{
public:
    CMaterialTestShader(u16 id, const char* name, video::IVideoDriver* driver,
                        std::initializer_list<SShaderParam> params)
        : IShader(id, name, driver), Params(params.size())
    {
        u32 i = 0;
        for (const SShaderParam& p : params) {
            Params[i].Name = p.Name;
            Params[i].Type = u16(p.Type);
            Params[i].ValueType = u8(p.ValueType);
            Params[i].ArraySize = p.ArraySize;
            Params[i].SubID = p.SubId;
            Params[i].Offset = i;
            if (video::detail::isLightShaderParameterType(p.Type) && p.SubId < LowestLightSubID)
                LowestLightSubID = p.SubId;
            ++i;
        }
        Stages[0].Parameters = Params.data();
        Stages[0].Count = u16(Params.size());
        Stages[0].AutoCount = video::sortParameters(Params.data(), u16(Params.size()));
    }
    void releaseDriverSpecificResources() override {}

    std::vector<video::SShaderParameterDef> Params;
};

// A new shader registered in the driver's shader manager under its name.
inline intrusive_ptr<video::IShader> addShader(video::IVideoDriver* driver, const char* name,
                                               std::initializer_list<SShaderParam> params)
{
    video::IShaderManager* manager = driver->getShaderManager();
    intrusive_ptr<video::IShader> shader(
        new CMaterialTestShader(manager->getNextId(), name, driver, params));
    manager->addShader(shader);
    return shader;
}

} // namespace test
} // namespace vantry
