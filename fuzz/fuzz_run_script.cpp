// The headless-run script reader over arbitrary text: it either refuses with the line that
// stopped it and no steps, or gives steps in frame order, each with a frame of 1 or more, a
// position or key code in range, a frame time only at frame 1 and in range, and screenshots only
// to ".png" names; written out again, the steps read back the same.
#include "fuzz/FuzzTarget.h"
#include "platform/ScriptRunner.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

OV_FUZZ_TARGET(fuzz_run_script)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::SScriptStep> steps;
    std::string error;
    if (!platform::ParseScript(text, steps, error)) {
        if (!steps.empty() || error.compare(0, 5, "line ") != 0)
            std::abort();
        return 0;
    }
    int previous = 1;
    for (const platform::SScriptStep& s : steps) {
        if (s.Frame < previous || s.X < 0 || s.Y < 0 || s.X > 65535 || s.Y > 65535)
            std::abort();
        if (s.Kind == platform::SScriptStep::Key && (s.Code < 0 || s.Code > 1023))
            std::abort();
        if (s.Kind == platform::SScriptStep::FrameTime && (s.Frame != 1 || s.Code < 1 || s.Code > 1000))
            std::abort();
        if (s.Kind == platform::SScriptStep::Shot &&
            (s.File.size() < 5 || s.File.compare(s.File.size() - 4, 4, ".png") != 0))
            std::abort();
        previous = s.Frame;
    }
    // Written out, the steps read back the same.
    std::vector<platform::SScriptStep> again;
    if (!platform::ParseScript(platform::FormatScript(steps), again, error) || again.size() != steps.size())
        std::abort();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (again[i].Frame != steps[i].Frame || again[i].Kind != steps[i].Kind || again[i].X != steps[i].X ||
            again[i].Y != steps[i].Y || again[i].Code != steps[i].Code || again[i].File != steps[i].File)
            std::abort();
    return 0;
}
