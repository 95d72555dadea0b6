// CGameObjectManager: the game-objects library "gol.bin" and the objects built from it. Every
// template has an id, a name, the template ids it references and one configuration record per
// component type; the manager reads them all once and builds objects from template ids: placed
// objects read per-instance records from the level stream, spawned objects use the library
// records alone. Objects list their components in ascending type id.
//
// Before parsing, the manager can apply the patch "data.dat" of the save folder. The patch can
// come from another player, so it is untrusted: it is descrambled and its CRC checked, and then
// every write must lie inside its template's bytes and inside the bytes of a number recorded
// while parsing the unpatched library. A write that touches anything else (a string, a count, a
// template header, another template) rejects the whole patch, so no script text, file name or
// layout ever comes from it. The library itself is outside input too: a template whose header
// or records do not read (or that lists a type id outside 0 to 117) is dropped and logged.
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

class CGameObject;
class CMemoryStream;
class CZone;
class IComponent;
class IComponentBase;

class CGameObjectManager
{
public:
    struct TObjectData
    {
        bool m_templateOnly = false;
        IComponentBase* m_templateRecord = nullptr;
    };

    enum EPatchResult { PATCH_NONE, PATCH_APPLIED, PATCH_REJECTED };

    static const int MAGIC = 0x474F;
    static const int VERSION = 3;

    // Reads "gol.bin" of the data folder, with "data.dat" of the save folder applied first
    // when applyPatch is set.
    explicit CGameObjectManager(bool applyPatch);
    // Reads a library image held in memory, with a patch file's bytes (still scrambled, as
    // stored) applied first when `patch` is not null. Used by tools, tests and benchmarks.
    CGameObjectManager(const unsigned char* library, unsigned int size,
                       const std::vector<unsigned char>* patch);
    virtual ~CGameObjectManager();
    CGameObjectManager(const CGameObjectManager&) = delete;
    CGameObjectManager& operator=(const CGameObjectManager&) = delete;

    // Reads the files (see the first constructor).
    void Load();
    // Reads a library image and an optional stored patch (see the second constructor).
    void LoadImage(const unsigned char* library, unsigned int size, const std::vector<unsigned char>* patch);
    // Deletes every record and forgets every template.
    void Unload();
    // Reads a library image again into the records already held (no patch). A template listing
    // a type without a library record gets a new record. All or nothing: false when the image
    // does not read, and the library then stays as it was.
    bool Reload(CMemoryStream* stream);

    // A placed object: the library's records with per-instance records read from `stream` for
    // every entry that is not template-only. Null (logged) when the library has no such
    // template or a per-instance record does not read. A door whose zones link joins two zones
    // is placed in no zone whatever `zone` says: the caller makes it a global object.
    CGameObject* CreateObject(int templateId, CMemoryStream* stream, CZone* zone);
    // An object from the library alone; null for a negative id.
    CGameObject* CreateObjectFromLibrary(int templateId, CZone* zone);

    // The library record of that type of that template, or null (the id is added as an empty
    // template when unknown).
    IComponentBase* GetComponentTemplateFromObject(int templateId, int type);
    std::vector<int>& GetObjectReferencesTemplateFromObject(int templateId);
    int GetTemplateIdFromName(const std::string& name) const;
    std::string GetTemplateNameFromId(int templateId) const;
    int GetObjectsCount() const { return static_cast<int>(m_objects.size()); }
    // For each template in ascending id with a record of `type`: callback(id, record).
    void SearchObjectsWithComponent(int type, void (*callback)(int templateId, IComponentBase* record));

    EPatchResult GetPatchResult() const { return m_patchResult; }
    // Templates dropped by the last load because they did not read.
    int GetDroppedTemplateCount() const { return m_droppedTemplates; }
    const std::map<int, std::map<int, TObjectData>>& GetObjects() const { return m_objects; }

    bool m_applyPatch = false;
    std::map<int, std::map<int, TObjectData>> m_objects;
    std::map<int, std::vector<int>> m_references;
    std::map<std::string, int> m_templateIds;

private:
    using TObjects = std::map<int, std::map<int, TObjectData>>;
    using TReferences = std::map<int, std::vector<int>>;
    using TTemplateIds = std::map<std::string, int>;

    // Reads a library image into the given maps, reusing the records they hold.
    bool ReloadInto(CMemoryStream* stream, TObjects& objects, TReferences& references, TTemplateIds& templateIds);

    struct SExtent
    {
        unsigned int begin = 0;
        unsigned int end = 0;  // 0 for a template that did not read
        int id = 0;
    };

    // Parses every template of the image; with `numeric`, marks the bytes of numbers and
    // records each template's extent in `extents` (offset order).
    void ParseTemplates(CMemoryStream& library, const std::vector<int>& offsets,
                        std::vector<unsigned char>* numeric, std::vector<SExtent>* extents);
    // Applies the descrambled patch to `image` under the rules above; false rejects it.
    bool ApplyPatch(CMemoryStream& patch, std::vector<unsigned char>& image,
                    const std::vector<SExtent>& extents, const std::vector<unsigned char>& numeric) const;
    void DropTemplate(int id);

    EPatchResult m_patchResult = PATCH_NONE;
    int m_droppedTemplates = 0;
};
