/*
 * Looks up entries in a shader's attribute and parameter tables, reaches its cached batch baker,
 * and copies its description to and from an attribute set. The tables are filled by derived
 * classes; the code here searches them or edits entries in place, so they must exist before a
 * description is read. The baker is not kept in the shader: both baker methods go through the
 * driver to its shader manager and use the ID as the key, so they depend on the shader being
 * registered there.
 */
#include "engine/video/IShader.h"

#include "engine/io/IAttributes.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace video {

namespace {

// Indexed by E_SHADER_STAGE. Writing and reading both use these texts as group names, so a changed
// text no longer matches descriptions already saved.
const char* const StageGroupNames[ESS_COUNT] = {"Stage 0", "Stage 1"};

// A shared string may hold no text and then gives a null c_str; group names are passed as an empty
// string instead.
const char* nameOf(const core::SSharedString& s) { return s.c_str() ? s.c_str() : ""; }

} // namespace

IShader::IShader(unsigned short id, const char* name, IVideoDriver* driver)
    : IReferenceCounted(0), Driver(driver), Name(name ? name : ""), VertexAttributes(nullptr),
      Stages(), VertexAttributeMask(0), VertexAttributeCount(0), LowestLightSubID(255), Valid(1),
      ID(id)
{
}

IShader::~IShader()
{
    // A shader may be built without a driver, and then there is nobody to tell.
    if (Driver)
        Driver->onShaderDestroyed(this);
}

unsigned short IShader::getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage,
                                       unsigned short start) const
{
    // To walk all parameters of one type, pass the previous result plus 1 as start. With matches
    // at 2 and 5, start 0 gives 2, start 3 gives 5 and start 6 gives 0xFFFF. A start at or past
    // Count also ends there.
    const SStage& s = Stages[stage];
    for (u32 i = start; i < s.Count; ++i)
        if (s.Parameters[i].Type == type)
            return u16(i);
    // Cannot be mistaken for an index: Count is 16 bits wide, so the last possible index is
    // 0xFFFE.
    return 0xFFFF;
}

unsigned short IShader::getParameterID(const char* name, E_SHADER_STAGE stage,
                                       unsigned short start) const
{
    // Names compare by their interned entry: a name never interned matches nothing.
    const core::SSharedString::SData* data =
        name ? core::SSharedString::SData::get(name, false) : nullptr;
    if (!data)
        return 0xFFFF;
    const SStage& s = Stages[stage];
    for (u32 i = start; i < s.Count; ++i)
        if (s.Parameters[i].Name.data() == data)
            return u16(i);
    return 0xFFFF;
}

u8 IShader::getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const
{
    for (u32 i = 0; i < VertexAttributeCount; ++i)
        if (VertexAttributes[i].Attribute == attribute)
            return u8(i);
    // The count is a u8, so real indices end at 254 and 255 stays free to mean none.
    return 255;
}

intrusive_ptr<IBatchBaker> IShader::getBatchBaker() const
{
    IShaderManager* manager = Driver ? Driver->getShaderManager() : nullptr;
    if (!manager || !manager->get(ID))
        return nullptr;
    detail::shadermanager::SShaderProperties& p = manager->getProperties(ID);
    // The baker is made from the shader registered under ID, which need not be this object. Two
    // shader objects with the same ID therefore share one baker, and changing the ID changes which
    // baker is found.
    if (!p.BatchBaker)
        p.BatchBaker = manager->createBatchBaker(manager->get(ID).get());
    return p.BatchBaker;
}

void IShader::removeBatchBaker() const
{
    IShaderManager* manager = Driver ? Driver->getShaderManager() : nullptr;
    if (!manager || !manager->get(ID))
        return;
    manager->getProperties(ID).BatchBaker.reset();
}

void IShader::serializeAttributes(io::IAttributes* out) const
{
    const char* const* attributeNames = getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr));
    const char* const* semanticNames =
        getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
    const char* const* valueTypeNames =
        getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr));

    out->addString("Name", Name.c_str(), true);
    out->push("Vertex Attributes");
    for (u32 i = 0; i < VertexAttributeCount; ++i) {
        // Each entry gets a group named after itself, which is how reading finds it again. Every
        // push needs its pop, or later values land in the wrong group.
        out->push(nameOf(VertexAttributes[i].Name));
        out->addEnum("Type", s32(VertexAttributes[i].Attribute), attributeNames, false);
        out->addInt("Index", s32(VertexAttributes[i].Location), false);
        out->pop();
    }
    out->pop();
    out->addInt("VertexAttributeMask", s32(VertexAttributeMask), true);
    for (u32 s = 0; s < ESS_COUNT; ++s) {
        out->push(StageGroupNames[s]);
        out->addInt("ParameterCount", s32(Stages[s].Count), true);
        out->push("Parameters");
        for (u32 i = 0; i < Stages[s].Count; ++i) {
            const SShaderParameterDef& p = Stages[s].Parameters[i];
            out->push(nameOf(p.Name));
            out->addEnum("Type", s32(p.Type), semanticNames, false);
            out->addEnum("ValueType", s32(p.ValueType), valueTypeNames, true);
            out->addInt("SubID", s32(p.SubID), false);
            out->addInt("ArraySize", s32(p.ArraySize), true);
            // For a parameter, "Index" holds its Offset; in the attribute groups above the same
            // key holds the Location.
            out->addInt("Index", s32(p.Offset), true);
            out->pop();
        }
        out->pop();
        out->pop();
    }
}

void IShader::deserializeAttributes(io::IAttributes* in)
{
    const char* const* attributeNames = getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr));
    const char* const* semanticNames =
        getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));

    Name = in->getString("Name");
    in->push("Vertex Attributes");
    u32 mask = 0;
    for (u32 i = 0; i < VertexAttributeCount; ++i) {
        SShaderVertexAttributeDef& a = VertexAttributes[i];
        // The entry's present name selects the group, so names come from the table and are never
        // read from the description.
        in->push(nameOf(a.Name));
        a.Attribute = u16(in->getEnum("Type", attributeNames));
        a.Location = u16(in->getInt("Index"));
        in->pop();
        if (a.Attribute < 32)
            mask |= 1u << a.Attribute;
    }
    in->pop();
    VertexAttributeMask = mask;
    VertexAttributeMask = u32(in->getInt("VertexAttributeMask"));

    for (u32 s = 0; s < ESS_COUNT; ++s) {
        in->push(StageGroupNames[s]);
        if (Stages[0].Parameters) {
            // Files are written with the group "Parameters"; older ones may name it
            // "Parameter". Reading only the latter would lose every semantic.
            in->push("Parameters");
            if (in->getAttributeCount() == 0 && in->getGroupsCount() == 0) {
                // Leaves the empty group before trying the other name. One group is open whichever
                // name is used, so the single pop after the loop balances both cases.
                in->pop();
                in->push("Parameter");
            }
            for (u32 i = 0; i < Stages[s].Count; ++i) {
                SShaderParameterDef& p = Stages[s].Parameters[i];
                in->push(nameOf(p.Name));
                // Only Type and SubID are taken over. ValueType, ArraySize and Offset are written
                // to descriptions but keep their table values here.
                p.Type = u16(in->getEnum("Type", semanticNames));
                p.SubID = u8(in->getInt("SubID"));
                in->pop();
            }
            in->pop();
        }
        in->pop();
    }
}

} // namespace video
} // namespace vantry
