// ScriptRunner: timed input for headless runs and tests. A script is a list of steps, each at a
// frame number; frames are counted by the presented frames of the GLSurface (every
// SwapBuffers) and by the frames the program skips while minimised (ScriptOnIdleFrame),
// starting at 1 after the surface was created. At the swap that ends frame N the
// runner saves the screenshots asked for at frame N (read from the frame before it is
// presented) and then puts the events of frame N + 1 into the scripted event queue, so the
// program sees them at its next event pump.
//
// The environment chooses, as DISPLAY does for the window: OV_SCRIPT names a text file that
// GLSurface::Create reads (a script that cannot be read or parsed makes Create fail with the
// reason). Tests fill the queue with SetScript instead. One command per line, "#" comments:
//   <frame> touch <x> <y>      a finger goes down (contact 0)
//   <frame> move <x> <y>       it moves
//   <frame> release <x> <y>    it goes up
//   <frame> tap <x> <y>        down in this frame, up in the next
//   <frame> key <code>         a key is pressed in this frame and released in the next
//   <frame> minimise | <frame> restore     the window leaves or returns to full screen
//   <frame> shot <file.png>    the frame is saved as a PNG (a relative name is taken from the
//                              working folder at the time the script was set or read)
//   <frame> exit               the platform asks the program to exit
//   1 frametime <ms>           the run's clock is stepped: it starts at 0 and every frame
//                              (presented or idle) advances it by <ms> milliseconds (1 to
//                              1000), whatever the real time; a program that reads its time
//                              from ScriptClockMicros then plays the same every run. Frame 1
//                              only: the clock holds for the whole run.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SScriptStep
{
    enum EKind
    {
        Touch,
        Move,
        Release,
        Tap,
        Key,
        Minimise,
        Restore,
        Shot,
        Exit,
        FrameTime
    };
    int Frame = 0;
    EKind Kind = Exit;
    int X = 0;
    int Y = 0;
    int Code = 0; // a key's code; a frame time's milliseconds
    std::string File;
};

// Parses a script; false with "line N: why" for a line it cannot read (a frame below 1, an
// unknown command, missing or extra arguments, a shot without a ".png" name).
bool ParseScript(const std::string& text, std::vector<SScriptStep>& steps, std::string& error);

// The steps as script text, one a line, that ParseScript reads back to the same steps.
std::string FormatScript(const std::vector<SScriptStep>& steps);

// Replaces the script and starts counting frames again (frame 0: nothing presented yet); a
// frame time step makes the clock stepped, its absence real.
void SetScript(const std::vector<SScriptStep>& steps);
void ClearScript();
// Adds a step to the running script (a test that decides as the run goes); a step of a frame
// whose events were already queued runs at the next swap. (A frame time step added so is
// ignored: the clock is chosen with the script.)
void AddScriptStep(const SScriptStep& step);
// Every step set or added since the script was set, in frame order, each at the frame it ran
// at (a late step at the frame it came to): a run decided as it went, written out with
// FormatScript, plays the same from a file.
std::vector<SScriptStep> ScriptStepsGiven();
// Reads the file OV_SCRIPT names, if set, into the runner. False with the reason when it is
// set but cannot be read or parsed; true when it is unset (the runner is left as it is).
bool LoadScriptFromEnvironment(std::string& error);
// True when OV_SCRIPT names a script (a headless run then has something to follow).
bool ScriptFromEnvironment();

// Called by the surface at every swap, before presenting: saves this frame's screenshots
// (width x height of the current GL context), advances the frame count and queues the next
// frame's events.
void ScriptOnSwap(int width, int height);
// Called once per frame in which the program presents nothing (minimised): script time goes on,
// so a "restore" or "exit" of a later frame still comes; a screenshot asked for at such a frame
// is reported as an error instead of written.
void ScriptOnIdleFrame();
// The run's clock in microseconds: the stepped clock when the script asks for one, else the
// real time of day.
std::uint64_t ScriptClockMicros();
// True when the script runs on a stepped clock (the program then does not sleep).
bool ScriptClockStepped();
// Frames ended (presented or idle) since the script was set.
int ScriptFrame();
// Steps not yet run.
std::size_t ScriptStepsLeft();
// Screenshots that could not be written, with the reason.
const std::vector<std::string>& ScriptErrors();

// Reads the current GL context's colour buffer (RGB, top row first) and writes it as a PNG.
// False with the reason when the file cannot be written.
bool SaveFramePng(const std::string& path, int width, int height, std::string& error);

} // namespace platform
