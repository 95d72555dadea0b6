/*
 * Shows a spinning set of character skins on one 3D model: Create builds a hidden preview object
 * and picks the stored skin, and RefreshSkin puts that skin's texture on the model. Update turns
 * the arrow events into a new m_selected through StepSkin, and the "PopState" event writes the
 * choice back to MpManager. Render draws the model after the menu. The skin list is read from
 * CLevelsManager when needed, and without it the count is 0 and no texture is shown.
 */
#include "game/states/GS_SelectSkin.h"

#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/GameUtils.h"
#include "game/app/Platform.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/render/CVeskSceneManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Loading.h"

namespace {

// The gate counts as closed while there is no trophy object, so the gated skin is then stepped
// over.
bool SelectSkinGateOpen()
{
    const CGameTrophy* trophies = CGameTrophy::Singleton;
    return trophies && trophies->m_achievements[GS_SelectSkin::GATE_ACHIEVEMENT].done;
}

} // namespace

GS_SelectSkin::GS_SelectSkin() = default;

GS_SelectSkin::~GS_SelectSkin()
{
    // Covers a state deleted without a Release call; after one, the pointers are null and this
    // does nothing more.
    Release();
}

int GS_SelectSkin::SkinCount()
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const CComponentSkin_Config* skins = levels ? levels->GetSkins() : nullptr;
    return skins ? int(skins->m_skins.size()) : 0;
}

// Wraps at both ends, testing the gate before the wrap. With 8 skins and the gate closed, right
// from 5 gives 6, then 7; left from 7 gives 6, then 5. With 7 skins, right from 5 becomes 7, which
// is past the end and wraps to 0.
int GS_SelectSkin::StepSkin(int selected, int direction, int count, bool gateOpen)
{
    if (count <= 0)
        return 0;
    int next = selected + (direction < 0 ? -1 : 1);
    if (direction < 0) {
        if (next == GATED_SKIN && !gateOpen)
            next = GATED_SKIN - 1;
        if (next < 0)
            next = count - 1;
        return next;
    }
    if (next == GATED_SKIN && !gateOpen)
        next = GATED_SKIN + 1;
    if (next >= count)
        next = 0;
    return next;
}

// Builds the model once. Without a mesh record there is no preview, and the other methods test
// m_preview, so the arrows still change the selection.
void GS_SelectSkin::CreatePreview()
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (!levels || !levels->GetSkinMesh())
        return;
    // Copies of the catalogue's preview records with the menu's model and idle animation.
    m_meshRecord = new CComponentMesh(*levels->GetSkinMesh());
    m_meshRecord->m_fileName = "MC_Menu_mesh.bdae";
    if (levels->GetSkinAnimation()) {
        m_animationRecord = new CComponentAnimated(*levels->GetSkinAnimation());
        m_animationRecord->m_fileName = "MC_Menu_anim.bdae";
        m_animationRecord->m_defaultLoop = true;
        m_animationRecord->m_defaultAnimation = "_5_idle_intro";
    }
    // The menus may stand before any level was loaded: the preview's model needs the builder.
    GS_Loading::InstallObjectSceneBuilder();
    m_preview = new CGameObject(PREVIEW_ID);
    m_preview->InitComponentMesh(m_meshRecord, false);
    m_preview->SetPosition(vantry::core::vector3df(0, -350, -21));
    m_preview->SetRotation(vantry::core::vector3df(0, 0, 180));
    m_preview->SetScale(vantry::core::vector3df(0.17f, 0.17f, 0.17f));
    // The animation is optional: without its record, or if the factory returns null, the model is
    // still built. Component 8 is loaded and added to the object before Init runs.
    if (m_animationRecord)
        if (IComponent* animation = CComponentFactory::CreateComponent(8, m_preview, m_animationRecord)) {
            animation->Load(nullptr);
            m_preview->AddComponent(animation);
            animation->Init();
        }
    m_preview->OnObjActivate();
    if (vantry::scene::ISceneNode* node = m_preview->GetSceneNode()) {
        if (g_sceneManager && g_sceneManager->getRootSceneNode())
            g_sceneManager->getRootSceneNode()->addChild(node);
        // Stays hidden in the scene until Render shows it for its own draw.
        node->setVisible(false);
    }
}

int GS_SelectSkin::Create()
{
    CreatePreview();
    if (MpManager* mp = MpManager::Singleton) {
        m_selected = mp->m_defaultSkin;
        mp->m_skinChoice = mp->m_defaultSkin;
    }
    // Comes after CreatePreview and the selection, since it needs both the model and the index.
    RefreshSkin();
    return 1;
}

void GS_SelectSkin::Release()
{
    if (m_preview) {
        delete m_preview;  // takes its scene node out of the scene
        m_preview = nullptr;
    }
    // The records go after the object that was built from them.
    delete m_meshRecord;
    m_meshRecord = nullptr;
    delete m_animationRecord;
    m_animationRecord = nullptr;
}

// The name is cleared first, so an index outside the list leaves "" and the model keeps its last
// texture. A texture that fails to load also leaves the model as it was, though m_shownTexture
// already names the new one.
void GS_SelectSkin::RefreshSkin()
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const CComponentSkin_Config* skins = levels ? levels->GetSkins() : nullptr;
    m_shownTexture.clear();
    if (!skins || m_selected < 0 || m_selected >= int(skins->m_skins.size()))
        return;
    m_shownTexture = skins->m_skins[std::size_t(m_selected)].m_textureName;
    if (!m_preview)
        return;
    boost::intrusive_ptr<vantry::video::ITexture> texture = g_customResFactory.getTexture(m_shownTexture.c_str());
    if (texture)
        m_preview->ChangeTextureOnMaterial(0, texture, Platform::s_isOpenGLES2 ? "DiffuseDarkMap" : "DiffuseMap");
}

void GS_SelectSkin::Update()
{
    GS_NewBaseMenu::Update();
    if (m_preview)
        m_preview->Update(Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0);  // the frame's own step
    std::vector<std::string> events;
    // The swap empties the queue and moves the events into a local list, which stays valid even
    // when PopState deletes this state inside the loop. Events after "PopState" in the same batch
    // are dropped.
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (MpManager* mp = MpManager::Singleton) {
                // Stored before the pop, because m_selected is gone afterwards.
                mp->m_skinChoice = m_selected;
                mp->m_defaultSkin = m_selected;
            }
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return;
        }
        if (e == "LeftArrowPress" || e == "RightArrowPress") {
            m_selected = StepSkin(m_selected, e == "LeftArrowPress" ? -1 : 1, SkinCount(), SelectSkinGateOpen());
            RefreshSkin();
        }
    }
}

void GS_SelectSkin::Render()
{
    GS_NewBaseMenu::Render();
    vantry::scene::ISceneNode* node = m_preview ? m_preview->GetSceneNode() : nullptr;
    auto* scene = dynamic_cast<CVeskSceneManager*>(g_sceneManager);
    if (!node || !scene)
        return;
    // Drawn alone over the menus, never by the scene's own pass: shown for its draw only.
    SetColladaNodeCulling(vantry::scene::EAC_OFF, node);
    node->setVisible(true);
    // Poses the model for the scene's current time before drawNode.
    node->onAnimate(vantry::u32(scene->getTime()));
    scene->drawNode(node);
    node->setVisible(false);
}
