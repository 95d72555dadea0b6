// The game-objects library and its patch: a library typed by hand from the file's tables, the
// same built by the writer library, patches that apply and patches that must be refused, and
// objects built from templates with per-instance records.
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/ComponentRecords.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/player/PlayerComponent.h"
#include "tests/game/objects/ByteFixture.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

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
