/*
 * Opens model files through the shared resource cache and answers lookups on their records by
 * index, id, target or time. Constructors obtain a file and pass it to take(), while release()
 * undoes that and may unload the file once the last outside holder is gone. Lookups start from
 * getRoot() or test m_file, so a database without a file yields null, zero or false. Records are
 * handed out as pointers into the file's image, and the strings and vectors inside them must be
 * read through the file that holds them.
 */
#include "engine/collada/CColladaDatabase.h"

#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/CColladaFactory.h"

#include <cstring>
#include <strings.h>

namespace vantry {
namespace collada {

// The pointer below is what the constructors' default arguments read at each call. Pointing it at
// another factory affects databases created afterwards, while existing ones keep the factory they
// were given.
static CColladaFactory TheDefaultFactory;
CColladaFactory* CColladaDatabase::DefaultFactory = &TheDefaultFactory;

namespace {

CResFileManager* cache() { return CResFileManager::Inst; }

// A null on either side counts as different, even when both are null, so a record without an id
// never matches and a null search target finds nothing.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The first record of a library whose id (the string at `field`) equals `name`.
template <class T>
const T* byId(const res::File& f, const res::vector<T>& library, const char* name,
              String T::*field)
{
    if (!name)
        return nullptr;
    // Linear walk in library order, so with duplicate ids the lowest index wins and later records
    // are reachable only by index.
    for (s32 i = 0, n = f.count(library); i < n; ++i) {
        const T* r = f.at(library, i);
        if (same(f.str(r->*field), name))
            return r;
    }
    return nullptr;
}

} // namespace

CColladaDatabase::CColladaDatabase(const char* name, CColladaFactory* factory)
    : m_factory(factory)
{
    // Without a cache m_file keeps its null default: the database is constructed, but isValid() is
    // false.
    if (cache())
        take(cache()->load(name, false, nullptr));
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, CColladaFactory* factory)
    : m_factory(factory)
{
    if (cache())
        take(cache()->load(file, false, nullptr, false));
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, bool inPlace, CColladaFactory* factory)
    : m_factory(factory)
{
    if (cache())
        take(cache()->load(file, false, nullptr, inPlace));
}

CColladaDatabase::CColladaDatabase(const CColladaDatabase* parent, const char* name,
                                   CColladaFactory* factory)
    : m_factory(factory)
{
    // The parent's file goes along with the name so that a relative name can be resolved against
    // its folder; without a parent, null is passed.
    if (cache())
        take(cache()->get(parent ? parent->m_file : nullptr, name, true));
}

CColladaDatabase::CColladaDatabase(CResFile* file, CColladaFactory* factory) : m_factory(factory)
{
    take(file);
}

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other) : m_factory(other.m_factory)
{
    take(other.m_file);
}

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other)
{
    // Self-assignment has to leave the reference alone. Otherwise the factory and the file are
    // both replaced, and the former file goes through the full release, including a possible
    // unload.
    if (this != &other) {
        CResFile* file = other.m_file;
        if (file)
            file->grab(); // keeps it alive while the old file is released
        release();
        m_factory = other.m_factory;
        m_file = file;
    }
    return *this;
}

CColladaDatabase::~CColladaDatabase() { release(); }

// Adds a reference only when the file already has one. A count of zero marks a file being
// destroyed: a grab would raise it to 1 and the matching drop would bring it to zero a second
// time.
void CColladaDatabase::take(CResFile* file)
{
    m_file = file;
    if (m_file && m_file->getReferenceCount() != 0)
        m_file->grab();
}

// Counterpart of take(): it skips files with a zero count in the same way. m_file is cleared
// first, so a repeated call does nothing.
void CColladaDatabase::release()
{
    CResFile* file = m_file;
    m_file = nullptr;
    if (!file || file->getReferenceCount() == 0)
        return;
    // True means the last reference went and the file with it, so nothing below may touch the
    // pointer.
    if (file->drop())
        return;
    CResFileManager* c = cache();
    // With automatic unloading off, the file stays in the cache after its last database has gone
    // and a later load can find it there.
    if (!c || !c->m_autoUnload)
        return;
    // The animation streaming cache's entries hold the file as well: when they and the
    // model-file cache are all that is left, the entries go first and the file with them.
    CAnimationStreamingManager* streaming = CAnimationStreamingManager::Instance;
    const u32 cached = streaming ? streaming->getCacheHolds(file) : 0;
    // The 1 is the model-file cache's own reference. With 2 streaming entries the count must be
    // exactly 3; a count of 4 means something else, such as another database, still holds the
    // file, so it stays.
    if (file->getReferenceCount() != 1 + s32(cached))
        return;
    if (cached)
        streaming->release(file);
    // The name is kept in a local copy because the file may be destroyed during the unload that
    // uses it.
    const std::string name = file->getName();
    c->unload(name.c_str(), false);
}

const char* CColladaDatabase::getVersion() const
{
    // getFile() dereferences m_file without a test. A non-null root proves that there is a file,
    // which is why the root is checked before each such call.
    return getRoot() ? getFile().str(getRoot()->version) : nullptr;
}

const res::vector<SInstanceEntry>* CColladaDatabase::getScene() const
{
    return getRoot() ? &getRoot()->scene : nullptr;
}

void CColladaDatabase::linkInstanceMaterial(
    const SInstanceMaterial* instance,
    const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) const
{
    // Const only for this view: the table belongs to the cached file, so the entry is seen through
    // every database of that file and outlives this one.
    if (instance && m_file)
        m_file->AttributeMaps.emplace(instance, map);
}

const SLibraryAnimationClips* CColladaDatabase::getAnimationClipLibrary() const
{
    return getRoot() ? &getRoot()->clips : nullptr;
}

// Generates the two lookups of one library. The index form leaves the range check to at(), and the
// id form passes &Type::id to byId(), so a record type used here needs a String member called id.
#define OV_LIBRARY_ACCESSORS(Type, Getter, Field)                                              \
    const Type* CColladaDatabase::Getter(int i) const                                         \
    {                                                                                          \
        return getRoot() ? getFile().at(getRoot()->Field, i) : nullptr;                        \
    }                                                                                          \
    const Type* CColladaDatabase::Getter(const char* id) const                                \
    {                                                                                          \
        return getRoot() ? byId(getFile(), getRoot()->Field, id, &Type::id) : nullptr;         \
    }

OV_LIBRARY_ACCESSORS(SAnimation, getAnimation, animations)
OV_LIBRARY_ACCESSORS(SCamera, getCamera, cameras)
OV_LIBRARY_ACCESSORS(SLight, getLight, lights)
OV_LIBRARY_ACCESSORS(SImage, getImage, images)
OV_LIBRARY_ACCESSORS(SEffect, getEffect, effects)
OV_LIBRARY_ACCESSORS(SMaterial, getMaterial, materials)
OV_LIBRARY_ACCESSORS(SGeometry, getGeometry, geometries)
OV_LIBRARY_ACCESSORS(SController, getController, controllers)
OV_LIBRARY_ACCESSORS(SForce, getForce, forces)
OV_LIBRARY_ACCESSORS(SEmitter, getEmitter, emitters)
OV_LIBRARY_ACCESSORS(SVNPSEmitter, getVNPSEmitter, vnpsEmitters)
OV_LIBRARY_ACCESSORS(SCoronas, getCoronas, coronas)
OV_LIBRARY_ACCESSORS(SVisualScene, getVisualScene, visualScenes)
#undef OV_LIBRARY_ACCESSORS

const SAnimationClip* CColladaDatabase::getAnimationClip(int i) const
{
    return getRoot() ? getFile().at(getRoot()->clips.clips, i) : nullptr;
}

// Clips are written out by hand because their vector sits one level deeper, inside the clip
// library, and they are keyed by name instead of id.
const SAnimationClip* CColladaDatabase::getAnimationClip(const char* name) const
{
    return getRoot() ? byId(getFile(), getRoot()->clips.clips, name, &SAnimationClip::name)
                     : nullptr;
}

const SMaterial* CColladaDatabase::getMaterial(const char* fileName, const char* name,
                                               CColladaDatabase& holder) const
{
    // The assignment drops whatever file holder had before, even if the new one fails to load. The
    // returned record points into holder's file, not this one, and holder carries the default
    // factory instead of this database's.
    holder = CColladaDatabase(this, fileName, CColladaDatabase::DefaultFactory);
    return holder.isValid() ? holder.getMaterial(name) : nullptr;
}

const void* CColladaDatabase::find(const char* name, u32& kinds) const
{
    const void* hit = nullptr;
    // The order settles names shared between libraries. With kinds 48 (16 + 32), materials are
    // tried before geometries; a name found only among the geometries leaves kinds at 32. After a
    // miss kinds is unchanged, and bits above 128 are ignored.
    const u32 order[] = {1, 2, 4, 8, 16, 32, 64, 128};
    for (u32 bit : order) {
        if (!(kinds & bit))
            continue;
        switch (bit) {
        case 1: hit = getAnimation(name); break;
        case 2: hit = getAnimationClip(name); break;
        case 4: hit = getImage(name); break;
        case 8: hit = getEffect(name); break;
        case 16: hit = getMaterial(name); break;
        case 32: hit = getGeometry(name); break;
        case 64: hit = getController(name); break;
        default: hit = getVisualScene(name); break;
        }
        if (hit) {
            kinds = bit;
            return hit;
        }
    }
    return nullptr;
}

// Depth first, a node before its children. A damaged file can list one node several times in
// a child vector, or point a child back at an ancestor: the depth limit alone would then allow
// an exponential walk, so every search also stops after a fixed number of visited nodes (far
// more than a model holds).
static const int MaxNodeVisits = 65536;

// The caller owns the visits counter and passes it by reference, so one budget covers the whole
// recursion, siblings included. A spent budget looks the same as a missing node: both give null.
static const SNode* findNode(const res::File& f, const SNode& node, const char* id, int depth,
                             int& visits)
{
    if (depth > 256 || ++visits > MaxNodeVisits)
        return nullptr;
    if (same(f.str(node.id), id))
        return &node;
    // The budget is tested here too, so that once it is spent every level stops going through its
    // remaining children.
    for (s32 i = 0, n = f.count(node.children); i < n && visits <= MaxNodeVisits; ++i)
        if (const SNode* hit = findNode(f, *f.at(node.children, i), id, depth + 1, visits))
            return hit;
    return nullptr;
}

const SNode* CColladaDatabase::getNode(const char* id) const
{
    // Only the first visual scene is searched; nodes of later scenes are not found by this form.
    const SVisualScene* scene = getVisualScene(0);
    if (!scene || !id)
        return nullptr;
    const res::File& f = getFile();
    // Declared outside the loop so that all root nodes of the scene draw on the same budget.
    int visits = 0;
    for (s32 i = 0, n = f.count(scene->nodes); i < n; ++i)
        if (const SNode* hit = findNode(f, *f.at(scene->nodes, i), id, 0, visits))
            return hit;
    return nullptr;
}

// The start node itself is a candidate, followed by its subtree. It must be a record of this file,
// since its strings and children are read through getFile().
const SNode* CColladaDatabase::getNode(const char* id, const SNode& start) const
{
    int visits = 0;
    return m_file && id ? findNode(getFile(), start, id, 0, visits) : nullptr;
}

const SChannel* CColladaDatabase::getFirstChannel(const SAnimation* animation) const
{
    return m_file && animation ? getFile().at(animation->channels, 0) : nullptr;
}

// Some channel types are interchangeable, and for those the parameter is ignored: a request for 3
// accepts a channel of type 1, and 256 accepts 87 to 91. Other types need an equal type and an
// equal low byte of sub, so a request for parameter 2 accepts a sub of 0x0102.
static bool typeMatches(u32 requested, const SChannel& c, u8 parameter)
{
    if (requested >= 1 && requested <= 4)
        return c.type >= 1 && c.type <= 4;
    if (requested == 5 || requested == 9)
        return c.type == 5 || c.type == 9;
    if ((requested >= 87 && requested <= 91) || requested == 256)
        return c.type >= 87 && c.type <= 91;
    return c.type == requested && u8(c.sub & 0xFF) == parameter;
}

const SAnimation* CColladaDatabase::getAnimation(const char* target, u32 type, u8 parameter) const
{
    if (!getRoot())
        return nullptr;
    const res::File& f = getFile();
    for (s32 i = 0, n = f.count(getRoot()->animations); i < n; ++i) {
        const SAnimation* a = f.at(getRoot()->animations, i);
        // An animation is judged by its first channel alone; targets of further channels are not
        // considered, and an animation without channels is skipped.
        const SChannel* c = getFirstChannel(a);
        if (c && same(f.str(c->target), target) && typeMatches(type, *c, parameter))
            return a;
    }
    return nullptr;
}

const SAnimation* CColladaDatabase::getAnimation(const char* target, u32 type,
                                                 const char* parameter) const
{
    if (!getRoot() || !parameter)
        return nullptr;
    const res::File& f = getFile();
    for (s32 i = 0, n = f.count(getRoot()->animations); i < n; ++i) {
        const SAnimation* a = f.at(getRoot()->animations, i);
        const SChannel* c = getFirstChannel(a);
        // The type must be equal here, without the groups of typeMatches(). It is tested before
        // sub is read as a string reference, because in other channel types sub may hold a plain
        // number.
        if (!c || c->type != type)
            continue;
        const char* name = f.str(String{c->sub});
        // The parameter name ignores case, while the target must match exactly.
        if (name && strcasecmp(name, parameter) == 0 && same(f.str(c->target), target))
            return a;
    }
    return nullptr;
}

const SAnimation* CColladaDatabase::getBlendableAnimation(const SChannel* channel) const
{
    if (!channel || !m_file)
        return nullptr;
    // The channel may belong to another model file (an animation set's track): its strings
    // are read through the file that holds it.
    const res::File* own = res::File::owning(channel);
    // Only the strings come from the owning file. The search below still runs over this database's
    // animations, which is how a track from one file finds its counterpart in another.
    const res::File& f = own ? *own : getFile();
    const char* target = f.str(channel->target);
    if (!target)
        return nullptr;
    // A material-parameter channel's sub field refers to the parameter's name: comparing the
    // first byte of that reference (as for the channel kinds whose sub field is a small number)
    // would compare part of an offset, matching unrelated parameters of the target by chance
    // and missing the same parameter in another file. Such channels match by name instead.
    if (channel->type == SChannel::MATERIAL_PARAMETER)
        return getAnimation(target, channel->type, f.str(String{channel->sub}));
    return getAnimation(target, channel->type, u8(channel->sub & 0xFF));
}

scene::ISceneNode*
CColladaDatabase::getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>& material,
                                            u16 parameter, u32 index, const char* url) const
{
    return m_factory ? m_factory->getExternalLightSceneNode(material, parameter, index, url)
                     : nullptr;
}

scene::ISceneNode* CColladaDatabase::getExternalLightSceneNode(
    const intrusive_ptr<const video::CMaterialRenderer>& renderer, u16 parameter, u32 index,
    const char* url) const
{
    return m_factory ? m_factory->getExternalLightSceneNode(renderer, parameter, index, url)
                     : nullptr;
}

const SAnimation* CColladaDatabase::getBlendableAnimation(const SAnimation* animation) const
{
    return getBlendableAnimation(getFirstChannel(animation));
}

s32 CColladaDatabase::getAnimationSegmentCount() const
{
    if (!getRoot())
        return 0;
    // The segment table is itself a reference that may be absent, so it is resolved first; a
    // missing table counts as zero segments.
    const res::vector<SAnimationSegment>* table = getFile().get(getRoot()->segments);
    return table ? getFile().count(*table) : 0;
}

const SAnimationSegment* CColladaDatabase::getAnimationSegmentAt(int i) const
{
    if (!getRoot())
        return nullptr;
    const res::vector<SAnimationSegment>* table = getFile().get(getRoot()->segments);
    return table ? getFile().at(*table, i) : nullptr;
}

// Segment ends are exclusive here and everywhere else (the block search included).
const SAnimationSegment* CColladaDatabase::getAnimationSegment(int time) const
{
    // With segments 0 to 100 and 100 to 200, time 100 selects the second. Time 200 matches none
    // and gets the last segment, and so does a time before the first start.
    const s32 n = getAnimationSegmentCount();
    for (s32 i = 0; i < n; ++i) {
        const SAnimationSegment* s = getAnimationSegmentAt(i);
        if (s->startTime <= time && time < s->endTime)
            return s;
    }
    return n ? getAnimationSegmentAt(n - 1) : nullptr;
}

bool CColladaDatabase::getSegmentData(const SAnimationSegment* segment, CAnimationData& out) const
{
    // A data reference of 0 means that the image holds no keys for this segment, so there is
    // nothing to parse.
    if (!m_file || !segment || segment->data == 0)
        return false;
    u64 left = 0;
    // left receives the number of bytes available from the record on, which gives parse() the
    // bound it must stay within.
    const u8* record = getFile().region(segment->data, left);
    return record && out.parse(record, left);
}

} // namespace collada
} // namespace vantry
