#include "game/objects/ObjectScenes.h"

#include "engine/io/ArchiveNames.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

ObjectSceneBuilder& Builder()
{
    static ObjectSceneBuilder builder;
    return builder;
}

bool g_hasGLES2 = true;
bool g_missingBuilderLogged = false;

} // namespace

ObjectSceneBuilder SetObjectSceneBuilder(ObjectSceneBuilder builder)
{
    ObjectSceneBuilder previous = std::move(Builder());
    Builder() = std::move(builder);
    return previous;
}

bool IsDataFolderName(const char* name)
{
    return vantry::io::archive::isConfinedRelativePath(name) && std::strchr(name, ':') == nullptr;
}

vantry::scene::ISceneNode* ConstructObjectScene(const char* file)
{
    if (!IsDataFolderName(file)) {
        std::printf("Model file name refused (it must lie inside the data folder)\n");
        return nullptr;
    }
    if (!Builder()) {
        if (!g_missingBuilderLogged)
            std::printf("No model scene builder: game objects get no model nodes\n");
        g_missingBuilderLogged = true;
        return nullptr;
    }
    return Builder()(file);
}

void SetObjectScenesHaveGLES2(bool has)
{
    g_hasGLES2 = has;
}

bool ObjectScenesHaveGLES2()
{
    return g_hasGLES2;
}
