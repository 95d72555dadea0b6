// The scene manager's frame: update, the culled registration walk into the render lists, the
// list orders, drawing the passes in their fixed order, and the shadow receiver targets.
#include "engine/scene/CSceneManager.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/IVideoDriver.h"

#include <cstdio>

namespace vantry {
namespace video {
// The application's animation debug switch: while set, drawing prints its trace lines.
extern bool bug_anim_init;
} // namespace video

namespace scene {

namespace {

// Does nothing unless the switch is set, so the calls can stay in the drawing loops.
void trace(const char* line)
{
    if (!video::bug_anim_init)
        return;
    os::Printer::log(line);
}

// Equal materials order by the vertex count of what the entries draw; other materials by the
// material order. Entries without material come first, by node address.
template <class Entry>
bool materialOrderLess(const Entry& a, const Entry& b)
{
    if (!a.Material || !b.Material) {
        if (a.Material)
            return false;
        if (b.Material)
            return true;
        return uintptr_t(a.Node) < uintptr_t(b.Node);
    }
    // With one material, an entry of 300 vertices comes before one of 1200. Equal counts make
    // neither entry less, so their order is left to the sort.
    if (*a.Material == *b.Material)
        return a.Node->getRenderVertexCount(a.RenderData) <
               b.Node->getRenderVertexCount(b.RenderData);
    return *a.Material < *b.Material;
}

// The word reported next to a rendered node is its layer for solid and transparent entries; the
// template below gives 0 for the other lists, whose entries are not ordered by layer.
s32 entryWord(const CSceneManager::SDefaultNodeEntry& e) { return e.Layer; }
s32 entryWord(const CSceneManager::STransparentNodeEntry& e) { return e.Layer; }
template <class Entry>
s32 entryWord(const Entry&)
{
    return 0;
}

// Leaves out the square root because the results are just compared: an offset of (3, 4, 0) gives
// 25, not 5.
f32 squaredDistance(const core::vector3df& a, const core::vector3df& b)
{
    const f32 x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return x * x + y * y + z * z;
}

} // namespace

// Entries and their orders -------------------------------------------------------------------

CSceneManager::SDefaultNodeEntry::SDefaultNodeEntry(ISceneNode* node,
                                                    const intrusive_ptr<video::CMaterial>& material,
                                                    void* renderData, s32 layer)
    : Node(node), RenderData(renderData), Material(material),
      Layer(layer == ESNRP_NODE_LAYER ? node->getRenderingLayer() : layer)
{
}

// The layer decides before the material, and the larger layer counts as the lesser entry: layer 2
// ranks ahead of layer 1.
bool CSceneManager::SDefaultNodeEntry::operator<(const SDefaultNodeEntry& o) const
{
    if (Layer != o.Layer)
        return Layer > o.Layer;
    return materialOrderLess(*this, o);
}

// ESNRP_NODE_LAYER asks for the node's own layer; other values are taken as given. The distance is
// fixed here, at registration, so CameraWorldPosition must be set before the walk.
CSceneManager::STransparentNodeEntry::STransparentNodeEntry(
    ISceneNode* node, const core::vector3df& cameraPosition,
    const intrusive_ptr<video::CMaterial>& material, void* renderData,
    const core::vector3df* position, s32 layer)
    : Node(node), RenderData(renderData), Material(material),
      Layer(layer == ESNRP_NODE_LAYER ? node->getRenderingLayer() : layer)
{
    const core::vector3df p = position ? *position : node->getAbsolutePosition();
    // The camera offset is added to the squared distance, so it is in squared units: at distance
    // 10 an offset of 21 gives 121, the same rank as distance 11 without one.
    Distance = squaredDistance(p, cameraPosition) + node->getCameraOffset();
}

// Within a layer the farther entry counts as less and so comes first, which blending needs: nearer
// surfaces go over those behind them. The material matters just for equal distances.
bool CSceneManager::STransparentNodeEntry::operator<(const STransparentNodeEntry& o) const
{
    if (Layer != o.Layer)
        return Layer > o.Layer;
    if (Distance != o.Distance)
        return Distance > o.Distance;
    return materialOrderLess(*this, o);
}

// Update -------------------------------------------------------------------------------------

namespace {

// The scene time in whole milliseconds, held inside the u32 range (negative and not a number
// give 0): a plain conversion of a float outside the range is undefined.
u32 sceneMilliseconds(f32 time)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // lands here. Fractions are cut off below: 1500.7 gives 1500.
    if (!(time > 0.f))
        return 0;
    return time >= 4294967296.f ? u32(0xFFFFFFFFu) : u32(time);
}

} // namespace

void CSceneManager::update(f32 timeMs, bool timeOnly)
{
    // This one value is a marker meaning "take the timer's time", not a step. The exact comparison
    // works because the number has an exact float form. Other values, negative ones included, are
    // added to the current time.
    if (timeMs == -123456.0f)
        Time = f32(os::Timer::getTime());
    else
        Time += timeMs;
    // The caller's steps may take the float time anywhere (negative, past the u32 range):
    // the nodes get it held inside the range.
    const u32 now = sceneMilliseconds(Time);
    if (timeOnly)
        Root->onUpdateTime(now);
    else
        Root->onAnimate(now);
}

// Registration -------------------------------------------------------------------------------

bool CSceneManager::refuse()
{
    // A refused entry counts in both numbers: 10 accepted and 2 refused registrations give 12
    // calls and 2 culled. Nodes the walk leaves out through isCulled do not get here and are not
    // counted.
    ++Calls;
    ++Culled;
    return false;
}

// Files one entry in the list of its pass, to be drawn later by renderLists or the shadow
// receivers. A node may register several times, for instance once per material, with renderData
// telling its render call which part is meant. False means that nothing was filed.
bool CSceneManager::registerNodeForRendering(ISceneNode* node,
                                             const intrusive_ptr<video::CMaterial>& material,
                                             void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                             const core::vector3df* position, s32 layer)
{
    if (pass > ESNRP_TRANSPARENT)
        return refuse();
    // Resolved before the switch, so the cases below see a concrete pass. Without a material the
    // entry counts as solid.
    if (pass == ESNRP_AUTOMATIC)
        pass = (material && video::isTransparent(*material) && !Compiling) ? ESNRP_TRANSPARENT
                                                                           : ESNRP_SOLID;
    switch (pass) {
    case ESNRP_CAMERA:
        // setupCamera lets the active camera register ahead of the walk, and the walk can then
        // meet the same camera again; the search keeps it from being filed twice.
        for (const SUnsortedNodeEntry& e : CameraList)
            if (e.Node == node)
                return refuse();
        CameraList.push_back({node, renderData});
        break;
    case ESNRP_LIGHT: {
        // Half the squared diagonal of the box is taken off, so a large light ranks as nearer than
        // a small one at the same place. At distance 10 a 2 x 2 x 2 box gives 100 - 0.5 * 12 = 94.
        // The value can be negative.
        const core::aabbox3df& box = node->getBoundingBox();
        const core::vector3df extent = box.MaxEdge - box.MinEdge;
        const f32 d = squaredDistance(node->getAbsolutePosition(), CameraWorldPosition) -
                      0.5f * (extent.X * extent.X + extent.Y * extent.Y + extent.Z * extent.Z);
        LightList.push_back({node, renderData, f64(d)});
        break;
    }
    case ESNRP_SKY_BOX:
        SkyBoxList.push_back({node, renderData});
        break;
    case ESNRP_SOLID:
        SolidList.emplace_back(node, material, renderData, layer);
        break;
    case ESNRP_SHADOW_VOLUME:
        ShadowVolumeList.push_back({node, renderData});
        break;
    case ESNRP_RENDER_DATA_SORTED:
        RenderDataList.push_back({node, renderData});
        break;
    case ESNRP_SHADOW_CASTER:
        ShadowCasterList.push_back({node, renderData});
        break;
    default:
        // Takes the passes not named above, ESNRP_TRANSPARENT among them. An explicit transparent
        // pass needs this test too, as just the automatic choice was turned to solid earlier.
        if (Compiling)
            SolidList.emplace_back(node, material, renderData, layer);
        else
            TransparentList.emplace_back(node, CameraWorldPosition, material, renderData,
                                         position, layer);
        break;
    }
    ++Calls;
    return true;
}

void CSceneManager::registerSceneNodes(ISceneNode* start)
{
    // Pre-order over the sibling links and parent pointers: no stack, no allocation.
    ISceneNode* const s = start ? start : Root;
    ISceneNode* n = s;
    while (n) {
        bool descend = false;
        // A node that is hidden, culled or answers false ends its branch: its children are not
        // tested on their own. A parent's box therefore has to enclose children that should stay
        // visible.
        if (n->isVisible() && !isCulled(n))
            descend = n->onRegisterSceneNode();
        if (descend && !n->getChildren().empty()) {
            n = &n->getChildren().front();
            continue;
        }
        // Stops climbing at the start node, so the walk does not run on into that node's siblings.
        while (n != s) {
            ISceneNode* parent = n->getParent();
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

// The lists keep growing over the calls and are drawn together afterwards. A null entry stands for
// the root.
void CSceneManager::registerSceneNodes(const std::vector<ISceneNode*>& nodes)
{
    for (ISceneNode* node : nodes)
        registerSceneNodes(node);
}

// Culling ------------------------------------------------------------------------------------

bool CSceneManager::isCulled(const ISceneNode* node) const
{
    // With culling off or no camera there is nothing to test against, and the node counts as
    // visible.
    if (!CullingEnabled || !ActiveCamera)
        return false;
    const u32 type = node->getAutomaticCulling();
    // The culling setting is checked before the box is computed; a value other than these three
    // means the node is not culled.
    if (type != EAC_BOX && type != EAC_FRUSTUM_BOX && type != EAC_FRUSTUM_BOX_3)
        return false;
    return isCulled(node->getTransformedBoundingBox(), E_CULLING_TYPE(type));
}

bool CSceneManager::isCulled(const core::aabbox3df& b, E_CULLING_TYPE type) const
{
    if (!ActiveCamera)
        return false;
    const SViewFrustum& f = *ActiveCamera->getViewFrustum();
    switch (type) {
    case EAC_BOX:
        return !SViewFrustum::boxesOverlap(f.BoundingBox, b);
    case EAC_FRUSTUM_BOX:
        // The box test is the cheap one and goes first. After it, being outside a single plane is
        // enough to cull. A box near a corner can lie outside the frustum and yet outside no
        // single plane; it is then kept, which costs a draw but loses nothing.
        if (!SViewFrustum::boxesOverlap(f.BoundingBox, b))
            return true;
        for (u32 i = 0; i < SViewFrustum::VF_PLANE_COUNT; ++i)
            if (f.isBoxOutsidePlane(b, i))
                return true;
        return false;
    case EAC_FRUSTUM_BOX_3:
        return !f.intersects3(b);
    default:
        return false;
    }
}

// Frame --------------------------------------------------------------------------------------

void CSceneManager::drawAll(ISceneNode* start)
{
    // The order is fixed: drawInit chooses the driver, setupCamera sets the position that
    // distances are measured from, the walk fills the lists, and the shadow receivers use up the
    // casters before the other lists are drawn.
    drawInit(Driver);
    setupCamera();
    registerSceneNodes(start);
    drawShadowReceivers();
    renderLists(Driver);
    CurrentRenderPass = ESNRP_NONE;
    // The counters are published and then reset, so the attributes hold the numbers of the last
    // complete frame.
    Parameters->setAttribute("calls", s32(Calls));
    Parameters->setAttribute("culled", s32(Culled));
    Calls = 0;
    Culled = 0;
}

void CSceneManager::drawAll(const std::vector<ISceneNode*>& nodes)
{
    // Goes on with the driver set by the last drawInit, where the other form returns to the
    // manager's own driver.
    drawInit(DrawingDriver);
    setupCamera();
    registerSceneNodes(nodes);
    drawShadowReceivers();
    renderLists(DrawingDriver);
    CurrentRenderPass = ESNRP_NONE;
    Parameters->setAttribute("calls", s32(Calls));
    Parameters->setAttribute("culled", s32(Culled));
    Calls = 0;
    Culled = 0;
}

// Sets the driver that drawShadowReceivers uses later, so it has to run before it. An absent
// attribute counts as false and switches the depth writing off.
void CSceneManager::drawInit(video::IVideoDriver* driver)
{
    DrawingDriver = driver;
    Parameters->setAttribute("drawn", s32(0));
    // Option 0x80 lets transparent materials write depth.
    const bool zWrite = Parameters->existsAttribute("Allow_ZWrite_On_Transparent") &&
                        Parameters->getBool("Allow_ZWrite_On_Transparent");
    driver->setOption(0x80, zWrite);
}

void CSceneManager::setupCamera()
{
    // Without a camera the distances are measured from the origin instead of from the last
    // camera's position.
    CameraWorldPosition.set(0, 0, 0);
    if (!ActiveCamera)
        return;
    ActiveCamera->onRegisterSceneNode();
    CameraWorldPosition = ActiveCamera->getAbsolutePosition();
}

void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
    if (camera == ActiveCamera)
        return;
    // The new camera is grabbed before the old one is dropped, in case the old one holds the last
    // other reference to it. Null is allowed and leaves no active camera.
    if (camera)
        camera->grab();
    if (ActiveCamera)
        ActiveCamera->drop();
    ActiveCamera = camera;
    VisibilityChanged = true;
}

// Returns the previous pass so that a caller can put it back afterwards.
E_SCENE_NODE_RENDER_PASS CSceneManager::setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass)
{
    const E_SCENE_NODE_RENDER_PASS previous = CurrentRenderPass;
    CurrentRenderPass = pass;
    return previous;
}

// Both output pointers are optional. Outside of a list being drawn the node is null and the
// outputs get the values of an empty entry.
ISceneNode* CSceneManager::getCurrentRenderedNode(void** renderData, s32* word) const
{
    if (renderData)
        *renderData = CurrentRenderedNode.RenderData;
    if (word)
        *word = CurrentRenderedNode.Word;
    return CurrentRenderedNode.Node;
}

// Lets a node see during its render call what comes after it in the same list; for the last entry
// the result is null.
ISceneNode* CSceneManager::getNextRenderedNode(void** renderData, s32* word) const
{
    if (renderData)
        *renderData = NextRenderedNode.RenderData;
    if (word)
        *word = NextRenderedNode.Word;
    return NextRenderedNode.Node;
}

// Fewer than two entries need no ordering.
template <class Entry>
void CSceneManager::sortList(std::vector<Entry>& list)
{
    if (list.size() >= 2)
        core::heapsort(list.data(), s32(list.size()));
}

// Draws the entries in their present order and empties the list. The count is taken before the
// loop, so entries added to the same list by a render call are not drawn and vanish with the
// clear.
template <class Entry>
void CSceneManager::drawList(E_SCENE_NODE_RENDER_PASS pass, std::vector<Entry>& list)
{
    CurrentRenderPass = pass;
    const size_t n = list.size();
    // An empty entry at the end makes list[i + 1] valid for the last real one. With A and B in the
    // list, the next node is B while A is drawn and null while B is drawn.
    list.emplace_back();
    CurrentRenderedNode = NextRenderedNode;
    NextRenderedNode = {list[0].Node, list[0].RenderData, entryWord(list[0])};
    for (size_t i = 0; i < n; ++i) {
        CurrentRenderedNode = {list[i].Node, list[i].RenderData, entryWord(list[i])};
        NextRenderedNode = {list[i + 1].Node, list[i + 1].RenderData, entryWord(list[i + 1])};
        list[i].Node->render(list[i].RenderData);
        trace("node renderer!\n");
    }
    CurrentRenderedNode = SRenderedNode();
    NextRenderedNode = SRenderedNode();
    list.clear();
}

// Variant for plain entries, which can keep the list for another pass and test entries against the
// camera active now instead of the one used in the walk.
void CSceneManager::renderList(E_SCENE_NODE_RENDER_PASS pass, std::vector<SUnsortedNodeEntry>& list,
                               bool clearList, bool cullEntries)
{
    CurrentRenderPass = pass;
    const size_t n = list.size();
    list.emplace_back();
    CurrentRenderedNode = NextRenderedNode;
    NextRenderedNode = {list[0].Node, list[0].RenderData, 0};
    for (size_t i = 0; i < n; ++i) {
        CurrentRenderedNode = {list[i].Node, list[i].RenderData, 0};
        NextRenderedNode = {list[i + 1].Node, list[i + 1].RenderData, 0};
        // A culled entry is left out of the drawing, but the entry before it has still seen it as
        // its next node.
        if (cullEntries && isCulled(list[i].Node))
            continue;
        list[i].Node->render(list[i].RenderData);
        trace("node renderer!\n");
    }
    CurrentRenderedNode = SRenderedNode();
    NextRenderedNode = SRenderedNode();
    // If the list is kept, the empty end entry has to go; the next pass would otherwise call
    // render on a null node.
    if (clearList)
        list.clear();
    else
        list.pop_back();
}

// Expects the lists to be filled and leaves them empty, apart from the caster list, which it does
// not touch. Each pass relies on the ones before it, so the order must not change.
void CSceneManager::renderLists(video::IVideoDriver* driver)
{
    renderList(ESNRP_CAMERA, CameraList, true, false);

    // Last frame's lights are removed before the light pass, or they would add up from frame to
    // frame.
    driver->deleteAllDynamicLights();
    if (video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager())
        globals->setParameter(driver->getSceneAmbientLightID(), 0u, AmbientLight);

    sortList(LightList);
    // Must follow the sort, so that the cut falls on the entries ranked last: with 12 lights and a
    // limit of 8, the last four are not drawn.
    if (LightList.size() > driver->getMaxDynamicLightCount())
        LightList.resize(driver->getMaxDynamicLightCount());
    drawList(ESNRP_LIGHT, LightList);
    trace("render light scenes success\n");

    drawList(ESNRP_SKY_BOX, SkyBoxList);
    trace("render skyboxes success\n");

    if (SolidList.size() >= 2) {
        if (video::bug_anim_init)
            os::Printer::logf("sorting solidnodelist size %i", int(SolidList.size()));
        sortList(SolidList);
        trace("heapsort success!!!\n");
    }
    drawList(ESNRP_SOLID, SolidList);
    trace("render default objects success\n");

    // With colour writes off, the shadow volumes leave the picture itself unchanged. They are
    // switched on again before the zone is drawn, and the transparent pass needs them too.
    driver->setColorMask(false, false, false, false);
    // Has to be read before drawList, which empties the list.
    const bool hadShadowVolumes = !ShadowVolumeList.empty();
    sortList(ShadowVolumeList);
    drawList(ESNRP_SHADOW_VOLUME, ShadowVolumeList);
    driver->setColorMask(true, true, true, true);
    if (hadShadowVolumes)
        drawShadowZone(driver);

    sortList(RenderDataList);
    drawList(ESNRP_RENDER_DATA_SORTED, RenderDataList);
    trace("render shadows success\n");

    // Comes after the solid pass, so that transparent surfaces blend over a finished background.
    sortList(TransparentList);
    drawList(ESNRP_TRANSPARENT, TransparentList);
    trace("render transparent objects success\n");

    // Waits until the last list is drawn: the entries hold plain node pointers, and a node deleted
    // earlier could still be waiting in one of them.
    clearDeletionList();
}

// Covers the whole screen with one quad in ShadowColor, using the shadow volume nodes' shared
// material switched to its drawing technique. Without a material the technique passed is 0xFF.
void CSceneManager::drawShadowZone(video::IVideoDriver* driver)
{
    const intrusive_ptr<video::CMaterial>& material = IShadowVolumeSceneNode::Material;
    if (material)
        material->setTechnique(IShadowVolumeSceneNode::TechniqueDraw);
    driver->setMaterial(material, material ? material->getTechnique() : u8(0xFF), nullptr);
    driver->drawFullScreenQuad(ShadowColor);
}

// Shadow receiver targets --------------------------------------------------------------------

void CSceneManager::drawShadowCasters(bool lastPass)
{
    // The list is emptied on the last pass and kept on the others: with three passes, 0 and 1
    // leave it for the next one. Entries are culled again here, since the pass looks through
    // another camera than the walk did.
    renderList(ESNRP_SHADOW_CASTER, ShadowCasterList, lastPass, true);
}

void CSceneManager::drawShadowReceivers()
{
    if (ShadowReceiverTargets.empty() || ShadowCasterList.empty()) {
        // Casters filed while no target draws them are dropped here, so the list cannot grow
        // from frame to frame.
        ShadowCasterList.clear();
        return;
    }
    video::IVideoDriver* driver = DrawingDriver;
    // setActiveCamera drops the manager's reference to the old camera, so a reference is held here
    // until it is active again.
    intrusive_ptr<ICameraSceneNode> previousCamera(ActiveCamera);
    const video::SColor previousClear = driver->getClearColor();
    for (const intrusive_ptr<IShadowReceiverTarget>& target : ShadowReceiverTargets) {
        driver->setClearColor(target->ClearColor);
        // isCulled tests against the active camera, so this switch makes the casters be judged
        // from the target's view. A target without a camera leaves none active, and nothing is
        // culled.
        setActiveCamera(target->Camera);
        target->begin(driver);
        const s32 passes = target->getPassCount();
        ICameraSceneNode* camera = target->Camera;
        for (s32 p = 0; p < passes; ++p) {
            target->selectPass(p);
            if (camera) {
                // Done again for every pass and after selectPass, so that the matrices match the
                // pass about to be drawn.
                camera->updateAbsolutePosition(false);
                camera->recalculateMatrices();
                core::CMatrix4<f32> projection = camera->getProjectionMatrix();
                // Negating the x-producing elements mirrors the picture left to right.
                projection[0] = -projection[0];
                projection[4] = -projection[4];
                projection[8] = -projection[8];
                projection[12] = -projection[12];
                camera->setProjectionMatrix(projection, false);
                camera->render(nullptr);
            }
            target->beginPass(driver);
            driver->clearBuffers(3);
            // Set before drawing, so that a node's render call can tell it is drawn as a caster.
            CurrentRenderPass = ESNRP_SHADOW_CASTER;
            drawShadowCasters(p == passes - 1);
            target->endPass(driver);
        }
    }
    // Targets that ran no pass never reached the last one, which empties the list: the
    // casters belong to this frame only (they may be gone by the next one).
    ShadowCasterList.clear();
    // Puts the clear colour and the camera back, because renderLists draws the main view next.
    driver->setClearColor(previousClear);
    setActiveCamera(previousCamera.get());
}

} // namespace scene
} // namespace vantry
