// A shader with attribute and parameter tables, as linked programs have them, for the shader
// description fuzz target and its seeds.
#pragma once

#include "engine/video/IShader.h"

namespace ov {
namespace fuzz {

class CShaderWithTables : public vantry::video::IShader
{
public:
    CShaderWithTables() : IShader(0, "described", nullptr)
    {
        using namespace vantry::video;
        Attributes[0].Name = "Vertex";
        Attributes[0].Attribute = EVA_POSITION;
        Attributes[1].Name = "TexCoord0";
        Attributes[1].Attribute = EVA_TEXCOORD0;
        VertexAttributes = Attributes;
        VertexAttributeCount = 2;
        VertexAttributeMask = 3;
        const char* names[3] = {"WorldViewProjectionMatrix", "texture0", "Time"};
        const vantry::u16 types[3] = {ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPT_TEXTURE, ESPT_TIME};
        for (int i = 0; i < 3; ++i) {
            Parameters[i].Name = names[i];
            Parameters[i].Type = types[i];
            Parameters[i].ValueType = ESPVT_FLOAT;
            Parameters[i].SubID = 0;
            Parameters[i].ArraySize = 1;
            Parameters[i].Offset = vantry::u32(i);
        }
        Stages[0].Parameters = Parameters;
        Stages[0].Count = 2;
        Stages[1].Parameters = Parameters + 2;
        Stages[1].Count = 1;
    }
    void releaseDriverSpecificResources() override {}
    // As a shader made by createEmptyShader: no tables at all.
    void dropTables()
    {
        Stages[0] = SStage();
        Stages[1] = SStage();
    }

    vantry::video::SShaderVertexAttributeDef Attributes[2];
    vantry::video::SShaderParameterDef Parameters[3];
};

} // namespace fuzz
} // namespace ov
