// Particle test support: a model file written by our writer and opened in memory, the force-
// owner list of a node's particle instance, and a scene node that carries a UID.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <vector>

namespace ov {
namespace test {

namespace mf = ov::modelfile;

struct SLoadedModel
{
    explicit SLoadedModel(const mf::SModelDesc& desc) : Bytes(mf::WriteModelFile(desc))
    {
        File = vantry::io::createMemoryReadFile(Bytes.data(), long(Bytes.size()), "particles.bdae", false);
        Res = new vantry::collada::CResFile("particles.bdae", File, false, nullptr);
        if (Res->isLoaded())
            Db = vantry::collada::CColladaDatabase(Res, nullptr);
    }
    ~SLoadedModel()
    {
        Db = vantry::collada::CColladaDatabase();
        Res->drop();
        File->drop();
    }
    SLoadedModel(const SLoadedModel&) = delete;
    SLoadedModel& operator=(const SLoadedModel&) = delete;

    // The force-owner list of the node's particle instance k (after its plain instances).
    const vantry::res::vector<vantry::res::String>* forceOwners(const char* node, int k) const
    {
        const vantry::collada::SNode* n = Db.getNode(node);
        const vantry::res::File& f = Db.getFile();
        const vantry::collada::SInstanceEntry* e = n ? f.at(n->instances, k) : nullptr;
        struct SParticleInstance
        {
            vantry::u32 head[6];
            vantry::res::vector<vantry::res::String> owners;
        };
        const SParticleInstance* r = e ? f.get(vantry::res::ptr<SParticleInstance>{e->ref}) : nullptr;
        return r ? &r->owners : nullptr;
    }

    std::vector<uint8_t> Bytes;
    vantry::io::IReadFile* File = nullptr;
    vantry::collada::CResFile* Res = nullptr;
    vantry::collada::CColladaDatabase Db;
};

// An empty node with a UID, as model-file nodes have.
class CUidNode : public vantry::scene::CEmptySceneNode
{
public:
    explicit CUidNode(const char* uid) : CEmptySceneNode(-1), Uid(uid) {}
    const char* getUID() const override { return Uid.c_str(); }
    std::string Uid;
};

} // namespace test
} // namespace ov
