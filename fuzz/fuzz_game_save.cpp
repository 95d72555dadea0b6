// "game_save.dat" (the checkpoint) over arbitrary bytes: the test, the load and the load
// preferred over the level save.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SaveFolderFuzz.h"

OV_FUZZ_TARGET(fuzz_game_save)
{
    Application* app = fuzzsave::StartInput();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->ExistsDiskCheckPointSave();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->LoadCheckPoint();
    fuzzsave::WriteInput("game_save.dat", data, size);
    app->Load();
    return 0;
}
