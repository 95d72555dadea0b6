/*
 * Drives one renderer context per object. The constructor connects, makes the context, attaches a
 * video and an audio output and opens two published texts, state and status. play attaches the
 * input and starts it; from then on the caller polls isPlaying, which reads both texts again,
 * while the event handlers set flags or issue stop, play and seek. A pause is a renderer stop plus
 * a flag, so that the poll can tell it from the end of the video.
 */
#include "game/app/VideoPlayer.h"

#include "game/app/Screen.h"
#include "platform/DeviceServices.h"
#include "platform/MediaRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool VideoPlayer::s_isLogo = true;
int VideoPlayer::s_contextCounter = 0;

namespace {

// Reads the object's current text into buffer as a terminated string.
bool ReadObject(int fd, char* buffer, int size)
{
    // One byte is held back for the terminator: with a size of 200 at most 199 bytes are read, so
    // buffer[n] stays inside the array.
    const int n = platform::PpsRead(fd, buffer, size - 1);
    if (n < 0)
        return false;
    buffer[n] = '\0';
    return true;
}

} // namespace

VideoPlayer::VideoPlayer(const char* windowGroup)
{
    m_connection = platform::MrConnect(nullptr);
    char name[32];
    // The counter gives each player its own context name, SampleVideoContext0 and then
    // SampleVideoContext1; the same name locates the state and status objects below.
    std::snprintf(name, sizeof(name), "SampleVideoContext%i", s_contextCounter++);
    // Owner-only: no other process may read or drive the renderer's context.
    m_context = platform::MrContextCreate(m_connection, name, 0, 0600);
    const char* group = windowGroup ? windowGroup : "";
    char address[600];
    std::snprintf(address, sizeof(address), "screen:?winid=%s&wingrp=%s", group, group);
    m_videoOutput = platform::MrOutputAttach(m_context, address, "video");
    if (m_videoOutput < 0)
        logError();
    m_audioOutput = platform::MrOutputAttach(m_context, "snd:/dev/snd/pcmPreferredp", "audio");
    if (m_audioOutput < 0)
        logError();
    char path[101];
    std::snprintf(path, sizeof(path), "/pps/services/multimedia/renderer/context/%s/state",
                  name);
    m_stateFd = platform::PpsOpen(path);
    m_stateBuffer = new char[std::size_t(m_stateSize)]();
    std::snprintf(path, sizeof(path), "/pps/services/multimedia/renderer/context/%s/status",
                  name);
    m_statusFd = platform::PpsOpen(path);
    m_statusBuffer = new char[std::size_t(m_statusSize)]();
}

VideoPlayer::~VideoPlayer()
{
    // The teardown runs from the input to the outputs, the context and at last the connection,
    // since each was made on the one that follows.
    if (m_inputAttached && m_context && platform::MrInputDetach(m_context) < 0)
        logError();
    platform::PpsClose(m_stateFd);
    platform::PpsClose(m_statusFd);
    m_stateFd = m_statusFd = -1;
    // The outputs and the context go whenever there is a context, also when no video could be
    // attached (a missing file): otherwise the renderer would keep them, and their published
    // state, for the rest of the run.
    if (m_context) {
        if (platform::MrOutputDetach(m_context, m_audioOutput) < 0)
            logError();
        if (platform::MrOutputDetach(m_context, m_videoOutput) < 0)
            logError();
        if (platform::MrContextDestroy(m_context) < 0)
            logError();
    }
    m_inputAttached = false;
    m_context = nullptr;
    m_videoOutput = m_audioOutput = -1;
    delete[] m_stateBuffer;
    delete[] m_statusBuffer;
    platform::MrDisconnect(m_connection);
}

void VideoPlayer::logError() const
{
    platform::PrintInfo("video renderer: %s\n", platform::MrErrorInfo(m_context));
}

void VideoPlayer::play(const char* path)
{
    if (!m_context)
        return;
    m_skip = false;
    // The flag tells the destructor whether there is an input to detach, so a failed attach takes
    // it back.
    m_inputAttached = true;
    if (platform::MrInputAttach(m_context, path, "track") < 0) {
        m_inputAttached = false;
        logError();
    }
    if (platform::MrPlay(m_context) < 0)
        logError();
}

bool VideoPlayer::isPlaying()
{
    // The position is read before the state can end the function. When the read fails or the text
    // has no "position::", the last value stays; "position::1500" gives 1500.
    if (m_statusFd >= 0 && ReadObject(m_statusFd, m_statusBuffer, m_statusSize)) {
        if (const char* at = std::strstr(m_statusBuffer, "position::"))
            m_position = std::atoi(at + std::strlen("position::"));
    }
    if (m_stateFd < 0 || !ReadObject(m_stateFd, m_stateBuffer, m_stateSize))
        return false;
    // After pause() the renderer no longer reports playing, so m_paused keeps the answer true;
    // m_skip overrides both.
    if (std::strstr(m_stateBuffer, "state::playing") || m_paused)
        return !m_skip;
    return false;
}

void VideoPlayer::stop()
{
    if (m_context && platform::MrStop(m_context) < 0)
        logError();
}

void VideoPlayer::pause()
{
    m_paused = true;
    stop();
}

void VideoPlayer::resume()
{
    if (m_context) {
        // pause() stopped the renderer, so it is started again first and then moved to the
        // position of the last poll. The longest int takes 11 characters, which fit the buffer
        // with the terminator.
        if (platform::MrPlay(m_context) < 0)
            logError();
        char position[16];
        std::snprintf(position, sizeof(position), "%d", m_position);
        if (platform::MrSeek(m_context, position) < 0)
            logError();
    }
    m_paused = false;
}

void VideoPlayer::onExit()
{
    stop();
    m_exitRequested = true;
    m_skip = true;
}

void VideoPlayer::onScreenRotationChanged(int angle)
{
    Screen::GetInstance().setRotation(angle);
}

void VideoPlayer::onTouchRelease(int id, int x, int y)
{
    (void)id;
    (void)x;
    (void)y;
    m_skip = !s_isLogo;
}
