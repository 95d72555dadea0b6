// Writer of level files (".lvc") and segment maps (".btsegs"), shared by the levelfile tool,
// the tests, the fuzz seeds and the benchmarks. Records are written through the same field
// lists the game reads (LevelFileRecords.h, the component records), navigation meshes through
// the navigation writer and placed objects' per-instance records through the objects writer.
// A zone's block length is computed from the records written inside it. Big-endian.
#pragma once

#include "game/level/LevelFileRecords.h"
#include "game/objects/CSpawnPointObject.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/navfile/lib/NavWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IComponentBase;

namespace levelfile {

using Bytes = std::vector<std::uint8_t>;

// One record: its type and its payload.
struct SRecord
{
    std::int32_t type = 0;
    Bytes payload;
};

SRecord Properties(CComponentLevelProperties record);
SRecord Portal(CTemplatePortal record);
SRecord SkyBox(CTemplateSkyBox record);
SRecord SpawnPoint(CTemplateSpawnpoint record);
SRecord WayPoint(CComponentWaypoint record, std::int32_t type = LVL_WAYPOINT);
SRecord NavMesh(const navfile::SNavMesh& mesh, std::int32_t type = LVL_NAVMESH);
SRecord AIGroup(CTemplateAIGroup record);
SRecord Occlusion(std::int32_t portalA, std::int32_t portalB);
// A placed object of that library template: its per-instance records in the library's
// component order (only the components the template does not keep to itself).
SRecord Object(std::int32_t templateId, const std::vector<std::pair<int, IComponentBase*>>& records);

// A portal between two zones: an open quad of width x height centred at `position`, rotated
// by `rotationDeg` (degrees about x, y, z).
CTemplatePortal MakePortal(std::int32_t id, std::int32_t zoneA, std::int32_t zoneB, const vantry::core::vector3df& position,
                           const vantry::core::vector3df& rotationDeg, float width, float height, bool open = true);

// A zone (or meta zone) record followed by the records of its block.
struct SZone
{
    bool meta = false;
    CTemplateZone zone;
    CTemplateMetaZone metaZone;
    std::vector<SRecord> block;
    // Replaces the computed block length (bad-data fixtures); -1 computes it.
    std::int32_t forcedBlockLength = -1;
};

// A top-level item: a zone with its block, or a record outside every zone.
struct SItem
{
    bool isZone = false;
    SZone zone;
    SRecord record;
};

struct SLevel
{
    std::uint16_t magic = 0x564B;
    std::uint16_t version = 3;
    // -1: the number of records written (zones and their blocks counted).
    std::int32_t recordCount = -1;
    std::vector<SItem> items;
    // Writes the end record (-1) after the items.
    bool terminate = true;

    SZone& AddZone(std::int32_t id, std::int32_t splitMask = 1);
    SZone& AddMetaZone(std::int32_t id, const std::vector<std::int32_t>& zones, std::int32_t splitMask = 1);
    void Add(SRecord record);
};

Bytes WriteLevel(const SLevel& level);
// The bytes of one record's payload as a zone header writes it (type excluded).
Bytes WriteZoneHeader(const SZone& zone, std::int32_t blockLength);

// "<level>.btsegs": per object id its batch segment indices.
Bytes WriteSegmentMap(const std::vector<std::pair<std::int32_t, std::vector<std::uint16_t>>>& entries);

// --- Sample: four rooms in a row along +x (zones 1-4, 20 units each), joined by doorways
// (portals 1-3 at x = 20, 40, 60; portal 3 closed), a start spawn point in room 1, a
// waypoint per room and the level properties. ---
SLevel FourRooms();

} // namespace levelfile
