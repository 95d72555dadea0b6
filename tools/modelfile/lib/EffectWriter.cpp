/*
 * Lays out effect descriptions as the fixed-size records of a model file, through a
 * ResImageWriter. WriteEffect hands each profile to profile(), which writes techniques, passes and
 * parameters; pass() adds the render states and bindings. Lists follow one pattern: the count goes
 * into the parent record, then a block is reserved with data() and its reference put into the slot
 * after the count. Profile 0 and profile 1 use different pass and binding layouts, so the index is
 * passed all the way down. The Param and Binding functions only fill descriptions in memory.
 */
#include "tools/modelfile/lib/EffectWriter.h"

#include <cstring>

namespace ov {
namespace modelfile {

namespace {

// An empty string becomes a null slot, and no string is stored for it.
void str(ResImageWriter& w, SRef at, const std::string& s)
{
    w.putSlot(at, s.empty() ? SRef() : w.string(s));
}

void renderStates(ResImageWriter& w, SRef at, const SRenderStateDesc& s)
{
    // Both blend factors share a byte, the source in the low half: source 4 and destination 5 give
    // 4 + 80 = 84.
    const uint8_t head[4] = {uint8_t((s.blendSrc & 15) | (s.blendDest << 4)), 0, s.stencilRef,
                             s.stencilMask};
    w.putBytes(at, head, 4);
    // The masks cut each field to its width, so an oversized value cannot spill into its
    // neighbours.
    w.putU32(at + 8, uint32_t(s.blendEquation & 7) << 12 | uint32_t(s.stencilFunc & 7) << 18 |
                         uint32_t(s.stencilFail & 7) << 21 | uint32_t(s.stencilZFail & 7) << 24 |
                         uint32_t(s.stencilZPass & 7) << 27 | uint32_t(s.cullFace & 3) << 30);
    w.putU32(at + 12, uint32_t(s.depthFunc & 7) << 12 | uint32_t(s.polygonFront & 3) << 15 |
                          uint32_t(s.polygonBack & 3) << 17 | uint32_t(s.blend) << 19 |
                          uint32_t(s.cull) << 20 | uint32_t(s.frontClockwise) << 21 |
                          uint32_t(s.depthTest) << 22 | uint32_t(s.depthWrite) << 23 |
                          uint32_t(s.offsetFill) << 25 | uint32_t(s.offsetLine) << 26 |
                          uint32_t(s.offsetPoint) << 27 | uint32_t(s.alphaToCoverage) << 28 |
                          uint32_t(s.sampleCoverage) << 29 | uint32_t(s.coverageInvert) << 30);
    w.putU32(at + 16, s.stencilTest ? 1 : 0);
    w.putBytes(at + 20, s.blendColor, 4);
    w.putF32(at + 40, s.lineWidth);
    w.putF32(at + 44, s.pointSize);
    w.putF32(at + 48, s.offsetFactor);
    w.putF32(at + 52, s.offsetUnits);
    w.putF32(at + 56, s.coverageValue);
}

void binding(ResImageWriter& w, SRef at, const SBindingDesc& b, int profile)
{
    // Profile 0 stores the semantic, low byte first. Profile 1 puts the uniform's name into those
    // four bytes, so its semantic is not written, and kind and stage move to offset 4.
    if (profile == 0) {
        const uint8_t head[4] = {uint8_t(b.semantic), uint8_t(b.semantic >> 8), b.kind, b.stage};
        w.putBytes(at, head, 4);
    } else {
        str(w, at, b.uniform);
        const uint8_t kindStage[2] = {b.kind, b.stage};
        w.putBytes(at + 4, kindStage, 2);
    }
    // Offset 8 holds either a name slot or a parameter index, and kind tells which.
    if (b.kind == 1)
        str(w, at + 8, b.globalName);
    else
        w.putU32(at + 8, b.index);
}

void pass(ResImageWriter& w, SRef at, const SPassDesc& p, int profile)
{
    // These offsets belong with passSize in profile(): the binding count and its slot close the
    // record, 216 + 8 = 224 and 108 + 8 = 116.
    const uint32_t states = profile == 0 ? 140 : 28;
    const uint32_t bindings = profile == 0 ? 216 : 108;
    if (profile == 1) {
        str(w, at + 4, p.vertexFile);
        str(w, at + 12, p.vertexDefinitions);
        str(w, at + 16, p.fragmentFile);
        str(w, at + 24, p.fragmentDefinitions);
    }
    renderStates(w, at + states, p.states);
    // Written before the early return, so a pass without bindings still records a count of 0.
    w.putU32(at + bindings, uint32_t(p.bindings.size()));
    if (p.bindings.empty())
        return;
    SRef list = w.data(uint32_t(12 * p.bindings.size()));
    w.putSlot(at + bindings + 4, list);
    for (size_t i = 0; i < p.bindings.size(); ++i)
        binding(w, list + uint32_t(12 * i), p.bindings[i], profile);
}

// The value area of a parameter (null without values).
SRef values(ResImageWriter& w, const SParamDesc& p)
{
    // Images sit behind two levels: two images take an 8-byte area of slots, each leading to its
    // own 4-byte word.
    if (p.type >= 11 && p.type <= 14) {
        SRef area = w.data(uint32_t(4 * p.images.size()));
        for (size_t i = 0; i < p.images.size(); ++i) {
            SRef word = w.data(4);
            w.putU32(word, p.images[i]);
            w.putSlot(area + uint32_t(4 * i), word);
        }
        return p.images.empty() ? SRef() : area;
    }
    if (p.type == 17) {
        SRef area = w.data(uint32_t(4 * p.urls.size()));
        for (size_t i = 0; i < p.urls.size(); ++i)
            w.putSlot(area + uint32_t(4 * i), w.string(p.urls[i]));
        return p.urls.empty() ? SRef() : area;
    }
    // The technique's name goes into the second of two words; the first is not set here.
    if (p.type == 20) {
        SRef area = w.data(8);
        w.putSlot(area + 4, w.string(p.technique));
        return area;
    }
    if (p.bytes.empty())
        return SRef();
    SRef area = w.data(uint32_t(p.bytes.size()));
    w.putBytes(area, p.bytes.data(), uint32_t(p.bytes.size()));
    return area;
}

SRef sizes(ResImageWriter& w, const SParamDesc& p)
{
    // A parameter with 0 dimensions still gets one size word; with 2, both words hold the same
    // count.
    SRef s = w.data(4 * (p.dimensions ? p.dimensions : 1));
    for (uint32_t i = 0; i < (p.dimensions ? p.dimensions : 1); ++i)
        w.putU32(s + 4 * i, p.count);
    return s;
}

void profile(ResImageWriter& w, SRef at, const SProfileDesc& d, int index)
{
    w.putU32(at, uint32_t(d.techniques.size()));
    if (!d.techniques.empty()) {
        SRef list = w.data(uint32_t(12 * d.techniques.size()));
        w.putSlot(at + 4, list);
        const uint32_t passSize = index == 0 ? 224 : 116;
        for (size_t t = 0; t < d.techniques.size(); ++t) {
            const STechniqueDesc& tech = d.techniques[t];
            SRef rec = list + uint32_t(12 * t);
            str(w, rec, tech.name);
            w.putU32(rec + 4, uint32_t(tech.passes.size()));
            if (tech.passes.empty())
                continue;
            SRef passes = w.data(uint32_t(passSize * tech.passes.size()));
            w.putSlot(rec + 8, passes);
            for (size_t p = 0; p < tech.passes.size(); ++p)
                pass(w, passes + uint32_t(passSize * p), tech.passes[p], index);
        }
    }
    w.putU32(at + 8, uint32_t(d.parameters.size()));
    if (d.parameters.empty())
        return;
    SRef list = w.data(uint32_t(24 * d.parameters.size()));
    w.putSlot(at + 12, list);
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        const SParamDesc& p = d.parameters[i];
        SRef rec = list + uint32_t(24 * i);
        str(w, rec, p.name);
        w.putU32(rec + 4, p.type);
        w.putU32(rec + 8, p.semantic);
        w.putU32(rec + 12, p.dimensions);
        w.putSlot(rec + 16, sizes(w, p));
        w.putSlot(rec + 20, values(w, p));
    }
}

// T must be plain data, since its bytes are copied as they lie in memory, in the host's byte
// order.
template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v)
{
    std::vector<uint8_t> b(v.size() * sizeof(T));
    if (!v.empty())
        std::memcpy(b.data(), v.data(), b.size());
    return b;
}

} // namespace

void WriteEffect(ResImageWriter& w, SRef at, const SEffectDesc& e)
{
    w.putSlot(at, w.string(e.id));
    // The profile records start 24 bytes apart, and profile() fills the first 16 bytes of each.
    profile(w, at + 8, e.profiles[0], 0);
    profile(w, at + 32, e.profiles[1], 1);
}

// Shares sizes() and values() with the effect parameters, but the record has other offsets and
// carries neither semantic nor dimensions.
void WriteMaterialSetting(ResImageWriter& w, SRef at, const SParamDesc& p)
{
    str(w, at, p.name);
    w.putU32(at + 8, p.type);
    w.putSlot(at + 16, sizes(w, p));
    w.putSlot(at + 20, values(w, p));
}

SParamDesc FloatParam(const std::string& name, uint32_t type, uint32_t semantic,
                      const std::vector<float>& v, uint32_t count)
{
    // count is stored as given and not checked against the length of v, so the caller must keep
    // them in step.
    SParamDesc p;
    p.name = name;
    p.type = type;
    p.semantic = semantic;
    p.count = count;
    p.bytes = bytesOf(v);
    return p;
}

SParamDesc IntParam(const std::string& name, uint32_t type, uint32_t semantic,
                    const std::vector<int32_t>& v, uint32_t count)
{
    SParamDesc p = FloatParam(name, type, semantic, {}, count);
    p.bytes = bytesOf(v);
    return p;
}

SParamDesc SamplerParam(const std::string& name, uint32_t type, uint32_t semantic,
                        const std::vector<uint32_t>& images)
{
    // type must lie between 11 and 14, or values() does not write the images.
    SParamDesc p = FloatParam(name, type, semantic, {}, uint32_t(images.size()));
    p.images = images;
    return p;
}

SBindingDesc UniformBinding(const std::string& uniform, uint16_t semantic, uint32_t index,
                            uint8_t stage)
{
    // kind keeps the default of SBindingDesc; the index is stored only while kind is not 1.
    SBindingDesc b;
    b.uniform = uniform;
    b.semantic = semantic;
    b.stage = stage;
    b.index = index;
    return b;
}

} // namespace modelfile
} // namespace ov
