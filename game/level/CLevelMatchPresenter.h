// CLevelMatchPresenter: how a match shows and plays its events in a running level. Match
// messages go to the level's event feed, voices and sounds to the sound manager (nothing when
// there is none), and a player's spawn point is looked up among the level's zones. The level
// makes one for a match and installs it on the multiplayer manager; it must outlive that
// installation. Main thread only.
#pragma once

#include "game/multiplayer/MpMatchObjects.h"

class CLevel;

class CLevelMatchPresenter final : public IMpMatchPresenter
{
public:
    explicit CLevelMatchPresenter(CLevel& level) : m_level(level) {}

    // The feed message of players (or a flag object) a and b: `kind` is its value (taken or
    // returned, frozen, team), the message type follows the size of its text: 8.0 for flag
    // and team messages (type 2), else the freeze messages (type 1). Shown for `ms`: it fades
    // in at `scale` alpha steps per millisecond, holds at full opacity, and fades out at the
    // same speed so as to vanish as its time ends.
    void ShowMessageMp(int a, int b, int kind, int ms, float scale) override;
    // The level's kill message (type 3): shown for ms, fading over its last 200 ms.
    void ShowKillMessageMp(int killer, int victim, int ms, int weapon, bool headshot, int cause) override;
    // The level's XP message, shown for 2000 ms and fading in and out at scale 8.0, as above.
    void ShowXpMessageMp(int stringId, int amount) override;
    void PlayVoice(const char* name) override;
    void PlaySound(const char* name, const vantry::core::vector3df* at, float distance) override;
    void StopSound(const char* name, int fadeMs) override;
    bool IsSoundPlaying(const char* name) const override;
    // The spawn point of that instance id in any zone of the level; its team is not checked.
    bool GetSpawnPoint(int index, int team, vantry::core::vector3df& position,
                       vantry::core::vector3df& rotation) const override;

    // Message type the level's feed gives to a presenter message of that scale.
    static int FeedTypeOf(float scale) { return scale >= 8.0f ? 2 : 1; }
    // The level's fade of a message of that scale (alpha steps per millisecond): milliseconds
    // per alpha step, and the time left at which the fade-out starts.
    static float FadeMsOf(float scale);
    static int FadeOutAtOf(float scale);
    static constexpr float XpScale = 8.0f;

private:
    CLevel& m_level;
};
