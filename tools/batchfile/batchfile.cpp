// batchfile [output.bat] [--big-endian] [--streaming-info]: compiles the batching scene (224
// mesh nodes of four materials) on the null driver and writes it as a batch file with its
// "materials.bdae"; prints the batch and segment counts.
//
// batchfile model <in.bdae> <output.bat> [--big-endian] [--streaming-info]: builds the scene of a
// model file on the null driver (its passes read positions, normals and texture coordinates),
// compiles it and writes the batch file the same way.
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IShaderManager.h"
#include "tools/batchfile/BatchPictureScene.h"
#include "tools/batchfile/lib/ModelSceneBatch.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace vantry;

// Both modes end here, and the return value becomes the process's exit code. An empty byte vector
// means the mesh could not be saved, so it is reported like a failed write and no file is
// attempted. The mesh is not const because WriteBatchFile sets the material index of its batches.
int write(scene::CBatchMesh& mesh, video::IVideoDriver* driver, const char* output,
          os::E_ENDIAN endian, bool streaming)
{
    const std::vector<uint8_t> bytes = ov::batchfile::WriteBatchFile(mesh, driver, endian, streaming);
    if (bytes.empty() || !ov::modelfile::WriteBytes(output, bytes)) {
        std::fprintf(stderr, "batchfile: could not write %s\n", output);
        return 1;
    }
    std::printf("batchfile: wrote %s: %u batches, %u segments\n", output,
                unsigned(mesh.getMeshBufferCount()), unsigned(mesh.getSegmentCount()));
    return 0;
}

int compilePicture(video::CNullDriver* driver, const char* output, os::E_ENDIAN endian,
                   bool streaming)
{
    // The scene's constructor calls this once for each of the four colours and stops building at
    // the first false. The colour argument is ignored: the shader only declares a vertex layout,
    // and position alone matches the quads, whose streams hold nothing else.
    batchpicture::SBatchPictureScene scene(driver, [&](const char* name, const u8*) {
        video::IShaderManager* m = driver->getShaderManager();
        return m->addShader(intrusive_ptr<video::IShader>(
            new ov::batchfile::CLayoutShader(m->getNextId(), name, driver, video::EVAM_POSITION)));
    });
    // Compiled stays null until this call, which updates the absolute positions and compiles the
    // nodes.
    scene.showCompiled();
    return write(*scene.Compiled->getBatchMesh(), driver, output, endian, streaming);
}

int compileModel(video::CNullDriver* driver, const char* input, const char* output,
                 os::E_ENDIAN endian, bool streaming)
{
    intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem()); // counted from 0
    // The false adopts the reference the object was created with; counting another one here would
    // keep it from ever being freed.
    intrusive_ptr<collada::CResFileManager> cache(
        new collada::CResFileManager(fs.get(), driver->getTextureManager()), false);
    // Locals are destroyed in reverse order, so the manager goes before the cache, and both go
    // before the file system they were given.
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver, fs.get(), nullptr, nullptr, nullptr), false);
    const u32 layout = video::EVAM_POSITION | video::EVAM_NORMAL | video::EVAM_TEXCOORD0;
    collada::CRootSceneNode* root = ov::batchfile::AddModelScene(*manager, input, layout);
    if (!root) {
        std::fprintf(stderr, "batchfile: could not build the scene of %s\n", input);
        return 1;
    }
    scene::CBatchSceneNode* batches = ov::batchfile::CompileSubtree(*manager, root);
    // A failed compile only sets the result, so the cleanup below still runs.
    const int result = batches ? write(*batches->getBatchMesh(), driver, output, endian, streaming) : 1;
    // The scene graph holds the model and batch nodes, so neither root nor batches may be used
    // after this.
    manager->getRootSceneNode()->removeAll();
    cache->unloadAll();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const char* output = "batching.bat";
    const char* model = nullptr;
    os::E_ENDIAN endian = os::EE_LITTLE;
    bool streaming = false;
    // Index of the first argument the option loop reads. Model mode takes argv[2] and argv[3] as
    // its paths, so "model a.bdae b.bat --big-endian" leaves only argv[4] to the loop.
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "model") == 0) {
        if (argc < 4) {
            std::fprintf(stderr, "usage: batchfile model <in.bdae> <out.bat> [--big-endian] "
                                 "[--streaming-info]\n");
            return 2;
        }
        model = argv[2];
        output = argv[3];
        first = 4;
    }
    // Any argument that is not one of the two flags replaces the output path, in both modes, so
    // the last one given wins.
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big-endian") == 0)
            endian = os::EE_BIG;
        else if (std::strcmp(argv[i], "--streaming-info") == 0)
            streaming = true;
        else
            output = argv[i];
    }
    vantry::init();
    int result = 0;
    {
        // The enclosing braces release the driver before vantry::exit() runs.
        intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        result = model ? compileModel(driver.get(), model, output, endian, streaming)
                       : compilePicture(driver.get(), output, endian, streaming);
        driver->clearImplementationDependentData();
    }
    vantry::exit();
    return result;
}
