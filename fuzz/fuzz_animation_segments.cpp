// Streamed key data over arbitrary bytes: parsed as one segment's SAnimationData and searched
// by every animation of a written model (three time encodings, float and quantised values).
#include "engine/collada/SAnimationAccessor.h"
#include "fuzz/FuzzTarget.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <cstdint>
#include <vector>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

struct SModel
{
    std::vector<uint8_t> bytes;
    res::File file;
    SModel()
    {
        mf::SModelDesc d;
        const uint32_t types[] = {1, 3, 4};
        for (uint32_t i = 0; i < 3; ++i) {
            mf::SAnimationDesc a;
            mf::SChannelDesc c;
            c.target = "n";
            c.timeType = types[i];
            c.inputIndex = i;
            c.outputIndex = 3 + i;
            a.channels.push_back(c);
            d.animations.push_back(a);
        }
        bytes = mf::WriteModelFile(d);
        file.Init(bytes.data(), uint32_t(bytes.size()));
    }
};

} // namespace

OV_FUZZ_TARGET(fuzz_animation_segments)
{
    static SModel model;
    std::vector<uint8_t> copy(data, data + size);
    CAnimationData keys;
    if (!keys.parse(copy.data(), copy.size()))
        return 0;
    const SCollada* root = model.file.getRoot<SCollada>();
    for (s32 i = 0; i < 3; ++i) {
        SAnimationAccessor acc(&model.file, model.file.at(root->animations, i), &keys);
        for (u32 components = 1; components <= 4; ++components) {
            if (!acc.checkKeys(0, components, 4))
                continue;
            s32 key = 0, hint = 0;
            f32 ratio = 0;
            for (s32 t = -50; t < 5000; t += 61) {
                acc.findKeyFrameNo(0, t, key, ratio, hint);
                hint = key;
                volatile f32 v;
                std::memcpy((void*)&v, acc.getOutput(0)->data + 4 * components * u32(key), 4);
                acc.getKeyTime(0, key);
            }
        }
        acc.getLength(0);
    }
    // One search cache over the three animations, as an animator whose animations share key
    // times keeps it: every animation must still get a key inside its own vectors.
    SAnimationAccessorCache cache;
    cache.enabled = 1;
    for (s32 t = -50; t < 5000; t += 61) {
        for (s32 i = 0; i < 3; ++i) {
            SAnimationAccessor acc(&model.file, model.file.at(root->animations, i), &keys, &cache);
            if (!acc.checkKeys(0, 1, 4))
                continue;
            s32 key = 0;
            f32 ratio = 0;
            acc.findKeyFrameNo(0, t, key, ratio);
            volatile f32 v;
            std::memcpy((void*)&v, acc.getOutput(0)->data + 4 * u32(key), 4);
        }
    }
    return 0;
}
