// The game's entry point: no command line, no environment of its own; the data and save
// folders come from the working directory. The game's clock is the script runner's: the time
// of day, or the stepped clock a headless script asks for (its "frametime" step), under which
// the program does not sleep and a run is the same every time.
#include "engine/core/os.h"
#include "game/app/OVGame.h"
#include "platform/ScriptRunner.h"

#include <unistd.h>

int main()
{
    vantry::os::Timer::setMicroSecondClock(&platform::ScriptClockMicros);
    SOVGameOptions options;
    options.ClockMs = [] { return std::int64_t(platform::ScriptClockMicros() / 1000); };
    options.SleepMs = [](int ms) {
        if (!platform::ScriptClockStepped())
            usleep(useconds_t(ms) * 1000);
    };
    return OVGame::GetInstance().start(options);
}
