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
// Main thread only.
#pragma once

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
        Exit
    };
    int Frame = 0;
    EKind Kind = Exit;
    int X = 0;
    int Y = 0;
    int Code = 0;
    std::string File;
};

// Parses a script; false with "line N: why" for a line it cannot read (a frame below 1, an
// unknown command, missing or extra arguments, a shot without a ".png" name).
bool ParseScript(const std::string& text, std::vector<SScriptStep>& steps, std::string& error);

// Replaces the script and starts counting frames again (frame 0: nothing presented yet).
void SetScript(const std::vector<SScriptStep>& steps);
void ClearScript();
// Adds a step to the running script (a test that decides as the run goes); a step of a frame
// whose events were already queued runs at the next swap.
void AddScriptStep(const SScriptStep& step);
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
