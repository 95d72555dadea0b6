/*
 * Turns the XML model description into an SModelDesc, and prints a binary model file as indented
 * text. ModelFromXml pulls elements from the engine's reader one at a time and appends each to the
 * description, so document order matters: the model element sets the defaults that later elements
 * build on. Nested nodes are tracked by a stack of open nodes, and animation keys go into the
 * description's first segment. DumpModel goes the other way without using SModelDesc: it loads the
 * bytes through the engine's own loader and walks the resulting records.
 */
#include "tools/modelfile/lib/ModelText.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IXMLReader.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <cstring>
#include <sstream>

namespace ov {
namespace modelfile {

namespace {

using vantry::io::IXMLReaderUTF8;

// Gives the fallback only when the attribute is absent; an attribute that is present but empty
// gives an empty string. The result is a copy, so it stays usable after the reader moves on.
std::string attr(IXMLReaderUTF8* x, const char* name, const char* fallback = "")
{
    const char* v = x->getAttributeValue(name);
    return v ? v : fallback;
}

// Every number is read as a double and then cast, because extracting straight into uint8_t would
// read characters: "10" would become '1' and '0'. Reading stops at the first token that is not a
// number, and what was read before it is kept.
template <class T>
std::vector<T> numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<T> out;
    double v;
    while (in >> v)
        out.push_back(T(v));
    return out;
}

// Overwrites only as many elements as the text gives, so the defaults already in the array
// survive: scale="2" on a new node gives (2, 1, 1). Numbers beyond N are ignored.
template <size_t N>
void floats(IXMLReaderUTF8* x, const char* name, float (&out)[N])
{
    const std::vector<float> v = numbers<float>(attr(x, name));
    for (size_t i = 0; i < N && i < v.size(); ++i)
        out[i] = v[i];
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. A negative
// number wraps, and callers that cast the result to int32_t get it back: "-5" ends as -5. Text
// without digits gives 0, not the fallback.
uint32_t u32(IXMLReaderUTF8* x, const char* name, uint32_t fallback)
{
    const char* v = x->getAttributeValue(name);
    return v ? uint32_t(std::strtoul(v, nullptr, 0)) : fallback;
}

// Reads the node's own attributes only. Its children arrive as later elements, which ModelFromXml
// attaches.
SNodeDesc node(IXMLReaderUTF8* x)
{
    SNodeDesc n;
    n.id = attr(x, "id");
    n.name = attr(x, "name");
    n.scopeId = attr(x, "scope");
    floats(x, "position", n.position);
    floats(x, "rotation", n.rotation);
    floats(x, "scale", n.scale);
    n.visible = u32(x, "visible", 1) != 0;
    return n;
}

// An animation with its keys in the model's first (in-image) segment.
void animation(IXMLReaderUTF8* x, SModelDesc& d)
{
    // The first animation creates the segment if there is none yet. Its end is copied from
    // wholeEnd at this moment, so the model element's "end" has to be read before any animation.
    if (d.segments.empty()) {
        d.segments.push_back(SSegmentDesc());
        d.segments[0].end = d.wholeEnd;
    }
    SSegmentDesc& seg = d.segments[0];
    SAnimationDesc a;
    a.id = attr(x, "id");
    SChannelDesc c;
    c.target = attr(x, "target");
    c.type = u32(x, "type", 1);
    c.timeType = u32(x, "timeType", 4);
    c.interpolation = u32(x, "interpolation", 1);
    c.componentCount = u32(x, "components", 3);
    // The indices are taken before the pushes below: times go to the next free vector and values
    // right after it. Starting from an empty segment, the first animation uses vectors 0 and 1,
    // the second 2 and 3.
    c.inputIndex = uint32_t(seg.vectors.size());
    c.outputIndex = c.inputIndex + 1;
    const std::string times = attr(x, "times");
    // The time type decides the width of the stored key times: 1 is bytes, 3 is 16-bit, and
    // anything else is signed 32-bit. Both must agree, since the channel records only the type.
    if (c.timeType == 1)
        seg.vectors.push_back(KeysU8(numbers<uint8_t>(times)));
    else if (c.timeType == 3)
        seg.vectors.push_back(KeysU16(numbers<uint16_t>(times)));
    else
        seg.vectors.push_back(KeysS32(numbers<int32_t>(times)));
    // Values are a flat list, componentCount floats per key: "0 0 0 1 0 0" with 3 components
    // belongs to two key times.
    seg.vectors.push_back(KeysF32(numbers<float>(attr(x, "values")), c.componentCount));
    a.channels.push_back(c);
    d.animations.push_back(a);
}

} // namespace

bool ModelFromXml(const std::string& text, SModelDesc& d, std::string& error)
{
    // The memory file is given a pointer into this buffer, so the copy is writable and lives until
    // parsing is over.
    std::string copy = text;
    vantry::io::IReadFile* file = vantry::io::createMemoryReadFile(
        &copy[0], long(copy.size()), "model.xml", false);
    IXMLReaderUTF8* x = vantry::io::createIXMLReaderUTF8(file);
    file->drop();
    // These pointers stay valid while nodes are added, because a new node goes into the children
    // of the last open node, and no pointer on the stack points into that list.
    std::vector<SNodeDesc*> open; // the element path of nested nodes
    bool sawModel = false;
    d = SModelDesc();
    while (x && x->read()) {
        const std::string name = x->getNodeName() ? x->getNodeName() : "";
        if (x->getNodeType() == vantry::io::EXNT_ELEMENT_END && name == "node" && !open.empty()) {
            open.pop_back();
            continue;
        }
        if (x->getNodeType() != vantry::io::EXNT_ELEMENT)
            continue;
        if (name == "model") {
            sawModel = true;
            // The sample replaces the whole description, so it comes first. The attributes below
            // then override single fields, with the sample's values as their fallbacks.
            if (attr(x, "sample") == "walking-skeleton")
                d = WalkingSkeleton();
            d.version = attr(x, "version", d.version.c_str());
            d.upAxis = u32(x, "upAxis", d.upAxis);
            d.wholeStart = int32_t(u32(x, "start", uint32_t(d.wholeStart)));
            d.wholeEnd = int32_t(u32(x, "end", uint32_t(d.wholeEnd)));
        } else if (name == "node") {
            std::vector<SNodeDesc>& list = open.empty() ? d.nodes : open.back()->children;
            list.push_back(node(x));
            // An element such as <node id="knee"/> has no end event to pop it. If it were pushed,
            // its following siblings would become its children.
            if (!x->isEmptyElement())
                open.push_back(&list.back());
        } else if (name == "animation") {
            animation(x, d);
        } else if (name == "clip") {
            d.clips.push_back({attr(x, "name"), int32_t(u32(x, "start", 0)),
                               int32_t(u32(x, "end", 0))});
        } else if (name == "event") {
            // Encoding 0 means no events record, so the first event switches it on, with keys in
            // milliseconds. key="500" names="step dust" gives one key at 500 carrying two names.
            d.eventEncoding = 4;
            SEventKeyDesc e;
            e.key = u32(x, "key", 0);
            std::istringstream names(attr(x, "names"));
            for (std::string n; names >> n;)
                e.names.push_back(n);
            d.events.push_back(e);
        } else if (name == "image") {
            d.images.push_back({attr(x, "id"), attr(x, "file"), u32(x, "kind", 0)});
        } else if (name == "effect") {
            d.effects.push_back(attr(x, "id"));
        } else if (name == "material") {
            d.materials.push_back({attr(x, "id"), attr(x, "name"), attr(x, "effectFile"),
                                   attr(x, "effectRef"), u32(x, "effect", 0xFFFFFFFFu)});
        } else if (name == "camera") {
            SCameraDesc c;
            c.id = attr(x, "id");
            c.fov = float(std::atof(attr(x, "fov", "60").c_str()));
            c.target = attr(x, "target");
            d.cameras.push_back(c);
        } else if (name == "light") {
            SLightDesc l;
            l.id = attr(x, "id");
            l.type = u32(x, "type", 1);
            // Components are parsed as int and cut to their low 8 bits. With a shorter list such
            // as "255 0 0", the fourth component keeps its default of 255.
            const std::vector<int> rgba = numbers<int>(attr(x, "color", "255 255 255 255"));
            for (size_t i = 0; i < 4 && i < rgba.size(); ++i)
                l.color[i] = uint8_t(rgba[i]);
            d.lights.push_back(l);
        } else {
            // An unknown element ends the parse at once. The output then holds whatever was read
            // up to that point, so callers should use it only when the result is true.
            error = "unknown element <" + name + ">";
            x->drop();
            return false;
        }
    }
    if (x)
        x->drop();
    // Also reached when no reader could be created, since the loop is then skipped.
    if (!sawModel)
        error = "no <model> element";
    return sawModel;
}

namespace {

using namespace vantry;
using namespace vantry::collada;

// Prints one line per node, indented by 2 * depth + 2 spaces, then its children in file order.
// Children are followed only while depth is below 64, which bounds the recursion on a very deep or
// cyclic tree.
void dumpNode(std::ostream& out, const res::File& f, const SNode& n, int depth)
{
    const char* id = f.str(n.id);
    out << std::string(2 * depth + 2, ' ') << "node \"" << (id ? id : "") << "\" position ("
        << n.position[0] << ", " << n.position[1] << ", " << n.position[2] << ") rotation ("
        << n.rotation[0] << ", " << n.rotation[1] << ", " << n.rotation[2] << ", "
        << n.rotation[3] << ") scale (" << n.scale[0] << ", " << n.scale[1] << ", "
        << n.scale[2] << ")" << (n.visible ? "" : " hidden") << " instances "
        << f.count(n.instances) << "\n";
    for (s32 i = 0, c = f.count(n.children); i < c && depth < 64; ++i)
        dumpNode(out, f, *f.at(n.children, i), depth + 1);
}

// Works for any record type with an id field; an id that resolves to null is printed as an empty
// string.
template <class T>
void dumpIds(std::ostream& out, const res::File& f, const char* what, const res::vector<T>& v)
{
    out << what << " " << f.count(v) << "\n";
    for (s32 i = 0, n = f.count(v); i < n; ++i) {
        const char* id = f.str(f.at(v, i)->id);
        out << "  \"" << (id ? id : "") << "\"\n";
    }
}

} // namespace

std::string DumpModel(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> copy = bytes;
    io::IReadFile* file =
        io::createMemoryReadFile(copy.data(), long(copy.size()), "dump.bdae", false);
    CResFile* entry = new CResFile("dump.bdae", file, false, nullptr);
    file->drop();
    std::ostringstream out;
    if (!entry->isLoaded()) {
        entry->drop();
        return "not a loadable model file\n";
    }
    {
        // The enclosing block destroys the database before the drop below, so it does not outlast
        // the reference to the entry it was built on.
        CColladaDatabase db(entry, nullptr);
        const res::File& f = db.getFile();
        const SCollada* root = db.getRoot();
        if (!root) {
            out << "no root record\n";
            return out.str();
        }
        const char* version = db.getVersion();
        out << "model version \"" << (version ? version : "") << "\" size " << f.getFileSize()
            << " blocks " << f.getBlockCount() << " streamed " << f.getStreamedSize()
            << " up axis " << root->upAxis << " range " << root->wholeFile.start << ".."
            << root->wholeFile.end << "\n";
        for (s32 s = 0, n = f.count(root->visualScenes); s < n; ++s) {
            const SVisualScene* scene = f.at(root->visualScenes, s);
            out << "visual scene \"" << (f.str(scene->id) ? f.str(scene->id) : "") << "\"\n";
            for (s32 i = 0, c = f.count(scene->nodes); i < c; ++i)
                dumpNode(out, f, *f.at(scene->nodes, i), 0);
        }
        out << "animations " << f.count(root->animations) << "\n";
        for (s32 i = 0, n = f.count(root->animations); i < n; ++i) {
            const SAnimation* a = f.at(root->animations, i);
            // Only the first channel and sampler 0 are shown, even if the animation has more.
            // Either may be null, in which case zeros and an empty target are printed.
            const SChannel* c = db.getFirstChannel(a);
            const SAnimationSampler* s = f.at(a->samplers, 0);
            const char* target = c ? f.str(c->target) : nullptr;
            out << "  \"" << (f.str(a->id) ? f.str(a->id) : "") << "\" target \""
                << (target ? target : "") << "\" type " << (c ? c->type : 0) << " time type "
                << (s ? s->timeType : 0) << " vectors " << (s ? s->inputIndex : 0) << "/"
                << (s ? s->outputIndex : 0) << "\n";
        }
        out << "clips " << f.count(root->clips.clips) << "\n";
        for (s32 i = 0, n = f.count(root->clips.clips); i < n; ++i) {
            const SAnimationClip* c = f.at(root->clips.clips, i);
            out << "  \"" << (f.str(c->name) ? f.str(c->name) : "") << "\" " << c->start << ".."
                << c->end << "\n";
        }
        out << "segments " << db.getAnimationSegmentCount() << "\n";
        for (s32 i = 0; i < db.getAnimationSegmentCount(); ++i) {
            const SAnimationSegment* s = db.getAnimationSegmentAt(i);
            // A segment with a data pointer has its keys in the image. Without one, the offset and
            // size tell where its streamed keys lie.
            out << "  " << s->startTime << ".." << s->endTime
                << (s->data ? " in image" : " streamed at ") ;
            if (!s->data)
                out << s->dataOffset << " size " << s->dataSize;
            out << "\n";
        }
        // Null when the file has no events record, which is printed as 0 events.
        const SAnimationEvents* e = f.get(root->events);
        out << "events " << (e ? e->keyCount : 0) << "\n";
        dumpIds(out, f, "cameras", root->cameras);
        dumpIds(out, f, "lights", root->lights);
        dumpIds(out, f, "images", root->images);
        dumpIds(out, f, "effects", root->effects);
        dumpIds(out, f, "materials", root->materials);
        dumpIds(out, f, "geometries", root->geometries);
    }
    entry->drop();
    return out.str();
}

} // namespace modelfile
} // namespace ov
