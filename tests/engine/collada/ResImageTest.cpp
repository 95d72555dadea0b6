// The resource image: relocation in both modes over a hand-typed file and written files,
// removable blocks, the dependency, and the refusal of damaged headers and slots.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/collada/resFile.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantry;
using namespace vantry::collada;
using ov::test::CVectorReader;
using ov::test::Image;

namespace {

// Loads resource images through res::File, from a reader or in the caller's own memory, and checks
// what the references in them resolve to. SLoaded runs Init in the chosen mode, and
// ExpectSmallModel walks the loaded records from the root down to the key data, so hand-typed,
// written and twice-relocated images are held to the same values. The other tests cover removable
// blocks, the dependency callback and damaged bytes, for which Init returns 1 instead of 0.
enum class EMode
{
    Reader,
    Memory
};

// Loads an image in one mode; the image copy outlives the File in memory mode.
struct SLoaded
{
    // Declared before file, so it is constructed first and destroyed last. Swapping the two
    // members would destroy the bytes while file still exists.
    Image bytes;
    res::File file;
    // Starts at a value that is neither 0 for loaded nor 1 for refused, so a result that was not
    // set cannot pass for either.
    int result = -1;
    SLoaded(const Image& image, EMode mode) : bytes(image)
    {
        if (mode == EMode::Reader) {
            // The reader lives only inside this block; the checks on file run after it is gone.
            CVectorReader reader(bytes);
            result = file.Init(&reader);
        } else {
            // Relocation writes into the memory it is given, so it has to be the copy: the
            // caller's image is const and is loaded again in the other mode.
            result = file.Init(bytes.data(), u32(bytes.size()));
        }
    }
};

// Expects the values of the small model, whichever way the file was made or loaded. A failed
// ASSERT leaves only this function, and the calling test goes on.
void ExpectSmallModel(const res::File& f)
{
    const SCollada* root = f.getRoot<SCollada>();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("0,0,0,777", f.str(root->version));
    EXPECT_EQ(1u, root->upAxis);
    EXPECT_EQ(2000, root->wholeFile.end);
    const SVisualScene* scene = f.at(root->visualScenes, 0);
    ASSERT_NE(nullptr, scene);
    const SNode* hip = f.at(scene->nodes, 0);
    ASSERT_NE(nullptr, hip);
    EXPECT_STREQ("hip", f.str(hip->id));
    EXPECT_STREQ("Hip", f.str(hip->name));
    // A string the record does not have reads as a null pointer, not as an empty string.
    EXPECT_EQ(nullptr, f.str(hip->scopeId));
    EXPECT_FLOAT_EQ(1.5f, hip->position[0]);
    EXPECT_FLOAT_EQ(-2.f, hip->position[1]);
    EXPECT_FLOAT_EQ(3.f, hip->position[2]);
    EXPECT_FLOAT_EQ(1.f, hip->rotation[3]);
    EXPECT_FLOAT_EQ(2.f, hip->scale[1]);
    EXPECT_EQ(1u, hip->visible);
    EXPECT_EQ(0, f.count(hip->children));
    // The hip has no children, so index 0 is already past the end and gives null rather than a
    // pointer behind the vector.
    EXPECT_EQ(nullptr, f.at(hip->children, 0));

    const SAnimation* anim = f.at(root->animations, 0);
    ASSERT_NE(nullptr, anim);
    const SChannel* channel = f.at(anim->channels, 0);
    ASSERT_NE(nullptr, channel);
    EXPECT_STREQ("hip", f.str(channel->target));
    EXPECT_EQ(1u, channel->type);
    // The segments are one step further away than the other collections: the root holds a
    // reference to the vector, which get must resolve before at can index it.
    const res::vector<SAnimationSegment>* segments = f.get(root->segments);
    ASSERT_NE(nullptr, segments);
    const SAnimationSegment* segment = f.at(*segments, 0);
    ASSERT_NE(nullptr, segment);
    EXPECT_EQ(2000, segment->endTime);

    // Key data through its self-relative offsets, then the accessor's oracle: frames 0/30/60
    // at 1000 ms give key 1, ratio 0.001, key times 999 and 1999.
    u64 left = 0;
    // region fills left, and parse needs it together with the record, so the two calls belong
    // together in this order.
    const u8* record = f.region(segment->data, left);
    CAnimationData data;
    ASSERT_TRUE(data.parse(record, left));
    ASSERT_EQ(2, data.getVectorCount());
    EXPECT_EQ(30, data.getVector(0)->data[1]);
    SAnimationAccessor acc(&f, anim, &data);
    EXPECT_TRUE(acc.checkKeys(0, 3, 4));
    s32 key = -1;
    f32 ratio = -1;
    // Time 1000 lies between key 1 at 999 and key 2 at 1999, so the ratio is (1000 - 999) / (1999
    // - 999) = 0.001.
    EXPECT_TRUE(acc.findKeyFrameNo(0, 1000, key, ratio));
    EXPECT_EQ(1, key);
    EXPECT_NEAR(0.001f, ratio, 1e-7f);
    EXPECT_EQ(999, acc.getKeyTime(0, 1));
    EXPECT_EQ(1999, acc.getKeyTime(0, 2));
    f32 value[3];
    // A key's output is three floats, 12 bytes, so key 1 starts at byte 12. Copying them out
    // avoids reading floats through a pointer that may not be aligned for them.
    std::memcpy(value, acc.getOutput(0)->data + 12 * key, 12);
    EXPECT_FLOAT_EQ(4.f, value[0]);
    EXPECT_FLOAT_EQ(6.f, value[2]);
}

// Both images hold the same model. The hand-typed one does not pass through the writer, so an
// error that writer and loader have in common would still show there.
TEST(ResImage, HandTypedAndWrittenFilesReadTheSameInBothModes)
{
    const Image images[] = {ov::test::HandTypedModel(),
                            ov::modelfile::WriteModelFile(ov::test::SmallModel())};
    for (const Image& image : images)
        for (EMode mode : {EMode::Reader, EMode::Memory}) {
            SCOPED_TRACE(mode == EMode::Reader ? "reader" : "memory");
            SLoaded l(image, mode);
            ASSERT_EQ(0, l.result);
            EXPECT_TRUE(l.file.getHeader()->flags & res::RelocatedFlag);
            ExpectSmallModel(l.file);
        }
}

TEST(ResImage, RelocatingTheSameMemoryTwiceChangesNothing)
{
    Image image = ov::test::HandTypedModel();
    res::File first;
    ASSERT_EQ(0, first.Init(image.data(), u32(image.size())));
    // Taken after the first Init, so the comparison below covers what the second one does and not
    // the first relocation.
    const Image once = image;
    res::File second;
    ASSERT_EQ(0, second.Init(image.data(), u32(image.size())));
    EXPECT_EQ(once, image);
    ExpectSmallModel(second);
}

// A file written with either base offset relocates in place, and a second relocation of the
// same memory is a successful no-op: the relocated header's root no longer carries the base.
TEST(ResImage, RelocatingInPlaceTwiceWorksWithEitherBaseOffset)
{
    for (u32 base : {0u, 0x80000000u}) {
        ov::modelfile::SModelDesc d = ov::test::SmallModel();
        d.baseOffset = base;
        Image image = ov::modelfile::WriteModelFile(d);
        res::File first;
        ASSERT_EQ(0, first.Init(image.data(), u32(image.size()))) << std::hex << base;
        ExpectSmallModel(first);
        // If the second Init shifted the slots again, image would differ from this copy and the
        // walk below would miss its records.
        const Image once = image;
        res::File second;
        ASSERT_EQ(0, second.Init(image.data(), u32(image.size()))) << std::hex << base;
        EXPECT_EQ(once, image) << std::hex << base;
        ExpectSmallModel(second);
    }
}

// Removable blocks: data-area pointers to a block reach the data after its kind mask, in both
// relocation modes; separate blocks free by kind, a shared allocation only when the mask covers
// every kind in it.
TEST(ResImage, RemovableBlocksResolveAndFreeByKind)
{
    struct SCase
    {
        bool separate;
        u32 mask;
        // The count freeRemovable returns. It counts blocks, not allocations: a shared allocation
        // holding mesh and skin gives 2 when the mask has both kinds and 0 when it has only one.
        u32 freed;
        bool meshLeft, skinLeft;
    };
    const SCase cases[] = {
        {true, res::BlockKindMesh, 1, false, true},
        {true, res::BlockKindMesh | res::BlockKindSkin, 2, false, false},
        {false, res::BlockKindMesh, 0, true, true}, // skin data still in use stays
        {false, res::BlockKindMesh | res::BlockKindSkin, 2, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "separate " << c.separate << " mask " << c.mask);
        ov::modelfile::ResImageWriter w;
        w.setSeparateBlocks(c.separate);
        ov::modelfile::SRef root = w.data(16);
        w.setRoot(root);
        const u32 mesh = w.addBlock(res::BlockKindMesh);
        const u32 skin = w.addBlock(res::BlockKindSkin);
        // Each block has 8 bytes, a marker value at 0 and a second word at 4. The skin's second
        // word refers to the mesh's second word, which makes a reference from one block into the
        // other.
        ov::modelfile::SRef m = w.blockData(mesh, 8);
        ov::modelfile::SRef s = w.blockData(skin, 8);
        w.putU32(m, 0x11111111);
        w.putU32(s, 0x22222222);
        w.putSlot(s + 4, m + 4); // a slot inside a block may point anywhere in the blocks
        w.putSlot(root, m);
        w.putSlot(root + 4, s);
        const Image image = w.finish();
        for (EMode mode : {EMode::Reader, EMode::Memory}) {
            SLoaded l(image, mode);
            ASSERT_EQ(0, l.result);
            const u32* words = l.file.getRoot<u32>();
            ASSERT_NE(nullptr, words);
            // The root's words are slots, not pointers. They are wrapped in res::ptr and resolved
            // by the file, which also lets the same slot be asked again after blocks are freed.
            const u32* meshData = l.file.get(res::ptr<u32>{words[0]});
            const u32* skinData = l.file.get(res::ptr<u32>{words[1]});
            ASSERT_NE(nullptr, meshData);
            ASSERT_NE(nullptr, skinData);
            EXPECT_EQ(0x11111111u, *meshData);
            EXPECT_EQ(0x22222222u, *skinData);
            // The slot was written as m + 4 in bytes, which is one u32 past the start of the mesh
            // data, hence meshData + 1.
            EXPECT_EQ(meshData + 1, l.file.get(res::ptr<u32>{skinData[1]}));
            // Blocks are numbered in the order they were added, so index 1 is the skin.
            EXPECT_EQ(res::BlockKindSkin, l.file.getBlockKind(1));
            if (mode == EMode::Memory)
                continue; // the caller's memory: nothing is freed
            EXPECT_EQ(c.freed, l.file.freeRemovable(c.mask));
            // The slot is resolved anew instead of reading through meshData, which would point
            // into freed memory once its block is gone. A freed block answers null.
            EXPECT_EQ(c.meshLeft, l.file.get(res::ptr<u32>{words[0]}) != nullptr);
            EXPECT_EQ(c.skinLeft, l.file.get(res::ptr<u32>{words[1]}) != nullptr);
        }
    }
}

// The name is checked before the loader is called: a refused name makes Init return 1 and leaves
// asked empty. An accepted name reaches the loader unchanged and exactly once.
TEST(ResImage, ADependencyLoadsFirstAndItsNameIsChecked)
{
    struct SCase
    {
        std::string name;
        bool loads;
        int asked;
    };
    const SCase cases[] = {
        {"base.bdae", true, 1},
        {"x", true, 1},
        {"../outside.bdae", false, 0},
        {"/abs.bdae", false, 0},
        {std::string(255, 'n'), true, 1}, // 255 characters and the terminator fit 256 bytes
        {std::string(256, 'n'), false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        ov::modelfile::SModelDesc d = ov::test::SmallModel();
        d.dependency = c.name;
        const Image image = ov::modelfile::WriteModelFile(d);
        std::vector<std::string> asked;
        // The lambda captures nothing, so it can be passed as a plain function pointer; the list
        // of names travels through user instead. It loads nothing and just reports success, which
        // is enough for Init to go on.
        auto loader = [](const char* name, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return true;
        };
        test::CCapturingLogger log;
        CVectorReader reader(image);
        res::File f;
        EXPECT_EQ(c.loads ? 0 : 1, f.Init(&reader, loader, &asked));
        // Must be an ASSERT, because asked[0] is read below.
        ASSERT_EQ(size_t(c.asked), asked.size());
        if (c.asked) {
            EXPECT_EQ(c.name, asked[0]);
        }
    }
}

// Damaged files: each is refused with a logged reason and never read out of bounds.
TEST(ResImage, DamagedImagesAreRefused)
{
    const Image good = ov::test::HandTypedModel();
    typedef std::function<void(Image&)> Damage;
    struct SCase
    {
        const char* what;
        Damage damage;
        // How many bytes the reader will deliver; size_t(-1) sets no limit. Only the last case
        // lowers it, by one byte below the full size, and leaves the bytes themselves as they are.
        size_t readLimit;
    };
    using ov::test::Put32;
    const SCase cases[] = {
        {"magic", [](Image& b) { b[3] = 'X'; }, size_t(-1)},
        {"header size", [](Image& b) { Put32(b, 0x08, 64); }, size_t(-1)},
        {"file size past the data", [](Image& b) { Put32(b, 0x0C, ov::test::HandSize + 4); },
         size_t(-1)},
        {"offset count past the file", [](Image& b) { Put32(b, 0x10, 0x40000000); }, size_t(-1)},
        {"string table not after the offsets", [](Image& b) { Put32(b, 0x1C, 124); }, size_t(-1)},
        {"root outside the data", [](Image& b) { Put32(b, 0x20, 40); }, size_t(-1)},
        {"removable size without blocks", [](Image& b) { Put32(b, 0x2C, 8); }, size_t(-1)},
        {"streamed size past the file", [](Image& b) { Put32(b, 0x38, 0x10000); }, size_t(-1)},
        {"base offset", [](Image& b) { Put32(b, 0x14, 4); }, size_t(-1)},
        {"marked relocated on disk", [](Image& b) { b[7] = 0x80; }, size_t(-1)},
        {"slot outside the file", [](Image& b) { Put32(b, 60 + 4 * 8, 0x7000); }, size_t(-1)},
        {"slot in the offset table", [](Image& b) { Put32(b, 60 + 4 * 8, 64); }, size_t(-1)},
        {"slot listed twice", [](Image& b) { Put32(b, 60 + 4 * 9, ov::test::HandNode); },
         size_t(-1)},
        {"content into the offset table",
         [](Image& b) { Put32(b, ov::test::HandNode, 64); }, size_t(-1)},
        {"content into another file",
         [](Image& b) { Put32(b, ov::test::HandNode, 0x80000010u); }, size_t(-1)},
        {"dependency name length 300",
         [](Image& b) {
             // Two writes make this damage: the first aims the header's dependency reference at a
             // place in the data, the second puts the length 300 there, more than the 255
             // characters a name may have.
             Put32(b, 0x24, ov::test::HandSegTable);
             Put32(b, ov::test::HandSegTable, 300);
         },
         size_t(-1)},
        {"short read", [](Image&) {}, ov::test::HandSize - 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so a refusal comes from its own damage and not from
        // an earlier one.
        Image bad = good;
        c.damage(bad);
        test::CCapturingLogger log;
        CVectorReader reader(bad, c.readLimit);
        res::File f;
        EXPECT_EQ(1, f.Init(&reader));
        // A refused file must look as if nothing was loaded: not marked loaded, and no header to
        // read through.
        EXPECT_FALSE(f.isLoaded());
        EXPECT_EQ(nullptr, f.getHeader());
        EXPECT_FALSE(log.messages().empty());
        // In memory the relocated mark means "done before", and no dependency is loaded.
        const std::string what = c.what;
        // The short read is left out as well, since its bytes are intact and only the reader falls
        // short.
        if (c.readLimit == size_t(-1) && what != "marked relocated on disk" &&
            what.find("dependency") == std::string::npos) {
            res::File m;
            EXPECT_EQ(1, m.Init(bad.data(), u32(bad.size())));
        }
    }
}

// Records read through references never leave their region: a vector whose count runs past
// the image, a string without terminator, a misaligned record.
TEST(ResImage, ReferencesAreCheckedAgainstTheirRegion)
{
    Image image = ov::test::HandTypedModel();
    ov::test::Put32(image, ov::test::HandScene + 8, 1000); // 1000 nodes of 80 bytes
    ov::test::Put32(image, ov::test::HandRoot + 148, 0x7fffffff);
    SLoaded l(image, EMode::Reader);
    // The load still succeeds with these counts in place. Init does not judge them; the check
    // comes when a vector is read, so callers have to go through count and at.
    ASSERT_EQ(0, l.result);
    const SCollada* root = l.file.getRoot<SCollada>();
    // A count that does not fit its region makes the vector read as empty; it is not cut down to
    // the records that would fit.
    EXPECT_EQ(0, l.file.count(root->visualScenes));
    EXPECT_EQ(nullptr, l.file.at(root->visualScenes, 0));
    EXPECT_EQ(nullptr, l.file.at(root->visualScenes, -1));
    EXPECT_EQ(nullptr, l.file.get(res::ptr<SNode>{3}));      // misaligned
    EXPECT_EQ(nullptr, l.file.get(res::ptr<SNode>{0x7fff0000})); // nowhere
    EXPECT_EQ(nullptr, l.file.str(String{0x7fff0000}));
}

} // namespace
