// The coronas library of the model-file writer: 36-byte records (id, name, width, height, spin
// rate, base angle, two unused floats and a flag byte).
#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

void WriteCoronas(ResImageWriter& w, SRef root, const std::vector<SCoronasDesc>& coronas)
{
    const uint32_t RootCoronas = 140, Size = 36;
    w.putU32(root + RootCoronas, uint32_t(coronas.size()));
    if (coronas.empty())
        return;
    SRef first = w.data(uint32_t(coronas.size()) * Size);
    w.putSlot(root + RootCoronas + 4, first);
    for (size_t i = 0; i < coronas.size(); ++i) {
        const SCoronasDesc& c = coronas[i];
        const SRef at = first + uint32_t(Size * i);
        w.putSlot(at, w.string(c.id));
        w.putSlot(at + 4, w.string(c.name));
        w.putF32(at + 8, c.width);
        w.putF32(at + 12, c.height);
        w.putF32(at + 16, c.spinRate);
        w.putF32(at + 20, c.baseAngle);
    }
}

} // namespace modelfile
} // namespace ov
