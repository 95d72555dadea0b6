// The technique-map table of the renderer manager and the load state that fills it from a
// technique-maps file. A row holds one technique byte per column; every renderer registered
// when the load starts owns as many consecutive columns as it has techniques.
#include "engine/core/ProcessBufferScopes.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IMaterialTechniqueMapsReader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/core/IDevice.h"

#include <cstring>
#include <map>
#include <new>

namespace vantry {
namespace video {

// Working state of one load: insert makes a row per map and group pair, processRule edits rows,
// and postLoad copies them into the registry's single block. A row's length is fixed from
// ColumnCount when it is inserted, so clear must number the columns before the first insert.
class CMaterialRendererManager::CMaterialTechniqueMapLoadState : public IMaterialTechniqueMapsReader
{
public:
    typedef core::SSharedProcessArray<unsigned char> Row;
    typedef std::map<SMapGroupKey, Row, std::less<SMapGroupKey>,
                     core::SProcessBufferAllocator<std::pair<const SMapGroupKey, Row>>>
        RowMap;

    explicit CMaterialTechniqueMapLoadState(CMaterialRendererManager& registry)
        : IMaterialTechniqueMapsReader(registry), Rows(), CurrentRow(nullptr)
    {
    }

    u32 getIDCount(E_MAP_GROUP kind) const override { return u32(names(kind).size()); }

    // Ids are dense and follow first appearance: the third distinct name gets 2, and a repeated
    // name gets its earlier id back. postLoad uses them directly as table indices, so a gap would
    // break the table.
    s32 getID(E_MAP_GROUP kind, const char* name) override
    {
        NameIdMap& map = names(kind);
        const core::SSharedString key(name);
        NameIdMap::iterator it = map.find(key);
        if (it != map.end())
            return s32(it->second);
        const u32 id = u32(map.size());
        map.emplace(key, id);
        return s32(id);
    }

    void clearIDs(E_MAP_GROUP kind) override { names(kind).clear(); }

    void clear() override
    {
        // Materials must not translate through rows that are about to go.
        if (Registry.Driver)
            Registry.Driver->setTechniqueMap(nullptr, nullptr);
        // Has to come before the numbering below, because it resets ColumnCount and every first
        // column to -1.
        Registry.freeTechniqueMapTable();
        // Running sum of technique counts: renderers with 2, 3 and 1 techniques start at columns
        // 0, 2 and 5, and ColumnCount becomes 6. A null renderer takes up no column.
        u32 column = 0;
        for (NameIterator it = Registry.idBegin(); it != Registry.idEnd(); ++it) {
            const intrusive_ptr<CMaterialRenderer>& renderer = Registry.get(it->second.ID);
            it->second.Props.FirstTechniqueMapColumn = s32(column);
            column += renderer ? renderer->getTechniqueCount() : 0;
        }
        Registry.ColumnCount = column;
    }

    // A pair that already has a row keeps it with the rules applied so far; only a new pair starts
    // from the identity row.
    void insert(const SMapGroupKey& key) override
    {
        RowMap::iterator it = Rows.find(key);
        if (it == Rows.end()) {
            // At least one byte is requested, so a registry without techniques still gets a real
            // array.
            Row row(Registry.ColumnCount ? Registry.ColumnCount : 1);
            fillIdentity(row.get());
            it = Rows.emplace(key, row).first;
        }
        // Only a pair named exactly becomes the current row. A negative map or group index leaves
        // CurrentRow alone, and rules then reach rows through the wildcard loop in processRule.
        if (CurrentMap >= 0 && CurrentGroup >= 0 && u32(CurrentMap) == key.Map &&
            u32(CurrentGroup) == key.Group)
            CurrentRow = it->second.get();
    }

    void endMapGroup(E_MAP_GROUP) override { CurrentRow = nullptr; }

    // Inside an exact pair the rule edits that row alone. Otherwise it edits the rows that match a
    // wildcard: with MapWildcard set and CurrentGroup 2, every row of group 2. Only rows already
    // inserted are reached, so a pair inserted later starts without the rule. With neither a
    // current row nor a wildcard nothing changes.
    void processRule(const char* from, u8 fromId, const char* to, u8 toId) override
    {
        if (CurrentRow) {
            processAssign(CurrentRow, from, fromId, to, toId);
            return;
        }
        for (RowMap::iterator it = Rows.begin(); it != Rows.end(); ++it) {
            const bool mapMatches = MapWildcard || s32(it->first.Map) == CurrentMap;
            const bool groupMatches = GroupWildcard || s32(it->first.Group) == CurrentGroup;
            if ((MapWildcard || GroupWildcard) && mapMatches && groupMatches)
                processAssign(it->second.get(), from, fromId, to, toId);
        }
    }

    // Packs everything into one block: row pointers, row bytes, padding to 8, then name pointers.
    // With 8-byte pointers, 2 maps, 3 groups, 5 columns and 4 rows take 48 + 20 = 68 bytes, padded
    // to 72, and 5 names bring the size to 112.
    void postLoad() override
    {
        const u32 maps = u32(Registry.MapNames.size());
        const u32 groups = u32(Registry.GroupNames.size());
        const u32 columns = Registry.ColumnCount;
        const std::size_t pointers = std::size_t(maps) * groups * sizeof(u8*);
        std::size_t size = pointers + Rows.size() * columns;
        size = (size + 7) & ~std::size_t(7);
        const std::size_t namesOffset = size;
        size += (maps + groups) * sizeof(const char*);
        delete[] Registry.TechniqueMapBlock; // the columns of this load stay
        Registry.TechniqueMapBlock = nullptr;
        u8* block = new u8[size ? size : 1];
        // The zero fill is what leaves a null pointer for each pair that has no row.
        std::memset(block, 0, size ? size : 1);
        u8** rowPointers = reinterpret_cast<u8**>(block);
        u8* rowData = block + pointers;
        for (RowMap::iterator it = Rows.begin(); it != Rows.end(); ++it) {
            // Ids outside the name tables would index past the pointer area, so such rows are left
            // out.
            if (it->first.Map >= maps || it->first.Group >= groups)
                continue;
            std::memcpy(rowData, it->second.get(), columns);
            // Map-major slot, the same order getTechniqueMapRows relies on: map 1, group 2 of 3
            // groups is slot 5.
            rowPointers[it->first.Map * groups + it->first.Group] = rowData;
            rowData += columns;
        }
        const char** nameTable = reinterpret_cast<const char**>(block + namesOffset);
        // The table borrows the characters of the map keys, so the strings must stay alive as long
        // as the block is read. Map names come first and group names start at index maps.
        for (NameIdMap::const_iterator it = Registry.MapNames.begin();
             it != Registry.MapNames.end(); ++it)
            nameTable[it->second] = it->first.c_str();
        for (NameIdMap::const_iterator it = Registry.GroupNames.begin();
             it != Registry.GroupNames.end(); ++it)
            nameTable[maps + it->second] = it->first.c_str();
        Registry.TechniqueMapBlock = block;
    }

private:
    NameIdMap& names(E_MAP_GROUP kind) const
    {
        return kind == EMG_MAP ? Registry.MapNames : Registry.GroupNames;
    }

    // Each technique maps to itself, so a pair without rules changes nothing. A renderer with
    // first column 2 and three techniques gets 0, 1, 2 in columns 2 to 4.
    void fillIdentity(u8* row) const
    {
        for (NameIterator it = Registry.idBegin(); it != Registry.idEnd(); ++it) {
            const intrusive_ptr<CMaterialRenderer>& renderer = Registry.get(it->second.ID);
            const s32 first = it->second.Props.FirstTechniqueMapColumn;
            if (!renderer || first < 0)
                continue;
            for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
                if (u32(first) + t < Registry.ColumnCount)
                    row[first + t] = t;
        }
    }

    // A fromId of 255 stands for all techniques of the renderer; any other id beyond its technique
    // count is ignored. With first column 2, fromId 1 and toId 0, only row[3] becomes 0.
    void assignRenderer(u8* row, u16 rendererId, u8 fromId, u8 toId)
    {
        const intrusive_ptr<CMaterialRenderer>& renderer = Registry.get(rendererId);
        const s32 first = Registry.isLive(rendererId)
                              ? Registry.getProperties(rendererId).FirstTechniqueMapColumn
                              : -1;
        // A renderer registered during this load has no column: its rules change nothing.
        if (!renderer || first < 0 ||
            u32(first) + renderer->getTechniqueCount() > Registry.ColumnCount)
            return;
        if (fromId == 255) {
            for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
                row[first + t] = toId;
        } else if (fromId < renderer->getTechniqueCount()) {
            row[first + fromId] = toId;
        }
    }

    // For a single current renderer the ids passed in are used. Under the renderer wildcard they
    // are looked up again by name for each renderer, since one technique name can have a different
    // index in each; renderers for which the lookup fails keep their columns.
    void processAssign(u8* row, const char* from, u8 fromId, const char* to, u8 toId)
    {
        if (CurrentRenderer != 0xFFFF) {
            assignRenderer(row, CurrentRenderer, fromId, toId);
            return;
        }
        if (!RendererWildcard)
            return;
        for (NameIterator it = Registry.idBegin(); it != Registry.idEnd(); ++it) {
            u8 f = 255, t = 255;
            if (getTechniqueIDs(it->second.ID, from, f, to, t))
                assignRenderer(row, it->second.ID, f, t);
        }
    }

    RowMap Rows;
    // Borrowed from an array held in Rows, and null whenever no exact pair is open. Inserting
    // other keys does not move it.
    u8* CurrentRow;
};

bool CMaterialRendererManager::loadMaterialTechniqueMaps(io::IReadFile* file,
                                                         collada::CColladaFactory* factory)
{
    core::SScopedEnableProcessBufferHeapExcess excess;
    void* block = core::allocAlignedProcessBuffer(sizeof(CMaterialTechniqueMapLoadState),
                                                  alignof(CMaterialTechniqueMapLoadState));
    CMaterialTechniqueMapLoadState* state = new (block) CMaterialTechniqueMapLoadState(*this);
    const bool loaded = state->load(file, factory);
    // The state was built by placement new, so its destructor must be called by hand, and before
    // the block under it is released; otherwise the rows would never be freed.
    state->~CMaterialTechniqueMapLoadState();
    core::releaseAlignedProcessBuffer(block);
    return loaded;
}

// Answers false as well when there is no driver, device or file system to open the file with. The
// reference from createAndOpenFile is dropped whether or not the load succeeds.
bool CMaterialRendererManager::loadMaterialTechniqueMaps(const char* fileName,
                                                         collada::CColladaFactory* factory)
{
    IDevice* device = Driver ? Driver->getDevice() : nullptr;
    io::IFileSystem* fileSystem = device ? device->getFileSystem() : nullptr;
    io::IReadFile* file = fileSystem ? fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file)
        return false;
    const bool loaded = loadMaterialTechniqueMaps(file, factory);
    file->drop();
    return loaded;
}

u32 CMaterialRendererManager::getNameID(const char* name, int kind) const
{
    // Looks for an already interned string first, so asking for an unknown name does not add it to
    // the string table.
    if (!name || !core::SSharedString::SData::get(name, false))
        return 0xFFFFFFFF;
    const NameIdMap& map = kind == 0 ? MapNames : GroupNames;
    NameIdMap::const_iterator it = map.find(core::SSharedString(name));
    return it == map.end() ? 0xFFFFFFFF : it->second;
}

// The result points into the block and is valid only until the table is freed or rebuilt. With 3
// groups, map 2 starts at pointer 6.
const u8* const* CMaterialRendererManager::getTechniqueMapRows(u32 mapId) const
{
    if (!TechniqueMapBlock || mapId >= MapNames.size())
        return nullptr;
    return reinterpret_cast<const u8* const*>(TechniqueMapBlock) + mapId * GroupNames.size();
}

s32 CMaterialRendererManager::getTechniqueMapColumn(const CMaterialRenderer* renderer) const
{
    if (!renderer || !TechniqueMapBlock)
        return -1;
    const u16 id = renderer->getID();
    // An id alone proves nothing, since a renderer of another registry can carry the same one; the
    // registered pointer must match too.
    if (!isLive(id) || get(id).get() != renderer)
        return -1;
    return getProperties(id).FirstTechniqueMapColumn;
}

// The column numbers describe the freed rows, so they are reset together with the block.
void CMaterialRendererManager::freeTechniqueMapTable()
{
    delete[] TechniqueMapBlock;
    TechniqueMapBlock = nullptr;
    ColumnCount = 0;
    for (NameIterator it = idBegin(); it != idEnd(); ++it)
        it->second.Props.FirstTechniqueMapColumn = -1;
}

} // namespace video
} // namespace vantry
