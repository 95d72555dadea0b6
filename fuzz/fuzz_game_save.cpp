// "game_save.dat" (the checkpoint) over arbitrary bytes: the test, the load and the load
// preferred over the level save.
#include "fuzz/SaveFolderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Application* app = fuzzsave::App();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->ExistsDiskCheckPointSave();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->LoadCheckPoint();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->Load();
    return 0;
}
