#include "game/objects/ComponentTemplates.h"

#include "game/app/CMemoryStream.h"
#include "game/objects/ComponentRecords.h"

#include <memory>

IComponentBase* GenerateComponentTemplate(int type, CMemoryStream* stream)
{
    return GenerateComponentTemplate(type, stream, nullptr);
}

IComponentBase* GenerateComponentTemplate(int type, CMemoryStream* stream, std::vector<unsigned char>* numeric)
{
    IComponentBase* result = nullptr;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        const unsigned int start = stream != nullptr ? stream->m_position : 0;
        // Owned through the base class: one owner type serves all 118 record classes.
        R* typed = new R();
        std::unique_ptr<IComponentBase> record(typed);
        if (!typed->Load(stream))
            return;
        if (numeric != nullptr) {
            // The same bytes again, only to mark where the numbers lie (a record's own Load may
            // adjust values after reading).
            CMemoryStream view(stream->m_buffer, static_cast<unsigned int>(stream->m_size), false);
            view.m_position = start;
            R scratch;
            ReadRecordFields(scratch, &view, numeric);
        }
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
