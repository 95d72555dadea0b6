// The records of a level file that the level reads itself (zones, meta zones, portals, sky
// boxes, AI groups, occlusion pairs), as field lists over the component records they join.
// The level reader and the level writer of tools/levelfile walk the same lists; the byte
// layouts are pinned by fixtures typed by hand in the level tests.
#pragma once

#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/WorldRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// Level record types (everything else is a template id of the game-objects library).
enum ELevelRecord : int32_t
{
    LVL_END = -1,
    LVL_PROPERTIES = 58,
    LVL_NAVMESH = 59,
    LVL_PORTAL = 60,
    LVL_SKYBOX = 61,
    LVL_ZONE = 62,
    LVL_SPAWNPOINT = 108,
    LVL_WAYPOINT = 109,
    LVL_NAVMESH2 = 1001,
    LVL_AIGROUP = 1025,
    LVL_WAYPOINT2 = 2025,
    LVL_OCCLUSION = 3001,
    LVL_METAZONE = 3002,
};

// Record 62: the zone's base record, the level-split mask, its batch file and the byte length
// of the records of its block.
struct CTemplateZone
{
    CComponentBase m_base;
    CComponentLevelSplit m_split;
    std::string m_batchFile;
    int32_t m_blockLength = 0;

    template <class V>
    void Fields(V& v)
    {
        m_base.Fields(v); m_split.Fields(v); v(m_batchFile); v(m_blockLength);
    }
};

// Record 3002: a zone that groups other zones.
struct CTemplateMetaZone
{
    CComponentBase m_base;
    CComponentMetaZone m_meta;
    CComponentLevelSplit m_split;
    std::string m_batchFile;
    int32_t m_blockLength = 0;

    template <class V>
    void Fields(V& v)
    {
        m_base.Fields(v); m_meta.Fields(v); m_split.Fields(v); v(m_batchFile); v(m_blockLength);
    }
};

// Record 60 (74 bytes): base record (its flag: open), the zones link and the quad's plane.
struct CTemplatePortal
{
    CComponentBase m_base;
    CComponentZonesLink m_link;
    CComponentBuiltinPlane m_plane;

    static constexpr int BYTES = 74;

    template <class V>
    void Fields(V& v)
    {
        m_base.Fields(v); m_link.Fields(v); m_plane.Fields(v);
    }
};

// Record 61.
struct CTemplateSkyBox
{
    std::string m_modelFile;
    int32_t m_nodeId = 0;
    bool m_default = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_modelFile); v(m_nodeId); v(m_default);
    }
};

// Record 1025.
struct CTemplateAIGroup
{
    int32_t m_groupId = 0;
    bool m_huntPlayer = false;
    bool m_maySearch = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_groupId); v(m_huntPlayer); v(m_maySearch);
    }
};

// Record 3001: two portals that hide each other, and a value that is read and dropped.
struct CTemplateOcclusion
{
    int32_t m_portalA = 0;
    int32_t m_portalB = 0;
    int32_t m_unused = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_portalA); v(m_portalB); v(m_unused);
    }
};
