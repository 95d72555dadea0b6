// IShader: one linked shader program as the engine sees it: a name, a 16-bit id, the table of
// vertex attributes it reads (which stream feeds which location) and, per stage, the table of
// its parameters with the driver-computed (automatic) ones first. The draw path binds streams
// through the attribute table, the material commit uploads values through the parameter
// tables. The count starts at 0: the first intrusive pointer makes it 1. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/core/SSharedString.h"
#include "engine/video/EShaderParameterTypes.h"
#include "engine/video/EVertexAttributes.h"

namespace vantry {
namespace io {
class IAttributes;
} // namespace io

namespace video {

class IBatchBaker;
class IVideoDriver;

enum E_SHADER_STAGE
{
    ESS_VERTEX = 0,
    ESS_FRAGMENT = 1,
    ESS_COUNT = 2
};

// One active attribute of a program.
struct SShaderVertexAttributeDef
{
    core::SSharedString Name;
    u16 Attribute = 0;
    u16 Location = 0;
};

class IShader : public IReferenceCounted
{
public:
    struct SStage
    {
        SShaderParameterDef* Parameters = nullptr;
        u16 AutoCount = 0;
        u16 Count = 0;
    };

    IShader(unsigned short id, const char* name, IVideoDriver* driver);
    // Tells the driver first, so that it forgets the shader if it is current.
    ~IShader() override;
    IShader(const IShader&) = delete;
    IShader& operator=(const IShader&) = delete;

    // Writes name, attribute table, mask and both stage tables as a description set.
    virtual void serializeAttributes(io::IAttributes* out) const;
    // Reads the name, the attribute entries, the parameters' semantics and sub-ids and the
    // mask; never adds or removes entries.
    virtual void deserializeAttributes(io::IAttributes* in);
    // Frees the back end's objects of the shader.
    virtual void releaseDriverSpecificResources() = 0;

    // The first index >= start in the stage's table with that semantic (resp. that interned
    // name); 0xFFFF when none.
    unsigned short getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage,
                                  unsigned short start) const;
    unsigned short getParameterID(const char* name, E_SHADER_STAGE stage,
                                  unsigned short start) const;
    // The first attribute entry for attribute; 255 when none.
    u8 getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const;

    // The batch baker cached by the driver's shader manager under this shader's id (made on
    // first request); null when this shader is not registered there.
    intrusive_ptr<IBatchBaker> getBatchBaker() const;
    void removeBatchBaker() const;

    IVideoDriver* getVideoDriver() const { return Driver; }
    const core::stringc& getName() const { return Name; }
    void setName(const char* name) { Name = name ? name : ""; }
    unsigned short getID() const { return ID; }
    void setID(unsigned short id) { ID = id; }
    bool isValid() const { return Valid != 0; }
    u32 getVertexAttributeMask() const { return VertexAttributeMask; }
    const SShaderVertexAttributeDef* getVertexAttributes() const { return VertexAttributes; }
    u8 getVertexAttributeCount() const { return VertexAttributeCount; }
    const SStage& getStage(E_SHADER_STAGE stage) const { return Stages[stage]; }
    u8 getLowestLightSubID() const { return LowestLightSubID; }

protected:
    IVideoDriver* Driver;
    core::stringc Name;
    // One block: the attribute entries followed by every parameter entry; owned by the
    // derived class.
    SShaderVertexAttributeDef* VertexAttributes;
    SStage Stages[ESS_COUNT];
    u32 VertexAttributeMask;
    u8 VertexAttributeCount;
    u8 LowestLightSubID;
    u8 Valid;
    unsigned short ID;
};

} // namespace video
} // namespace vantry
