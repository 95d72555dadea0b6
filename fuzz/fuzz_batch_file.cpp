// Batch files over arbitrary bytes: the archive is loaded into a batch node's mesh, the node is
// set up, and one frame is registered and drawn on the null driver with every segment shown.
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "fuzz/BatchFuzz.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstdio>
#include <vector>

OV_FUZZ_TARGET(fuzz_batch_file)
{
    using namespace vantry;
    static ov::fuzz::SBatchWorld* world = new ov::fuzz::SBatchWorld();
    static scene::CSceneManager* manager =
        new scene::CSceneManager(world->Driver, nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(size), "fuzz.bat", false);
    scene::CBatchSceneNode* node = new scene::CBatchSceneNode(-1);
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    node->getBatchMesh()->load(file, world->Driver, nullptr, nullptr, nullptr);
    node->setup(false, world->Driver);
    node->setSegmentCulling(scene::EAC_OFF);
    ++os::Timer::TickCount;
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    node->remove();
    file->drop();
    return 0;
}
