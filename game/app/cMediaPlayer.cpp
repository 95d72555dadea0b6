/*
 * Reports whether playlists are supported, asking the application only when one already exists,
 * and fills two bounded texts: a numbered placeholder group name and the stored title.
 */
#include "game/app/cMediaPlayer.h"

#include "game/app/Application.h"

#include <cwchar>

cMediaPlayer* cMediaPlayer::Singleton = nullptr;

bool cMediaPlayer::IsEnabled()
{
    return Application::HasInstance() && Application::GetInstance()->isPlaylistSupported();
}

int cMediaPlayer::GetGroupName(int index, wchar_t* out, int outSize)
{
    if (out && outSize > 0)
        std::swprintf(out, std::size_t(outSize),
                      L"TestAuthor------Song %d----RightSideTest---OVERLAP", index);
    return 0;
}

void cMediaPlayer::SetTitleName(const wchar_t* title)
{
    const int capacity = int(sizeof(m_title) / sizeof(m_title[0]));
    // A null title leaves n at 0, which stores an empty title.
    int n = 0;
    for (; title && title[n] && n + 1 < capacity; ++n)
        m_title[n] = title[n] == L'\n' ? L' ' : title[n];
    m_title[n] = L'\0';
}
