// What the proving-ground levels' end-to-end runs share: a level's source read from the data
// folder, a run of the real program that reaches a level from the main menu by touch (PROVING
// GROUNDS, then the level's button) and plays it by a per-frame script, the record of the component classes a run met, the saves a run
// left, and the damaged-file cases every level file gets.
#pragma once

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/states/GS_PlayerDead.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/sampledata/lib/SampleData.h"

#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// A level's source ("data/levels/<file>") as the sample-data step reads it.
inline levelfile::SLevelSource LevelSourceFile(const std::string& file)
{
    std::ifstream in(SourceDataDir() + "/levels/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    levelfile::SLevelSource source;
    levelfile::SSourceError error;
    EXPECT_TRUE(levelfile::ReadLevelSource(text.str(), source, error, &sampledata::SampleTemplateRecordTypes()))
        << file << ": " << error.Describe();
    return source;
}

// What every run of a level records; a level's own run adds its fields to it.
struct SLevelRun
{
    int status = -1;
    std::string out;
    std::vector<int> tops;              // the top state's kind, frame by frame
    std::vector<std::uint64_t> hashes;  // every in-game frame's picture
    std::bitset<128> updatedTypes;      // the component types the level has updated so far
    int inGameFrames = 0;
    std::string deadLine;               // the dead screen's line (what killed), when it showed
};

// The record of the component classes a run met: of the factory's classes, the ones whose
// components ran an update and the ones that did not, one name a line under a count. The names
// met are added to `ran`.
inline std::string ComponentRecord(const std::bitset<128>& updated, std::vector<std::string>& ran)
{
    std::string met, missed;
    const std::vector<int> types = CComponentFactory::GetComponentTypes();
    for (int type : types) {
        const char* name = CComponentFactory::GetComponentClassName(type);
        const std::string line = std::to_string(type) + " " + name + "\n";
        if (type < int(updated.size()) && updated.test(std::size_t(type))) {
            met += line;
            ran.push_back(name);
        } else {
            missed += line;
        }
    }
    return "component classes of the factory: " + std::to_string(types.size()) + "\nupdated in the run: " +
           std::to_string(ran.size()) + "\n" + met + "not met yet:\n" + missed;
}

// The factory's classes that only a match runs (a remote player's body and weapon, the players'
// perks, the flags, their home bases and the match's mode object): a match run shows them at
// work, and together the proving levels run every other class.
inline constexpr const char* MatchOnlyComponentClasses[] = {"RemoteWeaponComponent", "RemotePlayerComponent",
                                                            "MPPerksComponent",      "CFlagComponent",
                                                            "CHomeBaseComponent",    "CMpGameModeComponent"};

// The names the proving levels' runs keep their records under, one a level.
inline constexpr const char* ProvingLevelRecords[] = {"proving", "proving02", "pit", "track", "proving-arms"};

// The component types each level run of this process updated, by the name its record was kept
// under (KeepComponentRecord adds to it): the proving share, which runs every level in one
// process, checks their union at its end.
inline std::map<std::string, std::bitset<128>>& KeptComponentRecords()
{
    static std::map<std::string, std::bitset<128>> records;
    return records;
}

// The hits an object took, each with who dealt it: a listener on the object's health that the
// game tells of every hit that hurts (or would, during the hurt's cool-down) and of the one that
// kills. A run keeps it beside its fields (Watch once a frame: a level that made the object anew
// gets it again); it changes nothing of the game.
class CHitRecorder : public IComponent
{
public:
    // A type id no component class of the factory has: one listener of it an object.
    static constexpr int TYPE = 127;

    struct SHit
    {
        int attacker = -1;      // the dealer's object id, -1 for none (the player's id is -1 too)
        bool byPlayer = false;  // the level's player dealt it
        float amount = 0.0f;    // before the victim's own modifiers
        int type = DAMAGE_GENERIC;
        int weapon = -1;        // the library id of the dealer's weapon, -1 for none
        bool killed = false;    // the hit that killed
    };

    CHitRecorder() : IComponent(TYPE, nullptr) {}

    // Listens to `object`'s health from now on (once); false when it has none or cannot listen.
    bool Watch(CGameObject& object)
    {
        auto* health = dynamic_cast<CHealthComponent*>(object.GetComponent(CHealthComponent::TYPE));
        if (health == nullptr)
            return false;
        if (health != m_health) {
            // A full list (8 listeners) takes no more: then the hits go unseen, and Watch says so.
            const int hurtBefore = health->GetHurtListenerCount(), deadBefore = health->GetDeadListenerCount();
            health->AddHurtListener(this);
            health->AddDeadListener(this);
            if (health->GetHurtListenerCount() == hurtBefore || health->GetDeadListenerCount() == deadBefore)
                return false;
            m_health = health;
        }
        return true;
    }

    void OnEvent(int type, const void* data) override
    {
        const bool hurt = type == CHealthComponent::EVENT_HURT || type == CHealthComponent::EVENT_HURT_COOLDOWN;
        if ((!hurt && type != CHealthComponent::EVENT_DEAD) || data == nullptr)
            return;
        const CDamage& damage = *static_cast<const CDamage*>(data);
        SHit hit;
        hit.attacker = damage.m_attacker != nullptr ? damage.m_attacker->GetID() : -1;
        const CLevel* level = CLevel::GetLevel();
        hit.byPlayer = damage.m_attacker != nullptr && level != nullptr && damage.m_attacker == level->GetPlayer();
        hit.amount = damage.m_amount;
        hit.type = damage.m_type;
        hit.weapon = damage.m_weaponId;
        hit.killed = type == CHealthComponent::EVENT_DEAD;
        hits.push_back(hit);
    }

    // The hits dealt by the object of id `attacker` (not the player), or by the player.
    std::vector<SHit> From(int attacker) const
    {
        std::vector<SHit> from;
        for (const SHit& hit : hits)
            if (hit.attacker == attacker && !hit.byPlayer)
                from.push_back(hit);
        return from;
    }
    std::vector<SHit> FromThePlayer() const
    {
        std::vector<SHit> from;
        for (const SHit& hit : hits)
            if (hit.byPlayer)
                from.push_back(hit);
        return from;
    }

    // The killing hit, or null while the object lives.
    const SHit* Killing() const
    {
        for (const SHit& hit : hits)
            if (hit.killed)
                return &hit;
        return nullptr;
    }

    // The hits one a line, for a failure's message.
    std::string Describe() const
    {
        std::string text;
        for (const SHit& hit : hits)
            text += "\n  " + std::string(hit.killed ? "killed" : "hit") + " by " +
                    (hit.byPlayer ? std::string("the player") : std::to_string(hit.attacker)) +
                    " with weapon " + std::to_string(hit.weapon) + ": " + std::to_string(hit.amount) + " of type " +
                    std::to_string(hit.type);
        return text;
    }

    std::vector<SHit> hits;

private:
    CHealthComponent* m_health = nullptr;
};

// The hits `dealer` dealt among those recorded: one at least, each of `amount`.
inline ::testing::AssertionResult DealtHitsOf(const CHitRecorder& hits, int dealer, float amount)
{
    const std::vector<CHitRecorder::SHit> dealt = hits.From(dealer);
    if (dealt.empty())
        return ::testing::AssertionFailure() << "no hit of " << dealer << ":" << hits.Describe();
    for (const CHitRecorder::SHit& hit : dealt)
        if (std::fabs(hit.amount - amount) > 0.01f)
            return ::testing::AssertionFailure() << "a hit of " << dealer << " other than " << amount << ":"
                                                 << hits.Describe();
    return ::testing::AssertionSuccess();
}

// The killing hit among those recorded: the player's, with the weapon `weapon`.
inline ::testing::AssertionResult KilledByThePlayer(const CHitRecorder& hits, int weapon)
{
    const CHitRecorder::SHit* killing = hits.Killing();
    if (killing == nullptr || !killing->byPlayer || killing->weapon != weapon)
        return ::testing::AssertionFailure() << "not killed by the player's weapon " << weapon << ":"
                                             << hits.Describe();
    return ::testing::AssertionSuccess();
}

// The save folder's saves (the ".dat" files), by name.
inline std::map<std::string, std::vector<char>> LevelRunSaves(const std::string& folder)
{
    std::map<std::string, std::vector<char>> files;
    for (const char* name : {"settings.dat", "levels_save.dat", "trophies.dat", "upgrades.dat", "interface.dat"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        if (in)
            files[name] = std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A run folder whose test plays one level file ("<name>.lvc") of the sample set, from the main
// menu by touch.
template <class TRun>
class CLevelRunTest : public CRunFolderTest
{
protected:
    using Script = std::function<bool(TRun&, CLevel&, CGameObject&, int)>;
    using ScriptFunction = bool (*)(TRun&, CLevel&, CGameObject&, int);

    // A level's first run in this process with a script, and the saves it left.
    struct SKeptRun
    {
        std::unique_ptr<TRun> run;
        std::map<std::string, std::vector<char>> saves;
    };
    static std::string KeptRunKey(const std::string& lvc, ScriptFunction script, int maxFrames)
    {
        std::ostringstream key;
        key << lvc << ' ' << reinterpret_cast<const void*>(script) << ' ' << maxFrames;
        return key.str();
    }
    static std::map<std::string, SKeptRun>& KeptRuns()
    {
        static std::map<std::string, SKeptRun> runs;
        return runs;
    }

    // What a run does on every frame of the program, its clock just gone on by the frame, before
    // anything else of the frame (a run that records its sound steps it here).
    virtual void OnProgramFrame() {}

    // Boots and reaches the level as a player does: the splash tapped away, the main menu's
    // PROVING GROUNDS, the level's button on the proving grounds' screen, and a tap on the
    // loading screen once it is ready; `inGame(run, level, player, frame)` runs on every
    // in-game frame and returns true to end the run. The run ends anyway after `maxFrames`
    // frames of the program, or at the menus again (after a level that did not load).
    // The first run of a level and script in a process that starts from nothing saved is kept
    // with its saves (see ExpectASecondRunTheSame).
    TRun PlayLevel(const std::string& lvc, const Script& inGame, int maxFrames = 2200)
    {
        const bool fromNothing = LevelRunSaves(m_root + "/data").empty();
        TRun run;
        int splash = 0, menu = 0, loading = 0, dead = 0;
        int slot = -1;  // the level's button on the proving grounds' screen
        bool started = false;
        // Each run starts from the randomness a fresh program has: the game's seed (the enemies'
        // choices and their shots' scatter draw from it) is the clock's time at start-up, which
        // starts at 0 as a script's stepped clock does; the platform's and the engine's own (the
        // particles of effects) start again too.
        RealMicros() = 0;
        platform::SRand(1);
        vantry::os::Randomizer::reset();
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            RealMicros() += 33000;
            OnProgramFrame();
            const int top = MissionTopKind();
            run.tops.push_back(top);
            if (top == GSK_SPLASH && ++splash == 3)
                ShotThenTap("splash.png", 512, 300);
            if (top == GSK_MENU && ++menu == 10) {
                if (started)
                    return platform::ScriptExit();  // back at the menus
                started = true;
                if (m_startedByPlay) {
                    ShotThenTap("menu.png", sampledata::PlayButton.x, sampledata::PlayButton.y);
                    return;
                }
                // The level's place in the campaign's list, which the proving grounds' screen
                // heads with a button each, in the list's order.
                if (CLevelsManager* levels = CLevelsManager::Singleton)
                    for (int i = 0; i < levels->GetLevelsCount() && slot < 0; ++i)
                        if (lvc == levels->GetLevelFileName(i))
                            slot = i;
                ASSERT_GE(slot, 0) << lvc << " is not in the campaign's list";
                ASSERT_LT(slot, sampledata::ProvingScreenSlots) << lvc << " has no button on the proving grounds";
                ShotThenTap("menu.png", sampledata::ProvingMenuButton.x, sampledata::ProvingMenuButton.y);
            }
            if (top == GSK_MENU && menu == 40 && slot >= 0) {
                const sampledata::SPoint button = sampledata::ProvingSlotButton(slot);
                ShotThenTap("proving-screen.png", button.x, button.y);
            }
            if (top != GSK_MENU)
                menu = 0;
            if (top == GSK_LOADING && ++loading % 8 == 0)
                ShotThenTap("loading.png", 512, 300);
            // A dead player: the death screen's restart button (from the checkpoint) once it is
            // live.
            if (top == GSK_PLAYER_DEAD && ++dead == 45) {
                if (auto* screen = dynamic_cast<GS_PlayerDead*>(Application::GetInstance()->CurrentState()))
                    run.deadLine = screen->m_causeLine;
                ShotThenTap("dead.png", 512 - 204 + 120, 300 - 57 + 28);
            }
            if (top != GSK_PLAYER_DEAD)
                dead = 0;
            if (frame > maxFrames)
                return platform::ScriptExit();
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            if (top != GSK_INGAME || player == nullptr)
                return;
            run.hashes.push_back(FrameHash());
            run.updatedTypes = level->GetUpdatedComponentTypes();
            if (inGame(run, *level, *player, ++run.inGameFrames))
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        if (const ScriptFunction* function = inGame.template target<ScriptFunction>())
            if (fromNothing && !::testing::Test::HasFatalFailure()) {
                SKeptRun& kept = KeptRuns()[KeptRunKey(lvc, *function, maxFrames)];
                if (kept.run == nullptr) {
                    kept.run = std::make_unique<TRun>(run);
                    kept.saves = LevelRunSaves(m_root + "/data");
                }
            }
        return run;
    }

    // The level is the one the main menu's PLAY starts (the story's first): PlayLevel reaches it
    // by PLAY instead of the proving grounds' screen.
    bool m_startedByPlay = false;

    // Writes the run's component record ("<name>-components.txt" in the run folder, and beside
    // the kept pictures when `keepVar` names a folder) and prints it; the names met come back.
    std::vector<std::string> KeepComponentRecord(const TRun& run, const std::string& name, const char* keepVar)
    {
        std::vector<std::string> ran;
        const std::string record = ComponentRecord(run.updatedTypes, ran);
        KeptComponentRecords()[name] |= run.updatedTypes;
        std::ofstream(m_root + "/" + name + "-components.txt") << record;
        if (const char* keep = std::getenv(keepVar))
            std::ofstream(std::string(keep) + "/" + name + "-components.txt") << record;
        std::printf("%s", record.c_str());
        return ran;
    }

    // Plays the level twice from nothing saved with the same script: the same states, the same
    // frames and the same saves. `played(first)` says the first run got through what it must.
    // Each run ends after `maxFrames` frames of the program at the latest, as PlayLevel's.
    // When this process has played the level with the script (a plain function) before, from
    // nothing saved (the level's main test), that run is the first and one more play the second.
    void ExpectASecondRunTheSame(const std::string& lvc, const Script& script,
                                 const std::function<void(const TRun&)>& played, int maxFrames = 2200)
    {
        TRun first;
        std::map<std::string, std::vector<char>> firstSaves;
        const ScriptFunction* function = script.template target<ScriptFunction>();
        const auto kept = function != nullptr ? KeptRuns().find(KeptRunKey(lvc, *function, maxFrames))
                                              : KeptRuns().end();
        if (kept != KeptRuns().end() && kept->second.run != nullptr) {
            std::printf("The first run is the one this process played first of %s with the script.\n", lvc.c_str());
            first = *kept->second.run;
            firstSaves = kept->second.saves;
        } else {
            first = PlayLevel(lvc, script, maxFrames);
            firstSaves = LevelRunSaves(m_root + "/data");
            // A fresh run folder: the second run starts from nothing saved, as the first did.
            TearDown();
            SetUp();
        }
        const TRun second = PlayLevel(lvc, script, maxFrames);
        const auto secondSaves = LevelRunSaves(m_root + "/data");
        played(first);
        EXPECT_EQ(first.tops, second.tops);
        ASSERT_EQ(first.hashes.size(), second.hashes.size());
        for (std::size_t i = 0; i < first.hashes.size(); ++i)
            ASSERT_EQ(first.hashes[i], second.hashes[i]) << "in-game frame " << i + 1 << " differs";
        EXPECT_NE(0u, first.hashes.back()) << "frames were read back";
        EXPECT_FALSE(firstSaves.empty());
        EXPECT_EQ(firstSaves, secondSaves);
    }

    // The level's file in its archive missing, cut short and of the wrong kind: each is reported
    // in the program's output, nothing of the level runs and the menus come back.
    void ExpectDamagedLevelFilesGoBackToTheMenus(const std::string& sourceFile, const std::string& lvc)
    {
        const levelfile::SLevelSource source = LevelSourceFile(sourceFile);
        ASSERT_FALSE(source.archive.empty());
        const levelfile::Bytes good = levelfile::WriteLevel(source.level);
        struct SCase
        {
            const char* what;
            std::function<void(levelfile::Bytes&)> damage;
            std::string message;  // what stdout must say
        };
        const SCase Cases[] = {
            {"missing", [](levelfile::Bytes& b) { b.clear(); }, "Load failed : " + lvc},
            {"truncated", [](levelfile::Bytes& b) { b.resize(40); }, "does not read; the load ends there"},
            {"wrong magic", [](levelfile::Bytes& b) { b[0] ^= 0x5A; }, "is not a level file"},
        };
        for (const SCase& c : Cases) {
            SCOPED_TRACE(c.what);
            levelfile::Bytes level = good;
            c.damage(level);
            ov::tools::OvaWriter archive;
            if (!level.empty())
                archive.addPlain(lvc, std::string(level.begin(), level.end()));
            archive.addPlain("contents.txt", "a damaged copy\n");
            ReplaceDataFile(source.archive, archive.finish());

            const TRun run = PlayLevel(lvc, [](TRun&, CLevel&, CGameObject&, int) { return true; });
            EXPECT_EQ(0, run.status) << run.out;
            EXPECT_EQ(0, run.inGameFrames);
            EXPECT_NE(std::string::npos, run.out.find(c.message)) << run.out;
            EXPECT_NE(std::string::npos, run.out.find("The level \"" + lvc +
                                                      "\" cannot be loaded (its file is missing or "
                                                      "damaged); back to the menus."))
                << run.out;
            std::vector<int> road;
            for (int t : run.tops)
                if (road.empty() || road.back() != t)
                    road.push_back(t);
            EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING,
                                        GSK_LOAD_MENU, GSK_MENU}),
                      road);
            TearDown();
            SetUp();
        }
    }
};

} // namespace e2e
