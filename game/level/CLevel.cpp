#include "game/level/CLevel.h"
#include "engine/core/os.h"
#include "game/app/GlobalEventManager.h"

#include "game/level/CLevelMatchPresenter.h"
#include "game/level/CLevelTutorials.h"

#include "game/ai/CAIController.h"
#include "game/ai/CNPCComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CZone.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevelScriptMessages.h"
#include "game/objects/LevelRecords.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/core/vector2d.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "game/level/CZonesManager.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/ILevelInterface.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/ObjectScenes.h"
#include "engine/scene/ISceneNode.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/Platform.h"
#include "game/render/PostEffects.h"
#include "game/render/ShapeRayQuery.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CScNodesPool.h"
#include "game/controls/CButton.h"
#include "game/controls/CHud.h"
#include "game/controls/ILevelMessage.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include "game/player/CCollisionManagerCar.h"

CLevel* CLevel::m_instance = nullptr;
bool CLevel::s_bDebugCol = false;
bool CLevel::s_bDebugColLevel = false;
bool CLevel::s_bDebugTrigger = false;
bool CLevel::s_bDebugInfo = false;
int CLevel::m_levelDifficulty = 0;

namespace {

std::vector<CCoverPoint*>* LevelZoneCoverSource(CZone* zone)
{
    return zone != nullptr ? &zone->GetCoverObjects() : nullptr;
}

} // namespace

CLevel::CLevel()
{
    m_instance = this;
    if (Application::HasInstance())
        Application::GetInstance()->SetLevelProgress(this);
    m_collisionManager = std::make_unique<CCollisionManager>();
    m_collisionManager->AddCollisionZone(nullptr);
    CSpawnPointObject::startPointSet = false;  // each level chooses its own start point
    // A countdown the level before left running is not this level's.
    ILevelInterface::m_iTimer = -1.0f;
    m_zonesManager = std::make_unique<CZonesManager>();
    m_aiController = std::make_unique<CAIController>(nullptr);
    // NPCs choose cover among their zone's cover points.
    CNPCComponent::SetCoverSource(&LevelZoneCoverSource);
    // The game-objects library: the templates of every object the level places or makes (the
    // stored patch applied). Made after the AI controller, which takes its record from it.
    SetObjectManager(std::make_unique<CGameObjectManager>(true));
    // The level's pools of ready objects (shots, effects) as the library's pool list gives them;
    // without one the level has no pools.
    if (CGameObjectManager* objects = GetObjectManager())
        Create(dynamic_cast<const CComponentLevelPool*>(objects->GetComponentTemplateFromObject(POOLS_OBJECT, 72)), objects);
    m_scriptMessages = std::make_unique<CLevelScriptMessages>(*this);
    SetLevelMessages(m_scriptMessages.get());
    if (CLuaScriptManager::Singleton == nullptr)
        new CLuaScriptManager();  // sets the singleton; deleted by the destructor
    // The in-game interface, the HUD's digits and the small fonts, the achievement sprite and
    // the dead overlay's picture live as long as the level.
    if (Application::HasInstance())
        Application::GetInstance()->LoadInterfaceAndFonts(true);
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->LoadSprite();
    if (CSpriteManager::Singleton != nullptr)
        CSpriteManager::Singleton->LoadSprite(DEAD_OVERLAY_SPRITE, "endgame.tga", false);
    // Entry 0 is 0 and every other entry "infinitely far" until the level sets its bands.
    std::fill(std::begin(m_lodTable), std::end(m_lodTable), FLT_MAX);
    m_lodTable[0] = 0.0f;
    // Models instantiated while the level runs switch their levels by its bands.
    CCustomColladaFactory::SetCurrentLodTable(m_lodShared);
    if (Platform::s_isOpenGLES2 && g_sceneManager)
        m_postEffects = PostEffects::GetInstance(g_sceneManager);
    m_hasPostEffects = m_postEffects != nullptr;
}

struct CLevel::SMeshPool
{
    std::string name;  // the file's base name
    std::unique_ptr<CScNodesPool> nodes;
};

CLevel::~CLevel()
{
    // The weapons stop asking this level (a newer level installs its own at its Init).
    if (GetLevel() == this)
        InstallCombatHooks(false);
    // The saves stop reaching the level first (a newer level keeps its place).
    if (Application::HasInstance() && Application::GetInstance()->GetLevelProgress() == this)
        Application::GetInstance()->SetLevelProgress(nullptr);
    // Scripts show nothing once the level starts to go (a newer level keeps its own).
    if (GetLevelMessages() == m_scriptMessages.get())
        SetLevelMessages(nullptr);
    if (m_properties && m_properties->m_tutorial && CSpriteManager::Singleton != nullptr)
        CSpriteManager::Singleton->UnloadSprite("tutorial.bsprite");
    if (CCustomColladaFactory::GetCurrentLodTable() == m_lodShared)
        CCustomColladaFactory::SetCurrentLodTable(nullptr);
    // A node still handed out hangs in a zone's node: it leaves the scene with its pool.
    for (const std::unique_ptr<SMeshPool>& pool : m_meshPools) {
        for (unsigned i = 0; i < pool->nodes->Capacity(); ++i) {
            if (vantry::scene::ISceneNode* node = pool->nodes->Slot(i))
                node->remove();
        }
    }
    m_meshPools.clear();
    RemoveLoadingCamera();
    DestroyPools();
    // Objects of the load leave before their zones; the zones do not touch them on the way.
    m_loadedObjects.clear();
    // Buttons leave the state's touch lists; the compass and the targeting effect go before
    // the object manager that made them.
    m_pauseButton.reset();
    m_musicBoxButton.reset();
    m_skipTutorialButton.reset();
    m_skipCinematicButton.reset();
    // The HUD's objects came from the object manager: they go first (its buttons went above).
    m_gameHud.reset();
    m_compass = nullptr;
    m_targetingEffect = nullptr;
    m_ownedCompass.reset();
    m_ownedTargetingEffect.reset();
    m_ownedCamera.reset();
    // The level's texts and sprites go with it; a newer level keeps its own. The menus load
    // their interface again before they draw it.
    if (m_instance == this) {
        if (Application::HasInstance()) {
            Application::GetInstance()->UnloadLevelStrings();
            Application::GetInstance()->UnloadInterfaceAndFonts();
        }
        if (CSpriteManager::Singleton != nullptr)
            CSpriteManager::Singleton->UnloadSprite(DEAD_OVERLAY_SPRITE);
    }
    // The match forgets the players before they go.
    EndMatch();
    m_ownedPlayer.reset();
    m_player = nullptr;
    m_camera = nullptr;
    m_aiController->SetRecord(nullptr);
    m_objectManager.reset();
    if (m_postEffects)
        PostEffects::DestroyInstance();
    m_postEffects = nullptr;
    delete CLuaScriptManager::Singleton;
    if (CGameTrophy::Singleton != nullptr) {
        CGameTrophy::Singleton->UnloadSprite();
        CGameTrophy::Singleton->UnloadResources();
    }
    m_aiController.reset();
    m_zonesManager.reset();
    // The car collision manager goes with the level (its cars went with the objects above).
    CCollisionManagerCar::DestroyInstance();
    m_collisionManager.reset();
    if (m_instance == this) {
        m_instance = nullptr;
        CNPCComponent::SetCoverSource(nullptr);
    }
    // Events still queued on the program's bus were raised by and for the level's objects:
    // they die with them. The objects' and zones' leaving requests are settled at once, so the
    // bus holds nothing of the level.
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->ClearEventsFromQueue();
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

CGameObject* CLevel::FindObject(int instanceId) const
{
    for (const std::unique_ptr<CZone>& z : m_zonesManager->GetZones()) {
        if (!z->IsActive())
            continue;
        if (CGameObject* o = z->FindObject(instanceId))
            return o;
    }
    return nullptr;
}

CGameObject* CLevel::FindObjectInRooms(int instanceId) const
{
    return m_zonesManager->FindObject(instanceId);
}

namespace {

// The driver's global parameters and the id of its first fog's colour (its density follows at
// id + 1, its start-end pair at id + 2); null without a driver that registered its fogs.
vantry::video::CGlobalMaterialParameterManager* LevelFogParameters(vantry::scene::CSceneManager* scene,
                                                                   unsigned short& colourId)
{
    vantry::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    colourId = driver != nullptr ? driver->getFogColorID(0) : 0xFFFF;
    return colourId != 0xFFFF ? driver->getGlobalMaterialParameterManager() : nullptr;
}

} // namespace

void CLevel::SetFogColor(const vantry::video::SColor& color)
{
    m_fogColor = color;
    unsigned short colourId = 0xFFFF;
    if (vantry::video::CGlobalMaterialParameterManager* parameters = LevelFogParameters(m_sceneManager, colourId))
        parameters->setParameter(colourId, 0, color);
}

void CLevel::SetFogDistance(float fogNear, float fogFar)
{
    m_fogNear = fogNear;
    // The other drivers keep fog distances in 16 bits.
    m_fogFar = !Platform::s_isOpenGLES2 && fogFar > 65535.0f ? 65535.0f : fogFar;
    unsigned short colourId = 0xFFFF;
    if (vantry::video::CGlobalMaterialParameterManager* parameters = LevelFogParameters(m_sceneManager, colourId))
        parameters->setParameter(static_cast<unsigned short>(colourId + 2), 0,
                                 vantry::core::vector2d<float>(m_fogNear, m_fogFar));
}

void CLevel::ResetFog()
{
    if (!m_hasProperties)
        return;
    SetFogColor(m_defaultFogColor);
    SetFogDistance(m_defaultFogNear, m_defaultFogFar);
}

void CLevel::SetLodsDist(int band, float distance)
{
    if (band < 0 || band >= LOD_BANDS)
        return;
    // The other drivers draw at half the distances the scripts give.
    if (!Platform::s_isOpenGLES2)
        distance *= 0.5f;
    const float start = distance - m_lodRadius;
    const float end = distance + m_lodRadius;
    m_lodTable[band + 1] = start * start;
    m_lodTable[band + 10] = end * end;
}

void CLevel::SetCurrentSkybox(int id)
{
    auto it = std::find(m_skyBoxIds.begin(), m_skyBoxIds.end(), id);
    if (it == m_skyBoxIds.end())
        return;
    const int index = int(it - m_skyBoxIds.begin());
    if (m_currentSkyBox >= 0 && m_currentSkyBox < int(m_skyBoxes.size()) && m_skyBoxes[std::size_t(m_currentSkyBox)] != nullptr)
        m_skyBoxes[std::size_t(m_currentSkyBox)]->setVisible(false);
    m_currentSkyBox = index;
    if (index < int(m_skyBoxes.size()) && m_skyBoxes[std::size_t(index)] != nullptr)
        m_skyBoxes[std::size_t(index)]->setVisible(true);
}

void CLevel::StartTimer(int seconds)
{
    if (m_currentInterface != nullptr)
        ILevelInterface::m_iTimer = float(seconds);
}

void CLevel::StartFade(int kind, int ms, std::uint32_t colorRGB)
{
    m_fadeKind = kind;
    m_fadeLength = std::max(ms, 0);
    m_fadeTime = m_fadeLength;
    m_fadeColor = colorRGB & 0xFFFFFFu;
}

int CLevel::GetFadeOpacity() const
{
    if (m_fadeKind != 1 && m_fadeKind != 2)
        return 0;
    // A fade without length has already ended: a fade in shows nothing, a fade out covers.
    if (m_fadeLength <= 0 || m_fadeTime <= 0)
        return m_fadeKind == 2 ? 255 : 0;
    const long long left = std::min(m_fadeTime, m_fadeLength);
    if (m_fadeKind == 1)
        return int(255 * left / m_fadeLength);
    return int(255 * (m_fadeLength - left) / m_fadeLength);
}

void CLevel::UpdateFade(int ms)
{
    if (m_fadeTime > 0)
        m_fadeTime = std::max(m_fadeTime - ms, 0);
}

void CLevel::SetObjectManager(std::unique_ptr<CGameObjectManager> manager)
{
    // The controller's record lives in the library: let go of the old one before it goes.
    m_aiController->SetRecord(nullptr);
    m_objectManager = std::move(manager);
    if (m_objectManager)
        m_aiController->SetRecord(
            m_objectManager->GetComponentTemplateFromObject(AI_CONTROLLER_TEMPLATE, AI_CONTROLLER_RECORD));
}

int CLevel::InitMeshPool(const char* file)
{
    if (file == nullptr)
        return -1;
    // The key is the name after the last folder separator: a model path may separate its
    // folders with backslashes or slashes, and both name the same model.
    const char* slash = std::strrchr(file, '/');
    const char* backslash = std::strrchr(file, '\\');
    if (slash == nullptr || (backslash != nullptr && backslash > slash))
        slash = backslash;
    const std::string name = slash != nullptr ? slash + 1 : file;
    for (std::size_t i = m_meshPools.size(); i-- > 0;) {
        if (m_meshPools[i]->name == name)
            return static_cast<int>(i);
    }
    std::unique_ptr<SMeshPool> pool(new SMeshPool());
    pool->name = name;
    // The name comes from a record: a pool of a name outside the data folder builds nothing.
    const bool inside = IsDataFolderName(file);
    if (!inside)
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Mesh pool \"%s\": the model name leaves the data folder; the pool stays empty",
                                  name.c_str());
    pool->nodes.reset(new CScNodesPool(inside ? file : ""));
    pool->nodes->Init(MESH_POOL_START_NODES);
    m_meshPools.push_back(std::move(pool));
    return static_cast<int>(m_meshPools.size() - 1);
}

const CScNodesPool* CLevel::GetMeshPool(int index) const
{
    return index >= 0 && index < static_cast<int>(m_meshPools.size())
               ? m_meshPools[static_cast<std::size_t>(index)]->nodes.get()
               : nullptr;
}

vantry::scene::ISceneNode* CLevel::GetPooledMesh(int index)
{
    if (index < 0 || index >= static_cast<int>(m_meshPools.size()))
        return nullptr;
    return m_meshPools[static_cast<std::size_t>(index)]->nodes->GetElement();
}

void CLevel::FreePooledMesh(int index, vantry::scene::ISceneNode* node)
{
    if (node == nullptr || index < 0 || index >= static_cast<int>(m_meshPools.size()))
        return;
    // Only nodes of this pool come back, once each; the pool hides them.
    if (m_meshPools[static_cast<std::size_t>(index)]->nodes->FreeElement(node))
        node->remove();
}

bool CLevel::IsObjectHitByRay(const vantry::scene::ISceneNode* node,
                              const vantry::core::line3d<float>& ray, vantry::core::vector3df& hit)
{
    float distance = 0.0f;
    return RayHitsShape(node, ray, hit, distance);
}

vantry::scene::ISceneNode* CLevel::GetNodeHitByRay(const vantry::core::line3d<float>& ray,
                                                   vantry::core::vector3df& hit) const
{
    vantry::scene::ISceneNode* best = nullptr;
    float bestDistance = 0.0f;
    if (!m_zonesManager)
        return nullptr;
    // The level's collision world stops the ray: shapes behind its first hit are not reached.
    vantry::core::line3d<float> reach = ray;
    vantry::core::triangle3df wall;
    if (m_collisionManager)
        m_collisionManager->CollideRayWithWorld(ray.start, ray.end, reach.end, wall, nullptr);
    for (const std::unique_ptr<CZone>& zone : m_zonesManager->GetZones()) {
        vantry::core::vector3df p;
        float d = 0.0f;
        vantry::scene::ISceneNode* n = zone ? FindShapeHitByRay(zone->m_sceneNode, reach, p, d) : nullptr;
        if (n && (!best || d < bestDistance)) {
            best = n;
            bestDistance = d;
            hit = p;
        }
    }
    return best;
}
