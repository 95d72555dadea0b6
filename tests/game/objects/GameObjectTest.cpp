// The game-objects library and its patch: a library typed by hand from the file's tables, the
// same built by the writer library, patches that apply and patches that must be refused, and
// objects built from templates with per-instance records.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SRenderPass.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CCustomLightSceneNode.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/objectsdemo/ObjectModels.h"
#include "tools/objectsdemo/ObjectsScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vantry;
using vantry::core::vector3df;

namespace {

// Two templates typed byte by byte from the library's tables:
//   "crate" (id 10): no references, a template-only base record;
//   "lamp" (id 20): references 10, a template-only light record.
// Offsets: header 16 bytes, "crate" at 16 (62 bytes), "lamp" at 78 (41 bytes).
SBytes HandLibrary()
{
    SBytes b;
    b.i16(0x474F).i16(3).i32(2).i32(16).i32(78);
    // crate
    b.i32(10).i32(0).i16(1).str("crate").i16(0).i16(1);
    b.i32(4711).f32(1).f32(2).f32(3).f32(0).f32(0).f32(90).f32(1).f32(1).f32(1).b8(true);
    // lamp
    b.i32(20).i32(1).i32(10).i16(1).str("lamp").i16(10).i16(1);
    b.i32(2).u8(255).u8(128).u8(0).u8(255).b8(true).f32(50).f32(100);
    return b;
}

// Byte offsets inside the "lamp" entry: its record starts at 24 (id, reference count, one
// reference, component count, "lamp", one list entry); kind 24, colour 28, flag 32, ranges 33
// and 37.
const uint16_t kLampRange1 = 33;
const uint16_t kLampRange2 = 37;

std::vector<unsigned char> FloatBytes(float f)
{
    SBytes b;
    b.f32(f);
    return b.m_bytes;
}

const CComponentLight* Light(CGameObjectManager& m, int id)
{
    return dynamic_cast<const CComponentLight*>(m.GetComponentTemplateFromObject(id, 10));
}

std::unique_ptr<CGameObjectManager> Load(const std::vector<unsigned char>& library,
                                         const std::vector<unsigned char>* patch = nullptr)
{
    return std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), patch);
}

} // namespace

TEST(ObjectLibrary, HandTypedLibraryReadsAndMatchesTheWriter)
{
    const SBytes hand = HandLibrary();
    auto m = Load(hand.m_bytes);
    EXPECT_EQ(2, m->GetObjectsCount());
    EXPECT_EQ(20, m->GetTemplateIdFromName("lamp"));
    EXPECT_EQ("crate", m->GetTemplateNameFromId(10));
    EXPECT_EQ(-1, m->GetTemplateIdFromName("barrel"));
    EXPECT_EQ("", m->GetTemplateNameFromId(30));
    EXPECT_EQ(std::vector<int>({10}), m->GetObjectReferencesTemplateFromObject(20));
    const auto* base = dynamic_cast<const CComponentBase*>(m->GetComponentTemplateFromObject(10, 0));
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(4711, base->m_id);
    EXPECT_EQ(90.0f, base->m_rotation[2]);
    const CComponentLight* light = Light(*m, 20);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(128, light->m_color[1]);
    EXPECT_EQ(50.0f, light->m_range1);
    EXPECT_EQ(100.0f, light->m_range2);

    // The writer lays the same templates out byte for byte.
    auto baseRecord = std::make_shared<CComponentBase>(*base);
    auto lightRecord = std::make_shared<CComponentLight>(*light);
    const std::vector<golfile::STemplate> templates = {
        {10, "crate", {}, {{0, true, baseRecord}}},
        {20, "lamp", {10}, {{10, true, lightRecord}}},
    };
    EXPECT_EQ(hand.m_bytes, golfile::WriteLibrary(templates));
}

TEST(ObjectLibrary, WrongMagicOrVersionLeavesTheManagerEmpty)
{
    for (int field : {0, 1}) {
        SBytes b = HandLibrary();
        b.m_bytes[field == 0 ? 1 : 3] ^= 0x01;  // "GN" instead of "GO"; version 2
        auto m = Load(b.m_bytes);
        EXPECT_EQ(0, m->GetObjectsCount()) << field;
        std::unique_ptr<CGameObject> o(m->CreateObjectFromLibrary(20, nullptr));
        EXPECT_TRUE(o->GetComponents().empty());
    }
}

TEST(ObjectLibrary, TemplatesThatDoNotReadAreDroppedAndTheRestStays)
{
    auto light = std::make_shared<CComponentLight>();
    light->m_range1 = 7.0f;
    auto runScript = std::make_shared<CComponentRunScript>();
    runScript->m_script = "x = 1";
    // 200 is no type id; a record list cut short by the next template's bytes cannot be told
    // from data, so the first bad template is a type id out of range, the second a string whose
    // length passes the end of the file.
    std::vector<golfile::STemplate> templates = {
        {1, "bad type", {}, {{0, true, nullptr}, {200, true, nullptr}}},
        {2, "good", {}, {{10, true, light}}},
        {3, "cut", {}, {{17, true, runScript}}},
    };
    std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
    bytes.resize(bytes.size() - 6);  // the script's text and the timer are cut off
    auto m = Load(bytes);
    EXPECT_EQ(2, m->GetDroppedTemplateCount());
    EXPECT_EQ(-1, m->GetTemplateIdFromName("bad type"));
    EXPECT_EQ(-1, m->GetTemplateIdFromName("cut"));
    ASSERT_NE(nullptr, Light(*m, 2));
    EXPECT_EQ(7.0f, Light(*m, 2)->m_range1);
}

TEST(ObjectLibrary, PatchOfTheSecondTemplateLandsBeforeParsing)
{
    const SBytes hand = HandLibrary();
    const std::vector<unsigned char> patch = golfile::WritePatch({
        {99, {{0, {1, 2, 3, 4}, false}}},                  // no such template: consumed, nothing written
        {20, {{kLampRange1, FloatBytes(75.0f), false}}},  // found after the missing one
    });
    auto m = Load(hand.m_bytes, &patch);
    EXPECT_EQ(CGameObjectManager::PATCH_APPLIED, m->GetPatchResult());
    EXPECT_EQ(75.0f, Light(*m, 20)->m_range1);
    EXPECT_EQ(100.0f, Light(*m, 20)->m_range2);
}

TEST(ObjectLibrary, PatchEntriesAreFoundInOrderAndAfterAWrap)
{
    const SBytes hand = HandLibrary();
    // Base record of "crate": at 21 (id, reference count, component count, "crate", one list
    // entry); its id at 21, position x at 25.
    const uint16_t kCrateX = 25;
    for (bool lampFirst : {false, true}) {
        golfile::SPatchEntry crate{10, {{kCrateX, FloatBytes(-5.0f), false}}};
        golfile::SPatchEntry lamp{20, {{kLampRange2, FloatBytes(33.0f), true}}};  // byte-count form
        const std::vector<unsigned char> patch =
            golfile::WritePatch(lampFirst ? std::vector<golfile::SPatchEntry>{lamp, crate}
                                          : std::vector<golfile::SPatchEntry>{crate, lamp});
        auto m = Load(hand.m_bytes, &patch);
        const auto* base = dynamic_cast<const CComponentBase*>(m->GetComponentTemplateFromObject(10, 0));
        EXPECT_EQ(-5.0f, base->m_position[0]) << lampFirst;
        EXPECT_EQ(33.0f, Light(*m, 20)->m_range2) << lampFirst;
    }
}

TEST(ObjectLibrary, BadPatchesLeaveTheLibraryAsRead)
{
    const SBytes hand = HandLibrary();
    struct SCase
    {
        const char* what;
        std::vector<golfile::SPatchEntry> entries;
        bool corruptCrc;
        CGameObjectManager::EPatchResult result;
    };
    const std::vector<unsigned char> four = {0, 0, 0, 9};
    const SCase cases[] = {
        {"past the template's end", {{20, {{kLampRange2 + 2, four, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"past the library image", {{20, {{16000, four, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"into the next template", {{10, {{60, four, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"the template id", {{20, {{0, four, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"the reference count", {{20, {{4, four, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"the name's length", {{20, {{14, {0, 9}, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"the name's text", {{20, {{17, {'x'}, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"the component list", {{20, {{20, {0, 17}, false}}}}, false, CGameObjectManager::PATCH_REJECTED},
        {"a good write, then a bad one", {{20, {{kLampRange1, FloatBytes(1.0f), false}, {14, {0, 9}, false}}}},
         false, CGameObjectManager::PATCH_REJECTED},
        {"a wrong check value", {{20, {{kLampRange1, FloatBytes(1.0f), false}}}}, true, CGameObjectManager::PATCH_NONE},
    };
    for (const SCase& c : cases) {
        const std::vector<unsigned char> patch = golfile::WritePatch(c.entries, {}, true, c.corruptCrc);
        auto m = Load(hand.m_bytes, &patch);
        EXPECT_EQ(c.result, m->GetPatchResult()) << c.what;
        EXPECT_EQ(2, m->GetObjectsCount()) << c.what;
        EXPECT_EQ(20, m->GetTemplateIdFromName("lamp")) << c.what;
        EXPECT_EQ(50.0f, Light(*m, 20)->m_range1) << c.what;
        EXPECT_EQ(100.0f, Light(*m, 20)->m_range2) << c.what;
    }
}

TEST(ObjectLibrary, PatchNeverReachesScriptText)
{
    auto runScript = std::make_shared<CComponentRunScript>();
    runScript->m_script = "a = 1";
    runScript->m_timerPeriod = 100;
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{5, "scripted", {}, {{17, true, runScript}}}});
    // The entry: id, references, count, "scripted" (10), list (4) = 24; the script's length at
    // 24, its text at 26, the timer at 31.
    const auto script = [](const CGameObjectManager& m) {
        return dynamic_cast<const CComponentRunScript*>(
            const_cast<CGameObjectManager&>(m).GetComponentTemplateFromObject(5, 17));
    };
    const std::vector<unsigned char> text = golfile::WritePatch({{5, {{26, {'o', 's'}, false}}}});
    auto refused = Load(library, &text);
    EXPECT_EQ(CGameObjectManager::PATCH_REJECTED, refused->GetPatchResult());
    EXPECT_EQ("a = 1", script(*refused)->m_script);
    const std::vector<unsigned char> timer = golfile::WritePatch({{5, {{31, {0, 0, 0, 50}, false}}}});
    auto applied = Load(library, &timer);
    EXPECT_EQ(CGameObjectManager::PATCH_APPLIED, applied->GetPatchResult());
    EXPECT_EQ(50, script(*applied)->m_timerPeriod);
    EXPECT_EQ("a = 1", script(*applied)->m_script);
}

TEST(ObjectLibrary, ObjectsApplyTypesInAscendingOrderWhateverTheFileOrder)
{
    auto mesh = std::make_shared<CComponentMesh>();
    // The library lists 35, 0, 1; the level stream holds the records as the object applies
    // them: 0, 1, 35.
    const std::vector<unsigned char> library = golfile::WriteLibrary(
        {{40, "soldier", {}, {{35, false, nullptr}, {0, false, nullptr}, {1, false, mesh}}}});
    auto m = Load(library);
    CComponentBase base;
    base.m_id = 812;
    base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 2.0f;
    base.m_visible = true;
    CComponentMesh placed;
    placed.m_fileName = "soldier_b.bdae";
    CComponentSkin_Config skin;
    skin.m_textureParameter = "Diffuse";
    const std::vector<unsigned char> instance = golfile::WriteInstance({{0, &base}, {1, &placed}, {35, &skin}});
    CMemoryStream stream(instance.data(), static_cast<unsigned int>(instance.size()), false);
    std::unique_ptr<CGameObject> o(m->CreateObject(40, &stream, nullptr));
    ASSERT_NE(nullptr, o);
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(instance.size(), stream.m_position);
    EXPECT_EQ(812, o->GetID());
    EXPECT_TRUE(o->m_ownsBaseRecord);
    ASSERT_NE(nullptr, o->m_meshRecord);
    EXPECT_EQ("soldier_b.bdae", o->m_meshRecord->m_fileName);
    EXPECT_TRUE(o->m_ownsMeshRecord);
}

TEST(ObjectLibrary, TemplateOnlyBaseIsSharedAndPrivateBaseIsOwned)
{
    const SBytes hand = HandLibrary();
    auto m = Load(hand.m_bytes);
    std::unique_ptr<CGameObject> shared(m->CreateObject(10, nullptr, nullptr));
    EXPECT_EQ(m->GetComponentTemplateFromObject(10, 0), shared->m_baseRecord);
    EXPECT_FALSE(shared->m_ownsBaseRecord);
    EXPECT_EQ(4711, shared->GetID());
    shared.reset();  // must not free the library's record
    const auto* base = dynamic_cast<const CComponentBase*>(m->GetComponentTemplateFromObject(10, 0));
    EXPECT_EQ(4711, base->m_id);
}

TEST(ObjectLibrary, ConfigRecordsWithoutTheirComponentAreSkippedByWidth)
{
    auto spawn = std::make_shared<CComponentSpawnManager>();
    const std::vector<unsigned char> library = golfile::WriteLibrary({{50, "spawner", {}, {
        {0, false, nullptr}, {22, false, nullptr}, {24, false, nullptr}, {63, false, nullptr},
        {71, false, nullptr}, {74, false, spawn}, {90, false, nullptr}, {117, false, nullptr}}}});
    auto m = Load(library);
    // The per-instance stream typed by hand: base, the skipped widths, the spawn manager's own
    // record, the zones link, one cover point.
    SBytes s;
    s.i32(77).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).b8(true);
    s.u8(1).u8(2).i32(3);              // 22: uint8, uint8, int32
    s.u8(4).u8(5);                     // 24: uint8, uint8
    s.i32(6).i32(7).u8(8).u8(9);       // 63: int32, int32, uint8, uint8
    s.i32(10).u8(11);                  // 71: int32, uint8
    s.i32(2).i32(31).i32(32).i32(0).b8(true).b8(false);  // 74: two points, no waves, loop
    s.i32(1).i32(2).b8(false).i32(0).i32(0);              // 90
    s.i32(1).f32(1).f32(0).f32(0).f32(0).f32(0).f32(0).b8(true).b8(false);  // 117: a low cover
    CMemoryStream stream(s.m_bytes.data(), static_cast<unsigned int>(s.size()), false);
    CZone zone(3);
    std::unique_ptr<CGameObject> o(m->CreateObject(50, &stream, &zone));
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(s.size(), stream.m_position);
    EXPECT_EQ(77, o->GetID());
    auto* spawner = static_cast<CSpawnManager*>(o->GetComponent(CSpawnManager::TYPE));
    ASSERT_NE(nullptr, spawner);
    ASSERT_NE(nullptr, spawner->GetRecord());
    EXPECT_EQ(std::vector<int32_t>({31, 32}), spawner->GetRecord()->m_spawnPointIds);
    EXPECT_TRUE(spawner->GetRecord()->m_loop);
    ASSERT_EQ(1u, o->m_covers.size());
    EXPECT_TRUE(o->m_covers[0].low);  // the record's first flag: low; its second: not to vault over
    EXPECT_FALSE(o->m_covers[0].vault);
    EXPECT_EQ(&zone, o->GetZone());
    zone.UpdateAddRemoveLists();  // listed, as at the end of the level's load
    EXPECT_EQ(o.get(), zone.FindObject(77));
}

// The settings of a soldier (63) and a grunt (22) and a door's zones link (90) are the
// placement's, read from its stream even when the library marks them template-only and holds a
// record of its own: level files carry them for every placement. An object without the
// component that reads one skips its bytes all the same; the stream is read to the placement's
// end and no further.
TEST(ObjectLibrary, SettingsRecordsAreReadFromThePlacementEvenWhereTheLibraryKeepsThem)
{
    auto npcConfig = std::make_shared<CComponentNPC_Config>();
    npcConfig->m_weaponKind = 1;
    npcConfig->m_immobile = true;
    auto gruntConfig = std::make_shared<CComponentGruntAI_Config>();
    gruntConfig->m_canJump = true;
    gruntConfig->m_grenades = 3;
    auto link = std::make_shared<CComponentZonesLink>();
    link->m_zoneA = 1;
    link->m_zoneB = 2;
    const struct SCase
    {
        const char* what;
        int templateId;
        std::vector<golfile::SComponent> records;
    } cases[] = {
        {"soldier", 80, {{0, false, nullptr}, {62, true, nullptr}, {63, true, npcConfig}}},
        {"grunt", 81, {{0, false, nullptr}, {21, true, nullptr}, {22, true, gruntConfig}}},
        {"door", 83, {{0, false, nullptr}, {73, true, golfile::MakeRecord(73)}, {90, true, link}}},
        {"no component", 82, {{0, false, nullptr}, {22, true, gruntConfig}, {63, true, npcConfig}, {90, true, link}}},
    };
    std::vector<golfile::STemplate> templates;
    for (const SCase& c : cases)
        templates.push_back({c.templateId, c.what, {}, c.records});
    auto m = Load(golfile::WriteLibrary(templates));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SBytes s;
        s.i32(90).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).b8(true);
        for (const golfile::SComponent& r : c.records) {
            if (r.type == 22)
                s.u8(0).u8(0).i32(5);        // holds its facing: no; jumps: no; 5 grenades
            if (r.type == 63)
                s.i32(0).i32(2).u8(0).u8(1);  // no weapon, 2 grenades, free to move, guns
            if (r.type == 90)
                s.i32(5).i32(6).u8(1).i32(-1).i32(-1);  // zones 5 and 6
        }
        const std::size_t placement = s.size();
        s.i32(0).i32(0).i32(0);  // the next placement's bytes
        CMemoryStream stream(s.m_bytes.data(), static_cast<unsigned int>(s.size()), false);
        std::unique_ptr<CGameObject> o(m->CreateObject(c.templateId, &stream, nullptr));
        ASSERT_NE(nullptr, o);
        EXPECT_FALSE(stream.HasError());
        EXPECT_EQ(placement, stream.m_position);
        EXPECT_EQ(90, o->GetID());
        if (auto* npc = dynamic_cast<CNPCComponent*>(o->GetComponent(CNPCComponent::TYPE))) {
            EXPECT_FALSE(npc->IsImobile()) << "the library's record keeps it where it stands";
        }
        if (auto* grunt = dynamic_cast<CGruntAIComponent*>(o->GetComponent(CGruntAIComponent::TYPE))) {
            EXPECT_FALSE(grunt->GetConfig().m_canJump);
            EXPECT_EQ(5, grunt->GetConfig().m_grenades);
        }
        if (auto* door = dynamic_cast<CDoorAIComponent*>(o->GetComponent(CDoorAIComponent::TYPE))) {
            ASSERT_NE(nullptr, door->GetZonesLink());
            EXPECT_EQ(5, door->GetZonesLink()->m_zoneA);
            EXPECT_EQ(6, door->GetZonesLink()->m_zoneB);
        }
    }
}

// A placed object's cover points are turned by the object's whole rotation: their place and
// the way they face. An upright object turns them about the vertical axis only; one lying
// upside down (half a turn about X) faces them the other way along y.
TEST(ObjectLibrary, CoverPointsTurnWithTheWholeRotationOfTheirObject)
{
    struct SCase
    {
        const char* name;
        float rotation[3];
        float heading;          // the cover's, in object space
        float worldHeading;     // expected, degrees in (-180, 180]
        float x, y, z;          // expected world place of the point (1, 2, 0) at scale 2
    };
    const SCase cases[] = {
        {"unturned", {0, 0, 0}, 30, 30, 2, 4, 0},
        {"a quarter turn about the vertical", {0, 0, 90}, 30, 120, -4, 2, 0},
        {"upside down", {180, 0, 0}, 0, 180, 2, -4, 0},
        {"upside down, facing sideways", {180, 0, 0}, 90, 90, 2, -4, 0},
    };
    const std::vector<unsigned char> library = golfile::WriteLibrary({{70, "wall", {}, {
        {0, false, nullptr}, {117, false, nullptr}}}});
    auto m = Load(library);
    for (const SCase& c : cases) {
        SBytes s;
        s.i32(5).f32(100).f32(200).f32(300).f32(c.rotation[0]).f32(c.rotation[1]).f32(c.rotation[2]);
        s.f32(2).f32(2).f32(2).b8(true);
        s.i32(1).f32(1).f32(2).f32(0).f32(c.heading).f32(0).f32(0).b8(false).b8(false);
        CMemoryStream stream(s.m_bytes.data(), static_cast<unsigned int>(s.size()), false);
        std::unique_ptr<CGameObject> o(m->CreateObject(70, &stream, nullptr));
        ASSERT_NE(nullptr, o) << c.name;
        ASSERT_EQ(1u, o->m_covers.size()) << c.name;
        const CGameObject::SCover& cover = o->m_covers[0];
        float heading = std::fmod(cover.heading + 540.0f, 360.0f) - 180.0f;
        if (heading <= -179.99f)
            heading += 360.0f;
        EXPECT_NEAR(c.worldHeading, heading, 0.01f) << c.name;
        EXPECT_NEAR(100 + c.x, cover.position.X, 0.01f) << c.name;
        EXPECT_NEAR(200 + c.y, cover.position.Y, 0.01f) << c.name;
        EXPECT_NEAR(300 + c.z, cover.position.Z, 0.01f) << c.name;
    }
}

TEST(ObjectLibrary, ShortPerInstanceStreamGivesNoObject)
{
    const std::vector<unsigned char> library = golfile::WriteLibrary({{60, "prop", {}, {{0, false, nullptr}}}});
    auto m = Load(library);
    const std::vector<unsigned char> shortBase(10, 0);
    CMemoryStream stream(shortBase.data(), static_cast<unsigned int>(shortBase.size()), false);
    EXPECT_EQ(nullptr, m->CreateObject(60, &stream, nullptr));
    EXPECT_TRUE(stream.HasError());
}

TEST(ObjectLibrary, UnknownIdsAndNegativeIds)
{
    const SBytes hand = HandLibrary();
    auto m = Load(hand.m_bytes);
    EXPECT_EQ(nullptr, m->CreateObjectFromLibrary(-1, nullptr));
    EXPECT_EQ(nullptr, m->GetComponentTemplateFromObject(555, 0));
    EXPECT_EQ(3, m->GetObjectsCount());  // asking added an empty template
    EXPECT_TRUE(m->GetObjectReferencesTemplateFromObject(556).empty());
}

TEST(ObjectLibrary, PlacedObjectOfATemplateTheLibraryLacksIsRefused)
{
    // The camera's template is a library template like any other; an id the library lacks
    // gives no object (and is not added), whatever class it would make.
    auto base = std::make_shared<CComponentBase>();
    auto m = Load(golfile::WriteLibrary({{6, "camera", {}, {{0, true, base}}}}));
    std::unique_ptr<CGameObject> camera(m->CreateObject(6, nullptr, nullptr));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(6, camera->GetTemplateID());
    EXPECT_NE(nullptr, dynamic_cast<CGameCamera*>(camera.get()));

    const SBytes hand = HandLibrary();
    auto other = Load(hand.m_bytes);
    for (int id : {6, 555, -1}) {
        const unsigned char bytes[4] = {0, 0, 0, 1};
        CMemoryStream stream(bytes, sizeof bytes, false);
        EXPECT_EQ(nullptr, other->CreateObject(id, &stream, nullptr)) << id;
        EXPECT_EQ(0u, stream.m_position) << id;  // nothing of the level stream was taken
    }
    EXPECT_EQ(2, other->GetObjectsCount());
}

TEST(ObjectLibrary, WithoutAStreamEveryRecordIsTheLibrarys)
{
    // Per-instance entries (not template-only) of each kind CreateObject handles itself, and
    // of a component class that is not built: with no stream there is nothing to read them
    // from, so the object takes the library's records.
    struct SCase
    {
        int templateId;
        std::vector<int> types;
    };
    const SCase cases[] = {
        {70, {0}}, {71, {1}}, {72, {35}}, {73, {117}}, {74, {13}}, {75, {0, 1, 13, 35, 117}},
    };
    std::vector<golfile::STemplate> templates;
    for (const SCase& c : cases) {
        golfile::STemplate t{c.templateId, "t" + std::to_string(c.templateId), {}, {}};
        for (int type : c.types)
            t.components.push_back({type, false, nullptr});
        templates.push_back(t);
    }
    auto m = Load(golfile::WriteLibrary(templates));
    for (const SCase& c : cases) {
        std::unique_ptr<CGameObject> o(m->CreateObject(c.templateId, nullptr, nullptr));
        ASSERT_NE(nullptr, o) << c.templateId;
        EXPECT_EQ(c.templateId, o->GetTemplateID());
        if (o->m_baseRecord != nullptr) {
            EXPECT_EQ(m->GetComponentTemplateFromObject(c.templateId, 0), o->m_baseRecord) << c.templateId;
            EXPECT_FALSE(o->m_ownsBaseRecord) << c.templateId;
        }
    }
}

TEST(ObjectLibrary, ReloadReadsAnImageIntoTheRecordsHeld)
{
    auto light = std::make_shared<CComponentLight>();
    light->m_range1 = 1.0f;
    auto m = Load(golfile::WriteLibrary({{2, "l", {}, {{10, true, light}}}}));
    const IComponentBase* before = m->GetComponentTemplateFromObject(2, 10);
    light->m_range1 = 9.0f;
    std::vector<unsigned char> again = golfile::WriteLibrary({{2, "l", {}, {{10, true, light}}}});
    CMemoryStream stream(again.data(), static_cast<unsigned int>(again.size()), false);
    EXPECT_TRUE(m->Reload(&stream));
    EXPECT_EQ(before, m->GetComponentTemplateFromObject(2, 10));
    EXPECT_EQ(9.0f, Light(*m, 2)->m_range1);
}

TEST(ObjectLibrary, ReloadThatFailsPartWayKeepsThePreviousLibraryWhole)
{
    auto light = std::make_shared<CComponentLight>();
    light->m_range1 = 1.0f;
    auto m = Load(golfile::WriteLibrary({{2, "l", {}, {{10, true, light}}}, {3, "m", {}, {{10, true, light}}}}));
    light->m_range1 = 9.0f;
    // The first template reads; the second lists a type id out of range (read failures of
    // other kinds take the same road).
    std::vector<unsigned char> again = golfile::WriteLibrary(
        {{2, "renamed", {7}, {{10, true, light}}}, {3, "m", {}, {{10, true, light}, {200, true, nullptr}}}});
    CMemoryStream stream(again.data(), static_cast<unsigned int>(again.size()), false);
    EXPECT_FALSE(m->Reload(&stream));
    EXPECT_EQ(1.0f, Light(*m, 2)->m_range1);
    EXPECT_EQ(1.0f, Light(*m, 3)->m_range1);
    EXPECT_EQ(2, m->GetTemplateIdFromName("l"));
    EXPECT_EQ(-1, m->GetTemplateIdFromName("renamed"));
    EXPECT_TRUE(m->GetObjectReferencesTemplateFromObject(2).empty());
    EXPECT_EQ(nullptr, m->GetComponentTemplateFromObject(3, 200));
}

TEST(ObjectLibrary, LibraryObjectsGiveTheSkinRecordToTheirPlayerOrRemotePlayerComponent)
{
    struct SCase
    {
        const char* what;
        int taker;  // the component type that takes the skin record; -1 none
    };
    const SCase cases[] = {{"with a player component", PlayerComponent::TYPE},
                           {"with a remote player's component", RemotePlayerComponent::TYPE},
                           {"without either", -1}};
    for (const SCase& c : cases) {
        auto skin = std::make_shared<CComponentSkin_Config>();
        skin->m_textureParameter = "Diffuse";
        skin->m_skins.resize(2);
        std::vector<golfile::SComponent> components = {{35, false, skin}, {0, false, nullptr}};
        if (c.taker >= 0)
            components.push_back({c.taker, false, nullptr});
        auto m = Load(golfile::WriteLibrary({{40, "hero", {}, components}}));
        std::unique_ptr<CGameObject> o(m->CreateObjectFromLibrary(40, nullptr));
        ASSERT_NE(nullptr, o) << c.what;
        const CComponentSkin_Config* taken = nullptr;
        if (auto* player = dynamic_cast<PlayerComponent*>(o->GetComponent(PlayerComponent::TYPE)))
            taken = player->GetSkinConfig();
        if (auto* remote = dynamic_cast<RemotePlayerComponent*>(o->GetComponent(RemotePlayerComponent::TYPE))) {
            taken = remote->GetSkinConfig();
            // The remote player's skins come from its own list: an index past it is refused.
            remote->SetSkin(1);
            remote->SetSkin(2);
            EXPECT_EQ(1, remote->GetSkin()) << c.what;
        }
        if (c.taker < 0) {
            EXPECT_EQ(nullptr, taken) << c.what;
            continue;
        }
        const auto* library = dynamic_cast<const CComponentSkin_Config*>(m->GetComponentTemplateFromObject(40, 35));
        ASSERT_NE(nullptr, library) << c.what;
        ASSERT_NE(nullptr, taken) << c.what;
        EXPECT_NE(library, taken) << c.what << ": a copy, not the library's record";
        EXPECT_EQ("Diffuse", taken->m_textureParameter) << c.what;
    }
}

// A door whose zones link joins two rooms belongs to neither, wherever the level file places
// it: the level's load makes it a global object of the zones manager (which runs it while
// either room is seen), while an object without a link stays in the zone it is written in.
TEST(ObjectLibrary, ALinkedDoorWrittenInsideAZoneBecomesAGlobalObject)
{
    const std::vector<unsigned char> library = golfile::WriteLibrary(
        {{700, "door", {}, {{0, false, nullptr}, {73, true, nullptr}, {90, false, nullptr}}},
         {701, "crate", {}, {{0, false, nullptr}}}});
    CLevel level;
    level.SetObjectManager(
        std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
    auto base = [](int id) {
        CComponentBase b;
        b.m_id = id;
        b.m_scale[0] = b.m_scale[1] = b.m_scale[2] = 1.0f;
        b.m_visible = true;
        return b;
    };
    CComponentBase doorBase = base(900), unlinkedBase = base(901), crateBase = base(902);
    CComponentZonesLink link;
    link.m_zoneA = 1;
    link.m_zoneB = 2;
    CComponentZonesLink noLink;
    noLink.m_zoneA = 1;
    noLink.m_zoneB = -1;
    levelfile::SLevel file;
    levelfile::SZone& room = file.AddZone(1);
    room.block.push_back(levelfile::Object(700, {{0, &doorBase}, {90, &link}}));
    room.block.push_back(levelfile::Object(700, {{0, &unlinkedBase}, {90, &noLink}}));
    room.block.push_back(levelfile::Object(701, {{0, &crateBase}}));
    file.AddZone(2);
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    ASSERT_GT(level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "door.lvc"), 0);
    for (int step = 0; step < 100 && level.LoadStep(); ++step) {
    }
    CZonesManager* zones = level.GetZonesManager();
    zones->UpdateAddRemoveLists();
    CZone* first = zones->FindZone(1);
    ASSERT_NE(nullptr, first);

    CGameObject* door = zones->FindGlobalObject(900);
    ASSERT_NE(nullptr, door) << "the linked door is a global object";
    EXPECT_EQ(nullptr, door->GetZone());
    EXPECT_EQ(nullptr, first->FindObject(900));
    EXPECT_EQ(nullptr, zones->FindGlobalObject(901)) << "a door linked to one zone only stays in it";
    EXPECT_NE(nullptr, first->FindObject(901));
    EXPECT_NE(nullptr, first->FindObject(902));
}

// Game objects: component order and lookup, listeners, zone activation and bus relay,
// paralysis, checkpoints, transform, and the component factory's table.
namespace {

// A component that logs what its object does to it.
struct SProbe : IComponent
{
    SProbe(CGameObject* owner, int type, std::vector<std::string>* log, bool paralysable = true)
        : IComponent(type, owner), log(log), paralysable(paralysable)
    {
    }
    void Update(int dt) override { Log("update " + std::to_string(dt)); }
    void OnEvent(int type, const void*) override { Log("event " + std::to_string(type)); }
    void OnObjActivate() override { Log("activate"); }
    void OnObjDeactivate() override { Log("deactivate"); }
    bool CanBeParalyzed() override { return paralysable; }
    void SaveSave(CMemoryStream* s) override { s->WriteInt(value); }
    void SaveLoad(CMemoryStream* s) override { value = s->ReadInt(); }
    void Log(const std::string& what) { log->push_back(std::to_string(GetType()) + " " + what); }

    std::vector<std::string>* log;
    bool paralysable;
    int value = 0;
};

// Receives bus events.
struct SBusProbe : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override { types.push_back(event->m_type); }
    std::vector<unsigned int> types;
};

struct SBusEvent : IEvent
{
    explicit SBusEvent(unsigned int type) : IEvent(type) {}
    int GetSize() const override { return sizeof(*this); }
};

struct GameObjects : ::testing::Test
{
    GlobalEventManager global;
    std::vector<std::string> log;
};

} // namespace

TEST_F(GameObjects, BaseComponentDefaults)
{
    CGameObject o(1);
    struct SBare : IComponent
    {
        explicit SBare(CGameObject* owner) : IComponent(owner) {}
    };
    SBare* bare = new SBare(&o);
    o.AddComponent(bare);
    EXPECT_EQ(-1, bare->GetType());
    EXPECT_TRUE(bare->CanBeParalyzed());
    EXPECT_TRUE(bare->IsEnabled());
    EXPECT_EQ(nullptr, o.GetComponent(0));
    EXPECT_EQ(bare, o.GetComponent(-1));
}

// An object deletes its components one by one, each out of its list first: a component whose
// destructor looks another up by type finds it while it lives and nothing once it is deleted,
// whichever of the two was added first. (Pointers are compared before the look-up, so a list
// that still held a deleted component is seen without reading it.)
TEST(GameObjectLifetime, AComponentsDestructorFindsOnlyTheComponentsStillAlive)
{
    struct SLooker : IComponent
    {
        SLooker(CGameObject* owner, int type, int lookFor, std::vector<const IComponent*>* gone, std::vector<std::string>* seen)
            : IComponent(type, owner), lookFor(lookFor), gone(gone), seen(seen)
        {
        }
        ~SLooker() override
        {
            bool holdsDeleted = false;
            for (const IComponent* c : m_owner->GetComponents())
                holdsDeleted = holdsDeleted || std::find(gone->begin(), gone->end(), c) != gone->end();
            if (holdsDeleted)
                seen->push_back("a deleted component in the list");
            else
                seen->push_back(m_owner->GetComponent(lookFor) != nullptr ? "found" : "none");
            gone->push_back(this);
        }
        int lookFor;
        std::vector<const IComponent*>* gone;
        std::vector<std::string>* seen;
    };
    for (const bool healthFirst : {false, true}) {
        std::vector<const IComponent*> gone;
        std::vector<std::string> seen;
        {
            CGameObject o(1);
            if (healthFirst)
                o.AddComponent(new CHealthComponent(&o));
            o.AddComponent(new SLooker(&o, 90, 91, &gone, &seen));
            o.AddComponent(new SLooker(&o, 91, 90, &gone, &seen));
            o.AddComponent(new SLooker(&o, 92, CHealthComponent::TYPE, &gone, &seen));
            if (!healthFirst)
                o.AddComponent(new CHealthComponent(&o));
        }
        const std::vector<std::string> expected = {"found", "none", healthFirst ? "none" : "found"};
        EXPECT_EQ(expected, seen) << healthFirst;
    }
}

TEST_F(GameObjects, UpdateGoesInListOrderAndSkipsDisabledComponents)
{
    CGameObject o(1);
    o.AddComponent(new SProbe(&o, 5, &log));
    SProbe* second = new SProbe(&o, 5, &log);
    o.AddComponent(second);
    SProbe* off = new SProbe(&o, 9, &log);
    o.AddComponent(off);
    off->Enable(false);
    EXPECT_EQ(o.GetComponents()[0], o.GetComponent(5));  // the first of two
    o.Update(33);
    EXPECT_EQ(std::vector<std::string>({"5 update 33", "5 update 33"}), log);
    EXPECT_EQ(33, o.m_time);
    log.clear();
    o.Enable(false);
    o.Update(33);
    EXPECT_TRUE(log.empty() || log.back().find("update") == std::string::npos);
}

TEST_F(GameObjects, AtMostEightListenersOneOfEachType)
{
    CGameObject o(1);
    std::vector<SProbe*> probes;
    for (int type = 10; type < 19; ++type) {
        probes.push_back(new SProbe(&o, type, &log));
        o.AddComponent(probes.back());
        o.AddListener(probes.back());
    }
    SProbe* sameType = new SProbe(&o, 10, &log);
    o.AddComponent(sameType);
    o.AddListener(sameType);
    EXPECT_EQ(8, o.GetListenerCount());
    o.OnEvent(16, nullptr);
    EXPECT_EQ(8u, log.size());
    EXPECT_EQ("10 event 16", log.front());
    EXPECT_EQ("17 event 16", log.back());
    // Removing the second moves the last into its slot.
    o.RemoveListener(probes[1]);
    EXPECT_EQ(7, o.GetListenerCount());
    EXPECT_EQ(probes[7], o.GetListener(1));
    log.clear();
    probes[2]->Enable(false);
    o.OnEvent(19, nullptr);
    EXPECT_EQ(std::vector<std::string>({"10 event 19", "17 event 19", "13 event 19", "14 event 19",
                                        "15 event 19", "16 event 19"}),
              log);
}

TEST_F(GameObjects, ActivationFollowsTheZone)
{
    CZone zone(1);
    CGameObject o(1);
    o.AddComponent(new SProbe(&o, 5, &log));
    SProbe* listener = new SProbe(&o, 6, &log);
    o.AddComponent(listener);
    o.AddListener(listener);
    o.Enable(false);
    o.SetZone(&zone);
    zone.UpdateAddRemoveLists();  // listed, as after the zone's next update
    log.clear();
    // Enabled in a zone whose activity count is 0: event 24, no activation.
    o.Enable(true);
    EXPECT_EQ(std::vector<std::string>({"6 event 24"}), log);
    EXPECT_FALSE(o.IsActive());
    log.clear();
    zone.RegisterActive();
    zone.Update(0);  // event 21 on every object of the zone, before it updates them
    EXPECT_TRUE(o.IsActive());
    EXPECT_EQ(std::vector<std::string>({"5 activate", "6 activate", "6 event 21", "5 update 0", "6 update 0"}), log);
    log.clear();
    // Disabled in an active zone: 22 then 24.
    o.Enable(false);
    EXPECT_FALSE(o.IsActive());
    EXPECT_EQ(std::vector<std::string>({"5 deactivate", "6 deactivate", "6 event 22", "6 event 24"}), log);
    log.clear();
    // A hidden object does not activate on 21.
    o.SetVisible(false);
    zone.UnregisterActive();
    zone.Update(0);
    zone.RegisterActive();
    zone.Update(0);
    EXPECT_FALSE(o.IsActive());
}

TEST_F(GameObjects, BusSubscriptionsMoveFromGlobalToZoneAndLeaveOnSetZoneNull)
{
    CZone zone(1);
    CGameObject o(1);
    SBusProbe receiver;
    o.attach(70, &receiver);
    o.UpdateEvents(0);  // the object subscribes itself on the global bus
    global.UpdateEvents(0);
    global.raiseAsync(SBusEvent(70));
    EXPECT_EQ(std::vector<unsigned int>({70}), receiver.types);
    o.SetZone(&zone);  // moves to the zone's bus
    global.UpdateEvents(0);
    zone.UpdateEvents(0);
    global.raiseAsync(SBusEvent(70));
    zone.raiseAsync(SBusEvent(70));
    EXPECT_EQ(std::vector<unsigned int>({70, 70}), receiver.types);
    o.Enable(false);  // a disabled object relays nothing
    zone.raiseAsync(SBusEvent(70));
    EXPECT_EQ(2u, receiver.types.size());
    o.Enable(true);
    o.SetZone(nullptr);  // detached everywhere
    zone.UpdateEvents(0);
    zone.raiseAsync(SBusEvent(70));
    global.raiseAsync(SBusEvent(70));
    EXPECT_EQ(2u, receiver.types.size());
    EXPECT_EQ(nullptr, zone.FindObject(1));
}

TEST_F(GameObjects, PlayerObjectsStayOutOfZoneListsAndCheckpointOnZoneChange)
{
    CZone a(1), b(2);
    CGameObject player(1);
    auto* pc = new PlayerComponent(&player);
    player.AddComponent(pc);
    SProbe* listener = new SProbe(&player, 7, &log);
    player.AddComponent(listener);
    player.AddListener(listener);
    EXPECT_TRUE(player.IsPlayer());
    player.SetZone(&a);
    EXPECT_EQ(nullptr, a.FindObject(1));
    player.ChangeZone(&b);
    EXPECT_EQ(&b, player.GetZone());
    EXPECT_EQ(nullptr, b.FindObject(1));
    EXPECT_EQ(std::vector<std::string>({"7 event 20"}), log);
    EXPECT_EQ(1, pc->m_checkpointCount);
    EXPECT_EQ(&b, pc->m_checkpointZone);
}

TEST_F(GameObjects, MovingThroughAPortalChangesZone)
{
    CZone a(1), b(2);
    CZonePortal portal(5);
    portal.m_zoneA = &a;
    portal.m_zoneB = &b;
    portal.m_normal = vantry::core::vector3df(1, 0, 0);
    portal.m_distance = 10.0f;
    portal.m_box = vantry::core::aabbox3df(9.9f, -5, 0, 10.1f, 5, 10);
    // The opening: y from -5 to 5, z from 0 to 10 in the plane x = 10.
    portal.m_corners[0] = vantry::core::vector3df(10, 5, 10);
    portal.m_corners[1] = vantry::core::vector3df(10, -5, 10);
    portal.m_corners[2] = vantry::core::vector3df(10, -5, 0);
    portal.m_corners[3] = vantry::core::vector3df(10, 5, 0);
    a.AddPortal(&portal);
    b.AddPortal(&portal);
    CGameObject o(3);
    o.SetZone(&a);
    o.SetPosition(vantry::core::vector3df(5, 0, 1));
    EXPECT_EQ(&a, o.GetZone());
    o.SetPosition(vantry::core::vector3df(15, 20, 1));  // crosses the plane beside the opening
    EXPECT_EQ(&a, o.GetZone());
    o.SetPosition(vantry::core::vector3df(5, 0, 1));
    o.SetPosition(vantry::core::vector3df(15, 0, 1));
    EXPECT_EQ(&b, o.GetZone());
    a.UpdateAddRemoveLists();  // the zones' lists change at their next update
    b.UpdateAddRemoveLists();
    ASSERT_NE(nullptr, b.FindObject(3));
    EXPECT_EQ(o.GetID(), b.FindObject(3)->GetID());
    EXPECT_EQ(nullptr, a.FindObject(3));
}

TEST_F(GameObjects, RepeatedParalysisIsReleasedWhole)
{
    CGameObject o(1);
    SProbe* a = new SProbe(&o, 5, &log);
    SProbe* b = new SProbe(&o, 6, &log);
    SProbe* immune = new SProbe(&o, 7, &log, false);
    o.AddComponent(a);
    o.AddComponent(b);
    o.AddComponent(immune);
    SBusProbe bus;
    global.attach(45, &bus);
    global.attach(46, &bus);
    global.UpdateEvents(0);
    o.ParalyzeComponents(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(immune->IsEnabled());
    b->Enable(true);  // something switched one back on; a second hit paralyses it again
    o.ParalyzeComponents(false);
    o.ParalyzeComponents(true);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(o.m_paralyzedTypes.empty());
    global.UpdateEvents(0);
    EXPECT_EQ(std::vector<unsigned int>({45, 45, 46}), bus.types);
}

TEST_F(GameObjects, CheckpointSkipsComponentsTheObjectLacks)
{
    CGameObject saved(1);
    SProbe* parts[3] = {new SProbe(&saved, 5, &log), new SProbe(&saved, 6, &log), new SProbe(&saved, 7, &log)};
    for (int i = 0; i < 3; ++i) {
        parts[i]->value = 100 + i;
        saved.AddComponent(parts[i]);
    }
    saved.SetPosition(vantry::core::vector3df(1, 2, 3));
    saved.Enable(false);
    CMemoryStream stream(64);
    ASSERT_TRUE(saved.SaveSave(&stream));

    CGameObject loaded(1);
    SProbe* first = new SProbe(&loaded, 5, &log);
    SProbe* third = new SProbe(&loaded, 7, &log);
    loaded.AddComponent(first);
    loaded.AddComponent(third);
    stream.m_position = 0;
    ASSERT_TRUE(loaded.SaveLoad(&stream));
    EXPECT_EQ(100, first->value);
    EXPECT_EQ(102, third->value);
    EXPECT_FALSE(loaded.IsEnabled());
    EXPECT_EQ(vantry::core::vector3df(0, 0, 0), loaded.GetPosition());  // only 37373737 keeps it

    // A dead object is never enabled by a load.
    CMemoryStream on(16);
    CGameObject alive(2);
    alive.SaveSave(&on);
    CGameObject dead(2);
    dead.SetDead(true);
    dead.Enable(false);
    on.m_position = 0;
    EXPECT_TRUE(dead.SaveLoad(&on));
    EXPECT_FALSE(dead.IsEnabled());
}

TEST_F(GameObjects, TheOneSavedPositionAndTruncatedCheckpoints)
{
    CGameObject o(CGameObject::SAVED_POSITION_ID);
    o.SetPosition(vantry::core::vector3df(4, 5, 6));
    o.AddComponent(new SProbe(&o, 5, &log));
    CMemoryStream stream(64);
    o.SaveSave(&stream);
    CGameObject back(CGameObject::SAVED_POSITION_ID);
    SProbe* p = new SProbe(&back, 5, &log);
    back.AddComponent(p);
    stream.m_position = 0;
    EXPECT_TRUE(back.SaveLoad(&stream));
    EXPECT_EQ(vantry::core::vector3df(4, 5, 6), back.GetPosition());
    EXPECT_EQ(back.GetPosition(), back.m_oldPosition);
    // Every shorter prefix fails cleanly.
    for (int n = 0; n < stream.m_size; ++n) {
        CMemoryStream cut(stream.m_buffer, static_cast<unsigned int>(n), false);
        EXPECT_FALSE(back.SaveLoad(&cut)) << n;
    }
}

TEST(ObjectTransform, EulerAnglesAndQuaternionsAgree)
{
    struct SCase
    {
        vantry::core::vector3df degrees;
        vantry::core::vector3df back;  // angles in (-180, 180]
    };
    const SCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},      {{0, 0, 90}, {0, 0, 90}},      {{0, 0, 180}, {0, 0, 180}},
        {{0, 0, 270}, {0, 0, -90}},  {{30, 0, 0}, {30, 0, 0}},      {{0, 45, 0}, {0, 45, 0}},
        {{10, 20, 30}, {10, 20, 30}}, {{-30, 0, 200}, {-30, 0, -160}},
    };
    for (const SCase& c : cases) {
        CGameObject o(1);
        o.SetRotation(c.degrees);
        vantry::core::quaternion q;
        o.GetQuaternionRotation(q);
        // The axes are the images of the unit vectors under the rotation.
        const vantry::core::vector3df x = q * vantry::core::vector3df(1, 0, 0);
        EXPECT_NEAR(x.X, o.m_axisX.X, 1e-5f);
        EXPECT_NEAR(x.Y, o.m_axisX.Y, 1e-5f);
        EXPECT_NEAR(x.Z, o.m_axisX.Z, 1e-5f);
        CGameObject p(2);
        p.SetRotationQauternion(q);
        EXPECT_NEAR(c.back.X, p.GetRotation().X, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(c.back.Y, p.GetRotation().Y, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(c.back.Z, p.GetRotation().Z, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(o.m_axisY.X, p.m_axisY.X, 1e-5f);
        EXPECT_NEAR(o.m_axisY.Y, p.m_axisY.Y, 1e-5f);
    }
}

TEST(ObjectTransform, YawTurnsOnlyZAndOrientationGivesPositiveAngles)
{
    CGameObject o(1);
    o.SetRotation(vantry::core::vector3df(10, 20, 30));
    o.RotateYaw(90);
    EXPECT_EQ(vantry::core::vector3df(10, 20, 120), o.GetRotation());
    // A forward of -x with z up: yaw of 90 degrees one way or the other, in [0, 360).
    CGameObject p(2);
    p.SetOrientation(vantry::core::vector3df(-2, 0, 0), vantry::core::vector3df(0, 0, 1));
    EXPECT_NEAR(1.0f, p.m_axisY.getLength(), 1e-6f);
    for (float a : {p.GetRotation().X, p.GetRotation().Y, p.GetRotation().Z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    EXPECT_NEAR(90.0f, p.GetRotation().Z, 1e-3f);
    // A zero direction keeps the forward axis.
    p.SetOrientation(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(0, 0, 1));
    EXPECT_NEAR(-1.0f, p.m_axisY.X, 1e-6f);
}

// A step back hands the object its own old position: the object goes back there, and the
// spot it left becomes the old one, through SetPosition and SetPositionInternal alike.
TEST(ObjectTransform, SettingTheOldPositionItselfStepsBack)
{
    const vantry::core::vector3df from(10, 20, 30), to(15, 20, 30);
    for (bool internal : {false, true}) {
        CGameObject o(1);
        o.SetPosition(from);
        o.SetPosition(to);
        ASSERT_EQ(from, o.m_oldPosition);
        if (internal)
            o.SetPositionInternal(o.m_oldPosition);
        else
            o.SetPosition(o.m_oldPosition);
        EXPECT_EQ(from, o.GetPosition()) << (internal ? "internal" : "with the node");
        EXPECT_EQ(to, o.m_oldPosition) << (internal ? "internal" : "with the node");
    }
}

TEST(ComponentFactory, TableOfTypeIds)
{
    const int withClass[] = {5,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 25, 26,
                             27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 44, 45,
                             46, 50, 51, 52, 53, 54, 55, 56, 58, 59, 61, 62, 64, 65, 69, 70, 73,
                             74, 75, 76, 77, 78, 79, 80, 81, 91, 94, 95, 96, 97, 105, 106, 107, 112};
    ASSERT_EQ(68u, sizeof(withClass) / sizeof(withClass[0]));
    // The factory hands out its whole table, in order, for the records of the classes a run met.
    EXPECT_EQ(std::vector<int>(std::begin(withClass), std::end(withClass)), CComponentFactory::GetComponentTypes());
    std::vector<bool> listed(119, false);
    for (int t : withClass)
        listed[static_cast<std::size_t>(t)] = true;
    int dummy = 0;
    for (int type = -1; type <= 118; ++type) {
        CGameObject owner(1);
        const bool hasClass = type >= 0 && listed[static_cast<std::size_t>(type)];
        EXPECT_EQ(hasClass, CComponentFactory::GetComponentClassName(type) != nullptr) << type;
        IComponent* c = CComponentFactory::CreateComponent(type, &owner, &dummy);
        if (!hasClass) {
            EXPECT_EQ(nullptr, c) << type;
            continue;
        }
        ASSERT_NE(nullptr, c) << type;
        EXPECT_EQ(type, c->GetType());
        EXPECT_EQ(&dummy, c->GetTemplate());
        EXPECT_EQ(&owner, c->GetOwner());
        owner.AddComponent(c);
        EXPECT_EQ(type == 32, owner.IsPlayer());
    }
    CGameObject owner(1);
    IComponent* c = CComponentFactory::CreateComponent(12, &owner, nullptr);
    EXPECT_EQ(nullptr, c->GetTemplate());
    delete c;
}

TEST(UpgradePoints, TheTotalStaysWithinZeroAndTheIntRange)
{
    struct SCase
    {
        int start;
        int given;
        int total;
    };
    const SCase cases[] = {
        {300, 80, 380},
        {300, -500, 0},               // taken away down to 0, not below
        {300, -300, 0},
        {INT_MAX - 10, 1000, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {0, INT_MIN, 0},
    };
    for (const SCase& c : cases) {
        CUpgradesManager upgrades;
        upgrades.m_points = c.start;
        upgrades.GiveUpgradePoints(c.given);
        EXPECT_EQ(c.total, upgrades.GetUpgradePoints()) << c.start << " + " << c.given;
    }
}

// The soldiers choose cover among the points the zone made from its objects' cover records when
// it initialised them. A script that switches the object off (a barricade taken away) takes its
// cover away with it, and switching it on again gives the cover back.
TEST(ObjectCovers, TheZonesCoverPointsFollowTheObjectSwitchedOnAndOff)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CComponentBuiltinCover record;
    record.m_coverPoints.resize(2);
    record.m_coverPoints[1].m_position[0] = 40.0f;
    CGameObject wall(7);
    CGameObject other(8);
    wall.InitComponentCover(&record);
    other.InitComponentCover(&record);
    wall.SetZone(zone);
    other.SetZone(zone);
    level.GetZonesManager()->UpdateAddRemoveLists();  // listed, as at the end of the level's load
    level.GetZonesManager()->Init();

    const std::vector<CCoverPoint*> covers = zone->GetCoverObjects();
    ASSERT_EQ(4u, covers.size());
    auto enabledOf = [&](const CGameObject& owner) {
        std::vector<bool> enabled;
        for (const CCoverPoint* c : covers) {
            if (c->m_owner == &owner)
                enabled.push_back(c->m_enabled);
        }
        return enabled;
    };
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(wall));

    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    const std::string off = "Disable(7)";
    ASSERT_EQ(0, scripts.LoadFromBuffer(off.data(), int(off.size()), "level", true));
    EXPECT_FALSE(wall.IsEnabled());
    EXPECT_EQ(std::vector<bool>({false, false}), enabledOf(wall)) << "no cover behind a switched-off object";
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(other)) << "another object keeps its cover";

    const std::string on = "Enable(7)";
    ASSERT_EQ(0, scripts.LoadFromBuffer(on.data(), int(on.size()), "level", true));
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(wall));

    wall.SetZone(nullptr);
    other.SetZone(nullptr);
}

// The object's health and targeting queries, the health component's death listeners, and the
// components that listen for the death.
namespace {

// A component of a given type that counts the object events it gets.
class CCountingComponent : public IComponent
{
public:
    CCountingComponent(int type, CGameObject* owner) : IComponent(type, owner) {}
    void OnEvent(int type, const void* /*data*/) override { events.push_back(type); }
    std::vector<int> events;
};

CHealthComponent* AddHealth(CGameObject& o, float maxHealth)
{
    auto* health = new CHealthComponent(&o);
    health->SetMaxHealth(maxHealth);
    health->ResetComponent();
    o.AddComponent(health);
    return health;
}

} // namespace

TEST(GameObjectHealth, WithoutComponentsTheQueriesAnswerZeroAndFalse)
{
    CGameObject o(1);
    o.SetHealth(50.0f);
    o.SetTargetVisible(true);
    EXPECT_EQ(0.0f, o.GetHealth());
    EXPECT_EQ(0.0f, o.GetMaxHealth());
    EXPECT_FALSE(o.IsDead());
    EXPECT_FALSE(o.IsTargetable());
    EXPECT_FALSE(o.IsTargetVisible());

    // A component that only answers the type ids is not a health or targetable component.
    CGameObject generic(2);
    generic.AddComponent(new IComponent(13, &generic));
    generic.AddComponent(new IComponent(14, &generic));
    EXPECT_EQ(0.0f, generic.GetMaxHealth());
    EXPECT_FALSE(generic.IsTargetable());
}

struct SHealthCase
{
    const char* what;
    float set;
    float health;
    bool dead;
};
static const SHealthCase HealthCases[] = {
    {"within range", 40.0f, 40.0f, false},
    {"full", 100.0f, 100.0f, false},
    {"above the maximum is clamped", 150.0f, 100.0f, false},
    {"zero is death", 0.0f, 0.0f, true},
    {"below zero reads as zero", -5.0f, 0.0f, true},
    {"NaN reads as zero", std::nanf(""), 0.0f, true},
    {"a tiny positive value lives", 0.001f, 0.001f, false},
};

TEST(GameObjectHealth, SetHealthGoesToTheHealthComponent)
{
    for (const SHealthCase& c : HealthCases) {
        CGameObject o(1);
        CHealthComponent* health = AddHealth(o, 100.0f);
        CCountingComponent listener(78, &o);
        health->AddDeadListener(&listener);
        o.SetHealth(c.set);
        EXPECT_EQ(c.health, o.GetHealth()) << c.what;
        EXPECT_EQ(100.0f, o.GetMaxHealth()) << c.what;
        EXPECT_EQ(c.dead, o.IsDead()) << c.what;
        EXPECT_EQ(c.dead ? 1u : 0u, listener.events.size()) << c.what;
        o.SetHealth(0.0f);  // dying again tells nobody twice
        EXPECT_EQ(1u, listener.events.size()) << c.what;
        EXPECT_EQ(12, listener.events.front()) << c.what;
    }
}

TEST(GameObjectHealth, ResetRevivesAtTheMaximum)
{
    CGameObject o(1);
    CHealthComponent* health = AddHealth(o, 80.0f);
    o.SetHealth(0.0f);
    ASSERT_TRUE(o.IsDead());
    health->ResetComponent();
    EXPECT_FALSE(o.IsDead());
    EXPECT_EQ(80.0f, o.GetHealth());
    health->SetMaxHealth(30.0f);  // a lower maximum takes the health down with it
    EXPECT_EQ(30.0f, o.GetHealth());
}

TEST(HealthComponent, DeadListenersAreAtMostEightOnePerType)
{
    CGameObject o(1);
    CHealthComponent* health = AddHealth(o, 10.0f);
    std::vector<std::unique_ptr<CCountingComponent>> listeners;
    for (int type = 70; type < 80; ++type)  // ten types: the ninth and tenth are refused
        listeners.emplace_back(new CCountingComponent(type, &o));
    CCountingComponent sameType(70, &o);
    for (auto& l : listeners)
        health->AddDeadListener(l.get());
    health->AddDeadListener(&sameType);
    health->AddDeadListener(listeners[0].get());
    EXPECT_EQ(8, health->GetDeadListenerCount());

    health->RemoveDeadListener(&sameType);  // not a member: nothing changes
    EXPECT_EQ(8, health->GetDeadListenerCount());
    health->RemoveDeadListener(listeners[1].get());
    EXPECT_EQ(7, health->GetDeadListenerCount());

    listeners[2]->Enable(false);  // a paralysed listener still hears of the death
    o.SetHealth(0.0f);
    for (int i = 0; i < 10; ++i) {
        const bool told = i < 8 && i != 1;
        EXPECT_EQ(told ? 1u : 0u, listeners[i]->events.size()) << "listener of type " << 70 + i;
    }
    EXPECT_TRUE(sameType.events.empty());
}

struct STargetCase
{
    bool targetable;
    bool visible;
};
static const STargetCase TargetCases[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(GameObjectTargeting, FlagsComeFromTheTargetableComponent)
{
    for (const STargetCase& c : TargetCases) {
        CGameObject o(1);
        auto* target = new CTargetableComponent(&o);
        o.AddComponent(target);
        target->SetTargetable(c.targetable);
        o.SetTargetVisible(c.visible);
        EXPECT_EQ(c.targetable, o.IsTargetable()) << c.targetable << c.visible;
        // The flag alone: the component stays enabled (only the end of a death disables it).
        EXPECT_TRUE(target->IsEnabled()) << c.targetable << c.visible;
        EXPECT_EQ(c.visible, o.IsTargetVisible()) << c.targetable << c.visible;
        EXPECT_EQ(c.visible, target->IsTargetVisible()) << c.targetable << c.visible;
    }
}

TEST(SoundEmitterDeath, ListensToTheHealthComponentWhenThereIsOne)
{
    struct SCase
    {
        bool withHealth;
        int listeners;
    };
    const SCase cases[] = {{true, 1}, {false, 0}};
    for (const SCase& c : cases) {
        CGameObject o(1);
        CHealthComponent* health = c.withHealth ? AddHealth(o, 10.0f) : nullptr;
        auto* emitter = new CSoundEmitterComponent(&o);
        o.AddComponent(emitter);
        if (health != nullptr) {
            EXPECT_EQ(c.listeners, health->GetDeadListenerCount());
        }
        emitter->m_canStart = true;
        o.SetHealth(0.0f);
        // Only a death from the health component clears the permission to start.
        EXPECT_EQ(!c.withHealth, emitter->m_canStart) << c.withHealth;
    }
}

// The object's materials on mesh nodes of a null driver: distance fading and scrolling (a
// material shared by two nodes is cloned for the second), material sets with ignored
// subtrees, parameters of a whole set, the level's render target bound at set-up, and nodes
// found by name.
namespace {

// A renderer whose parameters are the ones the object animates or binds.
intrusive_ptr<video::CMaterialRenderer> ObjectRenderer(const char* name)
{
    static const struct { const char* name; unsigned valueType; } params[] = {
        {"FadeFactor", video::ESPVT_FLOAT}, {"TexFactorX", video::ESPVT_FLOAT}, {"TexFactorY", video::ESPVT_FLOAT},
        {"ScreenTexture", video::ESPVT_SAMPLER2D}, {"size", video::ESPVT_FLOAT2}, {"tint", video::ESPVT_FLOAT4},
        {"EnvMap", video::ESPVT_SAMPLER2D},
    };
    std::vector<video::SShaderParameterDef> defs;
    u32 offset = 0;
    for (const auto& p : params) {
        video::SShaderParameterDef d;
        d.Name = p.name;
        d.Type = u16(std::strcmp(p.name, "tint") == 0 ? video::ESPT_DIFFUSE_COLOR : video::ESPT_CONSTANT);
        d.ValueType = u8(p.valueType);
        d.ArraySize = 1;
        d.Offset = offset;
        offset += video::detail::SShaderParameterTypeInspection::ValueTypeSize[p.valueType];
        defs.push_back(d);
    }
    intrusive_ptr<video::IShader> shader(new test::CMaterialTestShader(1, "shader", nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    std::vector<const video::SShaderParameterDef*> pointers;
    for (const video::SShaderParameterDef& d : defs)
        pointers.push_back(&d);
    return video::CMaterialRenderer::allocate(nullptr, 0, name, list, u16(pointers.size()), pointers.data(), offset, 0,
                                              nullptr);
}

intrusive_ptr<video::ITexture> EnvMap(const intrusive_ptr<video::CMaterial>& m)
{
    intrusive_ptr<video::ITexture> t;
    m->getParameter(m->getMaterialRenderer()->getParameterID("EnvMap", 0), 0u, t);
    return t;
}

float Param(const intrusive_ptr<video::CMaterial>& m, const char* name)
{
    float v = -1.0f;
    m->getParameter(m->getMaterialRenderer()->getParameterID(name, 0), 0u, v);
    return v;
}

struct ObjectMaterials : ::testing::Test
{
    ObjectMaterials()
    {
        renderer = ObjectRenderer("object");
        shared = video::CMaterial::allocate(renderer, "shared", 0);
        plain = video::CMaterial::allocate(renderer, "plain", 0);
    }

    // A mesh node of one triangle with the material, named, below `parent`.
    scene::CMeshSceneNode* MeshNode(scene::ISceneNode* parent, const char* name,
                                    const intrusive_ptr<video::CMaterial>& material, const vector3df& at)
    {
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            material, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, -1, at, core::quaternion(), vector3df(1, 1, 1));
        node->setName(name);
        parent->addChild(node);
        node->drop();
        return node;
    }

    // root > a (shared), b (shared) > c (plain); the object holds the root.
    void Build(CGameObject& o, bool scroll, bool fadeIn, bool fadeOut, bool rtt = false)
    {
        auto* root = new scene::CEmptySceneNode(-1);
        a = MeshNode(root, "a", shared, vector3df(0, 100, 0));
        b = MeshNode(root, "b", shared, vector3df(0, 500, 0));
        c = MeshNode(b, "c", plain, vector3df(0, 0, 0));
        o.InitSceneNode(root, scroll, fadeIn, fadeOut, rtt);
        root->updateAbsolutePosition(true);
    }

    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<video::CMaterialRenderer> renderer;
    intrusive_ptr<video::CMaterial> shared, plain;
    CLevel level;
    scene::CMeshSceneNode* a = nullptr;
    scene::CMeshSceneNode* b = nullptr;
    scene::CMeshSceneNode* c = nullptr;
};

} // namespace

TEST_F(ObjectMaterials, FadingFlagsAndASharedMaterialClonedForTheSecondNode)
{
    struct SCase { bool fadeIn, fadeOut; int flags; };
    static const SCase cases[] = {{true, true, 1 | 2}, {false, true, 1 | 4}, {true, false, 1 | 2}};
    for (const SCase& k : cases) {
        CGameObject o(9);
        Build(o, true, k.fadeIn, k.fadeOut);
        EXPECT_EQ(k.flags, o.m_materialFlags) << k.fadeIn << k.fadeOut;
        // b shares a's material: it fades by its own distance through a clone.
        EXPECT_EQ(shared, a->getMesh()->getMaterial(0));
        EXPECT_NE(shared, b->getMesh()->getMaterial(0));
        EXPECT_EQ(renderer, b->getMesh()->getMaterial(0)->getMaterialRenderer());
    }
}

TEST_F(ObjectMaterials, SetsSwitchWholeObjectsAndSpareIgnoredSubtrees)
{
    CGameObject o(9);
    Build(o, false, false, false);
    intrusive_ptr<video::CMaterial> red = video::CMaterial::allocate(renderer, "red", 0);
    EXPECT_EQ(-1, o.AddMaterialToAllNodes(nullptr, {}));
    EXPECT_EQ(1, o.AddMaterialToAllNodes(red.get(), {"B"}));  // b and c spared (any case)
    o.SwitchMaterials(1, true);
    EXPECT_EQ(red, a->getMesh()->getMaterial(0));
    EXPECT_EQ(shared, b->getMesh()->getMaterial(0));
    EXPECT_EQ(plain, c->getMesh()->getMaterial(0));
    EXPECT_EQ(10000, a->getRenderingLayer());

    // Parameters of one set reach that set's materials only.
    o.SetMaterialsParamf(1, "TexFactorX", 0.25f);
    o.SetMaterialsParamf(0, "TexFactorX", 0.75f);
    o.SetMaterialsParamf(7, "TexFactorX", 0.5f);  // no such set
    o.SetMaterialsParamf(1, nullptr, 0.5f);
    EXPECT_EQ(0.25f, Param(red, "TexFactorX"));
    EXPECT_EQ(0.75f, Param(shared, "TexFactorX"));
    EXPECT_EQ(0.0f, Param(plain, "TexFactorX"));
    o.SetMaterialsParam4f(1, video::ESPT_DIFFUSE_COLOR, core::vector4df(1, 2, 3, 4));
    core::vector4df tint(0, 0, 0, 0);
    red->getParameter(renderer->getParameterID("tint", 0), 0u, tint);
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), tint);

    o.SwitchMaterials(0, false);
    EXPECT_EQ(shared, a->getMesh()->getMaterial(0));
    EXPECT_EQ(0, a->getRenderingLayer());
    o.ClearMaterialsFromNodes();
    EXPECT_EQ(1, o.AddMaterialToAllNodes(red.get(), {}));  // collected again
}

TEST_F(ObjectMaterials, RenderToTextureBindsTheLevelsTargetAndRaisesTheNodes)
{
    CGameObject without(9);
    Build(without, false, false, false, true);
    EXPECT_EQ(8, without.m_materialFlags);
    EXPECT_EQ(0, a->getRenderingLayer());  // the level has no render target

    video::STextureDesc desc;
    desc.PixelFormat = video::EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    intrusive_ptr<video::ITexture> target = driver->createTexture("levelRTT", desc);
    ASSERT_TRUE(target);
    level.SetRenderTarget(target, 320.0f, 200.0f);
    CGameObject with(10);
    Build(with, false, false, false, true);
    EXPECT_EQ(10000, a->getRenderingLayer());
    EXPECT_EQ(10000, c->getRenderingLayer());
    intrusive_ptr<video::ITexture> bound;
    plain->getParameter(renderer->getParameterID("ScreenTexture", 0), 0u, bound);
    EXPECT_EQ(target, bound);
    core::vector2df size(0, 0);
    plain->getParameter(renderer->getParameterID("size", 0), 0u, size);
    EXPECT_EQ(core::vector2df(640.0f, 400.0f), size);
}

TEST_F(ObjectMaterials, IgnoredNodesByName)
{
    CGameObject o(9);
    Build(o, false, false, false);
    o.SetIgnoredNodes({"c", "nothing", "A"});
    ASSERT_EQ(2u, o.GetIgnoredNodes().size());
    EXPECT_EQ(c, o.GetIgnoredNodes()[0]);
    EXPECT_EQ(a, o.GetIgnoredNodes()[1]);
    o.ShowIgnoredNodes(false);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
}

// The level's environment texture reaches every "EnvMap" material of an object when it is
// initialised, once: the value it replaced is kept, and a second Init leaves the materials alone.
TEST_F(ObjectMaterials, TheLevelsEnvironmentTextureReplacesEnvMapsOnce)
{
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    level.SetSceneManager(scene.get());
    video::CTextureManager& textures = *driver->getTextureManager();
    intrusive_ptr<video::ITexture> env = textures.addTexture(core::dimension2d<int>(8, 8), "env/chrome.tga",
                                                             video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> old = textures.addTexture(core::dimension2d<int>(8, 8), "old.tga",
                                                             video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> other = textures.addTexture(core::dimension2d<int>(8, 8), "other.tga",
                                                               video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(env && old && other);
    shared->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
    level.m_rimTextureName = "env/chrome.tga";

    CGameObject o(9);
    Build(o, false, false, false);
    o.Init(nullptr);
    EXPECT_EQ(env, o.m_rimTexture);
    EXPECT_EQ(old, o.m_replacedEnvMap);
    for (scene::CMeshSceneNode* n : {a, b, c})
        EXPECT_EQ(env, EnvMap(n->getMesh()->getMaterial(0))) << n->getName();

    // Initialised again (a pooled object handed out anew): the materials keep what they hold.
    plain->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, other);
    o.Init(nullptr);
    EXPECT_EQ(other, EnvMap(plain));
    EXPECT_EQ(old, o.m_replacedEnvMap);

    // No texture named, a name outside the data folder, a file that cannot be loaded, no node:
    // the materials keep their own texture and nothing is loaded.
    struct SCase { const char* name; bool node; };
    static const SCase cases[] = {
        {"", true}, {"../env/chrome.tga", true}, {"/tmp/chrome.tga", true}, {"missing.tga", true},
        {"env/chrome.tga", false},
    };
    for (const SCase& k : cases) {
        shared->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
        level.m_rimTextureName = k.name;
        CGameObject p(10);
        if (k.node)
            Build(p, false, false, false);
        p.Init(nullptr);
        EXPECT_EQ(old, EnvMap(shared)) << k.name << k.node;
        EXPECT_FALSE(p.m_replacedEnvMap) << k.name << k.node;
        EXPECT_FALSE(p.m_rimTexture) << k.name << k.node;
    }
    level.SetSceneManager(nullptr);
}

// A skin's texture reaches every material below the node that has the skin's parameter, and
// each changed node hears of it; a name outside the data folder or of a texture that cannot be
// had changes nothing.
TEST_F(ObjectMaterials, ASkinsTextureReachesEveryMaterialWithItsParameter)
{
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    level.SetSceneManager(scene.get());
    video::CTextureManager& textures = *driver->getTextureManager();
    intrusive_ptr<video::ITexture> skin = textures.addTexture(core::dimension2d<int>(8, 8), "skins/red.tga",
                                                              video::EPF_R8G8B8A8, true);
    intrusive_ptr<video::ITexture> old = textures.addTexture(core::dimension2d<int>(8, 8), "old.tga",
                                                             video::EPF_R8G8B8A8, true);
    ASSERT_TRUE(skin && old);
    CGameObject o(9);
    Build(o, false, false, false);
    struct SCase { const char* texture; const char* parameter; bool changes; };
    static const SCase cases[] = {
        {"skins/red.tga", "EnvMap", true},   {"skins/red.tga", "NoSuchParameter", false},
        {"../skins/red.tga", "EnvMap", false}, {"missing.tga", "EnvMap", false},
    };
    for (const SCase& k : cases) {
        for (const intrusive_ptr<video::CMaterial>& m : {shared, plain})
            m->setParameterCvt(renderer->getParameterID("EnvMap", 0), 0u, old);
        o.ChangeTextureSkin(o.GetSceneNode(), k.parameter, k.texture);
        for (scene::CMeshSceneNode* n : {a, b, c})
            EXPECT_EQ(k.changes ? skin : old, EnvMap(n->getMesh()->getMaterial(0))) << k.texture << " " << n->getName();
    }
    level.SetSceneManager(nullptr);
}

// A material set built from a material of a model file: the material the file names joins as
// a new set; names that are empty, outside the data folder, of a missing file or of a material
// the file lacks add no set.
class ObjectMaterialFiles : public ov::test::CModelFolderTest
{
protected:
    ObjectMaterialFiles() : CModelFolderTest("objectmaterials") {}
};

TEST_F(ObjectMaterialFiles, SetsFromAModelFilesMaterial)
{
    std::string error;
    ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    CLevel level;
    intrusive_ptr<video::CMaterial> own = video::CMaterial::allocate(ObjectRenderer("own"), "own", 0);
    CGameObject o(9);
    intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
    mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), own,
                        nullptr);
    o.InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1)),
                    false, false, false, false);

    struct SCase { const char* file; const char* name; };
    static const SCase refused[] = {
        {"crate.bdae", "matHurt"},  // no level driver yet
        {"", "matHurt"}, {"crate.bdae", ""}, {nullptr, "matHurt"}, {"crate.bdae", nullptr},
        {"../crate.bdae", "matHurt"}, {"/tmp/crate.bdae", "matHurt"},
        {"missing.bdae", "matHurt"}, {"crate.bdae", "matMissing"},
    };
    for (const SCase& k : refused) {
        EXPECT_EQ(-1, o.AddMaterialToAllNodes(k.file, k.name, {})) << (k.file ? k.file : "null") << " "
                                                                    << (k.name ? k.name : "null");
        level.SetSceneManager(scene.get());
    }
    EXPECT_EQ(0, o.GetMaterialSetCount());

    ASSERT_EQ(1, o.AddMaterialToAllNodes("crate.bdae", "matHurt", {}));
    o.SwitchMaterials(1, false);
    ASSERT_TRUE(mesh->getMaterial(0));
    EXPECT_STREQ("matHurt", mesh->getMaterial(0)->getName().c_str());
    EXPECT_EQ(2, o.AddMaterialToAllNodes("crate.bdae", "matCrate", {}));
    o.SwitchMaterials(0, false);
    EXPECT_EQ(own, mesh->getMaterial(0));
    level.SetSceneManager(nullptr);
}

// Library objects in a zone drawn on the OpenGL ES driver (the ovobjectsdemo picture), their
// nodes built from written model files: each object shows where its template put it, the
// lamp's light component made its light node, the crate switched to a set of its model file's
// hurt material shows the tinted colour, the slider's clip moved its block, and the breakable
// crate drifted by its velocity.
namespace {

class GLObjectsPictureTest : public testsupport::GLDeviceTest
{
};

TEST_F(GLObjectsPictureTest, GLLibraryObjectsInAZone)
{
    objectsdemo::CObjectsScene scene(Device);
    std::string error;
    ASSERT_TRUE(scene.build(error)) << error;
    EXPECT_EQ(120.0f, scene.Lamp->GetLightNode()->getLight()->Attenuation.Y);
    EXPECT_EQ(1, scene.Objects[2]->GetMaterialSet());
    ASSERT_EQ(0, scene.Slider->GetCurrentAnimationID());
    scene.run(objectsdemo::Frames);
    EXPECT_EQ(objectsdemo::Frames * objectsdemo::FrameMs, scene.Slider->GetCurrentAnimationTime(0));
    vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    EXPECT_EQ("", scene.failedProbes(picture, 24));

    // Back to the crate's own material; the slider's clip ends and the block stays at its end.
    scene.Objects[2]->SwitchMaterials(0, false);
    scene.run(20);
    picture = scene.screenshot();
    int x = 0, y = 0;
    ASSERT_TRUE(scene.project(objectsdemo::HurtCratePlace, x, y));
    const vantry::u8* px = picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    EXPECT_NEAR(objectsdemo::CrateColour.r, px[0], 12);
    EXPECT_NEAR(objectsdemo::CrateColour.g, px[1], 12);
    EXPECT_TRUE(scene.Slider->IsCurrentAnimFinished());
    ASSERT_TRUE(scene.project(objectsdemo::SliderPlace + vantry::core::vector3df(objectsdemo::SlideTo, 0, 3.5f), x, y));
    px = picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    EXPECT_NEAR(objectsdemo::BlockColour.g, px[1], 12);
}

} // namespace
