// "level_save.dat" over arbitrary bytes: the test, the saved name, the load with the player's
// equipment, the section rewrite and a carry-over save reading the old file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SaveFolderFuzz.h"

#include <string>

OV_FUZZ_TARGET(fuzz_level_save)
{
    Application* app = fuzzsave::StartInput();
    fuzzsave::WriteInput("level_save.dat", data, size);
    app->ExistsLevelSave();
    fuzzsave::WriteInput("level_save.dat", data, size);
    std::string name;
    int section = 0;
    app->GetSavedLevelName(name, section);
    fuzzsave::WriteInput("level_save.dat", data, size);
    app->LoadLevelSave();
    fuzzsave::WriteInput("level_save.dat", data, size);
    app->SaveLevelSection(3);
    fuzzsave::WriteInput("level_save.dat", data, size);
    app->SaveLevel("next", 1, false);
    return 0;
}
