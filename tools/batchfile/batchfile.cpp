// batchfile [output.bat] [--big-endian] [--streaming-info]: compiles the batching scene (224
// mesh nodes of four materials) on the null driver and writes it as a batch file with its
// "materials.bdae"; prints the batch and segment counts.
#include "engine/core/InitSteps.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IShaderManager.h"
#include "tools/batchfile/BatchPictureScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace vantry;

// A shader that reads positions only: what the batch baker lays the batches out by.
class CPositionShader : public video::IShader
{
public:
    CPositionShader(u16 id, const char* name, video::IVideoDriver* driver) : IShader(id, name, driver)
    {
        Attribute.Attribute = video::EVA_POSITION;
        VertexAttributes = &Attribute;
        VertexAttributeCount = 1;
        VertexAttributeMask = video::EVAM_POSITION;
    }
    ~CPositionShader() override { VertexAttributes = nullptr; }
    void releaseDriverSpecificResources() override {}
    video::SShaderVertexAttributeDef Attribute;
};

} // namespace

int main(int argc, char** argv)
{
    const char* output = "batching.bat";
    os::E_ENDIAN endian = os::EE_LITTLE;
    bool streaming = false;
    for (int i = 1; i < argc; ++i) {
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
        intrusive_ptr<video::CNullDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        batchpicture::SBatchPictureScene scene(driver.get(), [&](const char* name, const u8*) {
            video::IShaderManager* m = driver->getShaderManager();
            return m->addShader(intrusive_ptr<video::IShader>(new CPositionShader(m->getNextId(), name, driver.get())));
        });
        scene.showCompiled();
        const scene::CBatchMesh& mesh = *scene.Compiled->getBatchMesh();
        const std::vector<uint8_t> bytes =
            ov::batchfile::WriteBatchFile(*scene.Compiled->getBatchMesh(), driver.get(), endian, streaming);
        if (bytes.empty() || !ov::modelfile::WriteBytes(output, bytes)) {
            std::fprintf(stderr, "batchfile: could not write %s\n", output);
            result = 1;
        } else {
            std::printf("batchfile: wrote %s: %u batches, %u segments\n", output,
                        unsigned(mesh.getMeshBufferCount()), unsigned(mesh.getSegmentCount()));
        }
    }
    vantry::exit();
    return result;
}
