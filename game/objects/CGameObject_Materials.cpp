// CGameObject: material sets of the object's mesh nodes (hurt flashes, fades, teleport effects
// switch the whole object) and per-frame material animation (scrolling, distance fading).
#include "game/objects/CGameObject.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomResFactory.h"
#include "game/level/CLevel.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/ObjectMaterialSets.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <strings.h>

using vantry::scene::ISceneNode;
using vantry::video::CMaterial;

namespace {

// Stands for "no such parameter". ParameterId also answers it for a null material, so callers have
// one value to test.
const unsigned short NO_PARAMETER = 0xFFFF;

// Looks a parameter up by name in the material's renderer. A null material and one without a
// renderer give the same answer as an unknown name, so callers may pass the result of
// getMaterial(j) untested and use the material once the id is valid.
unsigned short ParameterId(const intrusive_ptr<CMaterial>& material, const char* name)
{
    if (!material || !material->getMaterialRenderer())
        return NO_PARAMETER;
    return material->getMaterialRenderer()->getParameterID(name, 0);
}

// Calls f for the node and every node below it; a node for which `skip` answers true is left
// out with its subtree.
void WalkNodes(ISceneNode* node, const std::function<bool(ISceneNode*)>& skip,
               const std::function<void(ISceneNode*)>& f)
{
    // The null test lets an object without a scene node pass its m_sceneNode directly. skip is
    // asked before f, so a rejected node is not visited itself either.
    if (node == nullptr || skip(node))
        return;
    // A parent is visited before its children, which fixes the order of the lists built by
    // InitMaterials and CollectNodesWithMaterial. f must not add or remove children, because the
    // loop below is running over them.
    f(node);
    for (ISceneNode& child : node->getChildren())
        WalkNodes(&child, skip, f);
}

} // namespace

// Null means either that the node is no mesh node or that it has no mesh yet; callers treat both
// alike. A null node is accepted too, since dynamic_cast of a null pointer gives null.
intrusive_ptr<vantry::scene::IMesh> GetNodeMesh(ISceneNode* node)
{
    auto* meshNode = dynamic_cast<vantry::scene::IMeshSceneNode*>(node);
    return meshNode != nullptr ? meshNode->getMesh() : intrusive_ptr<vantry::scene::IMesh>();
}

// Rebuilds the list that UpdateAnimatedMaterials works through. It reads m_materialFlags, so
// InitSceneNode sets the flags first: 1 scrolls, 2 and 4 are the two directions of fading. The
// list is emptied before the early return, so an object that no longer animates keeps no old
// entries.
void CGameObject::InitMaterials(ISceneNode* node)
{
    std::vector<TMaterial>& animated = m_materialSets->m_animatedMaterials;
    animated.clear();
    // The mask 6 is 2 + 4, so either fading direction counts.
    const bool fading = (m_materialFlags & 6) != 0;
    const bool scrolling = (m_materialFlags & 1) != 0;
    if (!fading && !scrolling)
        return;
    WalkNodes(node, [](ISceneNode*) { return false; }, [&](ISceneNode* n) {
        intrusive_ptr<vantry::scene::IMesh> mesh = GetNodeMesh(n);
        if (!mesh)
            return;
        for (vantry::u32 j = 0; j < mesh->getMeshBufferCount(); ++j) {
            intrusive_ptr<CMaterial> material = mesh->getMaterial(j);
            if (!material)
                continue;
            // Fading is tested first. A material that has both kinds of parameter gets one entry
            // here and still scrolls, because the update looks at the object's flags and not at
            // the branch that made the entry.
            if (fading && ParameterId(material, "FadeFactor") != NO_PARAMETER) {
                int shared = -1;
                // Finds the first entry holding this same material. With material M on three nodes
                // that have their own meshes, entry 0 holds M, and entries 1 and 2 hold separate
                // clones that both link to 0, as a clone never compares equal to M.
                for (std::size_t k = 0; k < animated.size(); ++k) {
                    if (animated[k].m_material == material) {
                        shared = static_cast<int>(k);
                        break;
                    }
                }
                if (shared >= 0) {
                    // Another node uses this material: a clone fades by this node's distance.
                    TMaterial entry;
                    // FadeFactor is stored in the material, so two nodes at different distances
                    // would overwrite each other's value if they went on sharing it.
                    entry.m_material = material->clone(nullptr);
                    entry.m_node = n;
                    intrusive_ptr<vantry::video::CMaterialVertexAttributeMap> map = mesh->getMaterialVertexAttributeMap(j);
                    // The attribute map is cloned along with its material; a null map stays null.
                    entry.m_attributeMap = map ? map->clone(false) : map;
                    // An index is kept rather than a pointer because push_back may move the
                    // entries. The update uses it to copy the texture factors from the original to
                    // the clone.
                    entry.m_linkedIndex = shared;
                    mesh->setMaterial(j, entry.m_material, entry.m_attributeMap);
                    // Only this branch changes what the mesh holds, so only here does the node
                    // have to be told.
                    n->notifyMaterialChanged();
                    animated.push_back(entry);
                } else {
                    TMaterial entry;
                    entry.m_material = material;
                    entry.m_node = n;
                    animated.push_back(entry);
                }
            } else if (scrolling && (ParameterId(material, "TexFactorX") != NO_PARAMETER ||
                                     ParameterId(material, "TexFactorY") != NO_PARAMETER)) {
                // The same material may be listed more than once here without harm: the scroll
                // value is computed from m_time and not added up, so writing it twice gives the
                // same result.
                TMaterial entry;
                entry.m_material = material;
                entry.m_node = n;
                animated.push_back(entry);
            }
        }
    });
}

// Writes the scroll and fade values for the current time and camera position. Nothing is
// accumulated between calls, so a skipped or repeated call does not make the animation drift.
void CGameObject::UpdateAnimatedMaterials()
{
    std::vector<TMaterial>& animated = m_materialSets->m_animatedMaterials;
    if (animated.empty())
        return;
    CLevel* level = CLevel::GetLevel();
    // Without a camera the distance below stays 0, which is the near end of the fade: with the
    // default limits flag 2 then gives 0 and flag 4 gives 1.
    const vantry::scene::ICameraSceneNode* camera =
        level != nullptr && level->GetSceneManager() != nullptr ? level->GetSceneManager()->getActiveCamera() : nullptr;
    for (TMaterial& entry : animated) {
        if ((m_materialFlags & 1) != 0) {
            const unsigned short id = ParameterId(entry.m_material, "TexFactorY");
            if (id != NO_PARAMETER) {
                // Keeps only the fraction, so the factor stays in the range from 0 to just under 1
                // and starts again about every 50000 units of m_time. For m_time 75000 the product
                // is about 1.5 and the factor about 0.5.
                const float t = static_cast<float>(m_time) * 0.0000200000013f;
                entry.m_material->setParameter(id, 0u, t - std::floor(t));
            }
        }
        // Everything after this point serves fading, including the copy to clones, which exist
        // only on fading objects.
        if ((m_materialFlags & 6) == 0)
            continue;
        const unsigned short fade = ParameterId(entry.m_material, "FadeFactor");
        if (fade == NO_PARAMETER)
            continue;
        float d = 0.0f;
        if (camera != nullptr && entry.m_node != nullptr) {
            // The distance is measured to the plane through the node's origin at right angles to
            // its own y axis, not to the origin itself. For an unrotated node at (0, 0, 0) and a
            // camera at (300, 550, 0) it is 550; moving the camera sideways changes nothing.
            const vantry::core::CMatrix4<float>& m = entry.m_node->getAbsoluteTransformation();
            vantry::core::vector3df normal(0.0f, 1.0f, 0.0f);
            m.rotateVect(normal);
            // A scaled node would otherwise stretch the normal, and the distance with it.
            normal.normalize();
            const vantry::core::vector3df origin = entry.m_node->getAbsolutePosition();
            // The absolute value makes both sides of the plane fade alike.
            d = std::fabs(normal.dotProduct(camera->getAbsolutePosition() - origin));
        }
        // Without a level the fade runs between 100 and 1000.
        const float fadeNear = level != nullptr ? level->GetFadeNear() : 100.0f;
        const float fadeFar = level != nullptr ? level->GetFadeFar() : 1000.0f;
        float value = 1.0f;
        // Flag 2 rises from 0 at fadeNear to 1 at fadeFar, and flag 4 falls from 1 to 0 over the
        // same span. With limits 100 and 1000, a distance of 325 gives 225 / 900 = 0.25 for flag 2
        // and 675 / 900 = 0.75 for flag 4. The division is reached only when the distance lies
        // between the limits, so the divisor is above zero.
        if ((m_materialFlags & 2) != 0)
            value = d <= fadeNear ? 0.0f : (d < fadeFar ? (d - fadeNear) / (fadeFar - fadeNear) : 1.0f);
        else
            value = d > fadeFar ? 0.0f : (d > fadeNear ? (fadeFar - d) / (fadeFar - fadeNear) : 1.0f);
        entry.m_material->setParameter(fade, 0u, value);
        // A negative index marks an entry that is not a clone. The upper bound guards the access
        // to the list.
        if (entry.m_linkedIndex >= 0 && entry.m_linkedIndex < static_cast<int>(animated.size())) {
            // The original always stands before its clones in the list, so it already holds this
            // pass's scroll value when it is copied.
            const intrusive_ptr<CMaterial>& source = animated[static_cast<std::size_t>(entry.m_linkedIndex)].m_material;
            for (const char* name : {"TexFactorX", "TexFactorY"}) {
                const unsigned short from = ParameterId(source, name);
                const unsigned short to = ParameterId(entry.m_material, name);
                float v = 0.0f;
                // The value is copied only if both materials know the name and the read succeeds;
                // otherwise the clone keeps what it has.
                if (from != NO_PARAMETER && to != NO_PARAMETER && source->getParameter(from, 0u, v))
                    entry.m_material->setParameter(to, 0u, v);
            }
        }
    }
}

// Records the model's own materials as set 0, before any other set is added. It works once, until
// ClearMaterialsFromNodes resets the flag, so the ignored list of the first call holds for every
// set added after it.
void CGameObject::CollectNodesWithMaterial(const std::vector<std::string>& ignored)
{
    if (m_materialNodesCollected)
        return;
    m_materialNodesCollected = true;
    m_materialSets->m_materialNodes.clear();
    auto skip = [&](ISceneNode* n) {
        for (const std::string& name : ignored) {
            // Names are compared without regard to case. A match also leaves out the nodes below,
            // so the children of an ignored node keep their materials in every set.
            if (strcasecmp(name.c_str(), n->getName()) == 0)
                return true;
        }
        return false;
    };
    WalkNodes(m_sceneNode, skip, [&](ISceneNode* n) {
        intrusive_ptr<vantry::scene::IMesh> mesh = GetNodeMesh(n);
        if (!mesh)
            return;
        TMaterialNode entry;
        entry.m_node = n;
        entry.m_mesh = mesh;
        // Remembered so that SwitchMaterials can put the node back on its own layer after raising
        // it.
        entry.m_renderingLayer = n->getRenderingLayer();
        // Each mesh buffer gets a list of packs indexed by set number, starting with its own
        // material at 0. A buffer without a material still gets an entry, so that position j in
        // m_packs stays buffer j of the mesh.
        for (vantry::u32 j = 0; j < mesh->getMeshBufferCount(); ++j)
            entry.m_packs.push_back({TMaterialPack{mesh->getMaterial(j), mesh->getMaterialVertexAttributeMap(j)}});
        m_materialSets->m_materialNodes.push_back(std::move(entry));
    });
    // Set 0 counts even if no mesh node was found, so the first added material gets number 1.
    m_materialSetCount = 1;
}

// Adds one material as a new set over all collected nodes and returns its number, or -1 for a null
// material. Nothing changes on screen until SwitchMaterials is called with that number.
int CGameObject::AddMaterialToAllNodes(CMaterial* material, const std::vector<std::string>& ignored)
{
    if (material == nullptr)
        return -1;
    CollectNodesWithMaterial(ignored);
    // The count grows together with the push_back on every pack list below, which keeps a set's
    // number equal to its position. On the first call the count goes from 1 to 2, the pack lands
    // at index 1, and 1 is returned.
    ++m_materialSetCount;
    // All nodes refer to this one material instance, so a parameter set on it shows on the whole
    // object.
    const intrusive_ptr<CMaterial> shared(material);
    for (TMaterialNode& node : m_materialSets->m_materialNodes) {
        for (std::size_t j = 0; j < node.m_packs.size(); ++j) {
            // A map of the material's renderer against this buffer's vertex streams.
            intrusive_ptr<vantry::scene::CMeshBuffer> buffer = node.m_mesh->getMeshBuffer(static_cast<vantry::u32>(j));
            // The map depends on the vertex streams, so each buffer needs its own although the
            // material is shared. Without a buffer a null map is still pushed, to keep the set
            // numbers aligned.
            intrusive_ptr<vantry::video::CMaterialVertexAttributeMap> map =
                buffer ? vantry::video::CMaterialVertexAttributeMap::allocate(
                             material->getMaterialRenderer(), intrusive_ptr<const vantry::video::CVertexStreams>(buffer->getVertexStreams()))
                       : intrusive_ptr<vantry::video::CMaterialVertexAttributeMap>();
            node.m_packs[j].push_back(TMaterialPack{shared, map});
        }
    }
    return m_materialSetCount - 1;
}

// Builds a material from a named entry of a collada file. Every failure gives a null pointer;
// empty names and a missing video driver do so without a log line.
intrusive_ptr<CMaterial> CGameObject::BuildMaterial(const char* file, const char* name)
{
    if (file == nullptr || name == nullptr || *file == 0 || *name == 0)
        return intrusive_ptr<CMaterial>();
    // Tested before the database is constructed, because the constructor is given this name.
    if (!IsDataFolderName(file)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Material file name refused (it must lie inside the data folder)");
        return intrusive_ptr<CMaterial>();
    }
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    vantry::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    if (driver == nullptr)
        return intrusive_ptr<CMaterial>();
    const vantry::collada::CColladaDatabase database(file);
    // An unreadable file and an unknown material name both end as a null record, so the single
    // warning below covers either case.
    const vantry::collada::SMaterial* record = database.isValid() ? database.getMaterial(name) : nullptr;
    const intrusive_ptr<CMaterial> material =
        record != nullptr ? database.constructMaterial(driver, record, nullptr) : intrusive_ptr<CMaterial>();
    if (!material)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Material %s of %s cannot be built", name, file);
    return material;
}

// If the material cannot be built, nothing is collected and the answer is -1. The local pointer
// keeps the material alive during the call, and the packs take references of their own.
int CGameObject::AddMaterialToAllNodes(const char* file, const char* name, const std::vector<std::string>& ignored)
{
    const intrusive_ptr<CMaterial> material = BuildMaterial(file, name);
    return material ? AddMaterialToAllNodes(material.get(), ignored) : -1;
}

// Puts the materials of one set on the collected nodes. Asking for the current set returns at
// once, so raiseLayer takes effect only together with a change of set.
void CGameObject::SwitchMaterials(int set, bool raiseLayer)
{
    if (set == m_materialSet)
        return;
    if (set >= 0 && set < m_materialSetCount) {
        for (TMaterialNode& node : m_materialSets->m_materialNodes) {
            for (std::size_t j = 0; j < node.m_packs.size(); ++j) {
                if (static_cast<std::size_t>(set) < node.m_packs[j].size()) {
                    const TMaterialPack& pack = node.m_packs[j][static_cast<std::size_t>(set)];
                    // The material and its attribute map are changed together, as the map was made
                    // for that material's renderer.
                    node.m_mesh->setMaterial(static_cast<vantry::u32>(j), pack.m_material, pack.m_attributeMap);
                }
            }
            node.m_node->notifyMaterialChanged();
            // A raised node goes to layer 10000 and otherwise returns to the layer recorded at
            // collection: a node on layer 3 goes to 10000 and back to 3.
            node.m_node->setRenderingLayer(raiseLayer ? 10000 : node.m_renderingLayer);
        }
    }
    m_materialSet = set;
}

// The model's own materials must be put back before the list is cleared, since the list is what
// says which node had which material. Afterwards the next added material collects the nodes
// afresh, with its own ignored list.
void CGameObject::ClearMaterialsFromNodes()
{
    SwitchMaterials(0, false);
    m_materialNodesCollected = false;
    m_materialSets->m_materialNodes.clear();
}

// --- Parameters of a whole material set, render-to-texture and texture skins --------------------

namespace {

// Calls f for every material of set `set` (out of range: none).
void ForEachMaterialOfSet(SObjectMaterialSets& sets, int set, int setCount,
                          const std::function<void(const intrusive_ptr<CMaterial>&)>& f)
{
    // The -1 of a failed AddMaterialToAllNodes ends here, so callers may pass it on unchecked.
    if (set < 0 || set >= setCount)
        return;
    for (TMaterialNode& node : sets.m_materialNodes) {
        for (const std::vector<TMaterialPack>& packs : node.m_packs) {
            // Empty slots are left out, so f may use the material without a null test.
            if (static_cast<std::size_t>(set) < packs.size() && packs[static_cast<std::size_t>(set)].m_material)
                f(packs[static_cast<std::size_t>(set)].m_material);
        }
    }
}

// Calls f(node, mesh, j) for material j of every mesh node at or below `node`.
void ForEachMeshMaterial(ISceneNode* node,
                         const std::function<void(ISceneNode*, vantry::scene::IMesh&, vantry::u32)>& f)
{
    // No node is skipped here, so nodes left out of the material sets are reached as well. f
    // receives an index and not a material, and has to allow for getMaterial(j) being null.
    WalkNodes(node, [](ISceneNode*) { return false; }, [&](ISceneNode* n) {
        intrusive_ptr<vantry::scene::IMesh> mesh = GetNodeMesh(n);
        if (!mesh)
            return;
        for (vantry::u32 j = 0; j < mesh->getMeshBufferCount(); ++j)
            f(n, *mesh, j);
    });
}

} // namespace

// Sets a value on every material of the set that has the parameter. The sets hold references and
// not copies, so a change to set 0 alters the model's own materials and stays after a switch to
// another set.
void CGameObject::SetMaterialsParamf(int set, const char* name, float value)
{
    if (name == nullptr)
        return;
    ForEachMaterialOfSet(*m_materialSets, set, m_materialSetCount, [&](const intrusive_ptr<CMaterial>& m) {
        const unsigned short id = ParameterId(m, name);
        if (id != NO_PARAMETER)
            m->setParameterCvt(id, 0u, value);
    });
}

// Finds the parameter by its semantic instead of its name. ParameterId takes only names, hence the
// separate test for a renderer.
void CGameObject::SetMaterialsParam4f(int set, vantry::video::E_SHADER_PARAMETER_TYPE semantic,
                                      const vantry::core::vector4df& value)
{
    ForEachMaterialOfSet(*m_materialSets, set, m_materialSetCount, [&](const intrusive_ptr<CMaterial>& m) {
        if (!m->getMaterialRenderer())
            return;
        const unsigned short id = m->getMaterialRenderer()->getParameterID(semantic, 0);
        if (id != NO_PARAMETER)
            m->setParameterCvt(id, 0u, value);
    });
}

void CGameObject::ChangeTextureOnMaterial(int set, const intrusive_ptr<vantry::video::ITexture>& texture,
                                          const char* name)
{
    if (!texture || name == nullptr)
        return;
    // Shared by both ways of reaching the materials below, so a material without the parameter is
    // passed over in either.
    const auto change = [&](const intrusive_ptr<CMaterial>& m) {
        const unsigned short id = ParameterId(m, name);
        if (id != NO_PARAMETER)
            m->setParameterCvt(id, 0u, texture);
    };
    if (set == 0 && m_materialSetCount == 0) {
        // No effect material was added, so the sets were never collected: set 0 is the
        // model's own materials, which a skin must still reach.
        ForEachMeshMaterial(m_sceneNode, [&](ISceneNode*, vantry::scene::IMesh& mesh, vantry::u32 j) {
            if (intrusive_ptr<CMaterial> m = mesh.getMaterial(j))
                change(m);
        });
        return;
    }
    ForEachMaterialOfSet(*m_materialSets, set, m_materialSetCount, change);
}

// Binds the level's render target to a material that has a "ScreenTexture" parameter, and tells
// whether it did. The node version of BindParamsFromRTT relies on the answer to decide which nodes
// to raise.
bool CGameObject::SetMaterialParamsFromRTT(const intrusive_ptr<CMaterial>& material)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || !level->GetRenderTargetTexture())
        return false;
    const unsigned short screen = ParameterId(material, "ScreenTexture");
    if (screen == NO_PARAMETER)
        return false;
    material->setParameterCvt(screen, 0u, level->GetRenderTargetTexture());
    const unsigned short size = ParameterId(material, "size");
    if (size != NO_PARAMETER) {
        const float* s = level->GetRenderTargetSize();
        // The material receives twice the target's width and height: 1024 by 512 for a target of
        // 512 by 256.
        material->setParameterCvt(size, 0u, vantry::core::vector2df(2.0f * s[0], 2.0f * s[1]));
    }
    return true;
}

// Leaves the rendering layers alone; for a set, that is the choice of raiseLayer in
// SwitchMaterials.
void CGameObject::BindParamsFromRTT(int set)
{
    ForEachMaterialOfSet(*m_materialSets, set, m_materialSetCount,
                         [](const intrusive_ptr<CMaterial>& m) { SetMaterialParamsFromRTT(m); });
}

void CGameObject::BindParamsFromRTT(ISceneNode* node)
{
    ForEachMeshMaterial(node, [](ISceneNode* n, vantry::scene::IMesh& mesh, vantry::u32 j) {
        intrusive_ptr<CMaterial> material = mesh.getMaterial(j);
        // One matching material is enough to raise the whole node, because the layer belongs to
        // the node and not to the material.
        if (material && SetMaterialParamsFromRTT(material))
            n->setRenderingLayer(10000);
    });
}

// Puts a texture on every material below the node that has the named parameter. The texture is
// fetched before the walk, so a missing file leaves the model as it was.
void CGameObject::ChangeTextureSkin(ISceneNode* node, const char* parameter, const char* textureFile)
{
    if (node == nullptr || parameter == nullptr || textureFile == nullptr)
        return;
    if (!IsDataFolderName(textureFile)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Texture skin refused (it must lie inside the data folder)");
        return;
    }
    const intrusive_ptr<vantry::video::ITexture> texture = g_customResFactory.getTexture(textureFile);
    if (!texture)
        return;
    ForEachMeshMaterial(node, [&](ISceneNode* n, vantry::scene::IMesh& mesh, vantry::u32 j) {
        intrusive_ptr<CMaterial> material = mesh.getMaterial(j);
        const unsigned short id = ParameterId(material, parameter);
        // The id test comes first because material may be null here; a null material never has a
        // valid id.
        if (id != NO_PARAMETER && material->setParameterCvt(id, 0u, texture))
            n->notifyMaterialChanged();
    });
}

// --- The level's environment texture -------------------------------------------------------------

void CGameObject::InitEnvironmentTexture()
{
    CLevel* level = CLevel::GetLevel();
    if (m_sceneNode == nullptr || level == nullptr || level->GetRimTexture().empty())
        return;
    // The texture is kept for later calls. If fetching it failed, m_rimTexture is still null and
    // the next call tries again.
    if (!m_rimTexture) {
        const char* name = level->GetRimTexture().c_str();
        // The name comes from the level file: only a file of the data folder is opened.
        if (!IsDataFolderName(name)) {
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Environment texture refused (it must lie inside the data folder)");
            return;
        }
        m_rimTexture = g_customResFactory.getTexture(name);
        if (!m_rimTexture)
            return;
    }
    // A stored replaced texture shows that the materials have already been switched, so the walk
    // is not repeated.
    if (!m_replacedEnvMap)
        InitRimmMaterials(m_sceneNode);
}

// Puts the level's texture into each "EnvMap" parameter below the node and keeps the first
// different texture found there. If two materials held A and then B, both get the level's texture
// and A is kept.
void CGameObject::InitRimmMaterials(ISceneNode* node)
{
    if (!m_rimTexture)
        return;
    ForEachMeshMaterial(node, [&](ISceneNode* n, vantry::scene::IMesh& mesh, vantry::u32 j) {
        intrusive_ptr<CMaterial> material = mesh.getMaterial(j);
        const unsigned short id = ParameterId(material, "EnvMap");
        if (id == NO_PARAMETER)
            return;
        // Must be read before setParameterCvt overwrites it below.
        intrusive_ptr<vantry::video::ITexture> previous;
        material->getParameter(id, 0u, previous);
        // A material shared by two nodes (or a second set-up) already holds the level's
        // texture: that is not a value it replaced.
        if (!m_replacedEnvMap && previous && previous != m_rimTexture)
            m_replacedEnvMap = previous;
        if (material->setParameterCvt(id, 0u, m_rimTexture))
            n->notifyMaterialChanged();
    });
}
