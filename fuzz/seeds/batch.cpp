// Seeds for the batch-file and mesh-buffer record fuzz targets, written by the batch-file
// writer and the mesh-buffer record writer, in both byte orders.
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/MeshBufferStreams.h"
#include "fuzz/BatchFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/batchfile/lib/BatchFileWriter.h"

namespace {

ov::fuzz::SBatchWorld& world()
{
    static ov::fuzz::SBatchWorld* w = new ov::fuzz::SBatchWorld();
    return *w;
}

const ov::fuzz::SSeedWriter BatchFileSeeds("fuzz_batch_file", [](ov::fuzz::SeedSink& sink) {
    using namespace vantry;
    sink.add("native", ov::batchfile::WriteBatchFile(*world().mesh(), world().Driver, os::EE_LITTLE, true));
    sink.add("reversed", ov::batchfile::WriteBatchFile(*world().mesh(), world().Driver, os::EE_BIG, false));
});

const ov::fuzz::SSeedWriter MeshBufferSeeds("fuzz_mesh_buffer_stream", [](ov::fuzz::SeedSink& sink) {
    using namespace vantry;
    for (bool reversed : {false, true}) {
        io::CMemoryWriteFile out(256);
        io::save(intrusive_ptr<const scene::CMeshBuffer>(world().quads(2).get()), &out, reversed,
                 nullptr, nullptr);
        sink.add(reversed ? "reversed" : "native",
                 std::vector<unsigned char>(out.getBuffer(), out.getBuffer() + out.getBufferSize()));
    }
});

} // namespace
