// CGLSLShaderHandler: the shader side of the GL driver's programmable layer. It holds the
// shading-language version the driver found at start-up and decides whether GLSL can be used
// at all. The handler keeps no GL function table of its own: the layer that owns one hands it
// to the version check.
#pragma once

#include "engine/video/GLFunctions.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class IShaderManager;

class CGLSLShaderHandler
{
public:
    // Nothing to prepare for GLSL: true.
    bool initShaderHandler(IShaderManager*) { return true; }
    // Whether GLSL can be used with a GL of glVersion (100 x major + minor): at least 2.0 and a
    // shading language of at least 1.00. The shading-language version is stored even when it
    // is too low; the version and the binary shader formats are logged.
    bool doVersionCheck(const detail::SGLFunctionTable& gl, unsigned glVersion);
    // 100 x major + the ceiling of ten times the fraction; 0 before the check.
    u32 getShaderLanguageVersion() const { return ShaderLanguageVersion; }

private:
    u32 ShaderLanguageVersion = 0;
};

} // namespace video
} // namespace vantry
