#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>

#include "engine/video/CMaterialRendererManager.h"
#include "game/objects/ComponentRecords.h"
#include "tools/modelfile/lib/DefaultEffects.h"

namespace sampledata {

namespace {

std::shared_ptr<CComponentBase> MissionBase()
{
    auto b = std::make_shared<CComponentBase>();
    b->m_id = -1;
    b->m_scale[0] = b->m_scale[1] = b->m_scale[2] = 1.0f;
    b->m_visible = true;
    return b;
}

} // namespace

std::vector<golfile::STemplate> MissionTemplates()
{
    using golfile::MakeRecord;
    auto health = std::static_pointer_cast<CComponentHealth>(MakeRecord(13));
    health->m_maxHealth = MissionPlayerHealth;
    health->m_minHurtDuration = 200;
    auto playerBase = std::static_pointer_cast<CComponentPlayerBaseComponent>(MakeRecord(31));
    playerBase->m_regenRate = 0.0f;
    auto onFoot = std::static_pointer_cast<CComponentPlayerComponent>(MakeRecord(32));
    onFoot->m_speedFactorA = 1.0f;
    onFoot->m_speedFactorB = 1.0f;
    onFoot->m_jumpHeight = 1.0f;
    onFoot->m_gravity = 0.1f;  // 9.8 units per second squared: the levels' units are metres
    onFoot->m_maxSafeFall = 5.0f;
    auto control = std::static_pointer_cast<CComponentPlayerControl>(MakeRecord(43));
    control->m_lookSensitivityX = 100;
    control->m_lookSensitivityY = 100;
    // Dragging on the screen turns the view (layouts 4, 5 and 8): half a degree per pixel.
    control->m_look2SensitivityX = 0.4f;
    control->m_look2SensitivityY = 0.4f;
    // A stick pushed all the way walks about 7 units (metres) a second.
    control->m_moveFactor = 1;
    control->m_strafeFactor = 1;

    // The body the collision world moves: a person in a level of 3-unit doorways.
    auto body = std::static_pointer_cast<CComponentActorsCollision>(MakeRecord(11));
    body->m_radius = 0.4f;
    body->m_height = 1.8f;

    // A trigger's volume: the unit box, scaled by each trigger's record.
    auto unitBox = std::static_pointer_cast<CComponentBuiltinBox>(MakeRecord(105));
    unitBox->m_size[0] = unitBox->m_size[1] = unitBox->m_size[2] = 1.0f;

    std::vector<golfile::STemplate> t(5);
    t[0].id = 15;
    t[0].name = "player";
    t[0].components = {{0, true, MissionBase()}, {11, true, body}, {13, true, health}, {31, true, playerBase},
                       {32, true, onFoot}, {43, true, control}};
    t[1].id = 6;
    t[1].name = "camera";
    auto cameraMesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    cameraMesh->m_fileName = "camera.bdae";
    t[1].components = {{0, true, MissionBase()}, {1, true, cameraMesh}};
    t[2].id = MissionTriggerTemplate;
    t[2].name = "trigger";
    t[2].components = {{5, false, nullptr}, {105, true, unitBox}};
    t[3].id = MissionFloorTemplate;
    t[3].name = "floor";
    t[3].components = {{0, false, nullptr}, {9, false, nullptr}};
    t[4].id = MissionRoomTemplate;
    t[4].name = "room";
    t[4].components = {{0, false, nullptr}, {1, false, nullptr}, {9, false, nullptr}};
    return t;
}

ov::modelfile::SModelDesc MissionCameraModel()
{
    ov::modelfile::SModelDesc d;
    ov::modelfile::SCameraDesc camera;
    camera.id = "eye";
    camera.fov = 60;
    camera.aspect = 1024.0f / 600.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 400.0f;
    d.cameras.push_back(camera);
    ov::modelfile::SNodeDesc node;
    node.id = node.name = "gameCamera";
    node.instances.push_back({1u, "#eye"});
    // A camera looks along its -z: turned a quarter about x it looks along +y, the way a
    // player of yaw 0 faces.
    node.rotation[0] = -0.70710678f;
    node.rotation[3] = 0.70710678f;
    d.nodes = {node};
    return d;
}

ov::modelfile::SModelDesc MissionRoomModel()
{
    namespace mf = ov::modelfile;
    std::vector<float> positions;
    mf::SVertexSourceDesc colours;
    colours.valueType = 1;  // unsigned bytes
    colours.components = 4;
    std::vector<uint32_t> indices;
    // A quad of four corners in one flat colour, both windings so that no culling hides it.
    auto quad = [&](std::initializer_list<float> corners, std::initializer_list<uint8_t> rgb) {
        const uint32_t first = uint32_t(positions.size() / 3);
        positions.insert(positions.end(), corners);
        for (int i = 0; i < 4; ++i) {
            colours.bytes.insert(colours.bytes.end(), rgb);
            colours.bytes.push_back(255);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
            indices.push_back(first + i);
    };
    // Half the room's length (x, along the row of rooms) and depth (y).
    const float h = 10.0f;
    const float depth = 15.0f;
    const float top = 4.0f;
    const float door = 2.0f;  // half the doorway's width
    const float lintel = 3.0f;
    quad({-h, -depth, 0, h, -depth, 0, h, depth, 0, -h, depth, 0}, {96, 96, 104});                 // floor
    quad({-h, -depth, top, -h, depth, top, h, depth, top, h, -depth, top}, {52, 52, 60});           // ceiling
    quad({-h, -depth, 0, -h, -depth, top, h, -depth, top, h, -depth, 0}, {176, 150, 110});         // wall at -y
    quad({-h, depth, 0, h, depth, 0, h, depth, top, -h, depth, top}, {176, 150, 110});             // wall at +y
    // The walls across x stand 2.5 cm inside the room: the next room's wall stands in the same
    // plane, and two coplanar walls would flicker through each other; 5 cm apart, the nearer
    // one wins at any distance a level shows.
    const float endWall = h - 0.025f;
    for (float x : {-endWall, endWall}) {
        const uint8_t r = x > 0 ? 200 : 70;  // the far wall (+x) warm, the near one cool
        const uint8_t b = x > 0 ? 60 : 170;
        quad({x, -depth, 0, x, -door, 0, x, -door, top, x, -depth, top}, {r, 110, b});
        quad({x, door, 0, x, depth, 0, x, depth, top, x, door, top}, {r, 110, b});
        quad({x, -door, lintel, x, door, lintel, x, door, top, x, -door, top}, {r, 110, b});
    }
    mf::SGeometryDesc g;
    g.id = "roomShell";
    g.sources.push_back(mf::SourceF32(positions, 3));
    g.sources.push_back(colours);
    mf::SMeshBufferDesc buffer;
    buffer.position = 0;
    buffer.color[0] = 1;
    buffer.indices = indices;
    g.buffers.push_back(buffer);
    const float box[6] = {-h, -depth, 0, h, depth, top};
    std::copy(box, box + 6, g.box);

    mf::SModelDesc d;
    d.geometries.push_back(g);
    mf::SMaterialDesc material;
    material.id = "matRoom";
    material.externalEffectFile = "DefaultEffects.bdae";
    material.effectReference = "#" + mf::BuiltInTypeNames()[size_t(vantry::video::EMT_UNLIT_NON_TEXTURED)];
    d.materials.push_back(material);
    mf::SMeshInstanceDesc instance;
    instance.type = 3;
    instance.reference = "#roomShell";
    mf::SInstanceMaterialDesc m;
    m.reference = "#matRoom";
    m.materialIndex = 0;
    instance.materials.push_back(m);
    mf::SNodeDesc node;
    node.id = node.name = "room";
    node.meshInstances.push_back(instance);
    d.nodes = {node};
    return d;
}

} // namespace sampledata
