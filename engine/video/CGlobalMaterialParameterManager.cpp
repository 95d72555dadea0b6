#include "engine/video/CGlobalMaterialParameterManager.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"

#include <cstdio>
#include <cstring>

namespace vantry {
namespace video {

namespace detail {
namespace globalmaterialparametermanager {

void SPropeties::onRemove(void* collection, unsigned short id)
{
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
    delete[] ValuesBegin;
    ValuesBegin = ValuesEnd = ValuesCapacityEnd = nullptr;
}

unsigned short CGlobalMaterialParameterManager::addParameter(const char* name,
                                                             E_SHADER_PARAMETER_TYPE type,
                                                             E_SHADER_PARAMETER_VALUE_TYPE valueType,
                                                             unsigned int arraySize,
                                                             unsigned char subId)
{
    if (!name || !*name) {
        os::Printer::log("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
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
    if (needed > capacity) {
        if (capacity == 0)
            capacity = 1;
        while (capacity < needed)
            capacity *= 2;
        u8* grown = new u8[capacity];
        std::memset(grown, 0, capacity);
        if (used)
            std::memcpy(grown, ValuesBegin, used);
        delete[] ValuesBegin;
        ValuesBegin = grown;
        ValuesCapacityEnd = grown + capacity;
    }
    ValuesEnd = ValuesBegin + needed;
    Packed = Packable && capacity == needed;

    SShaderParameterDef def;
    def.Name = name;
    def.Type = u16(type);
    def.ValueType = u8(valueType);
    def.SubID = subId;
    def.ArraySize = arraySize;
    def.Offset = u32(used);
    // The entry's key points at the definition's own interned characters.
    const unsigned short id = insert(def.Name.c_str(), def, false);
    if (id == 0xFFFF)
        return 0xFFFF;
    return id;
}

bool CGlobalMaterialParameterManager::remove(unsigned short id)
{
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
    return removeUnused();
}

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
    const SShaderParameterDef* def = getParameterDef(id);
    if (!def || index >= def->ArraySize)
        return nullptr;
    return slot(*def, index);
}

void CGlobalMaterialParameterManager::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (options && (options->Flags & 2)) {
        IMaterialParameters::serializeAttributes(out);
        return;
    }
    out->push("Definitions");
    out->addInt("ParameterCount", s32(size()), false);
    char group[32];
    unsigned k = 0;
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

void CGlobalMaterialParameterManager::deserializeAttributes(
    io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (options && (options->Flags & 2)) {
        IMaterialParameters::deserializeAttributes(in);
        return;
    }
    in->push("Definitions");
    const s32 count = in->getInt("ParameterCount");
    char group[32];
    for (s32 k = 0; k < count; ++k) {
        std::snprintf(group, sizeof(group), "Param_%d", k);
        in->push(group);
        const core::stringc name = in->getString("Name");
        const s32 type =
            in->getEnum("Type", getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)));
        const s32 valueType = in->getEnum(
            "ValueType", getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)));
        const s32 arraySize = in->getInt("ArraySize");
        addParameter(name.c_str(), E_SHADER_PARAMETER_TYPE(type < 0 ? ESPT_UNKNOWN : type),
                     E_SHADER_PARAMETER_VALUE_TYPE(valueType < 0 ? ESPVT_UNKNOWN : valueType),
                     arraySize < 0 ? 0u : unsigned(arraySize), 255);
        in->pop();
    }
    in->pop();
    in->push("Content");
    IMaterialParameters::deserializeAttributes(in);
    in->pop();
}

} // namespace video
} // namespace vantry
