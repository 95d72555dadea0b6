#include "game/states/GS_SelectSkin.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/script/CGameTrophy.h"

#include <functional>

namespace {

bool SelectSkinGateOpen()
{
    const CGameTrophy* trophies = CGameTrophy::Singleton;
    return trophies && trophies->m_achievements[GS_SelectSkin::GATE_ACHIEVEMENT].done;
}

// Sets the texture parameter on every material of the node and the nodes below it.
void SelectSkinApplyTexture(vantry::scene::ISceneNode* node, const char* parameter,
                            const boost::intrusive_ptr<vantry::video::ITexture>& texture)
{
    if (!node)
        return;
    if (auto* meshNode = dynamic_cast<vantry::scene::IMeshSceneNode*>(node)) {
        boost::intrusive_ptr<vantry::scene::IMesh> mesh = meshNode->getMesh();
        for (vantry::u32 j = 0; mesh && j < mesh->getMeshBufferCount(); ++j) {
            boost::intrusive_ptr<vantry::video::CMaterial> material = mesh->getMaterial(j);
            if (!material || !material->getMaterialRenderer())
                continue;
            const unsigned short id = material->getMaterialRenderer()->getParameterID(parameter, 0);
            if (id != 0xFFFF)
                material->setParameter(id, 0, texture);
        }
    }
    for (vantry::scene::ISceneNode& child : node->getChildren())
        SelectSkinApplyTexture(&child, parameter, texture);
}

} // namespace

GS_SelectSkin::GS_SelectSkin() = default;

GS_SelectSkin::~GS_SelectSkin()
{
    Release();
}

int GS_SelectSkin::SkinCount()
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const CComponentSkin_Config* skins = levels ? levels->GetSkins() : nullptr;
    return skins ? int(skins->m_skins.size()) : 0;
}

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
    m_preview = new CGameObject(PREVIEW_ID);
    m_preview->InitComponentMesh(m_meshRecord, false);
    m_preview->SetPosition(vantry::core::vector3df(0, -350, -21));
    m_preview->SetRotation(vantry::core::vector3df(0, 0, 180));
    m_preview->SetScale(vantry::core::vector3df(0.17f, 0.17f, 0.17f));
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
    RefreshSkin();
    return 1;
}

void GS_SelectSkin::Release()
{
    if (m_preview) {
        delete m_preview;  // takes its scene node out of the scene
        m_preview = nullptr;
    }
    delete m_meshRecord;
    m_meshRecord = nullptr;
    delete m_animationRecord;
    m_animationRecord = nullptr;
}

void GS_SelectSkin::RefreshSkin()
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    const CComponentSkin_Config* skins = levels ? levels->GetSkins() : nullptr;
    m_shownTexture.clear();
    if (!skins || m_selected < 0 || m_selected >= int(skins->m_skins.size()))
        return;
    m_shownTexture = skins->m_skins[std::size_t(m_selected)].m_textureName;
    vantry::scene::ISceneNode* node = m_preview ? m_preview->GetSceneNode() : nullptr;
    vantry::video::IVideoDriver* driver =
        Application::HasInstance() ? Application::GetInstance()->GetVideoDriver() : nullptr;
    if (!node || !driver || !driver->getTextureManager())
        return;
    boost::intrusive_ptr<vantry::video::ITexture> texture =
        driver->getTextureManager()->getTexture(m_shownTexture.c_str(), nullptr);
    if (texture)
        SelectSkinApplyTexture(node, skins->m_textureParameter.c_str(), texture);
}

void GS_SelectSkin::Update()
{
    GS_NewBaseMenu::Update();
    if (m_preview)
        m_preview->Update(Application::HasInstance() ? Application::GetInstance()->m_targetFrameTime : 0);
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (MpManager* mp = MpManager::Singleton) {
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
    if (!node)
        return;
    // The preview is drawn over the menu on its own: shown for its draw only.
    node->setVisible(true);
    if (g_sceneManager)
        g_sceneManager->drawAll(node);
    node->setVisible(false);
}
