/*
 * Turns an in-memory model description into the bytes of a model file. WriteModelFile reserves the
 * root record first and then fills it section by section: a vector field there holds a count and a
 * slot, and the slot points at records reserved from the same ResImageWriter. Builder wraps that
 * writer with the shared steps for strings, vectors, nodes, animations and events, while
 * geometries, skins, effects and particles go through functions that take the writer directly. Key
 * data has one layout, used both inside the file and, through WriteKeyData, as a separate blob for
 * streamed segments. The remaining functions build key vectors, wrap an image in a zip and save
 * bytes to disk.
 */
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/ParticleRecordsWriter.h"

#include "tools/archive/ZipBuilder.h"

#include <cstdio>

namespace ov {
namespace modelfile {

namespace {

// Field offsets of the root record.
enum : uint32_t
{
    // Vector fields take 8 bytes (count, slot). RootEvents and RootSegments are single 4-byte
    // slots to a record of their own, which stay unwritten when the model has no such data.
    RootVersion = 0,
    RootUpAxis = 12,
    RootSharedKeyTimes = 20,
    RootWholeStart = 28,
    RootWholeEnd = 32,
    RootAnimations = 36,
    RootEvents = 44,
    RootSegments = 48,
    RootClips = 52,
    RootCameras = 60,
    RootLights = 68,
    RootImages = 76,
    RootEffects = 84,
    RootMaterials = 92,
    // The bytes from 100 up to here are not named in this list; WriteGeometries fills the field at
    // 100 with its own constant.
    RootVisualScenes = 148,
    RootScene = 180,
    // The end of the last field: the scene vector at 180 plus its 8 bytes.
    RootSize = 188,
};

// Holds the writer by reference, so the writer must outlive it. It keeps no other state, and its
// methods fill records that the caller has already reserved.
class Builder
{
public:
    explicit Builder(ResImageWriter& w) : w(w) {}

    // An empty string becomes a null slot here, whereas strAlways stores a string even when it is
    // empty. Use this one for optional fields.
    void str(SRef at, const std::string& s) { w.putSlot(at, s.empty() ? SRef() : w.string(s)); }
    void strAlways(SRef at, const std::string& s) { w.putSlot(at, w.string(s)); }

    // A vector field {count, slot} at `at` over `count` records of `size` bytes; the records.
    SRef vec(SRef at, uint32_t count, uint32_t size)
    {
        // The count is written even when it is zero. The null ref returned in that case must not
        // be written through.
        w.putU32(at, count);
        if (count == 0)
            return SRef();
        SRef first = w.data(count * size);
        w.putSlot(at + 4, first);
        return first;
    }

    // Fills one 80-byte node record and recurses into the children. Transform and visibility lie
    // at 12 to 55, the child vector at 56, the instance vector at 64, the user property slot at 72
    // and the billboard slot at 76.
    void node(SRef at, const SNodeDesc& n)
    {
        str(at, n.id);
        str(at + 4, n.name);
        str(at + 8, n.scopeId);
        for (int i = 0; i < 3; ++i)
            w.putF32(at + 12 + 4 * i, n.position[i]);
        for (int i = 0; i < 4; ++i)
            w.putF32(at + 24 + 4 * i, n.rotation[i]);
        for (int i = 0; i < 3; ++i)
            w.putF32(at + 40 + 4 * i, n.scale[i]);
        w.putU32(at + 52, n.visible ? 1 : 0);
        // All direct children are reserved as one run before the first is filled, because filling
        // a child reserves more data and would otherwise split the array.
        SRef kids = vec(at + 56, uint32_t(n.children.size()), 80);
        for (size_t i = 0; i < n.children.size(); ++i)
            node(kids + uint32_t(80 * i), n.children[i]);
        // Four lists share one table of 8-byte {type, slot} entries, in the order plain, particle,
        // mesh, modular skin. With 2 plain, 1 particle and 1 mesh instance, the particle is entry
        // 2, the mesh entry 3 (byte 24) and modular skins start at entry 4.
        SRef inst =
            vec(at + 64,
                uint32_t(n.instances.size() + n.particleInstances.size() +
                         n.meshInstances.size() + n.modularSkins.size()),
                8);
        for (size_t i = 0; i < n.instances.size(); ++i) {
            // A plain instance gets an 8-byte record whose second half is the slot of its string;
            // `first` of the pair is the type number.
            SRef record = w.data(8);
            strAlways(record + 4, n.instances[i].second);
            w.putU32(inst + uint32_t(8 * i), n.instances[i].first);
            w.putSlot(inst + uint32_t(8 * i + 4), record);
        }
        for (size_t i = 0; i < n.particleInstances.size(); ++i)
            WriteParticleInstance(w, inst + uint32_t(8 * (n.instances.size() + i)),
                                  n.particleInstances[i]);
        const size_t before = n.instances.size() + n.particleInstances.size();
        for (size_t i = 0; i < n.meshInstances.size(); ++i)
            WriteMeshInstance(w, inst + uint32_t(8 * (before + i)), n.meshInstances[i]);
        const size_t modular = before + n.meshInstances.size();
        for (size_t i = 0; i < n.modularSkins.size(); ++i)
            WriteModularSkinInstance(w, inst + uint32_t(8 * (modular + i)), n.modularSkins[i]);
        // The node does not point at the string itself but at a 4-byte record that holds the
        // string's slot.
        if (!n.userProperty.empty()) {
            SRef prop = w.data(4);
            strAlways(prop, n.userProperty);
            w.putSlot(at + 72, prop);
        }
        // A billboard needs exactly eight values: the first two are stored as integers, the other
        // six as floats. With any other number of values the slot stays unwritten.
        if (n.billboard.size() == 8) {
            SRef record = w.data(32);
            w.putU32(record, uint32_t(n.billboard[0]));
            w.putU32(record + 4, uint32_t(n.billboard[1]));
            for (uint32_t k = 0; k < 6; ++k)
                w.putF32(record + 8 + 4 * k, n.billboard[2 + k]);
            w.putSlot(at + 76, record);
        }
    }

    // SAnimationData: vector count, then {count, self-relative offset} headers, then elements.
    template <class Put>
    void keyData(const std::vector<SKeyVector>& vectors, Put reserve)
    {
        // The total is computed first so that headers and elements come from a single reservation.
        // Vectors of 5 and 8 bytes give a head of 20, padded sizes of 8 and 8, elements at 20 and
        // 28, and a total of 36.
        const uint32_t head = uint32_t(4 + 8 * vectors.size());
        uint32_t total = head;
        for (const SKeyVector& v : vectors)
            total += uint32_t((v.bytes.size() + 3) & ~size_t(3));
        SRef at = reserve(total);
        w.putU32(at, uint32_t(vectors.size()));
        uint32_t pos = head;
        for (size_t i = 0; i < vectors.size(); ++i) {
            const SRef field = at + uint32_t(4 + 8 * i);
            w.putU32(field, vectors[i].count);
            // The offset is relative to its own field, so the data stays valid when it is moved as
            // a whole. WriteKeyData depends on this when it cuts the data out of its image.
            w.putRelative(field + 4, at + pos);
            if (!vectors[i].bytes.empty())
                w.putBytes(at + pos, vectors[i].bytes.data(), uint32_t(vectors[i].bytes.size()));
            // This padding must match the rounding in the total above, or the last vector would
            // run past the reservation.
            pos += uint32_t((vectors[i].bytes.size() + 3) & ~size_t(3));
        }
    }

    // Fills a 32-byte animation record. Samplers and channels are parallel arrays: entry i of both
    // comes from channel i, so they have the same count.
    void animation(SRef at, const SAnimationDesc& a)
    {
        str(at, a.id);
        const uint32_t n = uint32_t(a.channels.size());
        SRef samplers = vec(at + 4, n, 28);
        SRef channels = vec(at + 12, n, 16);
        for (uint32_t i = 0; i < n; ++i) {
            const SChannelDesc& c = a.channels[i];
            SRef ch = channels + 16 * i;
            str(ch + 4, c.target);
            w.putU32(ch + 8, c.type);
            // The word at 12 has two uses: the slot of a parameter name when there is one,
            // otherwise the plain sub-byte number.
            if (!c.parameterName.empty())
                w.putSlot(ch + 12, w.string(c.parameterName));
            else
                w.putU32(ch + 12, c.subByte);
            SRef s = samplers + 28 * i;
            w.putU32(s, c.interpolation);
            w.putU32(s + 4, c.timeType);
            // The input and output fields hold indices, not slots; the key values themselves are
            // written with the segments.
            w.putU32(s + 12, c.inputIndex);
            w.putU32(s + 16, c.valueType);
            w.putU32(s + 20, c.componentCount);
            w.putU32(s + 24, c.outputIndex);
        }
        if (a.hasDefault) {
            SRef d = w.data(12);
            w.putU32(d, a.defaultMask);
            // Raw default bytes take precedence over the float values. The count at 4 follows the
            // form used: four raw bytes and four floats both give 4, though the floats take 16
            // bytes.
            if (!a.defaultBytes.empty()) {
                const uint32_t n = uint32_t(a.defaultBytes.size());
                w.putU32(d + 4, n);
                SRef v = w.data(n, 1);
                w.putBytes(v, a.defaultBytes.data(), n);
                w.putSlot(d + 8, v);
            } else {
                w.putU32(d + 4, uint32_t(a.defaultValue.size()));
                SRef v = w.data(uint32_t(4 * a.defaultValue.size()));
                for (size_t i = 0; i < a.defaultValue.size(); ++i)
                    w.putF32(v + uint32_t(4 * i), a.defaultValue[i]);
                if (!a.defaultValue.empty())
                    w.putSlot(d + 8, v);
            }
            w.putSlot(at + 24, d);
        }
        // The 12-byte record holds the key type and the slots of the scales and offsets. Neither
        // array's length is stored.
        if (a.hasOffsetScale) {
            SRef o = w.data(12);
            w.putU32(o, a.keyType);
            SRef sc = w.data(uint32_t(4 * a.scales.size()));
            SRef of = w.data(uint32_t(4 * a.offsets.size()));
            for (size_t i = 0; i < a.scales.size(); ++i)
                w.putF32(sc + uint32_t(4 * i), a.scales[i]);
            for (size_t i = 0; i < a.offsets.size(); ++i)
                w.putF32(of + uint32_t(4 * i), a.offsets[i]);
            if (!a.scales.empty())
                w.putSlot(o + 4, sc);
            if (!a.offsets.empty())
                w.putSlot(o + 8, of);
            w.putSlot(at + 28, o);
        }
    }

    // Writes the event table as two parallel arrays, the keys and a list of names for each key.
    // Encoding 0 means no events, and the root slot is then left alone.
    void events(SRef root, const SModelDesc& d)
    {
        if (d.eventEncoding == 0)
            return;
        SRef e = w.data(24);
        const uint32_t n = uint32_t(d.events.size());
        // Bytes per key: encoding 1 takes 1, encoding 3 takes 2, any other non-zero encoding takes
        // 4.
        const uint32_t width = d.eventEncoding == 1 ? 1 : d.eventEncoding == 3 ? 2 : 4;
        w.putU32(e, d.eventEncoding);
        // The count is stored twice, once before the key slot at 12 and once before the name-list
        // slot at 20; the two must agree.
        w.putU32(e + 8, n);
        w.putU32(e + 16, n);
        if (n) {
            SRef keys = w.data(n * width);
            // Copies the first `width` bytes of the key as it lies in memory, so the host's byte
            // order matters and the key has to fit the chosen width.
            for (uint32_t i = 0; i < n; ++i)
                w.putBytes(keys + i * width, &d.events[i].key, width);
            w.putSlot(e + 12, keys);
            SRef lists = w.data(8 * n);
            for (uint32_t i = 0; i < n; ++i) {
                const std::vector<std::string>& names = d.events[i].names;
                SRef first = vec(lists + 8 * i, uint32_t(names.size()), 4);
                for (size_t k = 0; k < names.size(); ++k)
                    strAlways(first + uint32_t(4 * k), names[k]);
            }
            w.putSlot(e + 20, lists);
        }
        w.putSlot(root + RootEvents, e);
    }

    ResImageWriter& w;
};

} // namespace

// Builds the complete file image. The order of sections sets the order of the data, but fields are
// found through the root, which is why that record is reserved before the others.
std::vector<uint8_t> WriteModelFile(const SModelDesc& d)
{
    ResImageWriter w;
    Builder b(w);
    w.setSeparateBlocks(d.separateBlocks);
    w.setBaseOffset(d.baseOffset);
    if (!d.dependency.empty())
        w.setDependency(d.dependency);
    SRef root = w.data(RootSize);
    w.setRoot(root);
    b.strAlways(root + RootVersion, d.version);
    w.putU32(root + RootUpAxis, d.upAxis);
    w.putU32(root + RootSharedKeyTimes, d.sharedKeyTimes ? 1 : 0);
    w.putS32(root + RootWholeStart, d.wholeStart);
    w.putS32(root + RootWholeEnd, d.wholeEnd);

    SRef anims = b.vec(root + RootAnimations, uint32_t(d.animations.size()), 32);
    for (size_t i = 0; i < d.animations.size(); ++i)
        b.animation(anims + uint32_t(32 * i), d.animations[i]);

    // The segments hang on a separate 8-byte vector field that the root points at, and it exists
    // just when there are segments.
    if (!d.segments.empty()) {
        SRef table = w.data(8);
        SRef segs = b.vec(table, uint32_t(d.segments.size()), 24);
        w.putSlot(root + RootSegments, table);
        for (size_t i = 0; i < d.segments.size(); ++i) {
            const SSegmentDesc& s = d.segments[i];
            SRef at = segs + uint32_t(24 * i);
            w.putS32(at, s.start);
            w.putS32(at + 4, s.end);
            // A segment uses one of two sets of fields. Streamed data sets a file offset at 12 and
            // a size at 16; data kept in the file's data area sets the flag at 8 to 1 and a slot
            // at 20.
            if (s.streamed) {
                // Streamed key data: written to the tail, offsets relative inside the blob.
                const std::vector<uint8_t> blob = WriteKeyData(s.vectors);
                const uint32_t size = uint32_t(blob.size());
                SRef tail = w.streamed(blob.data(), size);
                w.putFileOffset(at + 12, tail);
                w.putU32(at + 16, size);
            } else {
                w.putU32(at + 8, 1);
                SRef data;
                // keyData returns nothing, so the lambda also stores the reserved ref in `data`
                // for the slot below.
                b.keyData(s.vectors, [&](uint32_t size) { return data = w.data(size); });
                w.putSlot(at + 20, data);
            }
        }
    }

    SRef clips = b.vec(root + RootClips, uint32_t(d.clips.size()), 12);
    for (size_t i = 0; i < d.clips.size(); ++i) {
        b.strAlways(clips + uint32_t(12 * i), d.clips[i].name);
        w.putS32(clips + uint32_t(12 * i + 4), d.clips[i].start);
        w.putS32(clips + uint32_t(12 * i + 8), d.clips[i].end);
    }
    b.events(root, d);

    SRef cams = b.vec(root + RootCameras, uint32_t(d.cameras.size()), 28);
    for (size_t i = 0; i < d.cameras.size(); ++i) {
        const SCameraDesc& c = d.cameras[i];
        SRef at = cams + uint32_t(28 * i);
        b.strAlways(at, c.id);
        w.putU32(at + 4, c.projection);
        w.putF32(at + 8, c.fov);
        w.putF32(at + 12, c.aspect);
        w.putF32(at + 16, c.nearPlane);
        w.putF32(at + 20, c.farPlane);
        b.strAlways(at + 24, c.target);
    }
    SRef lights = b.vec(root + RootLights, uint32_t(d.lights.size()), 24);
    for (size_t i = 0; i < d.lights.size(); ++i) {
        const SLightDesc& l = d.lights[i];
        SRef at = lights + uint32_t(24 * i);
        b.strAlways(at, l.id);
        w.putU32(at + 8, l.type);
        w.putBytes(at + 12, l.color, 4);
        w.putF32(at + 16, l.intensity);
    }
    SRef images = b.vec(root + RootImages, uint32_t(d.images.size()), 20);
    for (size_t i = 0; i < d.images.size(); ++i) {
        SRef at = images + uint32_t(20 * i);
        b.strAlways(at, d.images[i].id);
        b.strAlways(at + 8, d.images[i].fileName);
        w.putU32(at + 12, d.images[i].kind);
    }
    // Effects given by name alone come first and full effect bodies follow in the same array. With
    // two names, body 0 is effect 2, at byte 232; material effect indices have to count this way.
    SRef effects =
        b.vec(root + RootEffects, uint32_t(d.effects.size() + d.effectBodies.size()), 116);
    for (size_t i = 0; i < d.effects.size(); ++i)
        b.strAlways(effects + uint32_t(116 * i), d.effects[i]);
    for (size_t i = 0; i < d.effectBodies.size(); ++i)
        WriteEffect(w, effects + uint32_t(116 * (d.effects.size() + i)), d.effectBodies[i]);
    SRef mats = b.vec(root + RootMaterials, uint32_t(d.materials.size()), 36);
    for (size_t i = 0; i < d.materials.size(); ++i) {
        const SMaterialDesc& m = d.materials[i];
        SRef at = mats + uint32_t(36 * i);
        b.strAlways(at, m.id);
        b.str(at + 4, m.name);
        b.str(at + 8, m.externalEffectFile);
        b.str(at + 12, m.effectReference);
        w.putU32(at + 24, m.effect);
        // The settings list runs parallel to the materials and may be shorter; a material beyond
        // its end keeps its settings field at 16 unwritten.
        if (i < d.materialSettings.size()) {
            const std::vector<SParamDesc>& list = d.materialSettings[i];
            SRef settings = b.vec(at + 16, uint32_t(list.size()), 24);
            for (size_t k = 0; k < list.size(); ++k)
                WriteMaterialSetting(w, settings + uint32_t(24 * k), list[k]);
        }
    }

    // These functions receive the root because they place their own fields in it; WriteGeometries,
    // for one, writes the vector at 100.
    WriteGeometries(w, root, d.geometries);
    WriteSkins(w, root, d.skins, d.morphs);
    WriteParticleRecords(w, root, d);
    WriteCoronas(w, root, d.coronas);

    // Exactly one visual scene is written, and its node vector holds the top-level nodes; deeper
    // ones are reached by the recursion in node().
    SRef scenes = b.vec(root + RootVisualScenes, 1, 16);
    b.strAlways(scenes, "visual_scene");
    b.strAlways(scenes + 4, d.sceneName);
    SRef nodes = b.vec(scenes + 8, uint32_t(d.nodes.size()), 80);
    for (size_t i = 0; i < d.nodes.size(); ++i)
        b.node(nodes + uint32_t(80 * i), d.nodes[i]);
    SRef entry = b.vec(root + RootScene, 1, 8);
    w.putU32(entry, 6);
    // The reference is "#" plus the id given to the visual scene above. If one is changed, the
    // other must follow.
    b.strAlways(entry + 4, "#visual_scene");

    // Extra blocks are given as a kind and a size. Space is reserved, but no content is written
    // into it here.
    for (const auto& blk : d.blocks) {
        const uint32_t j = w.addBlock(blk.first);
        w.blockData(j, blk.second);
    }
    return w.finish();
}

// Runs the key data through an image of its own and returns just the data part, ready to be
// streamed. This reuses the layout code, so streamed and resident segments cannot differ in
// format.
std::vector<uint8_t> WriteKeyData(const std::vector<SKeyVector>& vectors)
{
    ResImageWriter blob;
    Builder b(blob);
    // The root is an empty reservation, so it adds no bytes in front of the key data.
    blob.setRoot(blob.data(0));
    b.keyData(vectors, [&](uint32_t size) { return blob.data(size); });
    const std::vector<uint8_t> file = blob.finish();
    uint32_t dataStart = 0; // no strings: the data follows the offset table
    // The word at 0x1C of the finished image gives the start of the data; all from there to the
    // end is the key data.
    std::memcpy(&dataStart, &file[0x1C], 4);
    return std::vector<uint8_t>(file.begin() + dataStart, file.end());
}

SKeyVector KeysU8(const std::vector<uint8_t>& v)
{
    return SKeyVector{uint32_t(v.size()), 1, v};
}

// Copies the values as raw bytes and counts single values, not keys: six floats with three per key
// give a count of 6, not 2.
template <class T>
static SKeyVector keysOf(const std::vector<T>& v, uint32_t perKey)
{
    SKeyVector k;
    (void)perKey; // value vectors count their components
    k.count = uint32_t(v.size());
    k.elementSize = uint32_t(sizeof(T));
    k.bytes.resize(v.size() * sizeof(T));
    // Skips the copy for an empty vector, whose data() may be null.
    if (!v.empty())
        std::memcpy(k.bytes.data(), v.data(), k.bytes.size());
    return k;
}

SKeyVector KeysU16(const std::vector<uint16_t>& v) { return keysOf(v, 1); }
SKeyVector KeysS32(const std::vector<int32_t>& v) { return keysOf(v, 1); }
SKeyVector KeysF32(const std::vector<float>& v, uint32_t perKey) { return keysOf(v, perKey); }
SKeyVector KeysS16(const std::vector<int16_t>& v, uint32_t perKey) { return keysOf(v, perKey); }

// Packs the image as the single entry of a zip archive, under a fixed name that does not depend on
// the model.
std::vector<uint8_t> WrapInZip(const std::vector<uint8_t>& image)
{
    tools::ZipBuilder zip;
    tools::SZipBuildEntry e;
    e.name = "little_endian_not_quantized.bdae";
    e.data.assign(image.begin(), image.end());
    zip.add(e);
    std::vector<unsigned char> out = zip.finish();
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Replaces any existing file at the path. It returns false when opening, writing or closing fails,
// and after a failed write a partial file can remain.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may reach the disk just then and fail.
    return std::fclose(f) == 0 && ok;
}

} // namespace modelfile
} // namespace ov
