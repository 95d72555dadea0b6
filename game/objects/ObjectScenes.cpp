/*
 * Turns a model file name into a scene node through a replaceable builder callback.
 * ConstructObjectScene checks the name, runs the installed builder and completes the levels of
 * detail of the root it gets; with no builder installed it returns null. The GLES2 flag is stored
 * separately and plays no part in that path.
 */
#include "game/objects/ObjectScenes.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "game/render/CColladaLODSceneNode.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

ObjectSceneBuilder& Builder()
{
    // Constructed on the first call, so a builder can be installed even during another file's
    // static initialisation.
    static ObjectSceneBuilder builder;
    return builder;
}

bool g_hasGLES2 = true;
bool g_missingBuilderLogged = false;

} // namespace

ObjectSceneBuilder SetObjectSceneBuilder(ObjectSceneBuilder builder)
{
    // Taken out before the overwrite so the caller can reinstall it later.
    ObjectSceneBuilder previous = std::move(Builder());
    Builder() = std::move(builder);
    return previous;
}

bool IsDataFolderName(const char* name)
{
    // A colon anywhere is refused, so "c:tank" fails even if the path check accepts it.
    return vantry::io::archive::isConfinedRelativePath(name) && std::strchr(name, ':') == nullptr;
}

vantry::scene::ISceneNode* ConstructObjectScene(const char* file)
{
    if (!IsDataFolderName(file)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Model file name refused (it must lie inside the data folder)");
        return nullptr;
    }
    if (!Builder()) {
        if (!g_missingBuilderLogged)
            vantry::os::Printer::logf(vantry::ELL_WARNING, "No model scene builder: game objects get no model nodes");
        // Never reset, so the warning appears once per run, even if a builder is installed and
        // later removed.
        g_missingBuilderLogged = true;
        return nullptr;
    }
    // A null result passes through, since dynamic_cast of null gives null and initLods is skipped.
    vantry::scene::ISceneNode* root = Builder()(file);
    // A model's levels of detail that have no node of their own take a neighbour's, so a
    // part is never missing at the distances of its absent levels.
    if (auto* lod = dynamic_cast<CColladaRootLODSceneNode*>(root))
        lod->initLods();
    return root;
}

void SetObjectScenesHaveGLES2(bool has)
{
    g_hasGLES2 = has;
}

bool ObjectScenesHaveGLES2()
{
    return g_hasGLES2;
}
