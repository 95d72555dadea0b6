// hudmodel <folder>: writes the HUD's data into the folder: "hud.bdae" (the HUD model),
// "hud3d.bsprite", "tutorial.bsprite", the HUD material "SimpleModulate.bdae" and its texture
// "hud.tga", and the tutorial HUD model "hud_tutorial.bdae".
#include "tools/hudmodel/lib/HudModel.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hudmodel <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok =
        ov::modelfile::WriteBytes(folder + "/hud.bdae",
                                  ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())) &&
        ov::modelfile::WriteBytes(folder + "/hud3d.bsprite",
                                  spritefile::Write(ov::hudmodel::Hud3dSprite())) &&
        ov::modelfile::WriteBytes(folder + "/tutorial.bsprite",
                                  spritefile::Write(ov::hudmodel::TutorialSprite())) &&
        ov::modelfile::WriteBytes(folder + "/SimpleModulate.bdae",
                                  ov::modelfile::WriteModelFile(ov::hudmodel::HudMaterialModel())) &&
        ov::modelfile::WriteBytes(folder + "/hud.tga", ov::hudmodel::HudTexture()) &&
        ov::modelfile::WriteBytes(folder + "/hud_tutorial.bdae",
                                  ov::modelfile::WriteModelFile(ov::hudmodel::HudTutorialModel()));
    if (!ok) {
        std::fprintf(stderr, "hudmodel: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
