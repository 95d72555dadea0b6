// Shaders and materials for the batching tests on the null driver: a shader with a chosen
// vertex-attribute table and material parameters (registered in the driver's shader manager),
// and one-technique, one-pass renderers built through the material renderer manager, solid or
// blending, with shared or own instances.
#pragma once

#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IShader.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/ShaderParameterGuessing.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace vantry {
namespace test {

struct SBatchShaderParam
{
    const char* Name;
    unsigned Type;
    unsigned ValueType;
    u32 ArraySize;
};

class CBatchTestShader : public video::IShader
{
public:
    CBatchTestShader(u16 id, const char* name, video::IVideoDriver* driver,
                     std::initializer_list<u16> attributes,
                     std::initializer_list<SBatchShaderParam> params)
        : IShader(id, name, driver), Attributes(attributes.size()), Params(params.size())
    {
        u32 i = 0;
        for (u16 a : attributes) {
            Attributes[i].Attribute = a;
            Attributes[i].Location = u16(i);
            VertexAttributeMask |= 1u << a;
            ++i;
        }
        VertexAttributes = Attributes.data();
        VertexAttributeCount = u8(Attributes.size());
        i = 0;
        for (const SBatchShaderParam& p : params) {
            Params[i].Name = p.Name;
            Params[i].Type = u16(p.Type);
            Params[i].ValueType = u8(p.ValueType);
            Params[i].ArraySize = p.ArraySize;
            Params[i].Offset = i;
            ++i;
        }
        Stages[0].Parameters = Params.data();
        Stages[0].Count = u16(Params.size());
        Stages[0].AutoCount = 0;
    }
    ~CBatchTestShader() override { VertexAttributes = nullptr; }
    void releaseDriverSpecificResources() override {}

    std::vector<video::SShaderVertexAttributeDef> Attributes;
    std::vector<video::SShaderParameterDef> Params;
};

inline intrusive_ptr<video::IShader> addBatchShader(video::IVideoDriver* driver, const char* name,
                                                    std::initializer_list<u16> attributes,
                                                    std::initializer_list<SBatchShaderParam> params = {})
{
    video::IShaderManager* m = driver->getShaderManager();
    intrusive_ptr<video::IShader> shader(
        new CBatchTestShader(m->getNextId(), name, driver, attributes, params));
    m->addShader(shader);
    return shader;
}

// A renderer of one technique of one pass with the shader (blending when blend), bound by
// semantic; null when it cannot be built. Each call makes a new instance.
inline intrusive_ptr<video::CMaterial> makeBatchMaterial(video::IVideoDriver* driver,
                                                         const char* name,
                                                         const intrusive_ptr<video::IShader>& shader,
                                                         bool blend = false, u8 passes = 1)
{
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    video::detail::renderpass::SRenderState state;
    state.setBlendEnable(blend ? 1 : 0);
    state.setDepthTestEnable(1);
    state.setDepthMask(blend ? 0 : 1);
    m->beginMaterialRenderer(name, true);
    m->beginTechnique("main", true);
    for (u8 p = 0; p < passes; ++p)
        m->addRenderPass(intrusive_ptr<const video::IShader>(shader), state,
                         video::detail::material::SRenderState());
    m->endTechnique(true, 0);
    const u16 id = m->endMaterialRenderer();
    if (id == 0xFFFF || !m->get(id))
        return nullptr;
    return video::CMaterial::allocate(m->get(id), name, 0);
}

} // namespace test
} // namespace vantry
