/*
 * Turns a level held in memory into the bytes of a level file, and object-to-segment lists into a
 * segment map. Typed records are first flattened by the small factory functions into a type and a
 * payload; an SLevel then keeps these, and its zones with their blocks, in the order they were
 * added. WriteLevel walks that list once and puts the header in front, since the header holds a
 * count known only after the walk. Nothing here checks ids or links between records, so a caller
 * can also build deliberately broken levels.
 */
#include "tools/levelfile/lib/LevelWriter.h"

#include "game/app/CMemoryStream.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/golfile/lib/RecordWriter.h"

namespace levelfile {

namespace {

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Goes through an unsigned value so that the shifts are plain bit moves for negative numbers too:
// 300 becomes 00 00 01 2C and -1 becomes FF FF FF FF.
void AppendInt(Bytes& out, std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void AppendShort(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The record is taken by non-const reference, which is why the factories below take theirs by
// value: each passes its own copy and the caller's record stays untouched.
template <class R>
SRecord Make(std::int32_t type, R& record)
{
    SRecord r;
    r.type = type;
    r.payload = WriteRecordBytes(record);
    return r;
}

void AppendRecord(Bytes& out, const SRecord& record)
{
    AppendInt(out, record.type);
    Append(out, record.payload);
}

} // namespace

SRecord Properties(CComponentLevelProperties record) { return Make(LVL_PROPERTIES, record); }
SRecord Portal(CTemplatePortal record) { return Make(LVL_PORTAL, record); }
SRecord SkyBox(CTemplateSkyBox record) { return Make(LVL_SKYBOX, record); }
SRecord SpawnPoint(CTemplateSpawnpoint record) { return Make(LVL_SPAWNPOINT, record); }
SRecord WayPoint(CComponentWaypoint record, std::int32_t type) { return Make(type, record); }
SRecord AIGroup(CTemplateAIGroup record) { return Make(LVL_AIGROUP, record); }

SRecord Occlusion(std::int32_t portalA, std::int32_t portalB)
{
    CTemplateOcclusion record;
    record.m_portalA = portalA;
    record.m_portalB = portalB;
    return Make(LVL_OCCLUSION, record);
}

SRecord NavMesh(const navfile::SNavMesh& mesh, std::int32_t type)
{
    SRecord r;
    r.type = type;
    const std::vector<std::uint8_t> body = navfile::WriteNavMeshRecord(mesh);
    r.payload.assign(body.begin(), body.end());
    return r;
}

// The template id goes where other records carry their LVL_ type, so both share one range of
// numbers in the file.
SRecord Object(std::int32_t templateId, const std::vector<std::pair<int, IComponentBase*>>& records)
{
    SRecord r;
    r.type = templateId;
    const std::vector<unsigned char> body = golfile::WriteInstance(records);
    r.payload.assign(body.begin(), body.end());
    return r;
}

CTemplatePortal MakePortal(std::int32_t id, std::int32_t zoneA, std::int32_t zoneB, const vantry::core::vector3df& position,
                           const vantry::core::vector3df& rotationDeg, float width, float height, bool open)
{
    CTemplatePortal p;
    p.m_base.m_id = id;
    p.m_base.m_position[0] = position.X;
    p.m_base.m_position[1] = position.Y;
    p.m_base.m_position[2] = position.Z;
    p.m_base.m_rotation[0] = rotationDeg.X;
    p.m_base.m_rotation[1] = rotationDeg.Y;
    p.m_base.m_rotation[2] = rotationDeg.Z;
    p.m_base.m_scale[0] = p.m_base.m_scale[1] = p.m_base.m_scale[2] = 1.0f;
    // Whether the portal is open travels in the base's visible flag; a closed portal differs from
    // an open one in nothing else.
    p.m_base.m_visible = open;
    p.m_link.m_zoneA = zoneA;
    p.m_link.m_zoneB = zoneB;
    p.m_link.m_portalFlag = true;
    p.m_link.m_reserved1 = -1;
    p.m_link.m_reserved2 = -1;
    p.m_plane.m_planeFloat1 = width;
    p.m_plane.m_planeFloat2 = height;
    return p;
}

// The reference points into the items vector, so the next AddZone, AddMetaZone or Add may
// invalidate it. Fill the zone's block before adding anything else to the level.
SZone& SLevel::AddZone(std::int32_t id, std::int32_t splitMask)
{
    SItem item;
    item.isZone = true;
    item.zone.zone.m_base.m_id = id;
    item.zone.zone.m_base.m_scale[0] = item.zone.zone.m_base.m_scale[1] = item.zone.zone.m_base.m_scale[2] = 1.0f;
    item.zone.zone.m_base.m_visible = true;
    item.zone.zone.m_split.m_splitMask = splitMask;
    items.push_back(std::move(item));
    return items.back().zone;
}

// Fills only the metaZone half of the item; the meta flag makes WriteLevel and WriteZoneHeader use
// that half and ignore the plain zone. The returned reference is as short-lived as AddZone's.
SZone& SLevel::AddMetaZone(std::int32_t id, const std::vector<std::int32_t>& zones, std::int32_t splitMask)
{
    SItem item;
    item.isZone = true;
    item.zone.meta = true;
    item.zone.metaZone.m_base.m_id = id;
    item.zone.metaZone.m_base.m_visible = true;
    item.zone.metaZone.m_meta.m_zones = zones;
    item.zone.metaZone.m_split.m_splitMask = splitMask;
    items.push_back(std::move(item));
    return items.back().zone;
}

void SLevel::Add(SRecord record)
{
    SItem item;
    item.record = std::move(record);
    items.push_back(std::move(item));
}

// Works on a copy because the zone is const; the length given here replaces whatever the record
// held in m_blockLength.
Bytes WriteZoneHeader(const SZone& zone, std::int32_t blockLength)
{
    if (zone.meta) {
        CTemplateMetaZone record = zone.metaZone;
        record.m_blockLength = blockLength;
        return WriteRecordBytes(record);
    }
    CTemplateZone record = zone.zone;
    record.m_blockLength = blockLength;
    return WriteRecordBytes(record);
}

Bytes WriteLevel(const SLevel& level)
{
    Bytes body;
    std::int32_t count = 0;
    for (const SItem& item : level.items) {
        if (!item.isZone) {
            AppendRecord(body, item.record);
            ++count;
            continue;
        }
        // The block is written to its own buffer first, because its size in bytes belongs in the
        // zone header that precedes it. The size includes each record's four type bytes but not
        // the zone's own type and header: one record with a 20-byte payload gives 24.
        Bytes block;
        for (const SRecord& r : item.zone.block)
            AppendRecord(block, r);
        // A forced length, 0 included, changes only the number in the header; the block's bytes
        // still follow in full.
        const std::int32_t length =
            item.zone.forcedBlockLength >= 0 ? item.zone.forcedBlockLength : static_cast<std::int32_t>(block.size());
        AppendInt(body, item.zone.meta ? LVL_METAZONE : LVL_ZONE);
        Append(body, WriteZoneHeader(item.zone, length));
        Append(body, block);
        // A zone counts as one record plus those in its block. FourRooms gives 13: the properties,
        // 3 for the first zone, 2 for each of the other three, and 3 portals.
        count += 1 + static_cast<std::int32_t>(item.zone.block.size());
    }
    // The end record is a bare type without payload, and the count leaves it out.
    if (level.terminate)
        AppendInt(body, LVL_END);
    Bytes out;
    AppendShort(out, level.magic);
    AppendShort(out, level.version);
    AppendInt(out, level.recordCount >= 0 ? level.recordCount : count);
    Append(out, body);
    return out;
}

// Entries keep the caller's order, with no sorting or merging of repeated ids. An entry with two
// segments takes 10 bytes: 4 for the id, 2 for the segment count and 2 per segment. An empty list
// still writes its zero count.
Bytes WriteSegmentMap(const std::vector<std::pair<std::int32_t, std::vector<std::uint16_t>>>& entries)
{
    Bytes out;
    AppendInt(out, static_cast<std::int32_t>(entries.size()));
    for (const auto& entry : entries) {
        AppendInt(out, entry.first);
        AppendShort(out, static_cast<std::uint16_t>(entry.second.size()));
        for (std::uint16_t segment : entry.second)
            AppendShort(out, segment);
    }
    return out;
}

SLevel FourRooms()
{
    SLevel level;
    CComponentLevelProperties properties;
    properties.m_levelObjectId = 1;
    properties.m_fogColor[0] = 40;
    properties.m_fogColor[1] = 50;
    properties.m_fogColor[2] = 60;
    properties.m_fogColor[3] = 255;
    properties.m_fogStart = 50.0f;
    properties.m_fogEnd = 400.0f;
    properties.m_farClip = 1000.0f;
    properties.m_fadeNear = 100.0f;
    properties.m_fadeFar = 1000.0f;
    properties.m_lodBlend = 5.0f;
    properties.m_lodDistances.resize(2);
    properties.m_lodDistances[0].m_distance = 100.0f;
    properties.m_lodDistances[1].m_distance = 300.0f;
    level.Add(Properties(properties));
    for (int room = 1; room <= 4; ++room) {
        SZone& zone = level.AddZone(room);
        // Room centres lie at x = 10, 30, 50 and 70, halfway between the walls.
        zone.zone.m_base.m_position[0] = 20.0f * float(room - 1) + 10.0f;
        if (room == 1) {
            CTemplateSpawnpoint spawn;
            spawn.m_id = 100;
            spawn.m_position[0] = 5.0f;
            spawn.m_position[2] = 2.0f;
            spawn.m_scale[0] = spawn.m_scale[1] = spawn.m_scale[2] = 1.0f;
            spawn.m_levelStart = true;
            spawn.m_spawnEnabled = true;
            zone.block.push_back(SpawnPoint(spawn));
        }
        CComponentWaypoint waypoint;
        waypoint.m_id = 200 + room;
        waypoint.m_position[0] = 20.0f * float(room - 1) + 10.0f;
        // The waypoints form an open chain, 201 to 202 to 203 to 204, where -1 ends it.
        waypoint.m_nextId = room < 4 ? 201 + room : -1;
        zone.block.push_back(WayPoint(waypoint));
    }
    // Doorways 4 wide and 3 high in the walls x = 20, 40, 60, facing along x.
    for (int door = 1; door <= 3; ++door) {
        // Door n joins zones n and n + 1 at x = 20n, so door 2 links zones 2 and 3 at x = 40.
        level.Add(Portal(MakePortal(door, door, door + 1, vantry::core::vector3df(20.0f * float(door), 0.0f, 1.5f),
                                    vantry::core::vector3df(90.0f, 0.0f, 90.0f), 4.0f, 3.0f, door != 3)));
    }
    return level;
}

} // namespace levelfile
