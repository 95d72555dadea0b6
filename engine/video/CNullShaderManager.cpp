/*
 * Makes shaders that have an identity but no program. createShader looks the name up first and
 * registers a new shader only if there is none, so repeated requests share one. A shader's hash is
 * a copy of its id. Both creators static_cast Driver, so it must be a CNullDriver.
 */
#include "engine/video/CNullShaderManager.h"

#include "engine/video/CNullDriver.h"

namespace vantry {
namespace video {

CNullShader::CNullShader(unsigned short id, const char* name, CNullDriver* driver)
    : IShader(id, name, driver), Hash(id), HashDirty(0), ShaderSize(0)
{
    VertexAttributeMask = 1;
}

// 0xFFFF stands for no id; createEmptyShader replaces it at once through setID.
CNullShader::CNullShader(CNullDriver* driver)
    : IShader(0xFFFF, "", driver), Hash(0), HashDirty(0), ShaderSize(0)
{
}

void CNullShader::deserializeAttributes(io::IAttributes* in)
{
    IShader::deserializeAttributes(in);
    // Runs after the base has read its attributes, so the hash follows the ID as it stands then.
    updateHash();
}

void CNullShader::updateHash() const
{
    Hash = ID;
    HashDirty = 0;
}

u32 CNullShader::getHashValue() const
{
    if (HashDirty)
        updateHash();
    return Hash;
}

u32 CNullShader::getShaderSize() const
{
    if (HashDirty)
        updateHash();
    return ShaderSize;
}

intrusive_ptr<IShader> CNullShaderManager::createEmptyShader(const char*)
{
    intrusive_ptr<IShader> shader(new CNullShader(static_cast<CNullDriver*>(Driver)));
    shader->setID(getNextId());
    return shader;
}

intrusive_ptr<IShader> CNullShaderManager::createShader(const char* name)
{
    const unsigned short id = getId(name);
    // 0xFFFF means that the name is not registered yet.
    if (id != 0xFFFF)
        return get(id);
    intrusive_ptr<IShader> shader(new CNullShader(getNextId(), name, static_cast<CNullDriver*>(Driver)));
    addShader(shader);
    return shader;
}

} // namespace video
} // namespace vantry
