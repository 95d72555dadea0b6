// The scene-graph picture: the geometry creator's cube, sphere, cone, cylinder and arrow in mesh
// nodes with a checker texture made in code, standing on a heightmap terrain under a sky box,
// with billboards, a text label in the GUI's built-in font and one dynamic point light. The
// cube is an animated-mesh node with a stencil shadow volume child: its shadow falls on the
// terrain. Shapes and terrain use a lit-texture shader of the demo's own; sky box, billboards
// and shadows use the built-in effects, so the demo runs inside a device in a folder holding
// "DefaultEffects.bdae" and "ShadowVolume.bdae" (prepareEffects writes them). Shared by the
// ovscenedemo tool and the GL test that probes the picture. Header-only.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CSkyBoxSceneNode.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/CTextSceneNode.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SRenderPass.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace scenedemo {

using namespace vantry;

const video::SColor ClearColour(30, 40, 70, 255);
// The checker's two colours: cells of 8 x 8 texels on a 64 x 64 texture.
const video::SColor CheckerA(240, 150, 40, 255);
const video::SColor CheckerB(250, 245, 235, 255);
const int ScreenWidth = 1024, ScreenHeight = 600;

// The lit-texture shader: the texel times (ambient + diffuse of light 0). The light's position
// comes from the light node through the driver's dynamic-light slot; the normal is taken to
// world space by the inverse transposed world matrix.
const char* const VertexShader =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec2 texcoord0;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 World;\n"
    "uniform mat4 WorldInverseTransposed;\n"
    "varying vec3 vNormal;\n"
    "varying vec3 vWorld;\n"
    "varying vec2 vUV;\n"
    "void main() {\n"
    "  gl_Position = WorldViewProjection * position;\n"
    "  vWorld = (World * position).xyz;\n"
    "  vNormal = (WorldInverseTransposed * vec4(normal, 0.0)).xyz;\n"
    "  vUV = texcoord0;\n"
    "}\n";
const char* const FragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D diffuseMap;\n"
    "uniform vec4 Light0Position;\n"
    "uniform vec4 Light0DiffuseColor;\n"
    "varying vec3 vNormal;\n"
    "varying vec3 vWorld;\n"
    "varying vec2 vUV;\n"
    "void main() {\n"
    "  vec3 toLight = normalize(Light0Position.xyz - vWorld);\n"
    "  float d = max(dot(normalize(vNormal), toLight), 0.0);\n"
    "  vec3 light = vec3(0.12) + d * Light0DiffuseColor.rgb;\n"
    "  gl_FragColor = vec4(texture2D(diffuseMap, vUV).rgb * light, 1.0);\n"
    "}\n";

// The terrain's normals point down with its winding: its shader turns them up.
inline std::string terrainFragmentShader()
{
    std::string f = FragmentShader;
    const std::string from = "normalize(vNormal)";
    f.replace(f.find(from), from.size(), "normalize(-vNormal)");
    return f;
}

const video::SColor SkyTop(70, 120, 215, 255);
const video::SColor SkyHorizon(170, 205, 240, 255);
const video::SColor GrassA(70, 150, 60, 255);
const video::SColor GrassB(95, 175, 70, 255);

struct SProbe
{
    const char* What;
    int X, Y;
    enum EKind
    {
        Lit,      // bright: the light faces it
        Dark,     // ambient only: the face turns away from the light
        Texels,   // both checker colours appear in the 24 x 24 square around the point
        Sky,      // the sky box's blue, not the clear colour
        Grass,    // lit terrain: green and bright
        Shadowed, // terrain in the cube's stencil shadow: green, darkened
        Billboard,// a yellow billboard texel in the 16 x 16 square around the point
        Label     // a white text pixel in the 48 x 16 box around the point
    } Kind;
};

const SProbe Probes[] = {
    {"lit cube face", 690, 325, SProbe::Lit},   // the cube's front face, turned to the light
    {"dark cube face", 630, 320, SProbe::Dark}, // its side face, turned away: ambient only
    {"checker texels", 680, 320, SProbe::Texels},
    {"sky", 20, 20, SProbe::Sky},
    {"lit terrain", 900, 500, SProbe::Grass},
    {"shadowed terrain", 600, 330, SProbe::Shadowed}, // behind the cube, away from the light
    {"billboard", 408, 195, SProbe::Billboard},
    {"label", 676, 241, SProbe::Label},
};

// Writes the effects files (and their shaders) the demo's built-in materials read into folder.
inline bool prepareEffects(const std::string& folder, std::string& error)
{
    return ov::modelfile::WriteBuiltInEffects(folder, error);
}

class CSceneDemo
{
public:
    // device: an OpenGL ES device with a stencil buffer, made in the effects folder.
    explicit CSceneDemo(IDevice* device)
        : Device(device), Driver(static_cast<video::COpenGLES2Driver*>(device->getVideoDriver())),
          Manager(device->getSceneManager())
    {
    }
    ~CSceneDemo()
    {
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
        Manager = nullptr;
    }

    // False when a shader, material, texture, shape or the terrain could not be made.
    bool build()
    {
        if (!Driver || !Manager)
            return false;
        Material = makeMaterial("scenedemo/litTexture", FragmentShader, true);
        TerrainMaterial = makeMaterial("scenedemo/terrain", terrainFragmentShader().c_str(), false);
        if (!Material || !TerrainMaterial)
            return false;
        if (!setTexture(Material, makeTexture("scenedemo/checker.rgba", 64, [](int x, int y) {
                return ((x / 8 + y / 8) % 2) ? CheckerB : CheckerA;
            })))
            return false;
        if (!setTexture(TerrainMaterial, makeTexture("scenedemo/grass.rgba", 64, [](int x, int y) {
                return ((x * 7 + y * 13) % 5) < 2 ? GrassA : GrassB;
            })))
            return false;
        scene::ISceneNode* root = Manager->getRootSceneNode();

        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 5, -11),
                                                   core::vector3df(0, 0.5f, 0), false);
        camera->setAspectRatio(float(ScreenWidth) / float(ScreenHeight));
        camera->setFarValue(500.0f);
        root->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);

        // One point light up and to the left of the camera: faces towards -x and -z are lit,
        // faces towards +x are in the dark, and the cube's shadow falls towards +x, +z.
        auto* light = new scene::CLightSceneNode(-1, LightPosition, video::SColorf(1.f, 1.f, 1.f, 1.f),
                                                 200.0f);
        root->addChild(light);
        light->drop();
        Light = light;

        const video::SColor white(255, 255, 255, 255);
        const video::SColor grey(255, 200, 200, 200);
        const u32 all = 0xFFFFFFFF;
        return addSky() && addTerrain() && addShadowCaster() &&
               add(scene::createSphereMesh(all, Driver, 1.2f, 24, 24), core::vector3df(0, 0.2f, 0)) &&
               add(scene::createCylinderMesh(all, Driver, 0.9f, 2.5f, 24, white, true, 0.0f),
                   core::vector3df(4.5f, -1, 0)) &&
               add(scene::createConeMesh(all, Driver, 1.0f, 2.5f, 24, white, grey, 0.0f),
                   core::vector3df(-2.5f, -1, 4)) &&
               add(scene::createArrowMesh(all, Driver, 12, 12, 3.0f, 2.0f, 0.2f, 0.5f, white, white),
                   core::vector3df(2.5f, -1, 4)) &&
               addBillboards() && addLabel();
    }

    // One frame through drawAll: animate, clear, draw, present.
    void draw()
    {
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(ClearColour);
        Driver->clearBuffers(7);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
    }

    // A hidden light node is not registered, so the driver gets no dynamic light.
    void setLightVisible(bool visible) { Light->setVisible(visible); }
    // Without its shadow child the cube casts no shadow.
    void setShadowVisible(bool visible) { Shadow->setVisible(visible); }

    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    const core::vector3df LightPosition{-8.0f, 6.0f, -6.0f};
    const core::vector3df CubePosition{-4.5f, 0.0f, 0.0f};

private:
    intrusive_ptr<video::CMaterial> makeMaterial(const char* name, const char* fragment, bool cull)
    {
        video::CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        const std::string base(name);
        intrusive_ptr<video::IShader> shader(m->createShader(
            name,
            m->createShaderCodeFromText((base + "/v").c_str(), VertexShader, video::EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText((base + "/f").c_str(), fragment, video::EGSCT_FRAGMENT, nullptr)));
        if (!shader)
            return nullptr;
        video::CMaterialRendererManager& r = *Driver->getMaterialRendererManager();
        video::detail::renderpass::SRenderState state;
        if (!cull)
            state.setCullFaceEnable(0);
        video::detail::material::SRenderState materialState;
        r.beginMaterialRenderer(name, true);
        r.beginTechnique("main", true);
        r.addRenderPass(intrusive_ptr<const video::IShader>(shader), state, materialState);
        r.endTechnique(true, 0);
        const u16 id = r.endMaterialRenderer();
        if (!r.get(id))
            return nullptr;
        return video::CMaterial::allocate(r.get(id), name, 0);
    }

    template <class Texel>
    intrusive_ptr<video::ITexture> makeTexture(const char* name, int size, Texel texel, bool alpha = false)
    {
        intrusive_ptr<video::CImage> image = Driver->getTextureManager()->createImage(
            video::EPF_R8G8B8A8, core::dimension2d<int>(size, size));
        if (!image || !image->getData())
            return nullptr;
        u8* p = image->getData();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, p += 4) {
                const video::SColor c = texel(x, y);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha ? c.a : 255;
            }
        // A texture name without an extension is reported as unknown: name it like a file.
        return Driver->getTextureManager()->addTexture(name, image, false, video::ETL_LINEAR);
    }

    static bool setTexture(const intrusive_ptr<video::CMaterial>& material,
                           const intrusive_ptr<video::ITexture>& texture)
    {
        const u16 parameter = material && material->getMaterialRenderer()
                                  ? material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0)
                                  : u16(0xFFFF);
        if (!texture || parameter == 0xFFFF)
            return false;
        material->setParameter(parameter, 0, texture);
        return true;
    }

    void setMaterials(scene::CMesh& mesh, const intrusive_ptr<video::CMaterial>& material)
    {
        for (u32 i = 0; i < mesh.getMeshBufferCount(); ++i) {
            intrusive_ptr<scene::CMeshBuffer> buffer = mesh.getMeshBuffer(i);
            mesh.setMaterial(i, material,
                             video::CMaterialVertexAttributeMap::allocate(
                                 material->getMaterialRenderer(),
                                 intrusive_ptr<const video::CVertexStreams>(buffer->getVertexStreams())));
        }
    }

    bool add(const intrusive_ptr<scene::CMesh>& mesh, const core::vector3df& position)
    {
        if (!mesh)
            return false;
        setMaterials(*mesh, Material);
        auto* node = new scene::CMeshSceneNode(mesh, -1, position, core::quaternion(),
                                               core::vector3df(1, 1, 1));
        Manager->getRootSceneNode()->addChild(node);
        node->drop();
        return true;
    }

    // Six faces of a vertical gradient from the horizon's pale blue to the zenith's blue.
    bool addSky()
    {
        const auto gradient = [](f32 top, f32 bottom) {
            return [top, bottom](int, int y) {
                const f32 t = top + (bottom - top) * f32(y) / 31.0f;
                return SkyTop.getInterpolated(SkyHorizon, 1.0f - t);
            };
        };
        intrusive_ptr<video::ITexture> side = makeTexture("scenedemo/skyside.rgba", 32, gradient(0.0f, 1.0f));
        intrusive_ptr<video::ITexture> top = makeTexture("scenedemo/skytop.rgba", 32, gradient(0.0f, 0.0f));
        intrusive_ptr<video::ITexture> bottom = makeTexture("scenedemo/skybottom.rgba", 32, gradient(1.0f, 1.0f));
        if (!side || !top || !bottom)
            return false;
        auto* sky = new scene::CSkyBoxSceneNode(Driver, top, bottom, side, side, side, side, -1);
        Manager->getRootSceneNode()->addChild(sky);
        sky->drop();
        return sky->getMaterial(0) != nullptr;
    }

    // A 65 x 65 heightmap (a TGA made here, read through the image loaders): flat where the
    // shapes stand, rising into hills at the back.
    bool addTerrain()
    {
        ov::tools::STGAFile tga;
        tga.Width = 65;
        tga.Height = 65;
        tga.Descriptor = 0x20;
        for (int row = 0; row < 65; ++row)
            for (int column = 0; column < 65; ++column) {
                // Image rows become grid columns, running along +Z.
                const f32 back = std::max(0.0f, f32(row - 38) / 26.0f);
                const f32 wave = 0.5f + 0.5f * std::sin(f32(column) * 0.35f);
                const u8 grey = u8(std::min(255.0f, 255.0f * back * back * (0.6f + 0.4f * wave)));
                tga.Data.insert(tga.Data.end(), {grey, grey, grey});
            }
        const ov::tools::ImageBytes bytes = ov::tools::writeTGA(tga);
        intrusive_ptr<io::CMemoryReadFile> file(
            new io::CMemoryReadFile(const_cast<u8*>(bytes.data()), long(bytes.size()), "scenedemo/hills.tga", false),
            false);
        const u32 mask = video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL;
        auto* terrain = new scene::CTerrainSceneNode(nullptr, -1, mask, 4, scene::ETPS_17,
                                                     core::vector3df(-16, -1, -10), core::quaternion(),
                                                     core::vector3df(0.5f, 0.04f, 0.5f));
        Manager->getRootSceneNode()->addChild(terrain);
        terrain->drop();
        if (!terrain->loadHeightMap(file.get(), video::SColor(255, 255, 255, 255), 1))
            return false;
        terrain->scaleTexture(8, 0);
        terrain->setMaterial(TerrainMaterial);
        Terrain = terrain;
        return true;
    }

    // The cube as an animated mesh of one frame, so that it can own a stencil shadow child.
    bool addShadowCaster()
    {
        intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0xFFFFFFFF, Driver, 2.0f);
        if (!cube)
            return false;
        setMaterials(*cube, Material);
        intrusive_ptr<scene::SAnimatedMesh> animated = adopt(new scene::SAnimatedMesh());
        animated->addMesh(cube);
        animated->recalculateBoundingBox();
        auto* node = new scene::CAnimatedMeshSceneNode(animated, -1, CubePosition, core::quaternion(),
                                                       core::vector3df(1, 1, 1));
        Manager->getRootSceneNode()->addChild(node);
        node->drop();
        Shadow = node->addShadowVolumeSceneNode(nullptr, -1, false, 10.0f);
        return Shadow != nullptr && scene::IShadowVolumeSceneNode::Material != nullptr;
    }

    // Round yellow sprites with soft edges, drawn with the built-in texture-alpha material.
    bool addBillboards()
    {
        const intrusive_ptr<video::ITexture> sprite =
            makeTexture("scenedemo/sprite.rgba", 32, [](int x, int y) {
                const f32 dx = f32(x) - 15.5f, dy = f32(y) - 15.5f;
                const f32 r = std::sqrt(dx * dx + dy * dy) / 15.5f;
                const u8 a = u8(r >= 1.0f ? 0 : 255.0f * std::min(1.0f, (1.0f - r) * 3.0f));
                return video::SColor(255, 220, 40, a);
            }, true);
        video::CMaterialRendererManager& r = *Driver->getMaterialRendererManager();
        intrusive_ptr<video::CMaterial> material =
            r.createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING);
        if (!sprite || !setTexture(material, sprite))
            return false;
        const core::vector3df places[] = {{1.5f, 3.4f, 2.0f}, {3.4f, 3.0f, 3.0f}, {5.0f, 3.6f, 5.0f}};
        for (const core::vector3df& at : places) {
            auto* b = new scene::CBillboardSceneNode(Driver, -1, at, core::dimension2d<f32>(1.2f, 1.2f),
                                                     video::SColor(255, 255, 255, 255),
                                                     video::SColor(255, 255, 255, 255));
            b->setMaterial(material);
            Manager->getRootSceneNode()->addChild(b);
            b->drop();
        }
        return true;
    }

    // A label above the cube in the GUI's built-in font.
    bool addLabel()
    {
        gui::IGUIFont* font = Device->getGUIEnvironment() ? Device->getGUIEnvironment()->getBuiltInFont() : nullptr;
        if (!font)
            return false;
        auto* label = new scene::CTextSceneNode(-1, font, Manager->getSceneCollisionManager(),
                                                CubePosition + core::vector3df(0, 2.2f, 0), L"shadow caster",
                                                video::SColor(255, 255, 255, 255));
        Manager->getRootSceneNode()->addChild(label);
        label->drop();
        return true;
    }

    IDevice* Device;
    video::COpenGLES2Driver* Driver;
    scene::CSceneManager* Manager;
    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<video::CMaterial> TerrainMaterial;
    scene::CLightSceneNode* Light = nullptr;          // owned by the scene
    scene::IShadowVolumeSceneNode* Shadow = nullptr;  // owned by the cube node
    scene::CTerrainSceneNode* Terrain = nullptr;      // owned by the scene
};

// The pixel of an RGB screenshot (top row first).
inline const u8* pixel(const intrusive_ptr<video::CImage>& shot, int x, int y)
{
    return shot->getData() + std::size_t(y) * shot->getPitch() + std::size_t(x) * 3;
}

// Whether a pixel in the w x h box centred on the probe satisfies test.
template <class Test>
inline bool anyNear(const intrusive_ptr<video::CImage>& shot, const SProbe& p, int w, int h, Test test)
{
    for (int y = std::max(p.Y - h / 2, 0); y < std::min(p.Y + h / 2, ScreenHeight); ++y)
        for (int x = std::max(p.X - w / 2, 0); x < std::min(p.X + w / 2, ScreenWidth); ++x)
            if (test(pixel(shot, x, y)))
                return true;
    return false;
}

inline bool passes(const intrusive_ptr<video::CImage>& shot, const SProbe& p)
{
    const u8* px = pixel(shot, p.X, p.Y);
    const int sum = px[0] + px[1] + px[2];
    switch (p.Kind) {
    case SProbe::Lit: return sum > 300;
    case SProbe::Dark:
        return sum > 0 && sum < 120 &&
               !(px[0] == ClearColour.r && px[1] == ClearColour.g && px[2] == ClearColour.b);
    case SProbe::Texels: {
        // Both checker hues, lit: an orange texel (red well above blue) and a pale one (blue
        // close to red).
        const bool orange = anyNear(shot, p, 24, 24, [](const u8* q) { return q[0] > 120 && q[0] - q[2] > 60; });
        const bool pale = anyNear(shot, p, 24, 24, [](const u8* q) { return q[0] > 120 && q[0] - q[2] < 30; });
        return orange && pale;
    }
    case SProbe::Sky:
        return px[2] > 180 && px[2] > px[0] + 40 &&
               !(px[0] == ClearColour.r && px[1] == ClearColour.g && px[2] == ClearColour.b);
    case SProbe::Grass: return px[1] > 110 && px[1] > px[0] + 30 && px[1] > px[2] + 30;
    case SProbe::Shadowed: return px[1] >= px[0] && px[1] >= px[2] && px[1] > 8 && px[1] < 70;
    case SProbe::Billboard:
        return anyNear(shot, p, 16, 16, [](const u8* q) { return q[0] > 200 && q[1] > 160 && q[2] < 110; });
    case SProbe::Label:
        return anyNear(shot, p, 48, 16, [](const u8* q) { return q[0] > 225 && q[1] > 225 && q[2] > 225; });
    }
    return false;
}

// Checks every probe; returns the names of those that fail, each with its pixel.
inline std::string failedProbes(const intrusive_ptr<video::CImage>& shot)
{
    std::string failed;
    for (const SProbe& p : Probes)
        if (!passes(shot, p)) {
            const u8* px = pixel(shot, p.X, p.Y);
            failed += std::string(failed.empty() ? "" : ", ") + p.What + " (" + std::to_string(px[0]) +
                      " " + std::to_string(px[1]) + " " + std::to_string(px[2]) + ")";
        }
    return failed;
}

} // namespace scenedemo
