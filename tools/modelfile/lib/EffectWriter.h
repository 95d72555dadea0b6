// EffectWriter: effect records (profiles of techniques, passes with shader files, render states
// and uniform bindings, effect parameters with defaults) and material parameter settings, written
// into a model file through ResImageWriter. Shared by the modelfile tool (the built-in effects
// files), the tests and the fuzz seeds.
#pragma once

#include "tools/modelfile/lib/ResImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace modelfile {

// Render states of a pass by meaning; packed into the file's bit fields by the writer.
struct SRenderStateDesc
{
    uint8_t blendSrc = 1, blendDest = 0; // E_BLEND_FACTOR: One, Zero
    uint8_t stencilRef = 0, stencilMask = 0xFF;
    uint8_t blendEquation = 0;           // Add
    uint8_t stencilFunc = 7;             // Always
    uint8_t stencilFail = 0, stencilZFail = 0, stencilZPass = 0; // Keep
    uint8_t cullFace = 0;                // Back
    uint8_t depthFunc = 3;               // Less or equal
    uint8_t polygonFront = 0, polygonBack = 0; // Fill
    bool blend = false, cull = true, frontClockwise = false, depthTest = true, depthWrite = true;
    bool offsetFill = false, offsetLine = false, offsetPoint = false;
    bool alphaToCoverage = false, sampleCoverage = false, coverageInvert = false;
    bool stencilTest = false;
    uint8_t blendColor[4] = {0, 0, 0, 0};
    float lineWidth = 1, pointSize = 1, offsetFactor = 0, offsetUnits = 0, coverageValue = 1;
};

struct SBindingDesc
{
    uint16_t semantic = 0;  // the null profile finds the shader parameter by semantic
    std::string uniform;    // the GLES2 profile finds it by name
    uint8_t kind = 0;       // 1: global parameter `globalName`; else effect parameter `index`
    uint8_t stage = 0;
    std::string globalName;
    uint32_t index = 0;
};

struct SPassDesc
{
    std::string vertexFile, vertexDefinitions, fragmentFile, fragmentDefinitions;
    SRenderStateDesc states;
    std::vector<SBindingDesc> bindings;
};

struct STechniqueDesc
{
    std::string name;
    std::vector<SPassDesc> passes;
};

// An effect parameter, or a material setting: its type (E_TYPE 0-20), the renderer semantic,
// the element count and the values by kind.
struct SParamDesc
{
    std::string name;
    uint32_t type = 4;
    uint32_t semantic = 0;
    uint32_t dimensions = 1;
    uint32_t count = 1;
    std::vector<uint8_t> bytes;          // plain values (types 0-10, 15, 16)
    std::vector<uint32_t> images;        // samplers: image indices (0xFFFFFFFF none)
    std::vector<std::string> urls;       // lights
    std::string technique;               // type 20
};

struct SProfileDesc
{
    std::vector<STechniqueDesc> techniques;
    std::vector<SParamDesc> parameters;
};

struct SEffectDesc
{
    std::string id;
    SProfileDesc profiles[2]; // null driver, OpenGL ES 2.0
};

// The 116-byte effect record at `at`.
void WriteEffect(ResImageWriter& w, SRef at, const SEffectDesc& effect);
// The 24-byte material setting at `at`.
void WriteMaterialSetting(ResImageWriter& w, SRef at, const SParamDesc& setting);

// Value helpers.
SParamDesc FloatParam(const std::string& name, uint32_t type, uint32_t semantic,
                      const std::vector<float>& values, uint32_t count = 1);
SParamDesc IntParam(const std::string& name, uint32_t type, uint32_t semantic,
                    const std::vector<int32_t>& values, uint32_t count = 1);
SParamDesc SamplerParam(const std::string& name, uint32_t type, uint32_t semantic,
                        const std::vector<uint32_t>& images);
// The binding of a uniform to effect parameter `index` in a stage (0 vertex, 1 fragment).
SBindingDesc UniformBinding(const std::string& uniform, uint16_t semantic, uint32_t index,
                            uint8_t stage);

} // namespace modelfile
} // namespace ov
