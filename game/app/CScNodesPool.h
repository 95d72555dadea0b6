// CScNodesPool: scene-graph copies of one model file that the level hands out and takes back
// (pooled meshes). Each copy is instantiated through the game's model-file factory, so its root
// switches detail levels; the pool owns one reference per copy. A handed-out copy is visible, a
// free one hidden; the pool grows by five copies when none is free. A copy the model file could
// not give leaves its slot empty and is never handed out. Main thread only.
#pragma once

#include "game/app/ElementPool.h"

#include <string>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

class CScNodesPool
{
public:
    // Copies are built with the engine device's video driver (g_device).
    explicit CScNodesPool(const char* fileName);

    void Init(unsigned int n) { m_pool.Init(n); }
    // A visible copy; null when the model file gives none.
    vantry::scene::ISceneNode* GetElement() { return m_pool.GetElement(); }
    // Hides the copy and takes it back; false (nothing changed) for one this pool did not hand
    // out.
    bool FreeElement(vantry::scene::ISceneNode* node) { return m_pool.FreeElement(node); }
    void Clear() { m_pool.Clear(); }
    void Resize(unsigned int n) { m_pool.Resize(n); }

    unsigned Capacity() const { return m_pool.Capacity(); }
    unsigned Used() const { return m_pool.Used(); }
    vantry::scene::ISceneNode* Slot(unsigned i) const { return m_pool.Slot(i); }
    const std::string& GetFileName() const { return m_fileName; }

private:
    struct SNodeTraits
    {
        std::string fileName;
        vantry::scene::ISceneNode* Create() const;
        void Destroy(vantry::scene::ISceneNode* node) const;
        void Activate(vantry::scene::ISceneNode* node) const;
        void Deactivate(vantry::scene::ISceneNode* node) const;
    };

    std::string m_fileName;
    TElementPool<vantry::scene::ISceneNode, SNodeTraits> m_pool;
};
