// cMediaPlayer: the player of the user's own music library. This tablet offers no such player:
// IsEnabled() is false, nothing creates the object and Singleton stays null; the operations
// give the tablet's fixed answers. When one exists, the sound manager asks it to refresh its
// play state before music starts or resumes, and leaves the game's music paused while the
// user's music plays (play state 1). Main thread only.
#pragma once

#include <cwchar>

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

    static bool IsEnabled();
    static void Initialize() {}
    static void ShutDown() {}

    void Play() { m_playState = 1; }
    void PlayAll() { m_playState = 1; }
    void Stop() { m_playState = 0; }
    void Pause() { m_playState = 2; }
    // -1 after construction, 0 stopped, 1 playing, 2 paused.
    int GetPlayState() const { return m_playState; }

    void Prepare() {}
    void Prepare(int) {}
    void Reset(int) {}
    void SetPlaylistWithCurrentCollection() {}
    void UpdatePlayState() {}
    void ShowPlaylistDialog() {}
    void SetSelectedPlaylist() {}
    void SetCustomPlaylist(int*, int) {}
    void RemoveFilter(int) {}
    void Skip(int) {}
    void Seek(int) {}
    int AddFilter(int, char*, int) { return 0; }
    int GetCurrentPlayingName(wchar_t*, int) { return 0; }
    int UpdateCurrentPlayingName() { return 0; }
    int IsPlaylistCancelled() { return 0; }
    int PlayBackEnd() { return 0; }
    int IsPlaylistSelected() { return 1; }
    int GetNumberOfGroups() { return 30; }
    // The placeholder name of group index, at most outSize wide characters with the
    // terminator (128 when not given); returns 0.
    int GetGroupName(int index, wchar_t* out, int outSize = 128);
    void SetMainQueryType(int type) { m_mainQueryType = type; }
    int GetMainQueryType() const { return m_mainQueryType; }
    void SetNowPlayingItem(int item) { m_nowPlayingItem = item; }
    int GetNowPlayingItem() const { return m_nowPlayingItem; }
    // Copies at most 255 characters and a terminator; line feeds become spaces.
    void SetTitleName(const wchar_t* title);
    const wchar_t* GetTitleName() const { return m_title; }

    static cMediaPlayer* Singleton;

private:
    int m_nowPlayingItem = 0;
    int m_mainQueryType = 0;
    int m_playState = -1;
    wchar_t m_title[256] = {};
};
