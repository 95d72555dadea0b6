// Mesh-buffer records of batch files over arbitrary bytes, in both byte orders: a record is read
// whole and by its headers; a record that loads is written again and its box computed from
// every vertex it claims.
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_mesh_buffer_stream)
{
    using namespace vantry;
    static const bool initialised = vantry::init();
    static video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    (void)initialised;
    std::vector<uint8_t> copy(data, data + size);
    for (bool reversed : {false, true}) {
        io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(size), "fuzz", false);
        intrusive_ptr<scene::CMeshBuffer> mb = io::loadMB(file, reversed, driver);
        if (mb) {
            core::aabbox3d<float> box;
            mb->VertexStreams->computeBoundingBox(0, mb->VertexStreams->getVertexCount(), box);
            io::CMemoryWriteFile out(64);
            io::save(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), &out, reversed, nullptr,
                     nullptr);
        }
        file->seek(0);
        io::SPrimitiveStreamDesc desc;
        io::loadHeadersAndSkipData(file, desc, reversed);
        file->drop();
    }
    return 0;
}
