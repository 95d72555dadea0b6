#include "tools/sampledata/lib/SamplePowerObject.h"

#include "game/objects/ComponentRecords.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>

namespace sampledata {

namespace {

// The power object's template: the arms' model and clips, and a state for each use (idle, throw,
// melee, health pack) that the power records name by index. Each blow's key lasts `blowMs`.
golfile::STemplate PowerArmsTemplate(int id, const char* name, int blowMs)
{
    using golfile::MakeRecord;
    auto base = golfile::BaseRecord(-1, 0.0f);  // a template's: no instance id
    auto [mesh, animated] = AnimatedModelRecords("power_arms.bdae", "idle");
    auto states = std::static_pointer_cast<CComponentStateSet>(MakeRecord(12));
    states->m_initialState = SamplePowerIdleState;
    const std::vector<int> blows(std::begin(SamplePowerMeleeKeysMs), std::end(SamplePowerMeleeKeysMs));
    // Indices as the constants say: a power record names them.
    states->m_states = {PowerArmsState("Idle", 2, "idle", true, 0, {}),
                        PowerArmsState("Throw", 0, "throw", false, 0, {SamplePowerThrowKeyMs}),
                        PowerArmsState("Melee", 0, "melee", false, 12, blows, 0, blowMs),
                        PowerArmsState("HealthPack", 0, "heal", false, 39, {SamplePowerHealthPackKeyMs})};
    return {id, name, {}, {{0, true, base}, {1, true, mesh}, {8, true, animated}, {12, true, states}}};
}

} // namespace

CContainerState KeyedClipState(const char* name, int type, const char* clip, bool loop, const char* next,
                               const char* eventName, int key, std::vector<int> at, int value, int lengthMs)
{
    CContainerState state;
    state.m_name = name;
    state.m_type = type;
    state.m_loop = loop;
    state.m_playCount = 1;
    state.m_nextState = next;
    CContainerStateAnimation animation;
    animation.m_animationName = clip;
    animation.m_speed = 1.0f;
    if (!at.empty()) {
        CContainerTracks_GameEvent track;
        track.m_trackName = "keys";
        for (int ms : at) {
            CContainerTrackEvent e;
            e.m_eventName = eventName;
            e.m_start = ms;
            e.m_end = ms + std::max(1, lengthMs);
            e.m_code = key;
            e.m_value = value;
            track.m_events.push_back(e);
        }
        animation.m_gameEventTracks.push_back(track);
    }
    state.m_animations.push_back(animation);
    return state;
}

CContainerState ClipState(const char* name, const char* clip, bool loop, const char* next, int type, int keyAt,
                          int keyCode, int keyValue)
{
    return KeyedClipState(name, type, clip, loop, next, "key", keyCode,
                          keyAt >= 0 ? std::vector<int>{keyAt} : std::vector<int>{}, keyValue);
}

CContainerState PowerArmsState(const char* name, int type, const char* clip, bool loop, int key,
                               std::vector<int> at, int value, int lengthMs)
{
    return KeyedClipState(name, type, clip, loop, loop ? "" : "Idle", name, key, std::move(at), value, lengthMs);
}

std::vector<golfile::STemplate> SamplePowerObjectTemplates()
{
    return {PowerArmsTemplate(2041, "power_arms", 1), PowerArmsTemplate(4521, "power_arms_mp", SamplePowerMatchBlowMs)};
}

ov::modelfile::SModelDesc SamplePowerArmsModel()
{
    namespace mf = ov::modelfile;
    // The node hangs at the player's eye, turned with the view (+y ahead, +z up): two sleeves
    // and two hands held low and apart, where the eye sees them at the bottom of the screen.
    CColouredMesh mesh;
    const std::array<int, 3> sleeve = {60, 70, 90}, skin = {200, 160, 130};
    // (Their tops stay within the view's lower half angle: lower, they would never be seen.)
    mesh.Block({-0.34f, 0.20f, -0.36f}, {-0.24f, 0.55f, -0.26f}, sleeve, 30);
    mesh.Block({0.24f, 0.20f, -0.36f}, {0.34f, 0.55f, -0.26f}, sleeve, 30);
    mesh.Block({-0.33f, 0.55f, -0.35f}, {-0.25f, 0.65f, -0.27f}, skin, 30);
    mesh.Block({0.25f, 0.55f, -0.35f}, {0.33f, 0.65f, -0.27f}, skin, 30);
    mf::SModelDesc d = mesh.Model("powerArms", "matPowerArms", "arms", {-0.34f, 0.20f, -0.36f, 0.34f, 0.65f, -0.26f});
    // The right hand: what a power throws or holds sits there.
    mf::SNodeDesc hand;
    hand.id = hand.name = SamplePowerHandNode;
    hand.position[0] = 0.29f;
    hand.position[1] = 0.70f;
    hand.position[2] = -0.31f;
    d.nodes[0].children.push_back(hand);
    // The node "arms" (and the hand with it): still while idle; raised and swung forward for the
    // throw; jabbed forward three times for the blows; lifted to the face for the health pack.
    AddNodeMoveKeys(d, "armsMove", "arms",
                    {0, 299, 300, 450, 550, 699, 700, 800, 850, 900, 950, 1000, 1099, 1100, 1250, 1399},
                    {0, 0, 0,     0, 0, 0,     0, 0, 0,       0, -0.10f, 0.20f, 0, 0.20f, 0.15f, 0, 0, 0,
                     0, 0, 0,     0, 0.20f, 0, 0, 0, 0,       0, 0.20f, 0,      0, 0, 0,       0, 0.20f, 0,
                     0, 0, 0,     0, 0, 0,     0, 0.05f, 0.30f, 0, 0, 0});
    d.clips = {{"idle", SamplePowerIdleClip[0], SamplePowerIdleClip[1]},
               {"throw", SamplePowerThrowClip[0], SamplePowerThrowClip[1]},
               {"melee", SamplePowerMeleeClip[0], SamplePowerMeleeClip[1]},
               {"heal", SamplePowerHealthPackClip[0], SamplePowerHealthPackClip[1]}};
    return d;
}

} // namespace sampledata
