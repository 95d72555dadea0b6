// Null shaders: shaders with names, ids and vertex-attribute masks but no GPU objects and no
// parameter or attribute tables, for the null driver and the batch-compiling drivers built on
// it. A named null shader reads only the position attribute (mask 1).
#pragma once

#include "engine/video/IShaderManager.h"

namespace vantry {
namespace video {

class CNullDriver;

class CNullShader : public IShader
{
public:
    CNullShader(unsigned short id, const char* name, CNullDriver* driver);
    explicit CNullShader(CNullDriver* driver);

    void deserializeAttributes(io::IAttributes* in) override;
    void releaseDriverSpecificResources() override {}
    virtual void bindShader() const {}
    // Refreshes the hash (the id) when dirty.
    virtual u32 getHashValue() const;
    virtual u32 getShaderSize() const;
    void updateHash() const;

private:
    mutable u32 Hash;
    mutable u8 HashDirty;
    u32 ShaderSize;
};

class CNullShaderManager : public IShaderManager
{
public:
    intrusive_ptr<IShader> createEmptyShader(const char* name) override;
    // The registered shader of that name, or a new one registered under it.
    intrusive_ptr<IShader> createShader(const char* name);
};

} // namespace video
} // namespace vantry
