/*
 * Makes the standard scene nodes from a four-character type code or a name, with default settings
 * and id -1. The constructor turns a static table into the Types list, which answers the lookups;
 * addSceneNode does the creation in a switch on the code. Camera types take a second step after
 * the switch, where the camera is built, given its control animator and made active. Attaching to
 * a parent comes last and decides who owns the new node.
 */
#include "engine/scene/CDefaultSceneNodeFactory.h"

#include "engine/io/IFileSystem.h"
#include "engine/ps/classic/CParticleSystemSceneNode.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDummyTransformationSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/CSceneNodeAnimatorCameraOrbit.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMesh.h"

#include <cstring>

namespace vantry {
namespace scene {

namespace {

// Code holds exactly four characters with no terminating zero, so it must not be used as a C
// string.
struct STypeRow
{
    char Code[4];
    const char* Name;
};

// Row order sets the index that callers enumerate by. Each code must also equal the constant that
// addSceneNode switches on; a row without a matching case can be looked up but creates nothing.
const STypeRow TypeRows[] = {
    {{'c', 'u', 'b', 'e'}, "cube"},          {{'s', 'p', 'h', 'r'}, "sphere"},
    {{'t', 'e', 'x', 't'}, "text"},          {{'t', 'e', 'r', 'r'}, "terrain"},
    {{'s', 'k', 'y', '_'}, "skyBox"},        {{'s', 'h', 'd', 'w'}, "shadowVolume"},
    {{'m', 'e', 's', 'h'}, "mesh"},          {{'l', 'g', 'h', 't'}, "light"},
    {{'e', 'm', 't', 'y'}, "empty"},         {{'d', 'm', 'm', 'y'}, "dummyTransformation"},
    {{'c', 'a', 'm', '_'}, "camera"},        {{'b', 'i', 'l', 'l'}, "billBoard"},
    {{'a', 'm', 's', 'h'}, "animatedMesh"},  {{'p', 't', 'c', 'l'}, "particleSystem"},
    {{'c', 'a', 'm', 'O'}, "cameraOrbit"},   {{'c', 'a', 'm', 'F'}, "cameraFPS"},
};
static_assert(sizeof(TypeRows) / sizeof(TypeRows[0]) == 16, "sixteen standard node types");

} // namespace

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager,
                                                   gui::ICursorControl* cursorControl,
                                                   const intrusive_ptr<io::IFileSystem>& fileSystem)
    : Types(), Manager(manager), CursorControl(cursorControl), FileSystem(fileSystem)
{
    // Packs the four characters into one type value and copies the name, so lookups no longer
    // touch the static table.
    for (const STypeRow& row : TypeRows)
        Types.push_back({E_SCENE_NODE_TYPE(makeSceneNodeTypeCode(row.Code[0], row.Code[1],
                                                                  row.Code[2], row.Code[3])),
                         core::stringc(row.Name)});
}

CDefaultSceneNodeFactory::~CDefaultSceneNodeFactory() {}

E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getCreateableSceneNodeType(u32 index) const
{
    return index < Types.size() ? Types[index].Type : ESNT_UNKNOWN;
}

// The returned text belongs to the Types entry, so it must not be freed or used after the factory
// is gone.
const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(u32 index) const
{
    return index < Types.size() ? Types[index].TypeName.c_str() : nullptr;
}

const char* CDefaultSceneNodeFactory::getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    for (const SSceneNodeTypePair& t : Types)
        if (t.Type == type)
            return t.TypeName.c_str();
    return nullptr;
}

// Returns the first match; null and unknown names both give ESNT_UNKNOWN, for which addSceneNode
// creates nothing.
E_SCENE_NODE_TYPE CDefaultSceneNodeFactory::getTypeFromName(const char* name) const
{
    if (name)
        for (const SSceneNodeTypePair& t : Types)
            if (t.TypeName == name)
                return t.Type;
    return ESNT_UNKNOWN;
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    return addSceneNode(getTypeFromName(typeName), parent);
}

ISceneNode* CDefaultSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent)
{
    const core::vector3df origin(0, 0, 0);
    const core::quaternion identity(0, 0, 0, 1);
    const core::vector3df unit(1, 1, 1);
    // May be null when there is no manager. A billboard made that way, for example, has no vertex
    // streams and does not draw.
    video::IVideoDriver* driver = Manager ? Manager->getVideoDriver() : nullptr;
    ISceneNode* node = nullptr;
    ISceneNodeAnimator* cameraControl = nullptr;
    switch (type) {
    case ESNT_CUBE:
        node = new CMeshSceneNode(createCubeMesh(0x60003, driver, 1.0f), -1, origin, identity, unit);
        break;
    case ESNT_SPHERE:
        node = new CMeshSceneNode(createSphereMesh(0x60003, driver, 5.0f, 16, 16), -1, origin,
                                  identity, unit);
        break;
    case ESNT_TEXT:
        // The text node starts without a font and, when there is no manager, without a collision
        // manager.
        node = new CTextSceneNode(-1, nullptr, Manager ? Manager->getSceneCollisionManager() : nullptr,
                                  origin, L"example", video::SColor(255, 255, 255, 100));
        break;
    case ESNT_SKY_BOX: {
        // One null texture stands for all six sides, to be filled in by whoever uses the sky box.
        const intrusive_ptr<video::ITexture> none;
        node = new CSkyBoxSceneNode(driver, none, none, none, none, none, none, -1);
        break;
    }
    case ESNT_BILLBOARD: {
        const video::SColor white(255, 255, 255, 255);
        // The size 0 by 0 is stored as 1 by 1, while the bounding box keeps a half-extent of 0
        // until setSize is called.
        node = new CBillboardSceneNode(driver, -1, origin, core::dimension2d<f32>(0, 0), white,
                                       white);
        break;
    }
    case ESNT_TERRAIN:
        // TexCoord1 only: the factory's terrain carries one texture-coordinate set, number 1.
        node = new CTerrainSceneNode(FileSystem, -1, 1u << (video::EVA_TEXCOORD0 + 1), 17, ETPS_17,
                                     origin, identity, unit);
        break;
    case ESNT_ANIMATED_MESH:
        // Both this and the plain mesh node start without a mesh.
        node = new CAnimatedMeshSceneNode(nullptr, -1, origin, identity, unit);
        break;
    case ESNT_MESH:
        node = new CMeshSceneNode(nullptr, -1, origin, identity, unit);
        break;
    case ESNT_LIGHT:
        node = new CLightSceneNode(true);
        break;
    case ESNT_EMPTY:
        node = new CEmptySceneNode(-1);
        break;
    case ESNT_PARTICLE_SYSTEM:
        node = new CParticleSystemSceneNode(true, -1, origin, core::vector3df(0, 0, 0), unit);
        break;
    case ESNT_DUMMY_TRANSFORMATION:
        node = new CDummyTransformationSceneNode(-1);
        break;
    case ESNT_CAMERA_ORBIT:
        // Only the animator is made here; leaving node null and cameraControl set sends both
        // controlled cameras through the shared code after the switch.
        cameraControl = new CSceneNodeAnimatorCameraOrbit(CursorControl, -1500.0f, 200.0f, 1500.0f);
        break;
    case ESNT_CAMERA_FPS:
        cameraControl = new CSceneNodeAnimatorCameraFPS(CursorControl, 100.0f, 500.0f, 0.0f,
                                                        nullptr, 0, false);
        break;
    case ESNT_CAMERA:
        break;
    default:
        // The shadow-volume code of the table and every code outside it: nothing is created.
        return nullptr;
    }
    if (type == ESNT_CAMERA || cameraControl) {
        // The camera sits at the origin and looks along +z, towards (0, 0, 100).
        CCameraSceneNode* camera = new CCameraSceneNode(-1, origin, core::vector3df(0, 0, 100), false);
        if (cameraControl) {
            // The camera takes its own reference before the creation reference is dropped; the
            // other way round, the animator would be destroyed before it was attached.
            camera->addAnimator(cameraControl);
            cameraControl->drop();
        }
        // Creating any of the three camera types switches the scene to the new camera, replacing
        // the one active before.
        if (Manager)
            Manager->setActiveCamera(camera);
        node = camera;
    }
    // With a parent, the child list keeps the node alive and the returned pointer is only
    // borrowed. Without one, the caller receives the creation reference and must drop it.
    if (parent) {
        parent->addChild(node);
        node->drop();
    }
    return node;
}

} // namespace scene
} // namespace vantry
