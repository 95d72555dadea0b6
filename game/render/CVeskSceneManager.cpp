/*
 * Runs a frame: it sets up the camera, walks the scene graph to collect visible nodes, draws the
 * engine's lists, then draws refraction and weapon nodes from lists of its own around the post
 * effects. The walk culls against m_currentFrusta, a pointer that changes as the walk moves on, so
 * the result for a node depends on what was visited before it. registerNodeForRendering fills the
 * four private lists; drawWeapons and drawAllRefraction empty them, drawn or not.
 */
#include "game/render/CVeskSceneManager.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomSceneNodeFactory.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/render/GameNodeTypes.h"
#include "game/render/PostEffects.h"

#include <cfloat>
#include <cstdio>

using namespace vantry;

namespace vantry {
namespace video {
extern bool bug_anim_init;
}
} // namespace vantry

const core::vector3df CVeskSceneManager::FixedLightPosition(2410.77099609375f, 15000.2861328125f,
                                                            1200.81884765625f);
CVeskSceneManager::SStats CVeskSceneManager::Stats;

// Global root -------------------------------------------------------------------------------

CGlobalRootSceneNode::CGlobalRootSceneNode(CVeskSceneManager* manager, s32 id)
    : CEmptySceneNode(id), m_manager(manager), m_frusta(1)
{
}

// The walk calls this before it goes down to the children. The manager keeps only the address of
// m_frusta, so setupCamera can overwrite the frustum in place.
bool CGlobalRootSceneNode::onRegisterSceneNode()
{
    m_manager->setCurrentFrusta(&m_frusta);
    return true;
}

// Construction --------------------------------------------------------------------------------

CVeskSceneManager::CVeskSceneManager(video::IVideoDriver* driver,
                                     intrusive_ptr<io::IFileSystem> fileSystem,
                                     gui::ICursorControl* cursorControl,
                                     scene::IMeshCache* meshCache, gui::IGUIEnvironment* gui)
    : CSceneManager(driver, fileSystem, cursorControl, meshCache, gui)
{
    // The reference that new gives stays with the manager until the destructor drops it; it keeps
    // the node alive while clear() has it off the tree.
    m_globalRoot = new CGlobalRootSceneNode(this, 0);
    m_globalRoot->setName("GlobalRoot");
    Root->addChild(m_globalRoot);
    // The manager's factory list becomes the factory's only owner.
    scene::ISceneNodeFactory* factory =
        new scene::CCustomSceneNodeFactory(this, cursorControl, fileSystem);
    registerSceneNodeFactory(factory);
    factory->drop();
}

CVeskSceneManager::~CVeskSceneManager()
{
    m_globalRoot->drop();
    m_globalRoot = nullptr;
}

void CVeskSceneManager::clear()
{
    // Emptied first, because the node itself survives and goes back under Root below; its children
    // would otherwise return with it.
    m_globalRoot->removeAll();
    CSceneManager::clear();
    Root->addChild(m_globalRoot);
    // The frusta named now may belong to zones that are going.
    m_currentFrusta = nullptr;
}

// Camera and walk ----------------------------------------------------------------------------

void CVeskSceneManager::setupCamera()
{
    CameraWorldPosition.set(0, 0, 0);
    if (!ActiveCamera)
        return;
    ActiveCamera->onRegisterSceneNode();
    CameraWorldPosition = ActiveCamera->getAbsolutePosition();
    const scene::SViewFrustum* frustum = ActiveCamera->getViewFrustum();
    // This copy and the zones' visibility must be ready before registerSceneNodes culls with them,
    // so drawAll calls setupCamera ahead of the walk.
    if (m_globalRoot && frustum)
        m_globalRoot->setViewFrustum(*frustum);
    if (CZonesManager::Singleton && frustum)
        CZonesManager::Singleton->UpdateVisibility(*frustum);
    // The 3D HUD turns with the camera it is drawn for.
    if (CLevel* level = CLevel::GetLevel())
        level->SynchronizeHUD(ActiveCamera);
}

void CVeskSceneManager::registerSceneNodes(scene::ISceneNode* start)
{
    // Pre-order over child lists and parent links: no recursion, no allocation.
    scene::ISceneNode* const s = start ? start : Root;
    // For a start S with children A and B, where A holds A1, the order is S, A, A1, B. From A1 the
    // climb reaches A and finds its sibling B; from B it returns to S, which ends the walk before
    // any sibling of S.
    scene::ISceneNode* n = s;
    while (n) {
        bool descend = false;
        // A node of no zone straight under the scene's root is seen through the camera alone,
        // as the global root's children are: the frusta a zone node made current govern only
        // what hangs under that zone.
        if (n != s && n->getParent() == Root && m_globalRoot)
            m_currentFrusta = &m_globalRoot->getFrusta();
        // A hidden or culled node takes its whole subtree with it. The test comes before
        // onRegisterSceneNode, so a node that makes new frusta current is itself judged by the
        // earlier ones.
        if (n->isVisible() && !isCulled(n))
            descend = n->onRegisterSceneNode();
        if (descend && !n->getChildren().empty()) {
            n = &n->getChildren().front();
            continue;
        }
        while (n != s) {
            scene::ISceneNode* parent = n->getParent();
            auto next = ++parent->getChildren().iterator_to(*n);
            if (next != parent->getChildren().end()) {
                n = &*next;
                break;
            }
            n = parent;
        }
        if (n == s)
            break;
    }
}

// A box is culled only when each frustum rejects it; a single one that lets it through keeps it.
// An empty vector culls whatever is tested. EAC_BOX stops at the overlap of bounding boxes, while
// the other two types go on to the planes.
bool CVeskSceneManager::culledByFrusta(const core::aabbox3df& box, u32 type) const
{
    for (const scene::SViewFrustum& f : *m_currentFrusta) {
        if (!scene::SViewFrustum::boxesOverlap(f.BoundingBox, box))
            continue;
        bool outside = false;
        if (type == scene::EAC_FRUSTUM_BOX) {
            for (u32 p = 0; p < scene::SViewFrustum::VF_PLANE_COUNT && !outside; ++p)
                outside = f.isBoxOutsidePlane(box, p);
        } else if (type == scene::EAC_FRUSTUM_BOX_3) {
            // Only these three planes count for this type, so a box above or below the view is
            // kept as long as the bounding boxes overlap.
            outside = f.isBoxOutsidePlane(box, scene::SViewFrustum::VF_LEFT_PLANE) ||
                      f.isBoxOutsidePlane(box, scene::SViewFrustum::VF_RIGHT_PLANE) ||
                      f.isBoxOutsidePlane(box, scene::SViewFrustum::VF_FAR_PLANE);
        }
        if (!outside)
            return false;
    }
    return true;
}

bool CVeskSceneManager::isCulled(const scene::ISceneNode* node) const
{
    if (!CullingEnabled)
        return false;
    const u32 type = node->getAutomaticCulling();
    if (type != scene::EAC_BOX && type != scene::EAC_FRUSTUM_BOX && type != scene::EAC_FRUSTUM_BOX_3)
        return false;
    const core::aabbox3df& box = node->getTransformedBoundingBox();
    if (!m_currentFrusta) {
        // Before any walk reached a frustum holder: the camera's three-plane test.
        if (!ActiveCamera)
            return false;
        return !ActiveCamera->getViewFrustum()->intersects3(box);
    }
    return culledByFrusta(box, type);
}

// Routing -------------------------------------------------------------------------------------

bool CVeskSceneManager::registerNodeForRendering(scene::ISceneNode* node,
                                                 const intrusive_ptr<video::CMaterial>& material,
                                                 void* renderData,
                                                 scene::E_SCENE_NODE_RENDER_PASS pass,
                                                 const core::vector3df* position, s32 layer)
{
    // The node's own layer picks the list, not the layer argument, which is just passed along.
    // Only ESNRP_SOLID selects a solid list: a node on layer 10001 registered as ESNRP_AUTOMATIC
    // lands in m_weaponTransparent. Other passes go to the base manager even on these two layers.
    const s32 nodeLayer = node->getRenderingLayer();
    const bool refraction = nodeLayer == LAYER_REFRACTION;
    if ((!refraction && nodeLayer != LAYER_WEAPON) ||
        (pass != scene::ESNRP_SOLID && pass != scene::ESNRP_TRANSPARENT &&
         pass != scene::ESNRP_AUTOMATIC))
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position,
                                                       layer);
    std::vector<SDefaultNodeEntry>& list =
        pass == scene::ESNRP_SOLID ? (refraction ? m_refractionSolid : m_weaponSolid)
                                   : (refraction ? m_refractionTransparent : m_weaponTransparent);
    list.emplace_back(node, material, renderData, layer);
    ++Calls;
    ++Culled;
    return true;
}

bool CVeskSceneManager::hasRefractionObjects() const
{
    return !m_refractionSolid.empty() || !m_refractionTransparent.empty();
}

// Lists ---------------------------------------------------------------------------------------

void CVeskSceneManager::renderDefaultList(std::vector<SDefaultNodeEntry>& list)
{
    // The transparent lists are drawn under the solid pass as well, so CurrentRenderPass does not
    // tell a node which of the two it came from.
    CurrentRenderPass = scene::ESNRP_SOLID;
    if (list.size() >= 2)
        core::heapsort(list.data(), s32(list.size()));
    const size_t n = list.size();
    // A blank entry at the end gives the last node a next one to read: with three entries, i = 2
    // reads list[3]. n was taken before, so the blank is not drawn.
    list.emplace_back();
    for (size_t i = 0; i < n; ++i) {
        CurrentRenderedNode = {list[i].Node, list[i].RenderData, list[i].Layer};
        NextRenderedNode = {list[i + 1].Node, list[i + 1].RenderData, list[i + 1].Layer};
        list[i].Node->render(list[i].RenderData);
        if (video::bug_anim_init)
            vantry::os::Printer::log("node renderer!");
    }
    CurrentRenderedNode = SRenderedNode();
    NextRenderedNode = SRenderedNode();
    list.clear();
}

void CVeskSceneManager::renderCameraList()
{
    renderList(scene::ESNRP_CAMERA, CameraList, true, false);
}

void CVeskSceneManager::filterLights()
{
    if (LightList.size() >= 2) {
        // Take world lights A at 5 and B at 9 and a game light G at 2. largest is 9 and smallest
        // ends as 0; A is the nearest, so B is dropped. G moves to 2 + 9 + 1 - 0 = 12, behind A.
        f64 largest = -1.0, nearestDistance = DBL_MAX;
        scene::ISceneNode* nearest = nullptr;
        for (const SDistanceNodeEntry& e : LightList) {
            if (e.Node->getRenderingLayer() == LAYER_GAME_LIGHT)
                continue;
            largest = std::max(largest, e.Distance);
            if (e.Distance < nearestDistance) {
                nearestDistance = e.Distance;
                nearest = e.Node;
            }
        }
        f64 smallest = DBL_MAX;
        for (const SDistanceNodeEntry& e : LightList)
            smallest = std::min(smallest, e.Distance);
        // The cap at 0 makes the shift cover negative distances too: with largest 9 and a game
        // light at -3, the shift is 13 and the light lands at 10, still past 9.
        smallest = std::min(smallest, 0.0);
        // Game lights move behind every world light; of the world lights only the first
        // entry of the nearest survives.
        bool keptNearest = false;
        size_t out = 0;
        for (size_t i = 0; i < LightList.size(); ++i) {
            SDistanceNodeEntry e = LightList[i];
            if (e.Node->getRenderingLayer() == LAYER_GAME_LIGHT) {
                e.Distance += largest + 1.0 - smallest;
            } else if (e.Node != nearest || keptNearest) {
                continue;
            } else {
                keptNearest = true;
            }
            // Survivors are packed to the front in place; out never passes i, so no unread entry
            // is overwritten.
            LightList[out++] = e;
        }
        LightList.resize(out);
        if (LightList.size() >= 2)
            core::heapsort(LightList.data(), s32(LightList.size()));
    }
    // Also applies to a lone light, which skips the filter above. The whole absolute transform is
    // replaced, not just the position.
    if (!LightList.empty()) {
        core::CMatrix4<f32> m;
        m.setTranslation(FixedLightPosition);
        LightList.front().Node->setAbsoluteTransformation(m);
    }
}

void CVeskSceneManager::renderLists(video::IVideoDriver* driver)
{
    // The filter has to run before the base manager draws. drawNode comes through here as well, so
    // its lights are filtered the same way.
    filterLights();
    CSceneManager::renderLists(driver);
}

void CVeskSceneManager::drawWeapons()
{
    Stats.weaponsS = 0;
    Stats.weaponsT = 0;
    bool fovChanged = false;
    f32 oldFov = 0.0f;
    if ((!m_weaponSolid.empty() || !m_weaponTransparent.empty()) && ActiveCamera) {
        const u32 type = u32(ActiveCamera->getType());
        if (type == gamenode::ENGINE_CAMERA || type == gamenode::MODEL_CAMERA) {
            oldFov = ActiveCamera->getFOV();
            ActiveCamera->setFOV(oldFov + CGameCamera::DEFAULT_WEAPONS_FOV_DIFF_RAD);
            fovChanged = true;
        }
        // Registered again after the FOV change, so that the camera drawn ahead of the weapons has
        // the new angle.
        ActiveCamera->onRegisterSceneNode();
        renderCameraList();
    }
    if (!m_weaponSolid.empty()) {
        Stats.weaponsS = u32(m_weaponSolid.size());
        renderDefaultList(m_weaponSolid);
    }
    if (!m_weaponTransparent.empty()) {
        Stats.weaponsT = u32(m_weaponTransparent.size());
        renderDefaultList(m_weaponTransparent);
    }
    // Without this the offset would be added again each frame, and setupCamera would work with the
    // weapons' angle.
    if (fovChanged)
        ActiveCamera->setFOV(oldFov);
    CameraList.clear();
    m_weaponSolid.clear();
    m_weaponTransparent.clear();
}

// With draw false the counters are zeroed and the lists emptied without drawing, so that entries
// do not pile up from frame to frame.
void CVeskSceneManager::drawAllRefraction(bool draw)
{
    Stats.reflectedS = 0;
    Stats.reflectedT = 0;
    if (draw) {
        if (hasRefractionObjects() && ActiveCamera) {
            ActiveCamera->onRegisterSceneNode();
            renderCameraList();
        }
        if (!m_refractionSolid.empty()) {
            Stats.reflectedS = u32(m_refractionSolid.size());
            renderDefaultList(m_refractionSolid);
        }
        if (!m_refractionTransparent.empty()) {
            Stats.reflectedT = u32(m_refractionTransparent.size());
            renderDefaultList(m_refractionTransparent);
        }
    }
    CameraList.clear();
    m_refractionSolid.clear();
    m_refractionTransparent.clear();
}

void CVeskSceneManager::clearDrawDebug()
{
    CameraList.clear();
}

// Frames --------------------------------------------------------------------------------------

void CVeskSceneManager::drawAll(scene::ISceneNode* start)
{
    drawInit(Driver);
    setupCamera();
    registerSceneNodes(start);

    CLevel* level = CLevel::GetLevel();
    PostEffects* effects = level ? level->GetPostEffects() : nullptr;
    bool twoPasses = false, forced = false;
    // Read after the walk, which fills the lists; the answer decides between the one-pass and
    // two-pass orders below.
    const bool refraction = hasRefractionObjects();
    if (effects) {
        if (!refraction) {
            twoPasses = effects->IsActiveEffect2Passes();
        } else {
            twoPasses = true;
            // Refraction takes the two-pass path, which runs with an effect active. EFFECT_NULL
            // fills in when none is chosen, and forced has it taken off again at the end of the
            // frame.
            if (effects->GetActiveEffect() < 0) {
                effects->ActivateEffect(PostEffects::EFFECT_NULL);
                forced = true;
            }
        }
        effects->PreDraw();
    }
    renderLists(Driver);
    CurrentRenderPass = scene::ESNRP_NONE;

    // The counters include the nodes the base manager registers itself (a node straight under
    // the root): they count every draw the frame asked for, which is what a reader of them wants.
    Parameters->setAttribute("calls", s32(Calls));
    Parameters->setAttribute("culled", s32(Culled));
    // These four were set by the weapon and refraction steps of the previous drawAll, since those
    // steps run further down, after the values are published and reset.
    Parameters->setAttribute("reflectedS", s32(Stats.reflectedS));
    Parameters->setAttribute("reflectedT", s32(Stats.reflectedT));
    Parameters->setAttribute("weaponsS", s32(Stats.weaponsS));
    Parameters->setAttribute("weaponsT", s32(Stats.weaponsT));
    Calls = 0;
    Culled = 0;
    Stats = SStats();

    if (!effects) {
        // Without post effects the refraction nodes are discarded undrawn, and the weapons go
        // straight over the world.
        drawAllRefraction(false);
        drawWeapons();
    } else if (!twoPasses) {
        drawWeapons();
        effects->PostDraw(false);
        // refraction is false whenever this branch runs, so the call only resets the counters and
        // clears the camera list.
        drawAllRefraction(false);
    } else {
        effects->PostDraw(true);
        drawAllRefraction(refraction);
        drawWeapons();
        effects->PostDraw_2();
        if (forced)
            effects->DesactivateEffect();
    }
}

// Skips setupCamera, so the global root's frustum and the zones' visibility stay as they were, and
// culling starts with whatever frusta are current. Refraction and weapon nodes found here are only
// queued; the next drawAll draws or discards them.
void CVeskSceneManager::drawNode(scene::ISceneNode* node)
{
    CameraWorldPosition.set(0, 0, 0);
    if (ActiveCamera) {
        ActiveCamera->onRegisterSceneNode();
        CameraWorldPosition = ActiveCamera->getAbsolutePosition();
    }
    registerSceneNodes(node);
    renderLists(Driver);
    CurrentRenderPass = scene::ESNRP_NONE;
}
