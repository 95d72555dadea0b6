// Shader codes and the manager of programs linked from them. IShaderCode is one compiled
// vertex or fragment code; ICodeShaderManager adds to the shader registry a registry of codes
// by name, the driver-wide configuration text appended to every code's source and name
// ("glsl.config", lines joined by '^'), and the building of code names. Main thread only.
#pragma once

#include "engine/core/SIDedCollection.h"
#include "engine/video/IShaderManager.h"

namespace vantry {
namespace io {
class IAttributes;
} // namespace io

namespace video {

class IShaderCode : public IReferenceCounted
{
public:
    // Counted from 0: the first intrusive pointer makes it 1.
    explicit IShaderCode(const char* name) : IReferenceCounted(0), Name(name ? name : "") {}

    virtual void serializeAttributes(io::IAttributes* out) const = 0;
    virtual void deserializeAttributes(io::IAttributes* in) = 0;

    const core::stringc& getName() const { return Name; }

protected:
    core::stringc Name;
};

class ICodeShaderManager : public IShaderManager
{
public:
    typedef core::detail::SIDedCollection<intrusive_ptr<IShaderCode>, unsigned short, false,
                                          core::detail::sidedcollection::SEmptyProperties>
        CShaderCodeManager;

    ICodeShaderManager() = default;
    ~ICodeShaderManager() override;

    // Removes the unused shaders, then the unused codes; returns the number of shaders.
    unsigned short removeUnusedShaders() override;
    unsigned short removeUnusedShaderCodes();
    // Under the code's own name (the key points at its characters); the id.
    unsigned short addShaderCode(const intrusive_ptr<IShaderCode>& code);
    intrusive_ptr<IShaderCode> getShaderCode(const char* name) const;

    // Reads the configuration text once; a missing file leaves it unread (and is retried).
    void initAdditionalConfig(const char* fileName);
    // first, second, third and the configuration text joined in a process buffer (the caller
    // releases it with core::releaseProcessBuffer); the total length in *outLen.
    char* makeShaderCodeName(const char* first, unsigned firstLen, const char* second,
                             unsigned secondLen, const char* third, unsigned thirdLen,
                             unsigned* outLen) const;
    char* makeShaderCodeName(const char* first, const char* second, const char* third,
                             unsigned* outLen) const;

    const char* getAdditionalConfig() const { return Config; }
    u32 getAdditionalConfigLength() const { return ConfigLength; }
    const CShaderCodeManager& getShaderCodes() const { return Codes; }

protected:
    CShaderCodeManager Codes;
    char* Config = nullptr;
    u32 ConfigLength = 0xFFFFFFFF;
};

} // namespace video
} // namespace vantry
