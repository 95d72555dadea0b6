/*
 * Builds a fixed set of templates in memory and encodes the records that a placed object of one of
 * them carries in a level stream. SampleTemplates sets component records by hand or fills them
 * with running values, and hands them out as shared pointers inside STemplate entries.
 * SampleInstance sorts a copy of one template's component list by type and joins the bytes that
 * WriteRecord gives for each. The record objects stay shared with the template, so whatever
 * differs per instance has to go into a copy.
 */
#include "tools/golfile/lib/GolSamples.h"

#include "game/objects/ComponentRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <algorithm>
#include <type_traits>

namespace golfile {

namespace {

template <class R>
std::shared_ptr<IComponentBase> Filled(int seed)
{
    auto r = std::make_shared<R>();
    // Each vector field gets one element, and the seed is the first value drawn: with seed 7, a
    // leading int32_t becomes -1000 + 7 * 7 = -951 and a float after it 8.25.
    CRecordFiller filler(seed, 1);
    filler(*r);
    return r;
}

} // namespace

std::shared_ptr<CComponentBase> BaseRecord(int id, float x, float yaw)
{
    auto b = std::make_shared<CComponentBase>();
    b->m_id = id;
    b->m_position[0] = x;
    b->m_rotation[2] = yaw;
    b->m_scale[0] = b->m_scale[1] = b->m_scale[2] = 1.0f;
    b->m_visible = true;
    return b;
}

std::vector<STemplate> SampleTemplates(bool perInstance)
{
    // Inverted because SComponent stores templateOnly. The box of template 102 does not use it and
    // is per instance in both modes.
    const bool only = !perInstance;
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "crate.bdae";
    auto light = std::make_shared<CComponentLight>();
    light->m_color[0] = 255;
    light->m_color[1] = 200;
    light->m_color[3] = 255;
    light->m_range1 = 50.0f;
    light->m_range2 = 200.0f;
    auto trigger = std::make_shared<CComponentTrigger>();
    trigger->m_objectId = 102;
    trigger->m_scale[0] = trigger->m_scale[1] = trigger->m_scale[2] = 1.0f;
    trigger->m_startEnabled = true;
    trigger->m_script = "function Obj102_OnEnter() end";
    trigger->m_targetId = -1;
    auto box = std::make_shared<CComponentBuiltinBox>();
    box->m_size[0] = box->m_size[1] = box->m_size[2] = 4.0f;
    auto teleport = std::make_shared<CComponentTeleport>();
    teleport->m_range = 100;
    teleport->m_targetId = 101;
    auto spawn = std::make_shared<CComponentSpawnManager>();
    spawn->m_spawnPointIds = {1, 2};
    spawn->m_waves.resize(1);
    spawn->m_waves[0].m_enemies.resize(2);
    auto script = std::make_shared<CComponentRunScript>();
    script->m_script = "function Templ105_OnTimer() end";
    script->m_timerPeriod = 500;
    auto damage = std::make_shared<CComponentDamageEmitter>();
    damage->m_damagePerSecond = 100;
    damage->m_radius = 30;
    damage->m_duration = 1000;
    auto sound = std::make_shared<CComponentSoundEmitter>();
    sound->m_sounds = {"amb_fire.wav"};
    sound->m_range = 300.0f;
    // Template 107 lists its types out of ascending order and leaves several records null, which
    // are written as empty records. It also shares one mesh record with template 100, so a change
    // made through either shows in both.
    return {
        {100, "prop", {}, {{0, only, BaseRecord(1000, 0)}, {1, only, mesh}}},
        {101, "lamp", {100}, {{0, only, BaseRecord(1001, 10)}, {10, only, light}}},
        {102, "trigger", {}, {{5, only, trigger}, {105, false, box}}},
        {103, "teleport", {101}, {{0, only, BaseRecord(1003, 30)}, {77, only, teleport}}},
        {104, "spawner", {}, {{0, only, BaseRecord(1004, 40)}, {74, only, spawn}}},
        {105, "scripted", {}, {{0, only, BaseRecord(1005, 50)}, {17, only, script}}},
        {106, "fire", {}, {{0, only, BaseRecord(1006, 60)}, {81, only, damage}, {78, only, sound}}},
        {107, "applied", {}, {{117, only, Filled<CComponentBuiltinCover>(7)}, {90, only, nullptr},
                              {35, only, Filled<CComponentSkin_Config>(3)}, {0, only, BaseRecord(1007, 70)},
                              {22, only, nullptr}, {24, only, nullptr}, {63, only, nullptr},
                              {71, only, nullptr}, {1, only, mesh}}},
        {108, "records", {}, {{0, only, BaseRecord(1008, 80)}, {12, only, Filled<CComponentStateSet>(12)},
                              {15, only, Filled<CComponentBreakable>(15)}, {112, only, Filled<CComponentBuiltinEffect>(112)},
                              {56, only, Filled<CComponentInteractive>(56)}}},
    };
}

std::vector<unsigned char> SampleInstance(const STemplate& t, int seed)
{
    std::vector<SComponent> sorted = t.components;
    // Sorting the copy leaves the template's own order alone: 107 starts with 117, 90, 35, 0 but
    // is written as 0, 1, 22, 24, 35 and so on.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SComponent& a, const SComponent& b) { return a.type < b.type; });
    std::vector<unsigned char> out;
    // The templateOnly flag is not looked at here, so every listed component is written.
    for (const SComponent& c : sorted) {
        std::shared_ptr<IComponentBase> record = MakeRecord(c.type);
        // The library's record with some values of the instance's own.
        if (c.record)
            record = c.record;
        // The base record is copied before its id changes, because the template still holds the
        // original and repeated calls would otherwise add up. With seed 5, id 1000 becomes 1005.
        if (auto* base = dynamic_cast<CComponentBase*>(record.get())) {
            auto copy = std::make_shared<CComponentBase>(*base);
            copy->m_id = base->m_id + seed;
            record = copy;
        }
        const std::vector<unsigned char> bytes = WriteRecord(c.type, record.get());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace golfile
