// Shadow volumes over arbitrary meshes: a mesh buffer of any positions and any 16-bit indices
// (out-of-range ones included), one point or directional light and any volume type; the node
// builds its volumes twice (slots reused) and writes them as shadow-volume files in both byte
// orders.
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ShadowVolumeFuzz.h"

using namespace vantry;

OV_FUZZ_INIT(fuzz_shadow_volume)
{
    init();
    return 0;
}

// Decodes the input into positions, indices, a light and a volume type, builds a one-buffer mesh
// from them, hangs a shadow node for it in a scene, then updates and saves that node. Input the
// decoder refuses ends the run before any engine object is made.
OV_FUZZ_TARGET(fuzz_shadow_volume)
{
    fuzzing::SShadowInput in;
    if (!fuzzing::decodeShadowInput(data, size, in))
        return 0;
    // The false adopts the reference that new already gave. The driver is declared before the
    // manager, so it is released after it.
    intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);

    // Three floats make a vertex and an incomplete last one is not counted: 8 floats give 2
    // vertices.
    const u32 vertices = u32(in.Positions.size() / 3);
    // The three spare zeroed floats keep the array non-empty when there are no positions; the size
    // given to the buffer leaves them out.
    f32* positions = new f32[in.Positions.size() + 3]();
    if (!in.Positions.empty())
        std::memcpy(positions, in.Positions.data(), in.Positions.size() * 4);
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC,
                                               u32(in.Positions.size() * 4), positions, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(vertices);
    u16* indices = new u16[in.Indices.size() + 1]();
    if (!in.Indices.empty())
        std::memcpy(indices, in.Indices.data(), in.Indices.size() * 2);
    intrusive_ptr<video::IBuffer> index = driver->createBuffer(
        video::EBT_INDEX, video::EBU_STATIC, u32(in.Indices.size() * 2), indices, true);
    intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
    // Indices are passed on as they came, neither held below the vertex count nor cut to whole
    // triangles here, so the node meets both cases.
    mesh->addMeshBuffer(intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(
                            streams, video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0,
                                                             u32(in.Indices.size()), 0, vertices,
                                                             video::EIT_16BIT), 0)),
                        nullptr, nullptr);

    scene::ISceneNode* parent = new scene::CEmptySceneNode(-1);
    manager->getRootSceneNode()->addChild(parent);
    // Gives up the creating reference; the tree now holds the node, and parent stays usable below
    // only because of that.
    parent->drop();
    auto* shadow = new scene::CShadowVolumeSceneNode(driver.get(), mesh, -1,
                                                     scene::E_SHADOW_VOLUME_TYPE(in.Type), 3.0f);
    parent->addChild(shadow);
    shadow->drop();

    intrusive_ptr<video::CLight> light = video::CLight::allocate(nullptr);
    core::CMatrix4<f32> m;
    m.setTranslation(core::vector3df(in.Light[0], in.Light[1], in.Light[2]));
    light->setAbsoluteTransformation(m);
    // The same number picks volume type and light kind: odd types get a directional light, even
    // ones a point light.
    light->Type = (in.Type & 1) ? u16(video::ELT_DIRECTIONAL) : u16(video::ELT_POINT);
    if (light->Type == video::ELT_DIRECTIONAL) {
        // The light's three numbers now also fill elements 8 to 10; the translation set above
        // stays in the matrix, so it has to be applied again.
        m[8] = in.Light[0], m[9] = in.Light[1], m[10] = in.Light[2];
        light->setAbsoluteTransformation(m);
    }
    driver->addDynamicLight(light);
    shadow->updateShadowVolumes();
    // Nothing changed since the first call, so this one meets volumes already built for the same
    // light.
    shadow->updateShadowVolumes();
    for (os::E_ENDIAN endian : {os::E_ENDIAN(0), os::EE_BIG}) {
        intrusive_ptr<io::CMemoryWriteFile> out(new io::CMemoryWriteFile(), false);
        shadow->save(out.get(), true, core::CMatrix4<f32>(), endian);
    }
    driver->deleteAllDynamicLights();
    return 0;
}
