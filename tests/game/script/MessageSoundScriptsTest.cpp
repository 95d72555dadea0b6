// The message, sound and music functions through real Lua: message pages handed to the level's
// message display as pairs, sounds and music played by the real sound manager over an archive
// of our writers, and every function of the family called with no, wrong, extra and overlong
// arguments.
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/script/ScriptLevelMessages.h"
#include "game/app/GlobalEventManager.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <string>
#include <vector>

using namespace soundtest;

namespace vantry {
namespace video {
extern bool bug_anim_init;
} // namespace video
} // namespace vantry

namespace {

// What the level's message display was asked, one line per call.
struct SMessageRecorder : ILevelMessages
{
    void ShowMessage(const std::vector<std::string>& names, const std::vector<int>& values,
                     const std::string& lastName, int lastValue) override
    {
        std::string line = "pages";
        for (std::size_t i = 0; i < names.size(); ++i)
            line += " " + names[i] + "=" + std::to_string(values[i]);
        calls.push_back(line + " last " + lastName + "=" + std::to_string(lastValue));
    }
    void ShowMessage2(const std::string (&names)[4], const int (&values)[4],
                      const std::string& text) override
    {
        std::string line = "box";
        for (int i = 0; i < 4; ++i)
            line += " " + names[i] + "=" + std::to_string(values[i]);
        calls.push_back(line + " " + text);
    }
    void ShowMessageEx(const std::string& name, const int (&values)[4], const std::string& text,
                       bool flag, const std::string& text2, const std::string& text3, int timeMs,
                       float scale, bool last) override
    {
        std::string line = "ex " + name;
        for (int v : values)
            line += " " + std::to_string(v);
        line += " " + text + (flag ? " on " : " off ") + text2 + " " + text3 + " " +
                std::to_string(timeMs) + " " + std::to_string(int(scale)) + (last ? " last" : " -");
        calls.push_back(line);
    }
    void ShowStatusMessage(const std::string& name) override
    {
        calls.push_back("status " + (name.size() > 64 ? std::to_string(name.size()) + " bytes" : name));
    }

    std::vector<std::string> calls;
};

class MessageSoundScripts : public SoundManagerTest
{
protected:
    MessageSoundScripts() : scripts(*CLuaScriptManager::Singleton) { SetLevelMessages(&messages); }
    ~MessageSoundScripts() override { SetLevelMessages(nullptr); }

    int Lua(const std::string& text)
    {
        return scripts.LoadFromBuffer(text.data(), int(text.size()), "level", true);
    }

    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& scripts;
    SMessageRecorder messages;
};

constexpr std::int16_t EffectLevel = 1000;
constexpr std::int16_t MusicLevel = 2000;

} // namespace

TEST_F(MessageSoundScripts, ShowMessageTakesPairsAndAClosingPair)
{
    struct SPairCase
    {
        const char* call;
        const char* shown;  // "" for nothing shown
    };
    const SPairCase cases[] = {
        {"ShowMessage('STR_A', 1, '', 2, 'STR_B', 3, 'STR_END', 0)",
         "pages STR_A=1 STR_B=3 last STR_END=0"},
        {"ShowMessage('STR_END', 7)", "pages last STR_END=7"},
        // An odd count: the pairs come from the start, the closing pair from the end.
        {"ShowMessage('STR_A', 1, 'STR_X', 'STR_END', 4)", "pages STR_A=1 last STR_END=4"},
        {"ShowMessage('STR_A', 1, 'STR_B')", "pages last 1=0"},  // the closing pair is the last two
        // Fewer than two arguments hold no closing pair.
        {"ShowMessage()", ""},
        {"ShowMessage('STR_A')", ""},
        {"ShowMessage(nil, {}, true, 2.9, 'STR_END', '5')", "pages last STR_END=5"},
    };
    for (const SPairCase& c : cases) {
        messages.calls.clear();
        EXPECT_EQ(0, Lua(c.call)) << c.call;
        if (*c.shown == '\0') {
            EXPECT_TRUE(messages.calls.empty()) << c.call;
        } else {
            ASSERT_EQ(1u, messages.calls.size()) << c.call;
            EXPECT_EQ(c.shown, messages.calls[0]) << c.call;
        }
    }
}

TEST_F(MessageSoundScripts, MessageBoxesAndStatusLine)
{
    ASSERT_EQ(0, Lua("ShowMessage2('A', 'B', 'C', 'D', 1, 2, 3, 4, 'tail')\n"
                     "ShowMessage2()\n"
                     "ShowMessageEx('STR_X', 5, 6, 7, 8, 'font', true, 'left', 'wide')\n"
                     "ShowStatusMessage('STR_S')\n"
                     "ShowStatusMessage(12)\n"
                     "ShowStatusMessage()\n"));
    const std::vector<std::string> expected = {
        "box A=1 B=2 C=3 D=4 tail",
        "box =0 =0 =0 =0 ",
        "ex STR_X 5 6 7 8 font on left wide 2000 8 last",
        "status STR_S",  // a number or nothing is no string name
    };
    EXPECT_EQ(expected, messages.calls);
}

// A level script that hands a megabyte of text (or a long table) to a native function a hundred
// thousand times: each call costs the budget its argument's size, so the script ends after a
// few hundred calls instead of holding the loading screen for half a minute.
TEST_F(MessageSoundScripts, LongTextAndTableArgumentsCostTheirSizeOfTheBudget)
{
    struct SCase { const char* what; const char* body; const char* first; };
    const SCase cases[] = {
        {"text", "local s = string.rep('x', 1e6) for i = 1, 1e5 do ShowStatusMessage(s) end",
         "status 1000000 bytes"},
        {"table", "local t = {} for i = 1, 1e5 do t[i] = i end for i = 1, 1e5 do ShowStatusMessage(t) end",
         ""},  // a table is no string name: nothing is shown
    };
    for (const SCase& c : cases) {
        messages.calls.clear();
        EXPECT_EQ(LUA_ERRRUN, Lua(c.body)) << c.what;
        EXPECT_LT(messages.calls.size(), 1000u) << c.what;
        EXPECT_EQ(c.first, messages.calls.empty() ? "" : messages.calls[0]) << c.what;
    }
    // Short arguments cost next to nothing, and the state works afterwards.
    messages.calls.clear();
    EXPECT_EQ(0, Lua("for i = 1, 1e4 do ShowStatusMessage('STR_S') end"));
    EXPECT_EQ(10000u, messages.calls.size());
}

TEST_F(MessageSoundScripts, StartMusicOfAPlayingMusicLeavesItPlaying)
{
    Start({Music("m_theme.wav", MusicLevel, 480000), Music("m_calm.wav", 4000, 480000)});
    ASSERT_EQ(0, Lua("StartMusic('M_Theme.wav', true, 0)"));
    EXPECT_EQ(MusicLevel, Level());
    EXPECT_EQ("m_theme.wav", level.m_musicName);
    EXPECT_TRUE(level.m_musicFlag);
    // Again while it plays: no second emitter, the level's music unchanged.
    ASSERT_EQ(0, Lua("StartMusic('m_theme.wav', false, 0)"));
    EXPECT_EQ(MusicLevel, Level());
    EXPECT_EQ(1, manager->GetEmittersCount());
    EXPECT_TRUE(level.m_musicFlag);
    // A music of no sound leaves the level's music as it was.
    ASSERT_EQ(0, Lua("StartMusic('m_missing.wav', false)"));
    EXPECT_EQ("m_theme.wav", level.m_musicName);
    ASSERT_EQ(0, Lua("StopMusic('m_theme.wav', 0) StartMusic('m_calm.wav')"));
    EXPECT_EQ(4000, Level());
    EXPECT_EQ("m_calm.wav", level.m_musicName);
    EXPECT_FALSE(level.m_musicFlag);
}

TEST_F(MessageSoundScripts, StopSoundAtOnceOrFadingOut)
{
    Start({Effect("sfx_loop.wav", EffectLevel, 480000)});
    ASSERT_EQ(0, Lua("StartSound('sfx_loop.wav', true)"));
    ASSERT_EQ(EffectLevel, Level());
    ASSERT_EQ(0, Lua("StopSound('sfx_loop.wav')"));
    EXPECT_EQ(0, Level());
    EXPECT_FALSE(manager->IsPlaying("sfx_loop.wav"));

    ASSERT_EQ(0, Lua("StartSound('sfx_loop.wav', true, 0)"));
    ASSERT_EQ(EffectLevel, Level());
    ASSERT_EQ(0, Lua("StopSound('sfx_loop.wav', 500)"));
    const std::vector<std::int16_t> fading = Run(6);  // about 0.13 s of the half second
    ASSERT_FALSE(fading.empty());
    EXPECT_GT(fading.back(), 0);
    EXPECT_LT(fading.back(), EffectLevel);
    EXPECT_EQ(0, Level(24));  // past the half second
}

TEST_F(MessageSoundScripts, SoundAtAWaypointIsPlacedThereAndAtAMissingOneStillPlays)
{
    Start({Effect("sfx_here.wav", EffectLevel, 480000)});
    CWayPointObject* waypoint = new CWayPointObject(nullptr);
    waypoint->m_id = 3;
    waypoint->m_position[0] = 10.0f;
    waypoint->m_position[1] = 20.0f;
    waypoint->m_position[2] = 30.0f;
    level.GetZonesManager()->AddWayPoint(waypoint);
    struct SPlacedCase
    {
        const char* call;
        int relative;          // 1: unplaced, heard whole
        float maximum, reference, rolloff, x, z;
    };
    const SPlacedCase cases[] = {
        {"StartSoundAtWaypoint('sfx_here.wav', 3, false, 0)", 0, 2500.0f, 1.0f, 1.0f, 10.0f, 30.0f},
        {"StartSoundAtWaypoint('sfx_here.wav', 987, true)", 1, 3.4028235e38f, 1e15f, 1.0f, 0.0f, 0.0f},
    };
    for (const SPlacedCase& c : cases) {
        manager->StopAllSounds();
        Run(2);
        ASSERT_EQ(0, Lua(c.call)) << c.call;
        auvo::EmitterHandle all[8];
        ASSERT_EQ(1, engine->GetAllEmitters(all, 8)) << c.call;
        auvo::Auvo3DEmitterParameters p;
        engine->Get3DEmitterParameters(all[0], p);
        EXPECT_EQ(c.relative, p.relativeToListener) << c.call;
        EXPECT_EQ(c.maximum, p.maximumDistance) << c.call;
        EXPECT_EQ(c.reference, p.referenceDistance) << c.call;
        EXPECT_EQ(c.rolloff, p.rolloffFactor) << c.call;
        float x = -1, y = -1, z = -1;
        engine->Get3DEmitterPosition(all[0], x, y, z);
        EXPECT_EQ(c.x, x) << c.call;
        EXPECT_EQ(c.z, z) << c.call;
    }
    EXPECT_EQ(EffectLevel, Level());  // the unplaced one is heard whole
}

TEST_F(MessageSoundScripts, TheTracedBreakInSoundWaitsWhileTheAnimationTraceRuns)
{
    Start({Effect("lvl1_id5_mech_breakin_sfx.wav", EffectLevel, 480000)});
    vantry::video::bug_anim_init = true;
    ASSERT_EQ(0, Lua("StartSound('Lvl1_ID5_Mech_breakin_sfx.wav', true)"));
    EXPECT_EQ(0, Level());
    // Placed at a waypoint (or unplaced, without one) it plays all the same.
    ASSERT_EQ(0, Lua("StartSoundAtWaypoint('Lvl1_ID5_Mech_breakin_sfx.wav', 3, true)"));
    EXPECT_EQ(EffectLevel, Level());
    vantry::video::bug_anim_init = false;
    ASSERT_EQ(0, Lua("StopSound('Lvl1_ID5_Mech_breakin_sfx.wav') StartSound('Lvl1_ID5_Mech_breakin_sfx.wav', true)"));
    EXPECT_EQ(EffectLevel, Level());
}

TEST_F(MessageSoundScripts, EveryFunctionTakesNoWrongExtraAndOverlongArguments)
{
    Start({Effect("sfx.wav", EffectLevel), Music("m.wav", MusicLevel)});
    const std::string longName(5000, 'n');
    const std::string lists[] = {
        "",
        "nil, nil, nil",
        "{}, true, print, -1",
        "1e30, -1e30, 0/0, 1/0",
        "'sfx.wav', true, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14",
        "'" + longName + "', '" + longName + "', true, 10",
        "'m.wav', '" + longName + "'",
    };
    int count = 0;
    const SScriptFunction* functions = GetSoundScriptFunctions(&count);
    ASSERT_EQ(10, count);
    for (int i = 0; i < count; ++i)
        for (const std::string& args : lists) {
            const std::string call = std::string(functions[i].name) + "(" + args + ")";
            EXPECT_EQ(0, Lua(call)) << call.substr(0, 120);
        }
    // Without a sound manager or a message display nothing happens either.
    manager.reset();
    SetLevelMessages(nullptr);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(0, Lua(std::string(functions[i].name) + "('sfx.wav', 1, 2)")) << functions[i].name;
}
