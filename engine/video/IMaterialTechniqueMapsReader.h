// IMaterialTechniqueMapsReader: parses a technique-maps file (XML, root "VANTRYTECHNIQUEMAPS":
// maps, groups, renderers and rules "technique from becomes technique to") and reports what it
// finds through virtual operations; the renderer manager's load state implements them and fills
// the technique-map table. Errors are logged at level 3 with the element being processed; the
// element and its content are then skipped. Main thread only.
#pragma once

#include "engine/core/vantryTypes.h"
#include "engine/io/IXMLReader.h"

#include <string>

namespace vantry {
namespace collada {
class CColladaFactory;
} // namespace collada

namespace video {

class CMaterialRendererManager;

class IMaterialTechniqueMapsReader
{
public:
    enum E_MAP_GROUP
    {
        EMG_MAP = 0,
        EMG_GROUP = 1
    };

    enum E_ID_REF
    {
        EIR_ID = 0,
        EIR_REF = 1
    };

    struct SMapGroupKey
    {
        u32 Map;
        u32 Group;
        bool operator<(const SMapGroupKey& other) const
        {
            return Map != other.Map ? Map < other.Map : Group < other.Group;
        }
        bool operator==(const SMapGroupKey& other) const
        {
            return Map == other.Map && Group == other.Group;
        }
    };

    explicit IMaterialTechniqueMapsReader(CMaterialRendererManager& registry);
    virtual ~IMaterialTechniqueMapsReader() {}

    // False without a file, for an empty document or one without the root element; true once
    // the root was read, whatever errors were reported inside it.
    bool load(io::IReadFile* file, collada::CColladaFactory* factory);

    virtual u32 getIDCount(E_MAP_GROUP kind) const = 0;
    // The id of the name, -1 when the kind has none for it.
    virtual s32 getID(E_MAP_GROUP kind, const char* name) = 0;
    virtual void clearIDs(E_MAP_GROUP kind) = 0;
    virtual void clear() = 0;
    virtual void insert(const SMapGroupKey& key) = 0;
    virtual void endMapGroup(E_MAP_GROUP kind) = 0;
    virtual void processRule(const char* from, u8 fromId, const char* to, u8 toId) = 0;
    virtual void postLoad() = 0;
    virtual void printError(const char* message, const char* detail);

protected:
    typedef io::IXMLReaderUTF8 Reader;

    void processMapGroup(E_MAP_GROUP kind, Reader* reader);
    void processRenderer(Reader* reader, collada::CColladaFactory* factory);
    void processRule(Reader* reader);
    void processDefaultGroup(Reader* reader);
    // The "id" or "ref" value; null (logged) when missing or empty, null with the wildcard flag
    // set for "*"; "\*" stands for a literal "*".
    const char* getIdOrRef(Reader* reader, E_ID_REF which, bool& wildcard);
    // Technique indices of the renderer (255 for a "from" wildcard); false when it lacks one,
    // logged unless no renderer is current and the reader is quiet.
    bool getTechniqueIDs(u16 rendererId, const char* from, u8& fromId, const char* to, u8& toId);
    void endMapGroup(E_MAP_GROUP kind, const char* elementName);
    void setError(const char* message, const char* detail);

    bool& wildcardOf(E_MAP_GROUP kind) { return kind == EMG_MAP ? MapWildcard : GroupWildcard; }
    s32& currentOf(E_MAP_GROUP kind) { return kind == EMG_MAP ? CurrentMap : CurrentGroup; }
    bool hasCurrent(E_MAP_GROUP kind) const
    {
        return kind == EMG_MAP ? (CurrentMap != -1 || MapWildcard)
                               : (CurrentGroup != -1 || GroupWildcard);
    }
    bool hasRenderer() const { return CurrentRenderer != 0xFFFF || RendererWildcard; }

    CMaterialRendererManager& Registry;
    s32 CurrentMap = -1;
    s32 CurrentGroup = -1;
    u16 CurrentRenderer = 0xFFFF;
    bool MapWildcard = false;
    bool GroupWildcard = false;
    bool RendererWildcard = false;
    bool Quiet = true;
    bool Error = false;
    bool DefaultGroupGiven = false;
    std::string ErrorScope;
};

} // namespace video
} // namespace vantry
