// Shader description files over arbitrary bytes: the bytes read as an attribute set and applied
// to a shader with tables, as loading a ".shd" file does. Reading fills only existing entries.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ShaderDescriptionShader.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IXMLReader.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_shader_description)
{
    using namespace vantry::io;
    static const bool initialised = vantry::init();
    (void)initialised;
    std::vector<uint8_t> copy(data, data + size);
    IReadFile* file = createMemoryReadFile(copy.data(), long(size), "fuzz.shd", false);
    IXMLReader* xml = createIXMLReader(file);
    if (xml) {
        CAttributes* set = new CAttributes();
        {
            CXMLAttributesReader reader(xml, false, nullptr);
            reader.read(set);
        }
        ov::fuzz::CShaderWithTables shader;
        shader.grab();
        shader.deserializeAttributes(set);
        set->drop();
        xml->drop();
    }
    file->drop();
    return 0;
}
