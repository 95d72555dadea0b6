// A run folder holding the sample data set (Latin fonts only), written once per process from the
// checkout's data/ into a temporary folder that becomes the working folder and is removed at
// exit: the benchmarks that start the game (the boot, the menus, the levels' frames) share it.
#pragma once

#include "bench/BenchSourceDir.h"
#include "game/app/AppPlaybook.h"
#include "tools/sampledata/lib/SampleData.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// False (the reason printed) when the set could not be written or the folders not made.
inline bool SampleRunFolder()
{
    static int ready = -1;
    if (ready >= 0)
        return ready == 1;
    ready = 0;
    char templ[] = "/tmp/ovbench-XXXXXX";
    if (!mkdtemp(templ))
        return false;
    const std::string root = templ;
    for (const char* sub : {"/app", "/app/native"})
        mkdir((root + sub).c_str(), 0700);
    sampledata::SOptions options;
    options.SourceDir = BenchSourceDir() + "/data";
    options.OutDir = root + "/app/native/data";
    options.AsianFonts = false;
    std::string error;
    if (!sampledata::WriteSampleData(options, error) || chdir(root.c_str()) != 0 ||
        !AppPlaybook::GetInstance().initFolders()) {
        std::fprintf(stderr, "sample run folder: %s\n", error.c_str());
        return false;
    }
    ready = 1;
    static const std::string removeAtExit = "rm -rf '" + root + "'";
    std::atexit([] { (void)std::system(removeAtExit.c_str()); });
    return true;
}
