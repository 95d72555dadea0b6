// cMediaPlayer: the player of the user's own music library. This tablet offers no such player,
// so nothing creates it and Singleton stays null; when one exists, the sound manager asks it to
// refresh its play state before music starts or resumes, and leaves the game's music paused
// while the user's music plays (play state 1). Main thread only.
#pragma once

class cMediaPlayer
{
public:
    cMediaPlayer() { Singleton = this; }
    ~cMediaPlayer()
    {
        if (Singleton == this)
            Singleton = nullptr;
    }
    cMediaPlayer(const cMediaPlayer&) = delete;
    cMediaPlayer& operator=(const cMediaPlayer&) = delete;

    // Nothing to ask on this platform.
    void UpdatePlayState() {}
    void Play() { m_playState = 1; }
    void Stop() { m_playState = 0; }
    void Pause() { m_playState = 2; }
    // -1 after construction, 0 stopped, 1 playing, 2 paused.
    int GetPlayState() const { return m_playState; }

    static cMediaPlayer* Singleton;

private:
    int m_playState = -1;
};
