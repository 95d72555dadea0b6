// collada::IObject: the model-file part of every run-time object made from a model file (model
// nodes, meshes, cameras, lights, particle and force nodes): the id of the record it was made
// from and a copy of the database, which keeps the model file loaded while the object lives.
// Objects made without a record keep the shared empty id.
#pragma once

#include "engine/collada/CColladaDatabase.h"

namespace vantry {
namespace collada {

class IObject
{
public:
    IObject() = default;
    explicit IObject(const CColladaDatabase& db) : Database(db) {}
    IObject(const CColladaDatabase& db, const char* id) : Id(id ? id : emptyId()), Database(db) {}

    const char* getObjectId() const { return Id; }
    const CColladaDatabase& getDatabase() const { return Database; }

    // The shared empty id: a zero length word followed by the terminating zero, laid out as
    // the file's own strings are.
    static const char* emptyId()
    {
        static const char empty[5] = {0, 0, 0, 0, 0};
        return empty + 4;
    }

protected:
    const char* Id = emptyId();
    CColladaDatabase Database;
};

} // namespace collada
} // namespace vantry
