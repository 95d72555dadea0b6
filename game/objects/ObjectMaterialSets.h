// The material sets of a game object's mesh nodes and its animated materials (scrolling
// textures, distance fading). Private to CGameObject's sources.
#pragma once

#include "engine/scene/IMesh.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <vector>

using vantry::intrusive_ptr;

struct TMaterialPack
{
    intrusive_ptr<vantry::video::CMaterial> m_material;
    intrusive_ptr<vantry::video::CMaterialVertexAttributeMap> m_attributeMap;
};

struct TMaterialNode
{
    vantry::scene::ISceneNode* m_node = nullptr;
    intrusive_ptr<vantry::scene::IMesh> m_mesh;
    int m_renderingLayer = 0;
    // m_packs[j][s]: material j in set s; set 0 holds the node's own materials.
    std::vector<std::vector<TMaterialPack>> m_packs;
};

struct TMaterial
{
    intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::scene::ISceneNode* m_node = nullptr;
    intrusive_ptr<vantry::video::CMaterialVertexAttributeMap> m_attributeMap;
    int m_linkedIndex = -1;
};

struct SObjectMaterialSets
{
    std::vector<TMaterialNode> m_materialNodes;
    std::vector<TMaterial> m_animatedMaterials;
};

// The mesh of a mesh node, or null for any other node.
intrusive_ptr<vantry::scene::IMesh> GetNodeMesh(vantry::scene::ISceneNode* node);
