#include "game/objects/ComponentTemplates.h"

#include "game/objects/ComponentRecords.h"

#include <memory>

IComponentBase* GenerateComponentTemplate(int type, CMemoryStream* stream)
{
    IComponentBase* result = nullptr;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        std::unique_ptr<R> record(new R());
        if (record->Load(stream))
            result = record.release();
    });
    return result;
}

IComponentBase* ReloadComponentTemplate(IComponentBase* record, int type, CMemoryStream* stream)
{
    IComponentBase* result = nullptr;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        // Classes that share a layout are still distinct: a record of another class is refused.
        R* typed = dynamic_cast<R*>(record);
        if (typed && typed->Load(stream))
            result = record;
    });
    return result;
}
