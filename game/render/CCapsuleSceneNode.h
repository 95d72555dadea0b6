// CCapsuleSceneNode: a debug capsule made of three model instances it places and scales: a
// cylinder body ("Cylinder.bdae", radius 10 and height 10 at scale 1) and two half-sphere caps
// ("SemiSphere.bdae", radius 10, bulging toward +z), the bottom one turned over. It draws
// nothing itself: the parts are its children. A part whose model file does not load stays
// null and is skipped. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"

class CCapsuleSceneNode : public vantry::scene::ISceneNode
{
public:
    explicit CCapsuleSceneNode(vantry::s32 id);
    ~CCapsuleSceneNode() override;

    // Loads and attaches the parts (replacing those of an earlier Init), then height 10 and
    // radius 10.
    void Init();
    // Distance between the caps' origins; the body is scaled along z.
    void SetHeight(vantry::f32 height);
    void SetRadius(vantry::f32 radius);

    void render(void*) override {}
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;

    vantry::scene::ISceneNode* getTopCap() const { return m_topCap; }
    vantry::scene::ISceneNode* getBottomCap() const { return m_bottomCap; }
    vantry::scene::ISceneNode* getBody() const { return m_body; }

private:
    vantry::scene::ISceneNode* m_topCap = nullptr;
    vantry::scene::ISceneNode* m_bottomCap = nullptr;
    vantry::scene::ISceneNode* m_body = nullptr;
    vantry::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    vantry::f32 m_height = 0;
    vantry::f32 m_radius = 0;
};
