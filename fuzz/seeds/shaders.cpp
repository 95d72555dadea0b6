// Seeds for the shader description and shader loading fuzz targets: description files written
// by the shader's own writer through the engine's XML attribute writer.
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "fuzz/ShaderDescriptionShader.h"
#include "fuzz/seeds/SeedRegistry.h"

namespace {

std::vector<unsigned char> describe(bool withTables)
{
    using namespace vantry::io;
    vantry::init();
    std::vector<unsigned char> bytes;
    {
        ov::fuzz::CShaderWithTables shader;
        shader.grab();
        if (!withTables)
            shader.dropTables();
        CAttributes* set = new CAttributes();
        shader.serializeAttributes(set);
        CMemoryWriteFile* out = new CMemoryWriteFile(0);
        IXMLWriter* xml = createXMLWriter(out);
        {
            CXMLAttributesWriter writer(xml, true, nullptr);
            writer.write(set);
        }
        xml->drop();
        bytes.assign(out->getBuffer(), out->getBuffer() + out->getBufferSize());
        out->drop();
        set->drop();
    }
    vantry::exit();
    return bytes;
}

const ov::fuzz::SSeedWriter ShaderSeeds("fuzz_shader_description", [](ov::fuzz::SeedSink& sink) {
    sink.add("with_tables", describe(true));
    sink.add("attributes_only", describe(false));
});

// The same description files, loaded by the shader manager from a file.
const ov::fuzz::SSeedWriter ShaderLoadSeeds("fuzz_shader_load", [](ov::fuzz::SeedSink& sink) {
    sink.add("with_tables", describe(true));
    sink.add("attributes_only", describe(false));
});

} // namespace
