// The scene-graph picture: the geometry creator's cube, plane, sphere, cone, cylinder and arrow,
// each in a mesh node with a checker texture made in code, lit by one dynamic point light node
// and drawn by the scene manager's drawAll on the OpenGL ES driver. The material is built in
// code (a lit-texture shader of the demo's own) so the picture needs no effects file. Shared
// by the ovscenedemo tool and the GL test that probes the picture. Header-only.
#pragma once

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SRenderPass.h"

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

struct SProbe
{
    const char* What;
    int X, Y;
    enum EKind
    {
        Lit,       // bright: the light faces it
        Dark,      // ambient only: the face turns away from the light
        Texels,    // both checker colours appear in the 24 x 24 square around the point
        Background // the clear colour exactly
    } Kind;
};

const SProbe Probes[] = {
    {"lit cube face", 690, 325, SProbe::Lit},   // the cube's front face, turned to the light
    {"dark cube face", 630, 320, SProbe::Dark}, // its side face, turned away: ambient only
    {"checker texels", 680, 320, SProbe::Texels},
    {"background", 20, 20, SProbe::Background},
};

class CSceneDemo
{
public:
    explicit CSceneDemo(video::COpenGLES2Driver* driver) : Driver(driver) {}
    ~CSceneDemo()
    {
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
        Manager.reset();
    }

    // False when the shader, the material, the texture or a shape could not be made.
    bool build()
    {
        if (!makeMaterial() || !makeChecker())
            return false;
        Manager.reset(new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr), false);
        scene::ISceneNode* root = Manager->getRootSceneNode();

        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 5, -11),
                                                   core::vector3df(0, 0.5f, 0), false);
        camera->setAspectRatio(float(ScreenWidth) / float(ScreenHeight));
        root->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);

        // One point light up and to the left of the camera: faces towards -x and -z are lit,
        // faces towards +x are in the dark.
        auto* light = new scene::CLightSceneNode(-1, LightPosition, video::SColorf(1.f, 1.f, 1.f, 1.f),
                                                 200.0f);
        root->addChild(light);
        light->drop();
        Light = light;

        const video::SColor white(255, 255, 255, 255);
        const video::SColor grey(255, 200, 200, 200);
        const u32 all = 0xFFFFFFFF;
        return add(scene::createPlaneMesh(all, Driver, 20.0f, white), core::vector3df(0, -1, 2)) &&
               add(scene::createCubeMesh(all, Driver, 2.0f), CubePosition) &&
               add(scene::createSphereMesh(all, Driver, 1.2f, 24, 24), core::vector3df(0, 0.2f, 0)) &&
               add(scene::createCylinderMesh(all, Driver, 0.9f, 2.5f, 24, white, true, 0.0f),
                   core::vector3df(4.5f, -1, 0)) &&
               add(scene::createConeMesh(all, Driver, 1.0f, 2.5f, 24, white, grey, 0.0f),
                   core::vector3df(-2.5f, -1, 4)) &&
               add(scene::createArrowMesh(all, Driver, 12, 12, 3.0f, 2.0f, 0.2f, 0.5f, white, white),
                   core::vector3df(2.5f, -1, 4));
    }

    // One frame through drawAll: animate, clear, draw, present.
    void draw()
    {
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(ClearColour);
        Driver->clearBuffers(3);
        Manager->drawAll(Manager->getRootSceneNode());
        Driver->endScene(true);
    }

    // A hidden light node is not registered, so the driver gets no dynamic light.
    void setLightVisible(bool visible) { Light->setVisible(visible); }

    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    const core::vector3df LightPosition{-8.0f, 6.0f, -6.0f};
    const core::vector3df CubePosition{-4.5f, 0.0f, 0.0f};

private:
    bool makeMaterial()
    {
        video::CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        intrusive_ptr<video::IShader> shader(m->createShader(
            "scenedemo/litTexture",
            m->createShaderCodeFromText("scenedemo/v", VertexShader, video::EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("scenedemo/f", FragmentShader, video::EGSCT_FRAGMENT, nullptr)));
        if (!shader)
            return false;
        video::CMaterialRendererManager& r = *Driver->getMaterialRendererManager();
        video::detail::renderpass::SRenderState state;
        video::detail::material::SRenderState materialState;
        r.beginMaterialRenderer("scenedemo/litTexture", true);
        r.beginTechnique("main", true);
        r.addRenderPass(intrusive_ptr<const video::IShader>(shader), state, materialState);
        r.endTechnique(true, 0);
        const u16 id = r.endMaterialRenderer();
        if (!r.get(id))
            return false;
        Material = video::CMaterial::allocate(r.get(id), "scenedemo/checker", 0);
        TextureParameter = r.get(id)->getParameterID(video::ESPT_TEXTURE, 0);
        return Material && TextureParameter != 0xFFFF;
    }

    bool makeChecker()
    {
        const int size = 64;
        intrusive_ptr<video::CImage> image = Driver->getTextureManager()->createImage(
            video::EPF_R8G8B8A8, core::dimension2d<int>(size, size));
        if (!image || !image->getData())
            return false;
        u8* p = image->getData();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, p += 4) {
                const video::SColor& c = ((x / 8 + y / 8) % 2) ? CheckerB : CheckerA;
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
            }
        // A texture name without an extension is reported as unknown: name it like a file.
        intrusive_ptr<video::ITexture> texture =
            Driver->getTextureManager()->addTexture("scenedemo/checker.rgba", image, false, video::ETL_LINEAR);
        if (!texture)
            return false;
        Material->setParameter(TextureParameter, 0, texture);
        return true;
    }

    bool add(const intrusive_ptr<scene::CMesh>& mesh, const core::vector3df& position)
    {
        if (!mesh)
            return false;
        for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
            intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(i);
            mesh->setMaterial(i, Material,
                              video::CMaterialVertexAttributeMap::allocate(
                                  Material->getMaterialRenderer(),
                                  intrusive_ptr<const video::CVertexStreams>(buffer->getVertexStreams())));
        }
        auto* node = new scene::CMeshSceneNode(mesh, -1, position, core::quaternion(),
                                               core::vector3df(1, 1, 1));
        Manager->getRootSceneNode()->addChild(node);
        node->drop();
        return true;
    }

    video::COpenGLES2Driver* Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    intrusive_ptr<video::CMaterial> Material;
    u16 TextureParameter = 0xFFFF;
    scene::CLightSceneNode* Light = nullptr; // owned by the scene
};

// The pixel of an RGB screenshot (top row first).
inline const u8* pixel(const intrusive_ptr<video::CImage>& shot, int x, int y)
{
    return shot->getData() + std::size_t(y) * shot->getPitch() + std::size_t(x) * 3;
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
        bool orange = false, pale = false;
        for (int y = std::max(p.Y - 12, 0); y < std::min(p.Y + 12, ScreenHeight); ++y)
            for (int x = std::max(p.X - 12, 0); x < std::min(p.X + 12, ScreenWidth); ++x) {
                const u8* q = pixel(shot, x, y);
                orange = orange || (q[0] > 120 && q[0] - q[2] > 60);
                pale = pale || (q[0] > 120 && q[0] - q[2] < 30);
            }
        return orange && pale;
    }
    case SProbe::Background:
        return px[0] == ClearColour.r && px[1] == ClearColour.g && px[2] == ClearColour.b;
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
