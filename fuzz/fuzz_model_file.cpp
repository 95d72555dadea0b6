// Model files over arbitrary bytes: loaded in reader and in-place mode, every library walked by
// index and by id, nodes searched, every animation's key data parsed and searched, the events
// record played and the clips timed; the file's animations played by a scene-node animator and
// a set animator on nodes made from its node records; its skins read and skinned.
#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSkinData.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/CTimelineController.h"
#include "engine/collada/ColladaSkinning.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "fuzz/FuzzTarget.h"

#include <string>

#include <cstdint>
#include <vector>

using namespace vantry;
using namespace vantry::collada;

namespace {

// Event callback shared by the animators and the events manager. Reading the first character into
// a volatile keeps the compiler from dropping the read, so a name that is not null has to point at
// readable memory.
void ignoreEvent(const STriggeredEvent& e, void*)
{
    volatile char c = e.eventName ? e.eventName[0] : 0;
    (void)c;
}

// Searches the library for each of its first 64 records by the id the record itself carries; the
// results are dropped. The type of byId also selects the const char* overload of functions such as
// getAnimation, which playAnimators calls with an index.
template <class T>
void walk(const CColladaDatabase& db, const res::vector<T>& library,
          const T* (CColladaDatabase::*byId)(const char*) const)
{
    const res::File& f = db.getFile();
    for (s32 i = 0, n = f.count(library); i < n && i < 64; ++i)
        (db.*byId)(f.str(f.at(library, i)->id));
}

// Looks a node up by its own id, then recurses into at most 16 children. The depth limit of 32
// bounds the stack when the file's child records nest deeply or lead back to themselves.
void walkNodes(const CColladaDatabase& db, const SNode& node, int depth)
{
    const res::File& f = db.getFile();
    db.getNode(f.str(node.id));
    // The ref is treated as pointing to a camera record without asking what kind of instance it
    // is; it is only resolved, and the result is not read.
    for (s32 i = 0, n = f.count(node.instances); i < n && i < 16; ++i)
        f.get(res::ptr<SInstanceCamera>{f.at(node.instances, i)->ref});
    for (s32 i = 0, n = f.count(node.children); i < n && depth < 32 && i < 16; ++i)
        walkNodes(db, *f.at(node.children, i), depth + 1);
}

void playAnimations(const CColladaDatabase& db)
{
    const res::File& f = db.getFile();
    const SCollada* root = db.getRoot();
    CAnimationData data;
    const SAnimationSegment* segment = db.getAnimationSegment(0);
    db.getSegmentData(segment, data);
    for (s32 i = 0, n = f.count(root->animations); i < n && i < 64; ++i) {
        const SAnimation* a = f.at(root->animations, i);
        const SChannel* c = db.getFirstChannel(a);
        if (c)
            db.getAnimation(f.str(c->target), c->type, u8(c->sub));
        db.getBlendableAnimation(a);
        SAnimationAccessor acc(&f, a, &data);
        acc.getDefaultValue();
        acc.getScales();
        // The default value and scales are read even when this check fails, but the key search
        // below runs only for animations that pass it.
        if (!acc.checkKeys(0, 1, 4))
            continue;
        s32 key = 0, hint = 0;
        f32 ratio = 0;
        // Times run -100, -3, 94 and so on up to 2907, so the search also meets times before zero.
        // Each key found becomes the hint for the next, later time.
        for (s32 t = -100; t < 3000; t += 97) {
            acc.findKeyFrameNo(0, t, key, ratio, hint);
            hint = key;
            acc.getKeyTime(0, key);
        }
    }
}

class CIdNode : public scene::CEmptySceneNode
{
public:
    // A std::string must not be built from a null pointer, so a record without an id becomes a
    // node with an empty one.
    explicit CIdNode(const char* uid) : scene::CEmptySceneNode(-1), m_uid(uid ? uid : "") {}
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

// Mirrors the file's node records as live nodes, at most 8 children each. The creator's reference
// is dropped once the parent holds the node, and the parent then keeps it alive for the recursion.
void addNodes(const res::File& f, const SNode& record, scene::ISceneNode* parent, int depth)
{
    CIdNode* node = new CIdNode(f.str(record.id));
    parent->addChild(node);
    node->drop();
    for (s32 i = 0, n = f.count(record.children); i < n && depth < 16 && i < 8; ++i)
        addNodes(f, *f.at(record.children, i), node, depth + 1);
}

// Plays ten frames, at 0 to 2997 in steps of 333. The caller must keep its own reference until
// this returns, because forceUnbindAll still uses the animator after the node has let go of it.
void animate(scene::ISceneNode* root, ISceneNodeAnimator* animator)
{
    animator->setEventsCallback(&ignoreEvent, nullptr);
    root->addAnimator(animator);
    for (u32 t = 0; t < 3000; t += 333)
        animator->animateNode(root, t);
    root->removeAnimator(animator);
    animator->forceUnbindAll();
}

void playAnimators(const CColladaDatabase& db)
{
    static CAnimationStreamingManager streaming(nullptr); // in-image key data only
    const res::File& f = db.getFile();
    CIdNode* root = new CIdNode("root");
    if (const SVisualScene* scene = db.getVisualScene(0))
        for (s32 i = 0, n = f.count(scene->nodes); i < n && i < 8; ++i)
            addNodes(f, *f.at(scene->nodes, i), root, 0);

    CSceneNodeAnimator* a = new CSceneNodeAnimator(db, db.getAnimationClipLibrary());
    // The loop ends at the first index for which getAnimation gives null; the limit of 64 stops
    // only the adding. With 100 animations all 100 are visited, but only those among the first 64
    // that have a track are added.
    for (s32 i = 0; const SAnimation* anim = db.getAnimation(i); ++i)
        if (i < 64 && size_t(i) < db.getResFile()->Tracks.size() && db.getResFile()->Tracks[size_t(i)])
            a->addAnimationTrack(anim);
    animate(root, a);
    a->drop();

    // adopt takes over the reference that new returns, so the set needs no drop, unlike the two
    // animators. It is filled and compiled before an animator is made from it.
    intrusive_ptr<CAnimationSet> set = adopt(new CAnimationSet());
    set->addAnimationLibrary(db);
    set->addAnimationTemplate(&db);
    set->compile();
    CSceneNodeAnimatorSet* s = new CSceneNodeAnimatorSet(set);
    animate(root, s);
    s->drop();
    root->removeAll();
    root->drop();
}

void skinAll(const CColladaDatabase& db)
{
    const res::File& f = db.getFile();
    for (s32 i = 0, n = f.count(db.getRoot()->controllers); i < n && i < 8; ++i) {
        CSkinData skin;
        // The same count is given to init, sizes the arrays (48 floats each) and is passed to
        // SkinVertices, so these uses must change together.
        const u32 vertices = 16;
        if (!skin.init(f, *f.at(db.getRoot()->controllers, i), vertices))
            continue;
        std::vector<const core::matrix4*> joints(skin.getJointCount(), nullptr);
        std::vector<core::matrix4> palette;
        // With no joints there is no inverse bind matrix 0 to take the address of, so the palette
        // stays empty. The joint pointers are all null in either case.
        if (skin.getJointCount())
            detail::BuildMatrixPalette(joints.data(), &skin.getInverseBindMatrix(0),
                                       skin.getJointCount(), skin.getBindShapeMatrix(), palette);
        std::vector<f32> positions(3 * vertices, 1.f), out(3 * vertices);
        detail::SkinVertices(palette, skin.getVertexData(), skin.getInfluenceCount(),
                             positions.data(), positions.data(), 0, vertices, out.data(),
                             out.data());
        detail::ComputeSkinBox(joints.data(), skin.getJointCount(), skin.getJointBoxes());
    }
}

// Runs the lookups first and the playback and skinning after them. Both early returns matter,
// since the helpers use the root without checking it.
void load(const CColladaDatabase& db)
{
    if (!db.isValid())
        return;
    const SCollada* root = db.getRoot();
    if (!root)
        return;
    walk(db, root->animations, &CColladaDatabase::getAnimation);
    walk(db, root->cameras, &CColladaDatabase::getCamera);
    walk(db, root->lights, &CColladaDatabase::getLight);
    walk(db, root->images, &CColladaDatabase::getImage);
    walk(db, root->effects, &CColladaDatabase::getEffect);
    walk(db, root->materials, &CColladaDatabase::getMaterial);
    walk(db, root->geometries, &CColladaDatabase::getGeometry);
    walk(db, root->visualScenes, &CColladaDatabase::getVisualScene);
    u32 kinds = 0xFF;
    db.find("walk", kinds);
    const res::File& f = db.getFile();
    for (s32 s = 0; s < 2; ++s)
        if (const SVisualScene* scene = db.getVisualScene(s))
            for (s32 i = 0, n = f.count(scene->nodes); i < n && i < 16; ++i)
                walkNodes(db, *f.at(scene->nodes, i), 0);
    playAnimations(db);
    CTimelineController timeline;
    timeline.setClipLibrary(db.getAnimationClipLibrary(), &f);
    for (int i = 0; i < timeline.getClipCount() && i < 8; ++i) {
        timeline.getClipName(i);
        timeline.setClip(i);
        timeline.update(0);
        timeline.update(700);
    }
    CEventsManager events(db, f.get(root->events));
    events.m_callback = &ignoreEvent;
    events.onUpdate(0, 1500, 0, 2000);
    // Here the second time is below the first, 1500 to 100, a step backwards that the call before
    // does not cover.
    events.onUpdate(1500, 100, 0, 2000);
    events.getEventTimeFromEventName("step");
    playAnimators(db);
    skinAll(db);
}

} // namespace

OV_FUZZ_TARGET(fuzz_model_file)
{
    for (bool inPlace : {false, true}) {
        // Each mode gets a fresh copy, so nothing written into the bytes during the first pass can
        // reach the second. The copy is declared before the entry and outlives it, as the memory
        // file is made over these bytes.
        std::vector<uint8_t> copy(data, data + size);
        io::IReadFile* file =
            io::createMemoryReadFile(copy.data(), long(size), "fuzz.bdae", false);
        CResFile* entry = new CResFile("fuzz.bdae", file, inPlace, nullptr);
        file->drop();
        // The temporary database lives until load returns, so it is gone before the entry's
        // reference is dropped.
        if (entry->isLoaded())
            load(CColladaDatabase(entry, nullptr));
        entry->drop();
    }
    return 0;
}
