/*
 * Hands the driver's GL table and version to the GLSL check, which fills in the language version.
 */
#include "engine/video/CGLSLShaderHandler.h"

#include "engine/video/GLSLProgram.h"

namespace vantry {
namespace video {

bool CGLSLShaderHandler::doVersionCheck(const detail::SGLFunctionTable& gl, unsigned glVersion)
{
    return glsl::doVersionCheck(gl, glVersion, ShaderLanguageVersion);
}

} // namespace video
} // namespace vantry
