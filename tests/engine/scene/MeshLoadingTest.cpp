/*
 * Loads meshes by name and from an open file through the scene manager, with fake loaders in place
 * of real formats. Each test builds an SLoadingScene and registers loaders with add(); they share
 * one Calls list, so the order in which they ran can be read back. The capturing logger is created
 * after the loaders are registered and before the load, and the checks then compare the returned
 * mesh, the loader calls, the messages and the mesh cache.
 */
#include "SceneTestSupport.h"

#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/SAnimatedMesh.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/IoFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::scene;

namespace {

// A loader of one extension that records the names it was asked about and where the file stood
// when it was handed over, reads a little (so the next loader must rewind), and makes a mesh
// only when told to.
class CFakeLoader : public IMeshLoader
{
public:
    CFakeLoader(const char* extension, bool succeeds, std::vector<std::string>* calls)
        : Extension(extension), Succeeds(succeeds), Calls(calls)
    {
    }
    bool isALoadableFileExtension(const char* name) const override
    {
        Asked.push_back(name);
        const std::string n(name);
        // The size test must come first, because the subtraction would wrap for a name shorter
        // than the extension. The match is case-sensitive: "meshloadingtest.msh" has 19 characters
        // and is compared from position 15.
        return n.size() >= Extension.size() &&
               n.compare(n.size() - Extension.size(), Extension.size(), Extension) == 0;
    }
    intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override
    {
        // Recorded before the read below, which moves the position by up to two bytes.
        Positions.push_back(file->getPos());
        char buffer[2];
        file->read(buffer, sizeof buffer);
        if (Calls)
            Calls->push_back(Extension + (Succeeds ? " made" : " failed"));
        return Succeeds ? intrusive_ptr<IAnimatedMesh>(new SAnimatedMesh()) : nullptr;
    }

    std::string Extension;
    bool Succeeds;
    std::vector<std::string>* Calls;
    mutable std::vector<std::string> Asked;
    std::vector<long> Positions;
};

struct SLoadingScene
{
    // Members are initialised in declaration order, so the driver and the file system exist before
    // the manager that takes them.
    SLoadingScene()
        : Driver(new test::CTraceDriver(), false), FileSystem(new io::CFileSystem()),
          Manager(new CSceneManager(Driver.get(), FileSystem, nullptr, nullptr, nullptr), false)
    {
    }
    // Registers a loader (the manager holds it) and returns it.
    CFakeLoader* add(const char* extension, bool succeeds)
    {
        CFakeLoader* loader = new CFakeLoader(extension, succeeds, &Calls);
        Manager->addExternalMeshLoader(loader);
        // Gives up the creation reference; the returned pointer stays valid only while the manager
        // keeps the loader.
        loader->drop();
        return loader;
    }

    intrusive_ptr<test::CTraceDriver> Driver;
    intrusive_ptr<io::IFileSystem> FileSystem;
    intrusive_ptr<CSceneManager> Manager;
    std::vector<std::string> Calls;
};

} // namespace

TEST(MeshLoading, NewestLoaderFirstRewoundBetweenLoadersThenCached)
{
    SLoadingScene s;
    const u32 builtIn = s.Manager->getMeshLoaderCount();
    // Both claim the same extension, so the result depends on the order: the newer one runs first
    // and fails, then the older one makes the mesh.
    CFakeLoader* older = s.add(".msh", true);
    CFakeLoader* newer = s.add(".msh", false);
    s.add(".other", true);
    EXPECT_EQ(builtIn + 3, s.Manager->getMeshLoaderCount());
    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.MSH", std::string("0123456789")));

    test::CCapturingLogger log;
    intrusive_ptr<IAnimatedMesh> mesh = s.Manager->getMesh("MeshLoadingTest.MSH");
    ASSERT_TRUE(mesh);
    EXPECT_EQ((std::vector<std::string>{".msh failed", ".msh made"}), s.Calls);
    // Both were asked with the lower-case name; the older one got the file from its start.
    EXPECT_EQ("meshloadingtest.msh", newer->Asked.back());
    // The newer loader had already read two bytes, so without a rewind this would be 2.
    EXPECT_EQ((std::vector<long>{0}), older->Positions);
    EXPECT_EQ(0, newer->Positions[0]);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Loaded mesh", log.messages()[0].Text);
    EXPECT_EQ("MeshLoadingTest.MSH", log.messages()[0].Hint);
    EXPECT_EQ(ELL_INFORMATION, log.messages()[0].Level);

    // Cached under the name as given; a name differing only in capitals finds it, without a
    // loader call and without a message.
    log.clear();
    EXPECT_EQ(mesh, s.Manager->getMesh("meshloadingtest.msh"));
    EXPECT_EQ(mesh, s.Manager->getMeshCache()->getMeshByFilename("MeshLoadingTest.MSH"));
    EXPECT_EQ(2u, s.Calls.size());
    EXPECT_TRUE(log.messages().empty());
}

TEST(MeshLoading, FailuresAreLoggedAndNothingIsCached)
{
    SLoadingScene s;
    s.add(".msh", false);
    test::CCapturingLogger log;
    EXPECT_FALSE(s.Manager->getMesh("no such file.msh"));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Could not load mesh, because file could not be opened.", log.messages()[0].Text);
    EXPECT_EQ(ELL_ERROR, log.messages()[0].Level);
    // The open failed before a loader was given the file, so none ran.
    EXPECT_TRUE(s.Calls.empty());

    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.unknown", std::string("x")));
    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.msh", std::string("x")));
    // The first name is claimed by none of the added loaders, the second by one that fails; both
    // end in the same message.
    for (const char* name : {"MeshLoadingTest.unknown", "MeshLoadingTest.msh"}) {
        SCOPED_TRACE(name);
        log.clear();
        const u32 cached = s.Manager->getMeshCache()->getMeshCount();
        EXPECT_FALSE(s.Manager->getMesh(name));
        ASSERT_EQ(1u, log.messages().size());
        EXPECT_EQ("Could not load mesh, file format seems to be unsupported",
                  log.messages()[0].Text);
        EXPECT_EQ(name, log.messages()[0].Hint);
        EXPECT_EQ(cached, s.Manager->getMeshCache()->getMeshCount());
    }
    EXPECT_EQ((std::vector<std::string>{".msh failed"}), s.Calls);
}

TEST(MeshLoading, OpenFileStaysTheCallers)
{
    SLoadingScene s;
    s.add(".msh", true);
    test::CCapturingLogger log;
    EXPECT_FALSE(s.Manager->getMesh(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_TRUE(log.messages().empty());
    io::IReadFile* file = ov::test::memoryFile(std::string("abcdef"), "Open.MSH");
    intrusive_ptr<IAnimatedMesh> mesh = s.Manager->getMesh(file);
    ASSERT_TRUE(mesh);
    // Only the test's own reference is left, so the drop at the end releases the file.
    EXPECT_EQ(1, file->getReferenceCount());
    EXPECT_EQ(mesh, s.Manager->getMesh(file)) << "the second call answers from the cache";
    EXPECT_EQ(1u, s.Calls.size());
    file->drop();
}
