// CVeskSceneManager: the scene manager the whole game draws through. It keeps the engine's tree,
// passes and list rendering, and changes five things: nodes are culled against the frusta
// through which their zone is seen (nodes of no zone hang under the global root node and are
// culled against the camera's frustum); nodes on layer 10000 (refraction) and 10001
// (first-person weapons) go to four lists of their own; the frame wraps the post effects around
// the world and draws those lists at fixed points, the weapons with a wider field of view; of
// the registered lights only the nearest world light and the game's lights (layer 20000) stay;
// six draw counters are published after each frame.
// The level draws the world once per frame with drawAll(null); the HUD and the menus draw their
// own subtrees with drawNode. The current frusta are those of the last global-root or zone
// node the walk visited; the zones manager clears them when the zones go (clearCurrentFrusta).
// Other nodes straight under the scene's root (objects of no zone, projectiles, effects, the
// weapons) are culled against the camera's frustum, like the global root's children.
// One instance, made with the engine device and reached through g_sceneManager. Main thread.
#pragma once

#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/SViewFrustum.h"

#include <vector>

class CVeskSceneManager;

// The second root of the scene: nodes of no zone (pooled objects, projectiles, effects,
// weapons, sky boxes) hang under it and are culled against the camera's frustum, which it
// holds as its one frustum.
class CGlobalRootSceneNode : public vantry::scene::CEmptySceneNode
{
public:
    explicit CGlobalRootSceneNode(CVeskSceneManager* manager, vantry::s32 id);
    // Makes its frustum vector the manager's current frusta; the children are visited.
    bool onRegisterSceneNode() override;
    void setViewFrustum(const vantry::scene::SViewFrustum& frustum) { m_frusta[0] = frustum; }
    const std::vector<vantry::scene::SViewFrustum>& getFrusta() const { return m_frusta; }

private:
    CVeskSceneManager* m_manager;
    std::vector<vantry::scene::SViewFrustum> m_frusta;
};

class CVeskSceneManager : public vantry::scene::CSceneManager
{
public:
    // Rendering layers with a meaning here.
    static constexpr vantry::s32 LAYER_REFRACTION = 10000;
    static constexpr vantry::s32 LAYER_WEAPON = 10001;
    static constexpr vantry::s32 LAYER_GAME_LIGHT = 20000;
    // Where the light filter puts the first light of every frame.
    static const vantry::core::vector3df FixedLightPosition;

    // The draw counters of the frame being drawn, in the order they are published.
    struct SStats
    {
        vantry::u32 reflectedS = 0;
        vantry::u32 reflectedT = 0;
        vantry::u32 weaponsS = 0;
        vantry::u32 weaponsT = 0;
    };
    static SStats Stats;

    CVeskSceneManager(vantry::video::IVideoDriver* driver,
                      vantry::intrusive_ptr<vantry::io::IFileSystem> fileSystem,
                      vantry::gui::ICursorControl* cursorControl,
                      vantry::scene::IMeshCache* meshCache, vantry::gui::IGUIEnvironment* gui);
    ~CVeskSceneManager() override;

    bool registerNodeForRendering(vantry::scene::ISceneNode* node,
                                  const vantry::intrusive_ptr<vantry::video::CMaterial>& material,
                                  void* renderData, vantry::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const vantry::core::vector3df* position, vantry::s32 layer) override;
    void registerSceneNodes(vantry::scene::ISceneNode* start) override;
    using vantry::scene::CSceneManager::registerSceneNodes;
    void drawAll(vantry::scene::ISceneNode* start) override;
    using vantry::scene::CSceneManager::drawAll;
    void setupCamera() override;
    void renderLists(vantry::video::IVideoDriver* driver) override;
    // Removes every node, keeping the global root node (empty) under the scene's root.
    void clear() override;

    bool hasRefractionObjects() const;
    // Registers node's subtree and renders the lists at once, outside the frame order.
    void drawNode(vantry::scene::ISceneNode* node);
    // True when node is not to be drawn (see the source for the rules by culling type).
    bool isCulled(const vantry::scene::ISceneNode* node) const;
    void clearDrawDebug();
    void drawWeapons();
    void drawAllRefraction(bool draw);

    CGlobalRootSceneNode* getGlobalRootNode() const { return m_globalRoot; }
    void setCurrentFrusta(const std::vector<vantry::scene::SViewFrustum>* frusta)
    {
        m_currentFrusta = frusta;
    }
    const std::vector<vantry::scene::SViewFrustum>* getCurrentFrusta() const { return m_currentFrusta; }
    // Forgets the current frusta (their owner is going); culling falls back to the camera.
    void clearCurrentFrusta() { m_currentFrusta = nullptr; }
    const std::vector<SDefaultNodeEntry>& getRefractionList(bool solid) const
    {
        return solid ? m_refractionSolid : m_refractionTransparent;
    }
    const std::vector<SDefaultNodeEntry>& getWeaponList(bool solid) const
    {
        return solid ? m_weaponSolid : m_weaponTransparent;
    }

private:
    // Sorts (two entries or more), draws with pass 4 current, and empties the list.
    void renderDefaultList(std::vector<SDefaultNodeEntry>& list);
    void renderCameraList();
    void filterLights();
    bool culledByFrusta(const vantry::core::aabbox3df& box, vantry::u32 type) const;

    CGlobalRootSceneNode* m_globalRoot = nullptr;
    const std::vector<vantry::scene::SViewFrustum>* m_currentFrusta = nullptr;
    std::vector<SDefaultNodeEntry> m_refractionSolid;
    std::vector<SDefaultNodeEntry> m_refractionTransparent;
    std::vector<SDefaultNodeEntry> m_weaponSolid;
    std::vector<SDefaultNodeEntry> m_weaponTransparent;
};
