// Level-of-detail switching for model scenes. A model file carries its levels as sibling nodes
// whose names hold "LOD" and a level digit ("tree_LOD0", "tree_LOD1_LOD2", "tree_LODD" for the
// default): the root of every instantiated model (CColladaRootLODSceneNode) records its marked
// direct children in one set per part name, initLods fills the levels without a node of their
// own, and each onAnimate shows in each set only the node whose level fits the squared distance
// from the active camera, stepping one level at a time with separate lower and upper bounds as
// hysteresis. CColladaLODSceneNode is the same on an inner model node. Levels always stay within
// 0-9; empty sets are skipped. The distance table is shared with its owner. Main thread only.
#pragma once

#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSceneNode.h"
#include "game/render/LodTable.h"

#include <string>
#include <vector>

// The LOD bookkeeping both node kinds share.
class CLodSets
{
public:
    struct LodSet
    {
        std::string name;
        vantry::scene::ISceneNode* levels[10] = {};
        vantry::scene::ISceneNode* defaultNode = nullptr;
        int current = -1;
    };
    static constexpr int LevelCount = 10;

    explicit CLodSets(LodTablePtr table) : m_table(std::move(table)) {}

    // Records or forgets the levels a child's name marks; true when the name marks any.
    bool parse(vantry::scene::ISceneNode* child, bool add);
    void addLod(const std::string& part, signed char level, vantry::scene::ISceneNode* node);
    void rmLod(const std::string& part, signed char level);
    void initLods(vantry::scene::ISceneNode* owner);
    void enable(bool on);
    void hide();
    vantry::scene::ISceneNode* currentNode() const;
    // The switching step for the eye point; owner is the node holding the sets.
    void update(vantry::scene::ISceneNode* owner, const vantry::core::vector3df& eye);
    void clear() { m_sets.clear(); }
    const std::vector<LodSet>& sets() const { return m_sets; }
    bool m_enabled = false;

private:
    LodSet* find(const std::string& part);
    void chooseFirst(vantry::scene::ISceneNode* owner, LodSet& set, const vantry::core::vector3df& eye);
    void step(vantry::scene::ISceneNode* owner, LodSet& set, const vantry::core::vector3df& eye);
    float lower(int level) const { return m_table->Bounds[level]; }
    float upper(int level) const { return m_table->Bounds[10 + level]; }

    LodTablePtr m_table;
    std::vector<LodSet> m_sets;
};

class CColladaRootLODSceneNode : public vantry::collada::CRootSceneNode
{
public:
    CColladaRootLODSceneNode(const vantry::collada::CColladaDatabase& db, LodTablePtr table);

    void onAnimate(vantry::u32 timeMs) override;
    void addChild(vantry::scene::ISceneNode* child) override;
    bool removeChild(vantry::scene::ISceneNode* child) override;
    void removeAll() override;

    void initLods();
    // The game never calls it: selection switches itself on when the first level-marked child
    // is attached, and nothing switches it off, so no model needs switching back on.
    void EnableLODs(bool on) { m_lods.enable(on); }
    void HideLODs() { m_lods.hide(); }
    vantry::scene::ISceneNode* GetCurrentLODNode() const { return m_lods.currentNode(); }
    void addLod(const std::string& part, signed char level, vantry::scene::ISceneNode* node)
    {
        m_lods.addLod(part, level, node);
    }
    void rmLod(const std::string& part, signed char level) { m_lods.rmLod(part, level); }
    const CLodSets& getLods() const { return m_lods; }
    bool isLODEnabled() const { return m_lods.m_enabled; }

private:
    CLodSets m_lods;
};

class CColladaLODSceneNode : public vantry::collada::CSceneNode
{
public:
    CColladaLODSceneNode(const vantry::collada::CColladaDatabase& db, const vantry::collada::SNode* node,
                         LodTablePtr table);

    void onAnimate(vantry::u32 timeMs) override;
    void addChild(vantry::scene::ISceneNode* child) override;
    bool removeChild(vantry::scene::ISceneNode* child) override;
    void removeAll() override;

    void initLods();
    void EnableLODs(bool on) { m_lods.enable(on); }
    void HideLODs() { m_lods.hide(); }
    vantry::scene::ISceneNode* GetCurrentLODNode() const { return m_lods.currentNode(); }
    const CLodSets& getLods() const { return m_lods; }

private:
    CLodSets m_lods;
};
