/*
 * Keeps global shader parameters as definitions in an id-keyed collection, plus one byte block
 * that holds their values back to back. addParameter puts each new value at the end of the block,
 * so a definition's offset stays valid while the block is regrown or trimmed. Removal goes through
 * the collection, whose hook comes back here to release what the value refers to; the bytes stay
 * behind as a hole. Use counts start at 1 for the collection's own hold, and grabInternal and
 * dropInternal move them above that. Saving writes definitions before values, and loading
 * recreates the parameters in the same order so that values find their slots.
 */
#include "engine/video/CGlobalMaterialParameterManager.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <algorithm>

namespace vantry {
namespace video {

namespace detail {
namespace globalmaterialparametermanager {

void SPropeties::onRemove(void* collection, unsigned short id)
{
    // The pointer is taken back to the Collection base first and only then to the manager. The
    // second cast can then apply the base's offset, which a direct cast from void* would miss.
    CGlobalMaterialParameterManager* manager = static_cast<CGlobalMaterialParameterManager*>(
        static_cast<CGlobalMaterialParameterManager::Collection*>(collection));
    manager->dropParameter(id);
}

} // namespace globalmaterialparametermanager
} // namespace detail

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : Driver(driver)
{
}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    // The driver normally released the values' references already (clearParameters); a driver
    // that did not (the null driver) would otherwise leak its lights and textures here.
    dropParameters();
    // This must follow dropParameters, which still needs the values in the block to find the
    // references.
    delete[] ValuesBegin;
    ValuesBegin = ValuesEnd = ValuesCapacityEnd = nullptr;
}

// Every check on the arguments comes before the block is touched, so a rejected call leaves the
// values and their addresses as they were. A successful call may move the block, which invalidates
// pointers obtained earlier from getParameterStorage or getParameterBlock.
unsigned short
CGlobalMaterialParameterManager::addParameter(const char* name, E_SHADER_PARAMETER_TYPE type,
                                              E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                              unsigned int arraySize, unsigned char subId)
{
    if (!name || !*name) {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
    // A known name returns its present id. The type, value type and array size passed in are not
    // compared with the stored definition, so callers that need a certain layout must check it
    // themselves.
    const unsigned short existing = getId(name);
    if (existing != 0xFFFF) {
        os::Printer::log("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    if (unsigned(type) >= ESPT_COUNT) {
        os::Printer::log(name, "unknown parameter type", ELL_ERROR);
        return 0xFFFF;
    }
    if (unsigned(valueType) >= ESPVT_COUNT) {
        os::Printer::log(name, "unknown parameter value type", ELL_ERROR);
        return 0xFFFF;
    }
    if (arraySize == 0) {
        os::Printer::log(name, "null array size", ELL_ERROR);
        return 0xFFFF;
    }
    const std::size_t used = std::size_t(ValuesEnd - ValuesBegin);
    const std::size_t needed =
        used + std::size_t(arraySize) *
                   detail::SShaderParameterTypeInspection::ValueTypeSize[valueType];
    std::size_t capacity = std::size_t(ValuesCapacityEnd - ValuesBegin);
    // Capacity doubles until the request fits: with 20 bytes used of 32, adding 16 needs 36 and
    // gives a block of 64. Starting from 1 keeps the doubling from sticking at zero.
    if (needed > capacity) {
        if (capacity == 0)
            capacity = 1;
        while (capacity < needed)
            capacity *= 2;
        u8* grown = new u8[capacity];
        // Clearing the whole new block makes a later parameter start as zeros too, because the
        // used end never moves back and the spare bytes beyond it stay untouched.
        std::memset(grown, 0, capacity);
        if (used)
            std::memcpy(grown, ValuesBegin, used);
        delete[] ValuesBegin;
        ValuesBegin = grown;
        ValuesCapacityEnd = grown + capacity;
    }
    ValuesEnd = ValuesBegin + needed;
    // The block counts as packed only when nothing is spare and no removal has left a hole.
    Packed = Packable && capacity == needed;

    SShaderParameterDef def;
    def.Name = name;
    def.Type = u16(type);
    def.ValueType = u8(valueType);
    def.SubID = subId;
    def.ArraySize = arraySize;
    // The offset is the old end of the block. It is relative, so it survives the move to a larger
    // block.
    def.Offset = u32(used);
    // The entry's key points at the definition's own interned characters.
    const unsigned short id = insert(def.Name.c_str(), def, false);
    if (id == 0xFFFF)
        return 0xFFFF;
    return id;
}

bool CGlobalMaterialParameterManager::remove(unsigned short id)
{
    // The collection refuses an entry whose use count is not 1. Packing is given up only after a
    // removal that really happened.
    if (!Collection::remove(id, false))
        return false;
    Packable = false;
    return true;
}

unsigned short CGlobalMaterialParameterManager::removeUnused()
{
    const unsigned short removed = Collection::removeAll(false);
    if (removed)
        Packable = false;
    return removed;
}

unsigned short CGlobalMaterialParameterManager::removeAll()
{
    // Grabbed parameters survive this call as well, since it applies the same use count rule.
    return removeUnused();
}

// Trims spare capacity only, for example 64 bytes with 36 used become 36. Values keep their order
// and offsets, but the block moves, so raw pointers into it go stale. With nothing used, all three
// pointers end up null.
void CGlobalMaterialParameterManager::pack()
{
    if (!Packable || Packed)
        return;
    const std::size_t used = std::size_t(ValuesEnd - ValuesBegin);
    u8* packed = used ? new u8[used] : nullptr;
    if (used)
        std::memcpy(packed, ValuesBegin, used);
    delete[] ValuesBegin;
    ValuesBegin = packed;
    ValuesEnd = ValuesCapacityEnd = packed + used;
    Packed = true;
}

void CGlobalMaterialParameterManager::setAutoPacking(bool on)
{
    // Packing runs only on the change from off to on. The flag starts on, so a first call with
    // true does nothing.
    if (on == AutoPacking)
        return;
    AutoPacking = on;
    if (on)
        pack();
}

void CGlobalMaterialParameterManager::grabInternal(unsigned short id)
{
    if (isLive(id))
        ++getProperties(id).UseCount;
}

void CGlobalMaterialParameterManager::dropInternal(unsigned short id)
{
    if (!isLive(id))
        return;
    u32& count = getProperties(id).UseCount;
    // A count of 1 is the collection's own hold, which a caller may not give up; the unmatched
    // drop is logged and ignored.
    if (count <= 1) {
        os::Printer::log("dropInternal: global parameter was not grabbed", getName(id),
                         ELL_WARNING);
        return;
    }
    --count;
}

void CGlobalMaterialParameterManager::clearParameters()
{
    dropParameters();
}

const void* CGlobalMaterialParameterManager::getParameterStorage(unsigned short id,
                                                                  u32 index) const
{
    // The definition is looked up first because its array size is the bound for the index. The
    // returned address holds until the block is next regrown or packed.
    const SShaderParameterDef* def = getParameterDef(id);
    if (!def || index >= def->ArraySize)
        return nullptr;
    return slot(*def, index);
}

void CGlobalMaterialParameterManager::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    // With this flag bit set only the values are written, without the "Definitions" and "Content"
    // groups. Reading must be given the same bit, as it then expects that flat form.
    if (options && (options->Flags & 2)) {
        IMaterialParameters::serializeAttributes(out);
        return;
    }
    out->push("Definitions");
    out->addInt("ParameterCount", s32(size()), false);
    char group[32];
    unsigned k = 0;
    // Groups are numbered by position in the name-ordered walk, not by id, so gaps left by removed
    // ids do not show. SubID is not written; reading supplies 255.
    for (ConstNameIterator it = idBegin(); it != idEnd(); ++it, ++k) {
        const SShaderParameterDef& def = Collection::get(it->second.ID);
        std::snprintf(group, sizeof(group), "Param_%u", k);
        out->push(group);
        out->addString("Name", def.Name.c_str(), false);
        out->addEnum("Type", s32(def.Type),
                     getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)), false);
        out->addEnum("ValueType", s32(def.ValueType),
                     getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)),
                     false);
        out->addInt("ArraySize", s32(def.ArraySize), false);
        out->pop();
    }
    out->pop();
    out->push("Content");
    IMaterialParameters::serializeAttributes(out);
    out->pop();
}

// The longest array of a type whose values the attribute form does not store (ubyte, float2x2,
// float3x3) that reading accepts: far beyond what a shader's uniforms hold, and at most 36 bytes
// an element.
static const u32 MaxUnstoredArraySize = 4096;

// The values stored for a parameter under "Content" (its attributes after the three header
// attributes), looked up from the group holding "Definitions" and "Content" without creating
// groups.
static u32 storedElements(io::IAttributes* in, const char* name)
{
    u32 found = 0;
    for (u32 g = 0, n = in->getGroupsCount(); g < n; ++g) {
        in->setGroup(g);
        const bool content = in->getGroupName() == "Content";
        for (u32 p = 0, m = content ? in->getGroupsCount() : 0; p < m; ++p) {
            in->setGroup(p);
            // The three header attributes are taken off the count, so a group with 7 attributes
            // holds 4 values. A group with 3 or fewer gives 0 instead of wrapping below zero.
            if (in->getGroupName() == name)
                found = in->getAttributeCount() > 3 ? in->getAttributeCount() - 3 : 0;
            in->pop();
        }
        in->pop();
        if (content)
            break;
    }
    return found;
}

void CGlobalMaterialParameterManager::deserializeAttributes(
    io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (options && (options->Flags & 2)) {
        IMaterialParameters::deserializeAttributes(in);
        return;
    }
    // Counts from the attributes size allocations: no more definitions than groups present,
    // no array longer than the values stored for it under "Content".
    struct SRead
    {
        core::stringc name;
        s32 type, valueType, arraySize;
    };
    // Definitions are collected before any parameter is added, because storedElements has to start
    // from the group that holds both "Definitions" and "Content", which is current again only
    // after the pop.
    std::vector<SRead> defs;
    in->push("Definitions");
    const s32 count = in->getInt("ParameterCount");
    const s32 groups = s32(in->getGroupsCount());
    char group[32];
    // The group count caps the stated count: a stated 1000 with 3 groups present reads 3. A
    // negative count reads none.
    for (s32 k = 0; k < count && k < groups; ++k) {
        std::snprintf(group, sizeof(group), "Param_%d", k);
        in->push(group);
        SRead d;
        d.name = in->getString("Name");
        d.type =
            in->getEnum("Type", getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)));
        d.valueType = in->getEnum(
            "ValueType", getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)));
        d.arraySize = in->getInt("ArraySize");
        defs.push_back(d);
        in->pop();
    }
    in->pop();
    for (const SRead& d : defs) {
        // ubyte, float2x2 and float3x3 parameters store no values: their array size is bounded
        // by a fixed limit instead, so the parameter itself comes back (and the ids of the
        // others stay as they were).
        const bool storesValues = d.valueType != ESPVT_UBYTE && d.valueType != ESPVT_FLOAT2X2 &&
                                  d.valueType != ESPVT_FLOAT3X3;
        const u32 stored =
            storesValues ? storedElements(in, d.name.c_str()) : MaxUnstoredArraySize;
        // A stated size of 8 with 4 stored values becomes 4. A negative size becomes 0, which
        // addParameter rejects with a log entry.
        const u32 arraySize = d.arraySize < 0 ? 0u : std::min(u32(d.arraySize), stored);
        // If the name is registered already, addParameter keeps the existing definition and the
        // one read here has no effect.
        addParameter(d.name.c_str(), E_SHADER_PARAMETER_TYPE(d.type < 0 ? ESPT_UNKNOWN : d.type),
                     E_SHADER_PARAMETER_VALUE_TYPE(d.valueType < 0 ? ESPVT_UNKNOWN : d.valueType),
                     arraySize, 255);
    }
    in->push("Content");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
}

} // namespace video
} // namespace vantry
