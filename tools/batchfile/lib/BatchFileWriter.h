// BatchFileWriter: batch files as the game loads them: the batch mesh's own save, plus the
// model file "materials.bdae" beside its entries, holding one material record per distinct
// batch material, named like its renderer (the loader makes each batch's material from the
// renderer of that name). Each batch's material index is set to its record. Shared by the
// batchfile tool, the tests, the fuzz seeds and the benchmark.
#pragma once

#include "engine/scene/CBatchMesh.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

namespace ov {
namespace batchfile {

// The bytes of the batch file (empty when the mesh cannot be written). Sets the material index
// of every batch.
std::vector<uint8_t> WriteBatchFile(vantry::scene::CBatchMesh& mesh, vantry::video::IVideoDriver* driver,
                                    vantry::os::E_ENDIAN endian, bool streamingInfo);

// The same archive with its entries replaced or added (in the given order, after the kept
// ones); entries named in `drop` are left out. For building damaged files in tests.
std::vector<uint8_t> RewriteArchive(const std::vector<uint8_t>& archive,
                                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& add,
                                    const std::vector<std::string>& drop);

// The bytes of one entry of an archive (empty when absent).
std::vector<uint8_t> ReadEntry(const std::vector<uint8_t>& archive, const std::string& name);

} // namespace batchfile
} // namespace ov
