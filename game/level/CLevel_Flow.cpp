// The level's stepped load (open, records within a budget, pre-initialisation steps), its zone
// lookups and its players.
#include "game/level/CLevel.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAIController.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/SpriteManager.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include "game/player/CCollisionManagerCar.h"

// Loads a level in pieces, so that a caller can spread the work over frames. InitLoading names the
// level, reads its raw file and puts up a temporary camera; LoadStepsWithin then reads records
// until the time is used up or LoadStep reports the end. PreInit follows with numbered steps,
// whose order matters: the script loaded in step 8 is entered only in the last step, after the
// players and the camera are made in step 12. The zone lookups search the zones manager's list,
// and the component getters work on the m_player that CreatePlayers sets.
int CLevel::InitLoading(const char* levelFileName)
{
    if (m_splitMask == 0)
        m_splitMask = 1;
    const std::string name = levelFileName ? levelFileName : "";
    // The level name: the file system's base name of the file without its extension (what
    // follows the last separator, up to its last '.'), then ".lvc". Without a device (a level
    // made on its own) the same rule is applied here.
    Application* app = Application::GetInstance();
    // Both the application and its device may be absent; the name is then cut out by hand below.
    vantry::io::IFileSystem* fs = app && app->m_device ? app->m_device->getFileSystem() : nullptr;
    std::string base;
    if (fs != nullptr) {
        base = fs->getFileBasename(name.c_str(), false).c_str();
    } else {
        // Both kinds of slash count as separators. "data/maps/a.b.lvl" becomes "a.b", and the
        // level name "a.b.lvc".
        const std::size_t separator = name.find_last_of("/\\");
        base = name.substr(separator == std::string::npos ? 0 : separator + 1);
        const std::size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.erase(dot);
    }
    m_levelName = base + ".lvc";
    if (!name.empty())
        LoadBatchSegsMap(name.c_str());
    const int count = LoadRawLvl(name.c_str());
    // The compass: one per level, hidden until the level runs.
    if (m_compass == nullptr && m_objectManager) {
        // The owning pointer keeps the compass alive, and m_compass is only a view of it. A
        // compass that is already set is kept.
        m_ownedCompass.reset(m_objectManager->CreateObjectFromLibrary(COMPASS_TEMPLATE, nullptr));
        m_compass = m_ownedCompass.get();
    }
    if (m_compass != nullptr)
        m_compass->SetVisible(false);
    // The loading camera: at the origin looking along +z, until the load removes it.
    RemoveLoadingCamera();
    if (m_sceneManager != nullptr) {
        // The reference that comes with creation stays with m_loadingCamera until
        // RemoveLoadingCamera drops it.
        m_loadingCamera = new vantry::scene::CCameraSceneNode(-1, vantry::core::vector3df(0, 0, 0),
                                                              vantry::core::vector3df(0, 0, 100), false);
        m_sceneManager->getRootSceneNode()->addChild(m_loadingCamera);
        m_sceneManager->setActiveCamera(m_loadingCamera);
    }
    return static_cast<short>(count);
}

void CLevel::RemoveLoadingCamera()
{
    if (m_loadingCamera == nullptr)
        return;
    // Taken out of the scene before the level's own reference is dropped, so the pointer is still
    // valid for this call. Clearing it afterwards makes a second call do nothing.
    m_loadingCamera->remove();  // no longer the active camera either
    m_loadingCamera->drop();
    m_loadingCamera = nullptr;
}

// Reads one record and returns true while the load goes on. The call that finds no more records
// does the closing work and returns false.
bool CLevel::LoadStep()
{
    if (LoadNextObject())
        return true;
    m_loadStream.reset();
    m_loadZone = nullptr;
    // The loaded objects joined their zones through the queues: they are listed now, so the
    // pre-initialisation steps (the upgrade objects, the level script) find them.
    if (m_zonesManager)
        m_zonesManager->UpdateAddRemoveLists();
    return false;
}

// Returns true when the time ran out with the load still open, false when the load has ended. The
// budget decides whether another record is begun, not how long one takes: with 10 ms, a record
// that ends at 10 ms is followed by another, one that ends at 11 ms is not.
bool CLevel::LoadStepsWithin(int budgetMs)
{
    // The first record of a frame is always read (no time has passed before it), so a slow
    // clock or a slow record never stalls the load.
    const vantry::u32 start = vantry::os::Timer::getRealTime();
    do {
        if (!LoadStep())
            return false;
    } while (static_cast<int>(vantry::os::Timer::getRealTime() - start) <= budgetMs);
    return true;
}

// Needs m_properties to be set; PreInit checks it before calling.
void CLevel::ApplyLodDistances()
{
    const CComponentLevelProperties& p = *m_properties;
    m_lodRadius = p.m_lodBlend;
    // The table has room for nine distances: further ones are ignored.
    const int count = std::min(static_cast<int>(p.m_lodDistances.size()), LOD_BANDS);
    if (static_cast<int>(p.m_lodDistances.size()) > LOD_BANDS)
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Level \"%s\": %d level-of-detail distances, only the first %d are used",
                                  m_levelName.c_str(), static_cast<int>(p.m_lodDistances.size()), LOD_BANDS);
    // Bands beyond the distances given are not touched and keep what they had.
    for (int i = 0; i < count; ++i)
        SetLodsDist(i, p.m_lodDistances[static_cast<std::size_t>(i)].m_distance);
}

// Loads the script without entering it; EnterLevelScript does that later. Needs m_properties to be
// set.
void CLevel::LoadLevelScript()
{
    // Reset first, so an empty or failing script cannot leave an earlier request standing.
    m_levelScriptToEnter = false;
    const CComponentLevelProperties& p = *m_properties;
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    if (lua == nullptr || p.m_script.empty())
        return;
    // Any result other than 0 counts as a failed load, and the enter handler is then not called.
    if (lua->LoadFromBuffer(p.m_script.data(), static_cast<int>(p.m_script.size()), "level", true) != 0)
        return;  // the script manager logged the error
    m_levelScriptToEnter = true;
}

void CLevel::EnterLevelScript()
{
    CLuaScriptManager* lua = CLuaScriptManager::Singleton;
    if (!m_levelScriptToEnter || !m_properties || lua == nullptr)
        return;
    // Cleared before the call, so the handler is started at most once for each loaded script.
    m_levelScriptToEnter = false;
    const CComponentLevelProperties& p = *m_properties;
    char handler[32];
    // For level object 12 the handler is "Obj12_OnEnter". With a 32-bit id the longest name takes
    // 23 bytes with its terminator, so it fits the buffer.
    std::snprintf(handler, sizeof handler, "Obj%d_OnEnter", p.m_levelObjectId);
    const int ref = lua->GetFuncRef(handler);
    // A negative reference means the handler was not found, and the level then starts without one.
    if (ref >= 0)
        lua->StartFunction(ref, 0, nullptr, -1);
}

// The level's own texts go into the application's level string table; the main table is
// current again afterwards. The name comes from the level file: only names inside the data
// folder are opened.
static void LevelFlowLoadStrings(const std::string& levelName, const std::string& name)
{
    if (name.empty() || !Application::HasInstance())
        return;
    // A leading slash or backslash is refused, and so is ".." at any place in the name, even
    // inside a file name such as "a..b".
    if (name[0] == '/' || name[0] == '\\' || name.find("..") != std::string::npos) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": string file \"%s\" lies outside the data folder",
                                  levelName.c_str(), name.c_str());
        return;
    }
    if (Application::GetInstance()->m_levelStrings == nullptr)
        return;
    // The level's table must be current while LoadStrings runs, so the texts do not land in the
    // main one.
    const CStringTableScope table(CStringTableScope::LEVEL);
    table.App()->LoadStrings(name.c_str());
}

// Runs one numbered step and returns true once the number reaches PREINIT_STEPS. Numbers without a
// case do nothing, so a caller can simply count upwards.
bool CLevel::PreInit(int step)
{
    switch (step) {
    case 0:
        if (CUpgradesManager::Singleton != nullptr)
            CUpgradesManager::Singleton->UpdateUpgradeObjects();
        break;
    case 2:
        if (CCollisionManagerCar::s_pInstance != nullptr)
            CCollisionManagerCar::s_pInstance->Init();
        break;
    case 4:
        if (MpManager::Singleton != nullptr) {
            MpManager::Singleton->MP_InitCommandsMessage();
            MpManager::Singleton->MP_InitForwardedMessages();
        }
        break;
    case 6:
        // Starts with no transition running; CGameCamera::FOV is static and would otherwise carry
        // over the value last set.
        m_fovTimer = -1;
        m_weaponFov = 35.0f;
        m_fov = 80.0f;
        CGameCamera::FOV = 80.0f;
        break;
    case 8:
        // Without properties the whole step is skipped: distances, strings, step sounds and
        // script.
        if (!m_properties)
            break;
        ApplyLodDistances();
        if (m_properties->m_tutorial && CSpriteManager::Singleton != nullptr)
            CSpriteManager::Singleton->LoadSprite("tutorial.bsprite", {"tutorial.tga", "hud_tutorial.tga"}, false);
        s_bDebugColLevel = m_properties->m_showCollision;
        LevelFlowLoadStrings(m_levelName, m_properties->m_stringsFile);
        BuildStepsSounds();
        LoadLevelScript();
        break;
    case 10:
        m_flashTime = 0;
        break;
    case 12:
        // The argument has no effect; CreatePlayers ignores its count.
        CreatePlayers(10);
        break;
    case 14:
        if (m_sceneManager != nullptr)
            m_sceneManager->update(-123456.0f, false);
        break;
    case 16:
        m_aiController->Reset();
        break;
    case 17:
        ResetInterfaceEffect();
        break;
    case 18:
        m_zonesManager->Init();
        break;
    case 20:
        if (CLuaScriptManager::Singleton != nullptr)
            CLuaScriptManager::Singleton->Init();
        break;
    case PREINIT_STEPS:
        // Comes last, so the script's enter handler runs after the players, the zones' Init and
        // the script manager's Init.
        EnterLevelScript();
        break;
    default:
        break;
    }
    return step >= PREINIT_STEPS;
}

// --- Zone lookups ---

CZone* CLevel::GetRoomFromID(int id) const
{
    return m_zonesManager->FindZone(id);
}

// A negative index gives the first zone and one past the end gives null. The zone stays owned by
// the zones manager.
CZone* CLevel::GetRoomFromIndex(int index) const
{
    const auto& zones = m_zonesManager->GetZones();
    if (zones.empty() || index >= static_cast<int>(zones.size()))
        return nullptr;
    return zones[static_cast<std::size_t>(std::max(index, 0))].get();
}

// Compares addresses and gives -1 for a zone not in the list. Test for that before passing the
// result to GetRoomFromIndex, which would turn -1 into the first zone.
int CLevel::GetRoomIndex(const CZone* zone) const
{
    const auto& zones = m_zonesManager->GetZones();
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].get() == zone)
            return static_cast<int>(i);
    }
    return -1;
}

// Zones are searched in list order and the first that knows the id wins.
CZone* CLevel::FindObjectsRoom(int instanceId) const
{
    for (const std::unique_ptr<CZone>& zone : m_zonesManager->GetZones()) {
        if (zone->FindObject(instanceId) != nullptr)
            return zone.get();
    }
    return nullptr;
}

CGameObject* CLevel::FindObjectInRoom(int instanceId, CZone* zone) const
{
    return zone != nullptr ? zone->FindObject(instanceId) : nullptr;
}

// The zone argument is output only: it is overwritten with the zone that holds the object, or with
// null when none does.
CGameObject* CLevel::FindObjectInRooms(int instanceId, CZone*& zone) const
{
    zone = FindObjectsRoom(instanceId);
    return zone != nullptr ? zone->FindObject(instanceId) : nullptr;
}

CSpawnPointObject* CLevel::FindSpawnPointInRooms(int id) const
{
    for (const std::unique_ptr<CZone>& zone : m_zonesManager->GetZones()) {
        if (CSpawnPointObject* spawn = zone->FindSpawnPoint(id))
            return spawn;
    }
    return nullptr;
}

// --- Players ---

void CLevel::CreatePlayers(int /*count*/)
{
    // The player, of template 15 (a match's own player of template 1003, which carries the
    // perks), and the camera of template 6, both zone-less. The match's other players come with
    // the match's player list.
    CGameObjectManager* objects = m_objectManager.get();
    // An existing player makes the call do nothing, so the player and the camera are not made
    // twice.
    if (objects == nullptr || m_ownedPlayer)
        return;
    const bool match = MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
    m_ownedPlayer.reset(objects->CreateObjectFromLibrary(match ? MATCH_PLAYER_TEMPLATE : PLAYER_TEMPLATE, nullptr));
    m_player = m_ownedPlayer.get();
    CGameObject* camera = objects->CreateObject(CGameCamera::TEMPLATE, nullptr, nullptr);
    m_ownedCamera.reset(camera);
    // The object is owned in either case; m_camera stays null if it is not a CGameCamera, and the
    // setup below is skipped.
    m_camera = dynamic_cast<CGameCamera*>(camera);
    if (m_camera != nullptr) {
        // The camera is initialised with the player, which is why the player is created first.
        m_camera->Init(m_player);
        m_camera->Update(0);
        m_camera->OnObjActivate();
    }
    // Started last, when the level's own player and camera are already in place.
    if (match)
        StartMatch(MpManager::Singleton);
}

// Outside a match the count is 1, whether or not the player has been created yet.
int CLevel::GetNoPlayers() const
{
    return m_matchManager != nullptr ? m_matchManager->GetPlayersCount() : 1;
}

CGameObject* CLevel::GetPlayerWithIndex(int index) const
{
    // Outside a match the index is ignored and the level's own player is returned, which may be
    // null.
    if (m_matchManager == nullptr)
        return m_player;
    const MpPlayer* p = m_matchManager->GetPlayer(index);
    return p != nullptr ? p->GetObject() : nullptr;
}

PlayerComponent* CLevel::GetPlayerComponent() const
{
    return m_player != nullptr ? dynamic_cast<PlayerComponent*>(m_player->GetComponent(PlayerComponent::TYPE)) : nullptr;
}

namespace {

// Looks a component up by the type's own TYPE and checks the class with a dynamic_cast. Null means
// there is no player or it has no such component, so callers of the getters below must test the
// result.
template <class TMode>
TMode* LevelPlayerMode(CGameObject* player)
{
    return player != nullptr ? dynamic_cast<TMode*>(player->GetComponent(TMode::TYPE)) : nullptr;
}

} // namespace

CPlayerBaseComponent* CLevel::GetPlayerBaseComponent() const { return LevelPlayerMode<CPlayerBaseComponent>(m_player); }
CPlayerBikeComponent* CLevel::GetPlayerBikeComponent() const { return LevelPlayerMode<CPlayerBikeComponent>(m_player); }
CPlayerCarComponent* CLevel::GetPlayerCarComponent() const { return LevelPlayerMode<CPlayerCarComponent>(m_player); }
CPlayerMachineGunComponent* CLevel::GetPlayerMachineGunComponent() const
{
    return LevelPlayerMode<CPlayerMachineGunComponent>(m_player);
}
CPlayerMechComponent* CLevel::GetPlayerMechComponent() const { return LevelPlayerMode<CPlayerMechComponent>(m_player); }
CPlayerControlledFlyComponent* CLevel::GetPlayerControlledFlyComponent() const
{
    return LevelPlayerMode<CPlayerControlledFlyComponent>(m_player);
}

// The position is written only when the result is true.
bool CLevel::GetPoolCameraPosition(vantry::core::vector3df& position) const
{
    if (m_sceneManager == nullptr || m_sceneManager->getActiveCamera() == nullptr)
        return false;
    position = m_sceneManager->getActiveCamera()->getAbsolutePosition();
    return true;
}

float CLevel::GetPoolNearDistanceSq() const
{
    const float unit = PlayerComponent::CentimetreOf(m_player);
    // The constant is a squared distance, so the unit is applied twice: a unit of 2 makes the
    // result four times as large.
    return NEAR_DISTANCE_SQ * unit * unit;
}
