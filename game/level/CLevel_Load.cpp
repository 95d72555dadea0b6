// Reading a level file: the header, one record per call, and the segment map. The file is
// outside data: every read is bounded by the stream, and a record that does not read ends the
// load there (payloads carry no length, so nothing after a bad record can be trusted).
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/ai/CAIController.h"

#include "engine/core/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CGameCamera.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/LevelFileRecords.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/render/CCustomSkyBoxSceneNode.h"
#include "game/script/CGameTrophy.h"

#include <cstdio>
#include <cstring>

namespace {

// The whole file from the engine's file system; false when it does not open or read.
bool ReadDataFile(const char* fileName, std::vector<unsigned char>& out)
{
    Application* app = Application::GetInstance();
    vantry::io::IFileSystem* fs = app && app->m_device ? app->m_device->getFileSystem() : nullptr;
    vantry::io::IReadFile* file = fs ? fs->createAndOpenFile(fileName) : nullptr;
    if (file == nullptr)
        return false;
    const long size = file->getSize();
    bool ok = size >= 0 && size <= (256L << 20);
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        ok = size == 0 || file->read(out.data(), static_cast<unsigned>(size)) == size;
    }
    file->drop();
    return ok;
}

// The stream over its own copy of the bytes.
std::unique_ptr<CMemoryStream> StreamOver(const unsigned char* data, unsigned int size)
{
    unsigned char* copy = new unsigned char[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(copy, data, size);
    return std::unique_ptr<CMemoryStream>(new CMemoryStream(copy, size, true));
}

// "<base name>.btsegs" for "<folders>/<base name>.<ext>": only the file name loses its
// extension, so a '.' in a folder name does not cut the path.
std::string SegmentMapName(const char* levelFileName)
{
    std::string name = levelFileName ? levelFileName : "";
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos)
        name.resize(dot);
    return name + ".btsegs";
}

} // namespace

int CLevel::LoadRawLvl(const char* fileName)
{
    m_loadStream.reset();
    std::vector<unsigned char> bytes;
    if (fileName == nullptr || !ReadDataFile(fileName, bytes)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Load failed : %s ", fileName ? fileName : "");
        return -1;
    }
    return LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), fileName);
}

int CLevel::LoadRawLvlFromMemory(const unsigned char* data, unsigned int size, const char* name)
{
    m_loadFailed = false;
    m_loadZone = nullptr;
    m_loadStream = StreamOver(data, size);
    const int magic = m_loadStream->ReadShort() & 0xFFFF;
    if (m_loadStream->HasError() || magic != FILE_MAGIC) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "File \"%s\" is not a level file!!!", name);
        m_loadStream.reset();  // a rejected file gives no records
        return -1;
    }
    const int version = m_loadStream->ReadShort();
    if (m_loadStream->HasError() || version != FILE_VERSION) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level File \"%s\" version = %d, expected version = %d", name,
                                  version, FILE_VERSION);
        m_loadStream.reset();
        return -1;
    }
    const int count = m_loadStream->ReadInt();
    if (m_loadStream->HasError()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "File \"%s\" is not a level file!!!", name);
        m_loadStream.reset();
        return -1;
    }
    return count;
}

bool CLevel::LoadNextObject()
{
    if (!m_loadStream)
        return false;
    const unsigned int at = m_loadStream->m_position;
    const int type = m_loadStream->ReadInt();
    if (m_loadStream->HasError()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": the data ends before its end record",
                                  m_levelName.c_str());
        m_loadFailed = true;
        return false;
    }
    if (type == LVL_END)
        return false;
    if (!HandleRecord(type) || m_loadStream->HasError()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Level \"%s\": record %d at byte %u does not read; the load ends there",
                                  m_levelName.c_str(), type, at);
        m_loadFailed = true;
        return false;
    }
    return true;
}

bool CLevel::HandleRecord(int type)
{
    CMemoryStream* stream = m_loadStream.get();
    CZonesManager* zones = m_zonesManager.get();
    switch (type) {
    case LVL_SPAWNPOINT: {
        std::unique_ptr<CSpawnPointObject> spawn(new CSpawnPointObject());
        if (!spawn->Create(stream))
            return false;
        if (spawn->IsLevelStartPoint()) {
            m_startSpawnPointId = spawn->GetID();
            // The start point the file marks is also where the player is until a checkpoint
            // moves it: the player's start (and the vehicle the point names) reads it there.
            m_currentSpawnPointId = spawn->GetID();
            CSpawnPointObject::startPointSet = true;
        }
        if (m_loadZone == nullptr) {
            // Before any zone, or in the block of a zone this variant leaves out.
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": spawn point %d lies in no zone; dropped",
                                      m_levelName.c_str(), spawn->GetID());
            return true;
        }
        m_loadZone->AddSpawnPoint(spawn.get());
        m_loadedObjects.push_back(std::move(spawn));
        return true;
    }
    case LVL_PORTAL: {
        std::unique_ptr<CZonePortal> portal(new CZonePortal());
        if (!portal->Create(stream))
            return false;
        portal->m_id = portal->GetTemplate()->m_base.m_id;
        zones->AddPortal(std::move(portal));
        return true;
    }
    case LVL_SKYBOX: {
        CTemplateSkyBox record;
        if (!ReadRecordFields(record, stream))
            return false;
        ReadSkyBoxRecord(record);
        return true;
    }
    case LVL_ZONE:
        return ReadZoneRecord(false);
    case LVL_METAZONE:
        return ReadZoneRecord(true);
    case LVL_PROPERTIES:
        return ReadPropertiesRecord();
    case LVL_NAVMESH:
    case LVL_NAVMESH2:
        if (m_loadZone == nullptr)
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": navigation mesh in no zone; dropped",
                                      m_levelName.c_str());
        return LoadNavMeshRecord(stream, m_loadZone);
    case LVL_AIGROUP: {
        CTemplateAIGroup record;
        if (!ReadRecordFields(record, stream))
            return false;
        m_aiController->CreateGroup(record.m_groupId, record.m_huntPlayer, record.m_maySearch);
        return true;
    }
    case LVL_OCCLUSION: {
        CTemplateOcclusion record;
        if (!ReadRecordFields(record, stream))
            return false;
        zones->AddOcclusion(record.m_portalA, record.m_portalB);
        return true;
    }
    case LVL_WAYPOINT:
    case LVL_WAYPOINT2: {
        std::unique_ptr<CWayPointObject> waypoint(new CWayPointObject(m_loadZone));
        if (!waypoint->Create(stream))
            return false;
        if (m_loadZone != nullptr)
            m_loadZone->AddWayPoint(waypoint.release());
        else
            zones->AddWayPoint(waypoint.release());
        return true;
    }
    default:
        break;
    }
    // A placed object: the type is its library template. Without a library, or for a template
    // the library lacks, its payload length is unknown and the rest of the file cannot be read.
    CGameObjectManager* objects = m_objectManager.get();
    if (objects == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": object of template %d but no objects library",
                                  m_levelName.c_str(), type);
        return false;
    }
    CGameObject* object = objects->CreateObject(type, stream, m_loadZone);
    if (object == nullptr)
        return false;  // CreateObject logged why
    // An object placed in no zone (before the first zone, or a door that joins two zones) is
    // one of the zones manager's global objects.
    if (m_loadZone != nullptr && object->GetZone() != nullptr)
        m_loadedObjects.emplace_back(object);
    else
        zones->AddGlobalObject(std::unique_ptr<CGameObject>(object));
    return true;
}

bool CLevel::ReadZoneRecord(bool meta)
{
    CMemoryStream* stream = m_loadStream.get();
    CTemplateZone zoneRecord;
    CTemplateMetaZone metaRecord;
    const bool read = meta ? ReadRecordFields(metaRecord, stream) : ReadRecordFields(zoneRecord, stream);
    if (!read)
        return false;
    const int split = meta ? metaRecord.m_split.m_splitMask : zoneRecord.m_split.m_splitMask;
    const int block = meta ? metaRecord.m_blockLength : zoneRecord.m_blockLength;
    if ((m_splitMask & split) == 0) {
        // Another variant's zone: its whole block is skipped unread.
        m_loadZone = nullptr;
        const unsigned int left = static_cast<unsigned int>(stream->m_size) - stream->m_position;
        if (block < 0 || static_cast<unsigned int>(block) > left)
            return false;
        stream->ReadData(block);
        return true;
    }
    std::unique_ptr<CZone> zone(new CZone());
    if (meta)
        zone->CreateMetaZone(metaRecord);
    else
        zone->Create(zoneRecord);
    CZone* added = m_zonesManager->AddZone(std::move(zone));
    if (!meta)
        AddZoneCollision(added);
    if (m_sceneManager != nullptr) {
        // The zone's objects hang their nodes under a node of the zone, which the zone hides
        // and shows as it goes out and comes in, and which culls them against the frusta the
        // zone is seen through. It starts hidden, as its zone does: only the visibility pass
        // shows a zone, so a room behind a shut door is never drawn. The scene tree and the
        // zone hold it (it stays in the tree after the level, hidden and unlinked from its
        // zone, until the next level's load clears the scene). A meta zone has one too: it is
        // shown with the camera's zone, and with it its own objects and baked geometry.
        // The node keeps id -1 rather than the zone's id: nothing finds a zone by its node,
        // and a zone id shared with an object's node would make a search by id meet the zone.
        CZoneSceneNode* node = new CZoneSceneNode(added, -1);
        node->setVisible(added->m_visible);
        m_sceneManager->getRootSceneNode()->addChild(node);
        added->AdoptSceneNode(node);
        node->drop();
        // The zone's static geometry, baked into a batch file, hangs under the zone's node.
        Application* app = Application::GetInstance();
        if (app != nullptr && app->m_device != nullptr)
            added->CreateBatchNode(app->m_device->getFileSystem(), m_sceneManager->getVideoDriver());
    }
    m_loadZone = added;
    return true;
}

void CLevel::ReadSkyBoxRecord(const CTemplateSkyBox& record)
{
    vantry::scene::ISceneNode* node = nullptr;
    if (m_sceneManager != nullptr) {
        auto* sky = new CCustomSkyBoxSceneNode(record.m_modelFile.c_str(), record.m_nodeId);
        // The level's reader hangs the sky under the scene's root; the sky node's own
        // description names the global root instead. The two disagree and the level's reading
        // is kept: the sky is drawn at the camera in its own pass, so no frustum culls it under
        // either root.
        m_sceneManager->getRootSceneNode()->addChild(sky);
        sky->drop();  // the scene tree owns it
        node = sky;
    }
    m_skyBoxes.push_back(node);
    m_skyBoxIds.push_back(record.m_nodeId);
    if (m_defaultSkyBox < 0 && record.m_default)
        m_defaultSkyBox = static_cast<int>(m_skyBoxes.size()) - 1;
}

bool CLevel::ReadPropertiesRecord()
{
    std::unique_ptr<CComponentLevelProperties> properties(new CComponentLevelProperties());
    if (!properties->Load(m_loadStream.get()))
        return false;
    if (m_properties) {
        // The level keeps its first properties; a further record is read past, so the
        // records after it stay in step.
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": a second level-properties record is ignored",
                                  m_levelName.c_str());
        return true;
    }
    m_properties = std::move(properties);
    ApplyProperties();
    return true;
}

void CLevel::ApplyProperties()
{
    const CComponentLevelProperties& p = *m_properties;
    m_hasProperties = true;
    m_defaultFogColor = vantry::video::SColor(p.m_fogColor[0], p.m_fogColor[1], p.m_fogColor[2], p.m_fogColor[3]);
    m_defaultFogNear = p.m_fogStart;
    m_defaultFogFar = p.m_fogEnd;
    m_fadeNear = p.m_fadeNear;
    m_fadeFar = p.m_fadeFar;
    m_rimTextureName = p.m_rimTexture;
    // The level offers the achievements its properties name (by string name), no others.
    if (CGameTrophy* trophy = CGameTrophy::Singleton) {
        trophy->LevelAchievementsSetEnabled(false);
        for (const CContainerAchievement& a : p.m_achievements)
            if (Application::HasInstance())
                trophy->AchievementEnableByStringId(Application::GetInstance()->GetStringIdFromName(a.m_name.c_str()));
    }
    ResetFog();
}

bool CLevel::LevelHasBike() const
{
    return m_properties && m_properties->m_hasBike;
}

bool CLevel::LoadBatchSegsMap(const char* levelFileName)
{
    m_batchSegs.clear();
    std::vector<unsigned char> bytes;
    if (!ReadDataFile(SegmentMapName(levelFileName).c_str(), bytes))
        return true;  // no map: no object draws through batch segments
    return LoadBatchSegsMapFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

bool CLevel::LoadBatchSegsMapFromMemory(const unsigned char* data, unsigned int size)
{
    m_batchSegs.clear();
    std::unique_ptr<CMemoryStream> stream = StreamOver(data, size);
    const int count = stream->ReadInt();
    // Each entry takes at least six bytes: a count beyond that is a damaged file.
    if (stream->HasError() || count < 0 || static_cast<unsigned int>(count) > size / 6u) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Segment map of \"%s\" does not read", m_levelName.c_str());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int id = stream->ReadInt();
        const int segments = stream->ReadShort();
        std::vector<int> list;
        for (int s = 0; s < segments && !stream->HasError(); ++s)
            list.push_back(static_cast<unsigned short>(stream->ReadShort()));
        if (stream->HasError()) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Segment map of \"%s\" does not read", m_levelName.c_str());
            m_batchSegs.clear();
            return false;
        }
        m_batchSegs.emplace(id, std::move(list));  // a repeated id keeps its first entry
    }
    return true;
}

const std::vector<int>* CLevel::GetBatchSegs(int objectId) const
{
    auto it = m_batchSegs.find(objectId);
    // An entry without segments leaves its object drawing its own mesh.
    return it != m_batchSegs.end() && !it->second.empty() ? &it->second : nullptr;
}
