#include "game/app/OVGame.h"

#include "engine/core/ILogger.h"
#include "engine/core/os.h"
#include "engine/core/stringConversion.h"
#include "game/app/AppPlaybook.h"
#include "game/app/Application.h"
#include "game/app/EventHandler.h"
#include "game/app/GameUtils.h"
#include "game/app/Screen.h"
#include "game/app/VideoPlayer.h"
#include "platform/DeviceServices.h"
#include "platform/EventPump.h"
#include "platform/ScriptRunner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <unistd.h>

OVGame& OVGame::GetInstance()
{
    static OVGame game;
    return game;
}

OVGame::~OVGame()
{
    delete m_videoPlayer;
}

std::int64_t OVGame::now() const
{
    if (m_options.ClockMs)
        return m_options.ClockMs();
    timeval t;
    gettimeofday(&t, nullptr);
    return std::int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

void OVGame::sleepMs(int ms) const
{
    if (ms <= 0)
        return;
    if (m_options.SleepMs)
        m_options.SleepMs(ms);
    else
        usleep(useconds_t(ms) * 1000);
}

int OVGame::FrameSleepMs(int targetFPS, std::int64_t elapsedMs)
{
    if (targetFPS <= 0)
        return 0;
    const int sleep = int(float(1000.0 / targetFPS) - float(elapsedMs));
    return sleep >= 1 ? sleep : 0;
}

namespace {

// The game's logger: the messages of the engine and the game at or above its threshold reach
// standard output, each as whole lines written at once: a warning's lines begin with
// "Warning: ", an error's with "Error: ", a note's (shown with OV_LOG=info) with nothing; a
// line feed ends every line, one is added where the text has none. The engine's console
// fallback (os::Printer::print) is not this: it writes nowhere, whatever the threshold.
class CTerminalLogger : public vantry::ILogger
{
public:
    vantry::ELOG_LEVEL getLogLevel() const override { return m_level; }
    void setLogLevel(vantry::ELOG_LEVEL level) override { m_level = level; }
    void log(const char* text, vantry::ELOG_LEVEL level) override
    {
        if (passes(level))
            writeLines(level, text ? text : "");
    }
    void log(const char* text, const char* hint, vantry::ELOG_LEVEL level) override
    {
        if (passes(level))
            logf(level, "%s: %s", text ? text : "", hint ? hint : "");
    }
    void log(const wchar_t* text, const wchar_t* hint, vantry::ELOG_LEVEL level) override
    {
        if (passes(level))
            logf(level, "%s: %s", vantry::core::stringw2stringc(text).c_str(),
                 vantry::core::stringw2stringc(hint).c_str());
    }
    void log(const wchar_t* text, vantry::ELOG_LEVEL level) override
    {
        if (passes(level))
            writeLines(level, vantry::core::stringw2stringc(text).c_str());
    }
    void vlogf(vantry::ELOG_LEVEL level, const char* format, va_list args) override
    {
        if (!passes(level) || !format)
            return;
        // The engine's message limit: 3997 characters.
        char buffer[3998];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        writeLines(level, buffer);
    }

private:
    bool passes(vantry::ELOG_LEVEL level) const { return level >= m_level; }
    static const char* prefix(vantry::ELOG_LEVEL level)
    {
        return level >= vantry::ELL_ERROR ? "Error: " : level == vantry::ELL_WARNING ? "Warning: " : "";
    }
    // Every line of the text with the level's prefix, in one write.
    static void writeLines(vantry::ELOG_LEVEL level, const char* text)
    {
        std::string out;
        const char* start = text;
        do {
            const char* end = std::strchr(start, '\n');
            const std::size_t length = end ? std::size_t(end - start) : std::strlen(start);
            // A text that already says its level ("Error: ...") keeps one prefix.
            const char* form = prefix(level);
            if (std::strncmp(start, form, std::strlen(form)) != 0)
                out += form;
            out.append(start, length);
            out += '\n';
            start = end ? end + 1 : nullptr;
        } while (start && *start);
        std::fwrite(out.data(), 1, out.size(), stdout);
    }

    vantry::ELOG_LEVEL m_level = vantry::ELL_WARNING;
};

} // namespace

void OVGame::installLogger()
{
    // The engine and the game log through one logger whose threshold the platform's setting
    // gives: warnings and errors by default, everything with OV_LOG=info.
    static const vantry::ELOG_LEVEL Levels[] = {vantry::ELL_INFORMATION, vantry::ELL_WARNING,
                                                vantry::ELL_ERROR};
    const int setting = platform::LogLevelSetting();
    m_logger = new CTerminalLogger();
    m_logger->setLogLevel(Levels[setting >= 1 && setting <= 3 ? setting - 1 : 1]);
    vantry::os::Printer::Logger = m_logger;
}

void OVGame::removeLogger()
{
    if (!m_logger)
        return;
    if (vantry::os::Printer::Logger == m_logger)
        vantry::os::Printer::Logger = nullptr;
    m_logger->drop();
    m_logger = nullptr;
}

bool OVGame::init()
{
    installLogger();
    if (!Screen::GetInstance().init(m_options.Surface))
        return false;
    // The game's random picks start from the real time in milliseconds at start-up, so that no
    // two runs of the game play alike. The surface has just read the run's script, if any: on
    // its stepped clock that time is the clock's start, and a scripted run plays the same every
    // time.
    g_nRandomSeed = vantry::os::Timer::getRealTime();
    // Headless without a script there is nothing to show and nothing to follow: the run would
    // idle for ever. (Callers that force the pbuffer drive the run themselves.)
    if (m_options.Surface.AllowWindow && !Screen::GetInstance().getSurface()->IsWindow() &&
        !platform::ScriptFromEnvironment()) {
        vantry::os::Printer::log("Neither a display nor a script: set DISPLAY for a window, or OV_SCRIPT "
                                 "to a script of timed steps for a headless run. The game stops.",
                                 vantry::ELL_ERROR);
        return false;
    }
    EventHandler::GetInstance().init();
    platform::AttachWindow(Screen::GetInstance().getSurface());
    return AppPlaybook::GetInstance().onAppInit(1024, 600);
}

void OVGame::playIntroVideo()
{
    Screen::GetInstance().cleanScreenForVideo();
    m_videoPlayer = new VideoPlayer(Screen::GetInstance().getWindowGroupName());
    EventHandler& events = EventHandler::GetInstance();
    events.setListener(m_videoPlayer);
    for (int index = 0; index < 2 && !m_exited && !m_videoPlayer->exitRequested(); ++index) {
        VideoPlayer::s_isLogo = index == 0;
        m_videoPlayer->play(AppPlaybook::GetInstance().getVideoFileName(index));
        while (m_videoPlayer->isPlaying()) {
            if (m_options.DuringVideo)
                m_options.DuringVideo(index);
            events.handleEvents();
        }
        m_videoPlayer->stop();
        m_active = true;
    }
    events.setListener(nullptr);
    // An exit that came while a video played was the player's to take; the run ends as it
    // would had it come during the game, instead of going on into the game.
    const bool exitRequested = m_videoPlayer->exitRequested();
    delete m_videoPlayer;
    m_videoPlayer = nullptr;
    if (exitRequested)
        onExit();
}

int OVGame::start(const SOVGameOptions& options)
{
    // Whole lines reach the terminal, or a file or pipe the output is sent to, as they are
    // written: nothing waits in a buffer to be lost when the game is killed, and the two
    // streams do not cut into each other's lines.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    m_options = options;
    m_active = true;
    m_exited = false;
    m_frames = 0;
    if (!init()) {
        destroy();
        return 1;
    }
    playIntroVideo();
    EventHandler& events = EventHandler::GetInstance();
    events.setListener(this);
    while (!m_exited) {
        const std::int64_t started = now();
        events.handleEvents();
        if (m_exited)
            break;
        if (m_active) {
            AppPlaybook::GetInstance().onAppUpdate();
            Screen::GetInstance().swapBuffers();
        } else {
            // Minimised: nothing is drawn, but a script's time goes on so that its "restore"
            // or "exit" still comes.
            platform::ScriptOnIdleFrame();
            sleepMs(100);
        }
        ++m_frames;
        if (m_options.AfterFrame)
            m_options.AfterFrame(m_frames);
        if (Application::HasInstance() && Application::GetInstance()->IsExitRequested()) {
            const int status = Application::GetInstance()->GetExitStatus();
            destroy();
            return status;
        }
        if (m_options.MaxFrames > 0 && m_frames >= m_options.MaxFrames) {
            destroy();
            return 0;
        }
        sleepMs(FrameSleepMs(AppPlaybook::GetInstance().getTargetFPS(), now() - started));
    }
    return 0;
}

void OVGame::destroy()
{
    EventHandler::GetInstance().setListener(nullptr);
    AppPlaybook::GetInstance().onAppDestroy();
    EventHandler::GetInstance().destroy();
    Screen::GetInstance().destroy();
    removeLogger();
}

void OVGame::onFullScreen()
{
    m_active = true;
    AppPlaybook::GetInstance().onAppResume();
}

void OVGame::onMinimizedOrInvisible()
{
    m_active = false;
    AppPlaybook::GetInstance().onAppPause();
}

void OVGame::onScreenRotationChanged(int angle)
{
    Screen::GetInstance().setRotation(angle);
}

void OVGame::onExit()
{
    m_active = false;
    m_exited = true;
    destroy();
}

void OVGame::onTouchPress(int id, int x, int y)
{
    AppPlaybook::GetInstance().onTouchPress(id, x, y);
}

void OVGame::onTouchRelease(int id, int x, int y)
{
    AppPlaybook::GetInstance().onTouchRelease(id, x, y);
}

void OVGame::onTouchMove(int id, int x, int y)
{
    AppPlaybook::GetInstance().onTouchMove(id, x, y);
}
