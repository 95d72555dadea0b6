// Shaders with scripted parameter tables for the material tests: the automatic parameters are
// sorted first, as the driver's program linker does, and the lowest light sub-id is kept.
#pragma once

#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "engine/video/ShaderParameterGuessing.h"
#include "engine/video/SRenderPass.h"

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

// A one-pass material renderer (no driver) whose constant parameters are 2D samplers with the
// given names: enough for tests that set or read textures on materials.
inline intrusive_ptr<video::CMaterialRenderer> makeSamplerRenderer(const char* name,
                                                                    std::initializer_list<const char*> samplers)
{
    std::vector<video::SShaderParameterDef> defs;
    u32 offset = 0;
    for (const char* sampler : samplers) {
        video::SShaderParameterDef d;
        d.Name = sampler;
        d.Type = u16(video::ESPT_CONSTANT);
        d.ValueType = u8(video::ESPVT_SAMPLER2D);
        d.ArraySize = 1;
        d.Offset = offset;
        offset += video::detail::SShaderParameterTypeInspection::ValueTypeSize[video::ESPVT_SAMPLER2D];
        defs.push_back(d);
    }
    intrusive_ptr<video::IShader> shader(new CMaterialTestShader(1, name, nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    std::vector<const video::SShaderParameterDef*> pointers;
    for (const video::SShaderParameterDef& d : defs)
        pointers.push_back(&d);
    return video::CMaterialRenderer::allocate(nullptr, 0, name, list, u16(pointers.size()), pointers.data(), offset, 0,
                                              nullptr);
}

// A material of a one-pass renderer without parameters: enough to make a material set.
inline intrusive_ptr<video::CMaterial> makePlainMaterial(const char* name)
{
    return video::CMaterial::allocate(makeSamplerRenderer(name, {}), name, 0);
}

} // namespace test
} // namespace vantry
