// Checkpoints of zones and of the zones manager: nested blocks under ids, so a checkpoint of
// another build of the level still loads what it can and skips the rest.
#include "game/app/CMemoryStream.h"
#include "game/level/CZone.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"

namespace {

// A count read from the stream that cannot exceed the entries the data can still hold (each
// takes at least `entryBytes`).
bool CountFits(const CMemoryStream& stream, int count, int entryBytes)
{
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
    // overflowing. With 20 bytes left and entries of 7, 20 / 7 = 2, so a count of 2 passes and 3
    // fails.
    const unsigned int left = static_cast<unsigned int>(stream.m_size) - stream.m_position;
    return !stream.HasError() && count >= 0 && static_cast<unsigned int>(count) <= left / static_cast<unsigned int>(entryBytes);
}

// The object's data in a block of its own.
void SaveObjectBlock(CMemoryStream* stream, CGameObject* object)
{
    // The block around the data lets a load that finds no object for the id step over it with
    // SkipBlock.
    stream->WriteBlockStart();
    object->SaveSave(stream);
    stream->WriteBlockEnd();
}

void LoadObjectBlock(CMemoryStream* stream, CGameObject* object)
{
    stream->ReadBlockStart();
    object->SaveLoad(stream);
    stream->ReadBlockEnd();
}

} // namespace

// Returns null when there is no level or it yields no object for the template; SaveLoad then skips
// the saved block.
CGameObject* CZone::TakeSavedPooledObject()
{
    // The one pooled object a checkpoint keeps comes back from its pool into this zone.
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->GetElementById(SAVED_POOLED_TEMPLATE) : nullptr;
    if (object == nullptr)
        return nullptr;
    object->SetZone(this);
    object->Init(this);
    // SaveSave keeps a pooled object only under this id, so without it the next checkpoint would
    // leave the object out.
    object->SetID(SAVED_POOLED_ID);
    return object;
}

bool CZone::SaveSave(CMemoryStream* stream) const
{
    stream->WriteInt(m_powerUpCount);
    // The count is known only after the loop has passed over pooled objects, so a zero holds its
    // place until then. With five objects, two of them passed over, 3 ends up here.
    const unsigned int countAt = stream->m_position;
    stream->WriteShort(0);
    short count = 0;
    for (CGameObject* object : m_objects) {
        if (object->m_pool != nullptr && object->GetID() != SAVED_POOLED_ID)
            continue;  // pooled objects come back from their pools
        stream->WriteInt(object->GetID());
        SaveObjectBlock(stream, object);
        ++count;
    }
    // Spawn points get no count or id here, so SaveLoad must walk m_spawnPoints in the same order
    // and number.
    for (CSpawnPointObject* spawn : m_spawnPoints)
        spawn->SaveSave(stream);
    // The position returns to the end after the count is filled in; otherwise the next write would
    // land on the entries just written.
    const unsigned int end = stream->m_position;
    stream->m_position = countAt;
    stream->WriteShort(count);
    stream->m_position = end;
    return !stream->HasError();
}

bool CZone::SaveLoad(CMemoryStream* stream)
{
    m_powerUpCount = stream->ReadInt();
    const int count = stream->ReadShort();
    // A negative count skips this test and loads no objects, since the loop below does not run.
    if (count > 0 && !CountFits(*stream, count, 7))
        return false;
    // Where the next match is expected. Objects saved in list order are found without a search,
    // and two that share an id are matched one after the other.
    std::size_t index = 0;
    for (int n = 0; n < count && !stream->HasError(); ++n) {
        const int id = stream->ReadInt();
        CGameObject* found = nullptr;
        if (index >= m_objects.size())
            index = 0;
        if (index < m_objects.size() && m_objects[index]->GetID() == id) {
            found = m_objects[index++];
        } else {
            // Out of step with the list: search all of it from the back. With ids 5, 8, 9 in the
            // list and 5, 9 saved, 5 matches at 0, then 9 is compared with 8 and found here at 2.
            for (std::size_t i = m_objects.size(); i-- > 0;) {
                if (m_objects[i]->GetID() == id) {
                    found = m_objects[i];
                    index = i;
                    break;
                }
            }
        }
        if (found == nullptr && CZonesManager::Singleton != nullptr) {
            found = CZonesManager::Singleton->FindObject(id);
            if (found != nullptr)
                found->SetZone(this);  // it moved since the checkpoint: back here
        }
        // Tried last, so an object that already carries the id is reused before one is taken from
        // the pool.
        if (found == nullptr && id == SAVED_POOLED_ID)
            found = TakeSavedPooledObject();
        // The id has been read already, so its block must be consumed in either case for the next
        // read to land on an id.
        if (found != nullptr)
            LoadObjectBlock(stream, found);
        else
            stream->SkipBlock();
    }
    for (CSpawnPointObject* spawn : m_spawnPoints)
        spawn->SaveLoad(stream);
    return !stream->HasError();
}

bool CZonesManager::SaveSave(CMemoryStream* stream) const
{
    // SaveLoad reads the sections in this same order: zones, portals, global objects. Each list is
    // written whole, so its size can go ahead of it.
    stream->WriteShort(static_cast<short>(m_zones.size()));
    for (const std::unique_ptr<CZone>& zone : m_zones) {
        stream->WriteInt(zone->m_id);
        stream->WriteBlockStart();
        zone->SaveSave(stream);
        stream->WriteBlockEnd();
    }
    stream->WriteShort(static_cast<short>(m_portals.size()));
    for (const std::unique_ptr<CZonePortal>& portal : m_portals) {
        stream->WriteInt(portal->m_id);
        stream->WriteBlockStart();
        // Being open or closed is the only portal state kept; Init rebuilds the rest from the
        // record.
        stream->Write(portal->m_enabled);
        stream->WriteBlockEnd();
    }
    stream->WriteShort(static_cast<short>(m_globalObjects.size()));
    for (const std::unique_ptr<CGameObject>& object : m_globalObjects) {
        stream->WriteInt(object->GetID());
        SaveObjectBlock(stream, object.get());
    }
    return !stream->HasError();
}

bool CZonesManager::SaveLoad(CMemoryStream* stream)
{
    // Each entry: an id (4 bytes) and a block (length 2, end byte 1).
    const int zones = static_cast<unsigned short>(stream->ReadShort());
    if (!CountFits(*stream, zones, 7))
        return false;
    for (int n = 0; n < zones && !stream->HasError(); ++n) {
        CZone* zone = FindZone(stream->ReadInt());
        if (zone == nullptr) {
            stream->SkipBlock();
            continue;
        }
        stream->ReadBlockStart();
        // A zone that fails ends the whole load: later zones, portals and global objects are not
        // read, while zones loaded before it keep their new state.
        if (!zone->SaveLoad(stream))
            return false;
        stream->ReadBlockEnd();
    }
    // Read back as unsigned, a count above 32767 survives the signed short it was written as:
    // 40000 is stored as -25536 and becomes 40000 again.
    const int portals = static_cast<unsigned short>(stream->ReadShort());
    if (!CountFits(*stream, portals, 7))
        return false;
    for (int n = 0; n < portals && !stream->HasError(); ++n) {
        CZonePortal* portal = FindPortal(stream->ReadInt());
        if (portal == nullptr) {
            stream->SkipBlock();
            continue;
        }
        stream->ReadBlockStart();
        stream->Read(portal->m_enabled);
        stream->ReadBlockEnd();
    }
    const int objects = static_cast<unsigned short>(stream->ReadShort());
    if (!CountFits(*stream, objects, 7))
        return false;
    for (int n = 0; n < objects && !stream->HasError(); ++n) {
        // Global objects are looked up by id alone, so their order in the list may differ from the
        // saved one.
        CGameObject* object = FindGlobalObject(stream->ReadInt());
        if (object == nullptr)
            stream->SkipBlock();
        else
            LoadObjectBlock(stream, object);
    }
    return !stream->HasError();
}
