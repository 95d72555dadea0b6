/*
 * Turns a binary library image into configuration records, kept in maps by template id and
 * component type, and builds game objects from them. Loading parses the image once, or twice when
 * a patch applies: the first parse learns which bytes are numbers, then the patched copy is parsed
 * instead. The manager owns the records and lends them to the objects it builds, so they have to
 * outlive those objects; Reload therefore refreshes records in place while Unload deletes them.
 * Iterating a map gives ascending component types, and both creation methods need that order
 * because configuration types look up a component made earlier.
 */
#include "game/objects/CGameObjectManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ComponentTemplates.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/PlayerComponent.h"

#include <cstdio>
#include <memory>

namespace {

// Bytes of the records that other components read from the level stream, skipped when the
// object lacks the component that would read them.
const int kSkipGruntConfig = 1 + 1 + 4;          // type 22
const int kSkipCommanderConfig = 1 + 1;          // type 24
const int kSkipNPCConfig = 4 + 4 + 1 + 1;        // type 63
const int kSkipCarConfig = 4 + 1;                // type 71
// The largest of these sums, 17 bytes. Each must match what the matching LoadConfig or
// LoadZonesLink would consume: one byte too many or too few would make every later record of the
// level stream read from the wrong place.
const int kSkipZonesLink = 4 + 4 + 1 + 4 + 4;    // type 90

// Keeps the level stream in step when nobody wants a record. The result of ReadData is not looked
// at here; an error flagged on the stream is picked up by the test after the switch in
// CreateObject. A null stream means the object is built from library records, so there is nothing
// to skip.
void Skip(CMemoryStream* stream, int bytes)
{
    if (stream != nullptr)
        stream->ReadData(bytes);
}

// Gives true when the whole file was read. After a false result `out` may already be resized or
// partly filled, so the caller must not use it.
bool ReadStoredFile(vantry::io::IFileSystem* fs, const std::string& path, std::vector<unsigned char>& out)
{
    vantry::io::IReadFile* file = fs->createAndOpenFile(path.c_str());
    if (file == nullptr)
        return false;
    const long size = file->getSize();
    // An empty file fails, and so does one above 64 * 1,048,576 = 67,108,864 bytes. The limit is
    // tested before the resize, so an absurd size does not cause a huge allocation.
    bool ok = size > 0 && size <= (64L << 20);
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        // A short read counts as a failure, because a truncated buffer would still have its full
        // length and look complete.
        ok = file->read(out.data(), static_cast<unsigned>(size)) == size;
    }
    // Releases the reference obtained from createAndOpenFile. It sits outside the size test so
    // that refused files are closed too.
    file->drop();
    return ok;
}

} // namespace

// A failed load is not reported to the caller: the library is simply empty, and GetObjectsCount
// gives 0.
CGameObjectManager::CGameObjectManager(bool applyPatch) : m_applyPatch(applyPatch)
{
    Load();
}

// The flag is derived from the pointer because LoadImage applies a patch when both the flag is set
// and a patch is passed.
CGameObjectManager::CGameObjectManager(const unsigned char* library, unsigned int size,
                                       const std::vector<unsigned char>* patch)
    : m_applyPatch(patch != nullptr)
{
    LoadImage(library, size, patch);
}

// The maps hold raw pointers, so without this call the records would leak. Objects still using
// library records must be gone by then.
CGameObjectManager::~CGameObjectManager()
{
    Unload();
}

// The early returns come before LoadImage, which is what empties the maps. When no application
// exists or the file gives no stream, a library loaded earlier therefore stays in place.
void CGameObjectManager::Load()
{
    if (!Application::HasInstance())
        return;
    Application* app = Application::GetInstance();
    // The stream is owned here and lives until the end of the method, past LoadImage, which takes
    // its own copy of the bytes.
    std::unique_ptr<CMemoryStream> library(app->GetGolMemStream());
    if (!library) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin could not be read");
        return;
    }
    std::vector<unsigned char> patch;
    bool havePatch = false;
    // A patch that is missing or does not read in full is passed on as null, so the library loads
    // unpatched and the result is PATCH_NONE rather than PATCH_REJECTED.
    if (m_applyPatch && app->m_device != nullptr && app->m_device->getFileSystem() != nullptr)
        havePatch = ReadStoredFile(app->m_device->getFileSystem(), SavePathOf("data.dat"), patch);
    LoadImage(library->m_buffer, static_cast<unsigned int>(library->m_size), havePatch ? &patch : nullptr);
}

// Checks the header, reads the offset table, then parses with or without the patch. Since the old
// library is unloaded first, a bad header leaves an empty library, unlike Reload, which keeps the
// old one.
void CGameObjectManager::LoadImage(const unsigned char* data, unsigned int size,
                                   const std::vector<unsigned char>* patchFile)
{
    Unload();
    // Reset before any return, so that both getters describe this load and not the previous one.
    m_patchResult = PATCH_NONE;
    m_droppedTemplates = 0;
    if (data == nullptr)
        return;
    std::vector<unsigned char> image(data, data + size);
    CMemoryStream header(image.data(), size, false);
    // The cast removes any sign extension, so the value compared with MAGIC lies between 0 and
    // 65535.
    const int magic = static_cast<unsigned short>(header.ReadShort());
    if (header.HasError() || magic != MAGIC) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin is not a game objects library file!!!");
        return;
    }
    const int version = header.ReadShort();
    if (header.HasError() || version != VERSION) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Game Objects Library version = %d, expected version = %d",
                                  version, VERSION);
        return;
    }
    const int count = header.ReadInt();
    // The header takes 2 + 2 + 4 = 8 bytes and each offset 4, so a 108-byte image can hold at most
    // (108 - 8) / 4 = 25 templates. HasError is tested first: when it is false, 8 bytes were read
    // and size - 8 cannot wrap below zero. The check also bounds the allocation that follows.
    if (header.HasError() || count < 0 || static_cast<unsigned int>(count) > (size - 8) / 4) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin: template count %d does not fit the file", count);
        return;
    }
    std::vector<int> offsets(static_cast<std::size_t>(count));
    for (int& offset : offsets)
        offset = header.ReadInt();

    // The patch, descrambled and checked: CRC-32 of the whole file with its first four bytes
    // zeroed, then a positive entry count.
    std::unique_ptr<CMemoryStream> patch;
    std::vector<unsigned char> plain;
    // Six bytes are the least that can hold the 4-byte CRC and the 2-byte entry count.
    if (m_applyPatch && patchFile != nullptr && patchFile->size() >= 6) {
        // A copy is descrambled, as the caller's bytes are const and stay in their stored form.
        plain = *patchFile;
        DECODE_XOR32(reinterpret_cast<char*>(plain.data()), static_cast<unsigned int>(plain.size()),
                     reinterpret_cast<char*>(plain.data()), BuiltInKeys::PatchDataSeed);
        CMemoryStream check(plain.data(), static_cast<unsigned int>(plain.size()), false);
        // The stored CRC has to be taken before the next line overwrites it with zeros, and the
        // zeros have to be in place before the CRC is computed.
        const unsigned int stored = static_cast<unsigned int>(check.ReadInt());
        plain[0] = plain[1] = plain[2] = plain[3] = 0;
        // On a mismatch `patch` stays null and the plain path below runs. The result is then
        // PATCH_NONE; PATCH_REJECTED is reserved for a patch that passed the CRC but contained a
        // forbidden write.
        if (CMemoryStream::ComputeCRC(plain.data(), static_cast<int>(plain.size())) == stored) {
            patch.reset(new CMemoryStream(plain.data(), static_cast<unsigned int>(plain.size()), false));
            // Steps over the CRC, so ApplyPatch starts reading at the entry count.
            patch->m_position = 4;
        }
    }

    if (!patch) {
        CMemoryStream library(image.data(), size, false);
        ParseTemplates(library, offsets, nullptr, nullptr);
        return;
    }

    // Parse the library as read, recording where its numbers lie; then check and apply the
    // patch on a copy, and parse that copy instead when every write was allowed.
    std::vector<unsigned char> numeric(size, 0);
    std::vector<SExtent> extents;
    {
        CMemoryStream library(image.data(), size, false);
        ParseTemplates(library, offsets, &numeric, &extents);
    }
    // Writes go to the copy because ApplyPatch can fail after some of them are done. The records
    // from the parse above came from `image`, so on a rejection they are already the right ones
    // and no further parse is needed.
    std::vector<unsigned char> patched = image;
    if (!ApplyPatch(*patch, patched, extents, numeric)) {
        m_patchResult = PATCH_REJECTED;
        vantry::os::Printer::logf(vantry::ELL_WARNING, "data.dat rejected: the library is used as read");
        return;
    }
    // Equal images mean nothing changed: the patch had no entries, named templates that are
    // absent, or wrote values that were already there. The first parse stands and the result
    // remains PATCH_NONE.
    if (patched == image)
        return;
    m_patchResult = PATCH_APPLIED;
    // Frees the records of the first parse. The dropped count restarts as well, or templates that
    // do not read would be counted once for each parse.
    Unload();
    m_droppedTemplates = 0;
    // Patch writes replace bytes without inserting or removing any, so the size and the offsets
    // read earlier still fit the patched copy.
    CMemoryStream library(patched.data(), size, false);
    ParseTemplates(library, offsets, nullptr, nullptr);
}

// After the entry count and three header values, each entry is a template id followed by writes
// and the end word 0xFFFF. A write is a 16-bit word, perhaps a length byte, then the data.
// Returning false can leave `image` partly written, so the caller must discard it.
bool CGameObjectManager::ApplyPatch(CMemoryStream& patch, std::vector<unsigned char>& image,
                                    const std::vector<SExtent>& extents,
                                    const std::vector<unsigned char>& numeric) const
{
    const int entries = patch.ReadShort();
    if (patch.HasError() || entries <= 0)
        return true;  // no entries: the patch is ignored
    // These three values are read to move past them and go into the log line; no decision below
    // depends on them.
    const int refCrc = patch.ReadInt();
    const int signature = patch.ReadShort();
    const int reference = patch.ReadShort();
    vantry::os::Printer::logf(" Ref crc %d mine %d sig %d , ref %d ", refCrc, 0, signature, reference);
    const std::size_t n = extents.size();
    // Remembering the last hit lets entries reach templates that share an id. With ids 5, 9, 5 in
    // the table, a first entry for 5 takes index 0, and a second entry for 5 starts at index 1 and
    // takes index 2.
    std::size_t start = 0;
    for (int e = 0; e < entries; ++e) {
        // If the patch ends here, the error is noticed at the first write word below, which
        // returns false.
        const int id = patch.ReadShort();
        // Circular search from just after the previous hit.
        const SExtent* target = nullptr;
        // With no extents the body does not run, so there is no modulo by zero. After a hit on the
        // last index `start` equals n, and the modulo wraps it back to 0.
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (start + k) % n;
            if (extents[i].id == id) {
                target = &extents[i];
                start = i + 1;
                break;
            }
        }
        while (true) {
            // The cast matters for the shift below: the top two bits must come out as 0 to 3. The
            // word 0x8010, for example, gives 2, a two-byte write, at offset 0x10.
            const unsigned int word = static_cast<unsigned short>(patch.ReadShort());
            if (patch.HasError())
                return false;  // an entry without its end word
            // Tested before the word is split up, since 0xFFFF would otherwise be taken as a
            // four-byte write at offset 0x3FFF.
            if (word == 0xFFFF)
                break;
            unsigned int length = 0;
            switch (word >> 14) {
            case 1: length = 1; break;
            case 2: length = 2; break;
            case 3: length = 4; break;
            // With top bits 0 a length byte follows that stores the length minus one: 0 means 1
            // byte and 255 means 256, so a zero-length write cannot be expressed.
            default: length = static_cast<unsigned char>(patch.ReadChar()) + 1u; break;
            }
            // The low 14 bits count from the first byte of the template, its id field, so a write
            // can start at most 16383 bytes into it.
            const unsigned int offset = word & 0x3FFF;
            // The data is consumed before the target is examined, so entries for absent templates
            // still leave the patch at the next word.
            const unsigned char* bytes = patch.ReadData(static_cast<int>(length));
            if (bytes == nullptr)
                return false;
            if (target == nullptr)
                continue;  // a template the library does not have: consumed, nothing written
            const unsigned int at = target->begin + offset;
            // `end` is exclusive. For a template at 1000 to 1040, four bytes at offset 36 end at
            // 1040 and pass, while at offset 38 they would end at 1042 and reject the patch. An
            // end of 0 marks a template that did not read.
            if (target->end == 0 || at + length > target->end || at + length > image.size()) {
                vantry::os::Printer::logf(vantry::ELL_WARNING, "data.dat: a write to template %d lies outside it", id);
                return false;
            }
            // The whole range is checked before the copy, so a write that starts on a number and
            // runs into a string or a count is refused as a unit.
            for (unsigned int i = 0; i < length; ++i) {
                if (numeric[at + i] == 0) {
                    vantry::os::Printer::logf(vantry::ELL_WARNING,
                                              "data.dat: a write to template %d touches more than numbers", id);
                    return false;
                }
            }
            std::copy(bytes, bytes + length, image.begin() + at);
        }
    }
    return true;
}

// A template is laid out as id, reference count, references, component count, name, a list of type
// and flag pairs, then the records in list order. A failure drops that template and the loop goes
// on with the next, as each one is reached through its own offset.
void CGameObjectManager::ParseTemplates(CMemoryStream& library, const std::vector<int>& offsets,
                                        std::vector<unsigned char>* numeric, std::vector<SExtent>* extents)
{
    m_templateIds.clear();
    const unsigned int size = static_cast<unsigned int>(library.m_size);
    for (int offset : offsets) {
        SExtent extent;
        extent.id = 0;
        // The stream is shared by all templates, so an error left by one would make the next look
        // unreadable as well.
        library.ClearError();
        if (offset < 0 || static_cast<unsigned int>(offset) >= size) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin: a template offset (%d) lies outside the file",
                                      offset);
            ++m_droppedTemplates;
            // A placeholder id outside the 16-bit range that patch entries can name, so no entry
            // can select this extent.
            extent.id = static_cast<int>(0x80000000u);
            if (extents != nullptr)
                extents->push_back(extent);
            continue;
        }
        library.m_position = static_cast<unsigned int>(offset);
        extent.begin = static_cast<unsigned int>(offset);
        const int id = library.ReadInt();
        extent.id = id;
        std::vector<int> references;
        const int referenceCount = library.ReadInt();
        // Each reference takes 4 bytes, so with 40 bytes left a count above 10 cannot be true.
        // Checking first keeps a corrupt count from driving a long loop.
        bool ok = !library.HasError() && referenceCount >= 0 &&
                  static_cast<unsigned int>(referenceCount) <= (size - library.m_position) / 4;
        for (int r = 0; ok && r < referenceCount; ++r)
            references.push_back(library.ReadInt());
        const int componentCount = ok ? library.ReadShort() : 0;
        std::string name;
        if (ok)
            library.ReadString(name);
        // The same bound for components: each list entry is two 16-bit values, 4 bytes together.
        ok = ok && !library.HasError() && componentCount >= 0 &&
             static_cast<unsigned int>(componentCount) <= (size - library.m_position) / 4;
        // The list is gathered first because the records begin after its last pair.
        std::vector<std::pair<int, bool>> list;
        for (int c = 0; ok && c < componentCount; ++c) {
            const int type = library.ReadShort();
            const bool templateOnly = library.ReadShort() != 0;
            list.emplace_back(type, templateOnly);
        }
        ok = ok && !library.HasError();
        // A template listed twice: the later one replaces the earlier.
        DropTemplate(id);
        // Makes the map entry even when the header failed; the failure branch below erases it
        // again.
        std::map<int, TObjectData>& components = m_objects[id];
        for (std::size_t c = 0; ok && c < list.size(); ++c) {
            const int type = list[c].first;
            if (type < 0 || type >= kComponentTypeCount) {
                vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin: template %d lists unknown component type %d",
                                          id, type);
                ok = false;
                break;
            }
            // Number bytes are marked in `numeric` while the record reads. Marks left by a
            // template that fails later do no harm, because its extent keeps end 0 and ApplyPatch
            // refuses writes to it.
            IComponentBase* record = GenerateComponentTemplate(type, &library, numeric);
            if (record == nullptr) {
                vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin: record %d of template %d does not read", type,
                                          id);
                ok = false;
                break;
            }
            // Filed by type, so later iteration is in ascending type order whatever order the file
            // lists them in.
            TObjectData& data = components[type];
            delete data.m_templateRecord;  // a type listed twice: the later record holds
            data.m_templateRecord = record;
            data.m_templateOnly = list[c].second;
        }
        if (!ok) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin: template %d dropped", id);
            // Frees the records read so far; DropTemplate leaves an empty map entry, which the
            // next line removes. An earlier template with the same id was already replaced above,
            // so neither remains.
            DropTemplate(id);
            m_objects.erase(id);
            ++m_droppedTemplates;
            if (extents != nullptr)
                extents->push_back(extent);  // end 0: nothing of it may be patched
            continue;
        }
        m_references[id] = references;
        // If two templates share a name, the later id takes it over, and the earlier one can then
        // be found by id but not by name.
        m_templateIds[name] = id;
        // The position after the last record is the exclusive end. It is set on success alone,
        // which is why 0 can stand for a failed template.
        extent.end = library.m_position;
        if (extents != nullptr)
            extents->push_back(extent);
    }
    library.ClearError();
}

// Deletes the records and forgets the references and names of one id, but keeps its emptied entry
// in m_objects. ParseTemplates refills that entry or erases it.
void CGameObjectManager::DropTemplate(int id)
{
    auto it = m_objects.find(id);
    if (it != m_objects.end()) {
        for (auto& entry : it->second)
            delete entry.second.m_templateRecord;
        it->second.clear();
    }
    m_references.erase(id);
    // The map is keyed by name, so finding an id takes a full scan. Continuing from the iterator
    // that erase returns keeps the loop valid.
    for (auto name = m_templateIds.begin(); name != m_templateIds.end();) {
        if (name->second == id)
            name = m_templateIds.erase(name);
        else
            ++name;
    }
}

// The patch result and dropped count are left alone; LoadImage resets them itself.
void CGameObjectManager::Unload()
{
    for (auto& object : m_objects) {
        for (auto& entry : object.second)
            delete entry.second.m_templateRecord;
        object.second.clear();
    }
    m_objects.clear();
    m_templateIds.clear();
    m_references.clear();
}

bool CGameObjectManager::Reload(CMemoryStream* stream)
{
    // Objects hold the library's records, so a reload reads into them in place. A failure
    // half-way would leave the library half old and half new: the image is read once into
    // scratch records first, and the held records change only when all of it reads.
    if (stream == nullptr)
        return false;
    TObjects scratch;
    TReferences scratchReferences;
    TTemplateIds scratchIds;
    const bool readable = ReloadInto(stream, scratch, scratchReferences, scratchIds);
    // Scratch records are raw pointers and are deleted whether or not the image was readable; the
    // second pass reads into the held records instead.
    for (auto& object : scratch) {
        for (auto& entry : object.second)
            delete entry.second.m_templateRecord;
    }
    if (!readable) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin does not read again: the library stays as it was");
        return false;
    }
    // The second pass rewinds the stream itself. Templates that are absent from the new image keep
    // their records in m_objects, but their names are forgotten.
    return ReloadInto(stream, m_objects, m_references, m_templateIds);
}

// Stricter than ParseTemplates: one bad offset, count, type or record fails the whole image. It
// works on maps passed in so that Reload can run the same code on scratch maps and then on the
// real ones.
bool CGameObjectManager::ReloadInto(CMemoryStream* stream, TObjects& objects, TReferences& referencesOf,
                                    TTemplateIds& templateIds)
{
    if (stream == nullptr)
        return false;
    const unsigned int size = static_cast<unsigned int>(stream->m_size);
    stream->m_position = 0;
    const int magic = static_cast<unsigned short>(stream->ReadShort());
    if (magic != MAGIC) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "gol.bin is not a game objects library file!!!");
        return false;
    }
    const int version = stream->ReadShort();
    if (version != VERSION) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Game Objects Library version = %d, expected version = %d",
                                  version, VERSION);
        return false;
    }
    const int count = stream->ReadInt();
    if (stream->HasError() || count < 0 || static_cast<unsigned int>(count) > (size - 8) / 4)
        return false;
    std::vector<int> offsets(static_cast<std::size_t>(count));
    for (int& offset : offsets)
        offset = stream->ReadInt();
    // Cleared so that a renamed template does not stay reachable under its old name.
    templateIds.clear();
    for (int offset : offsets) {
        if (offset < 0 || static_cast<unsigned int>(offset) >= size)
            return false;
        stream->m_position = static_cast<unsigned int>(offset);
        const int id = stream->ReadInt();
        const int referenceCount = stream->ReadInt();
        if (stream->HasError() || referenceCount < 0 ||
            static_cast<unsigned int>(referenceCount) > (size - stream->m_position) / 4)
            return false;
        std::vector<int>& references = referencesOf[id];
        references.clear();
        for (int r = 0; r < referenceCount; ++r)
            references.push_back(stream->ReadInt());
        const int componentCount = stream->ReadShort();
        std::string name;
        stream->ReadString(name);
        if (stream->HasError() || componentCount < 0)
            return false;
        templateIds[name] = id;
        std::vector<int> types;
        // The count has no upper bound here; the error test ends the loop once the stream runs
        // out.
        for (int c = 0; c < componentCount && !stream->HasError(); ++c) {
            const int type = stream->ReadShort();
            // Creates the entry with a null record when the type is new to this template, which
            // makes the code below generate a record instead of reloading one.
            objects[id][type].m_templateOnly = stream->ReadShort() != 0;
            types.push_back(type);
        }
        for (int type : types) {
            if (type < 0 || type >= kComponentTypeCount)
                return false;
            TObjectData& data = objects[id][type];
            // A record already held is passed in for reloading, so objects that point to it see
            // the new values. A null result returns before the assignment, so the map does not
            // lose its pointer.
            IComponentBase* record = data.m_templateRecord != nullptr
                                         ? ReloadComponentTemplate(data.m_templateRecord, type, stream)
                                         : GenerateComponentTemplate(type, stream);
            if (record == nullptr)
                return false;
            data.m_templateRecord = record;
        }
    }
    return !stream->HasError();
}

CGameObject* CGameObjectManager::CreateObject(int templateId, CMemoryStream* stream, CZone* zone)
{
    // A level naming a template the library lacks cannot say how many per-instance bytes
    // follow: refuse the object rather than build an empty one and misread the rest.
    auto known = m_objects.find(templateId);
    if (known == m_objects.end()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Object of template %d: the library has no such template",
                                  templateId);
        return nullptr;
    }
    // The unique_ptr frees the half-built object on the early return below. Template 6 is the
    // camera, whose constructor takes no id, so the id is set separately on the next line.
    std::unique_ptr<CGameObject> object(templateId == 6 ? new CGameCamera() : new CGameObject(-1, templateId));
    object->m_templateId = templateId;
    bool ok = true;
    // Per-instance records are taken from the stream in this ascending order, each starting where
    // the last one ended. A case that consumes the wrong number of bytes therefore spoils all the
    // records after it.
    for (auto& entry : known->second) {
        const int type = entry.first;
        const TObjectData& data = entry.second;
        // Without a stream (the camera, objects made by code) every record is the library's.
        const bool fromLibrary = data.m_templateOnly || stream == nullptr;
        switch (type) {
        case 0:
            if (fromLibrary) {
                object->InitComponentBase(static_cast<CComponentBase*>(data.m_templateRecord), false);
            } else {
                // The object gets a record of its own, handed over with true. Library records go
                // in with false because the manager deletes them. If Load fails, the unique_ptr
                // frees the record.
                std::unique_ptr<CComponentBase> base(new CComponentBase());
                ok = base->Load(stream);
                if (ok)
                    object->InitComponentBase(base.release(), true);
            }
            break;
        case 1:
            if (fromLibrary) {
                object->InitComponentMesh(static_cast<CComponentMesh*>(data.m_templateRecord), false);
            } else {
                std::unique_ptr<CComponentMesh> mesh(new CComponentMesh());
                ok = mesh->Load(stream);
                if (ok)
                    object->InitComponentMesh(mesh.release(), true);
            }
            break;
        case 117:
            if (fromLibrary) {
                object->InitComponentCover(static_cast<CComponentBuiltinCover*>(data.m_templateRecord));
            } else {
                CComponentBuiltinCover cover;
                ok = cover.Load(stream);
                if (ok)
                    object->InitComponentCover(&cover);
            }
            break;
        // Configuration records of AI, vehicle and door components: always per instance. An
        // object without the component that reads one skips its bytes.
        case 22:
            // The grunt (type 21, made before: types go in ascending order) keeps its settings.
            if (auto* grunt = dynamic_cast<CGruntAIComponent*>(object->GetComponent(CGruntAIComponent::TYPE))) {
                if (stream == nullptr)
                    grunt->LoadConfig(dynamic_cast<const CComponentGruntAI_Config*>(data.m_templateRecord));
                else
                    ok = grunt->LoadConfig(stream);
            } else
                Skip(stream, kSkipGruntConfig);
            break;
        case 24:
            // The commander (type 23) takes its start-cloaked and no-evasion flags.
            if (auto* commander = dynamic_cast<CAlienCommanderAIComponent*>(
                    object->GetComponent(CAlienCommanderAIComponent::TYPE))) {
                if (stream == nullptr)
                    commander->LoadConfig(dynamic_cast<const CComponentAlienCommanderAI_Config*>(data.m_templateRecord));
                else
                    ok = commander->LoadConfig(stream);
            } else
                Skip(stream, kSkipCommanderConfig);
            break;
        case 63:
            // The NPC body (type 62, made before: types go in ascending order) keeps its settings.
            if (auto* npc = dynamic_cast<CNPCComponent*>(object->GetComponent(CNPCComponent::TYPE))) {
                if (stream == nullptr)
                    npc->LoadConfig(dynamic_cast<const CComponentNPC_Config*>(data.m_templateRecord));
                else
                    ok = npc->LoadConfig(stream);
            } else
                Skip(stream, kSkipNPCConfig);
            break;
        case 71:
            // The car AI (type 70, made before: types go in ascending order) keeps its settings.
            if (auto* carAI = dynamic_cast<CCarAIComponent*>(object->GetComponent(CCarAIComponent::TYPE)))
                ok = stream == nullptr || carAI->LoadConfig(stream);
            else
                Skip(stream, kSkipCarConfig);
            break;
        case 90:
            // A door builds its portal from its zones link (the library's only for a door made
            // without a level); other objects skip the record.
            if (auto* door = static_cast<CDoorAIComponent*>(object->GetComponent(CDoorAIComponent::TYPE)))
                ok = door->LoadZonesLink(stream, static_cast<const CComponentZonesLink*>(data.m_templateRecord));
            else
                Skip(stream, kSkipZonesLink);
            break;
        // The skin is read into a local and discarded: what matters here is that the stream moves
        // past its bytes to the next record.
        case 35: {
            CComponentSkin_Config skin;
            ok = stream == nullptr || skin.Load(stream);
            break;
        }
        default: {
            IComponent* component = CComponentFactory::CreateComponent(type, object.get(), data.m_templateRecord);
            if (component == nullptr)
                break;  // a type without a runtime component: nothing in the stream either
            object->AddComponent(component);
            // A null stream tells the component to rely on the library record given at creation,
            // and leaves the level stream where it is for the next type.
            ok = component->Load(fromLibrary ? nullptr : stream);
            break;
        }
        }
        // Tested after each type, before a later one can read from a wrong position. `ok` covers a
        // record that was refused; the stream's error flag also covers skipped records, whose
        // result is ignored.
        if (!ok || (stream != nullptr && stream->HasError())) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Object of template %d: its record %d does not read",
                                      templateId, type);
            return nullptr;
        }
    }
    // A door that joins two zones belongs to neither: it becomes one of the zones manager's
    // global objects (the level hands it over), which runs while either room is seen, so that
    // it opens from both sides.
    const auto* door = dynamic_cast<const CDoorAIComponent*>(object->GetComponent(CDoorAIComponent::TYPE));
    const CComponentZonesLink* link = door != nullptr ? door->GetZonesLink() : nullptr;
    // -1 stands for no zone. A link of 3 and 7 clears `zone`, so the door takes the root-node
    // branch below; a link of 3 and -1 leaves the caller's zone in force.
    if (link != nullptr && link->m_zoneA != -1 && link->m_zoneB != -1)
        zone = nullptr;
    if (zone != nullptr) {
        object->SetZone(zone);
    } else if (object->GetSceneNode() != nullptr) {
        // An object without a zone hangs its node under the scene root. When no level or scene
        // manager exists yet, the node is left unattached.
        CLevel* level = CLevel::GetLevel();
        if (level != nullptr && level->GetSceneManager() != nullptr)
            level->GetSceneManager()->getRootSceneNode()->addChild(object->GetSceneNode());
    }
    return object.release();
}

// Unlike CreateObject, an unknown but non-negative id gives an object without components instead
// of null. No stream is involved, so the template-only flags play no part.
CGameObject* CGameObjectManager::CreateObjectFromLibrary(int templateId, CZone* zone)
{
    if (templateId < 0)
        return nullptr;
    CGameObject* object = new CGameObject(-1, templateId);
    auto it = m_objects.find(templateId);
    if (it != m_objects.end()) {
        // Map order, not the order of the cases, decides what runs first. Configuration type 71
        // thus finds the car AI of type 70 already added.
        for (auto& entry : it->second) {
            const int type = entry.first;
            const TObjectData& data = entry.second;
            switch (type) {
            case 0:
                object->InitComponentBase(static_cast<CComponentBase*>(data.m_templateRecord), false);
                break;
            case 1:
                object->InitComponentMesh(static_cast<CComponentMesh*>(data.m_templateRecord), false);
                break;
            case 35:
                // The player component (type 32, already made: types go in ascending order)
                // copies the skin record, or, without one, the remote player's (type 34).
                if (auto* player = dynamic_cast<PlayerComponent*>(object->GetComponent(PlayerComponent::TYPE)))
                    player->LoadConfig(dynamic_cast<const CComponentSkin_Config*>(data.m_templateRecord));
                else if (auto* remote = dynamic_cast<RemotePlayerComponent*>(object->GetComponent(RemotePlayerComponent::TYPE)))
                    remote->LoadConfig(dynamic_cast<const CComponentSkin_Config*>(data.m_templateRecord));
                break;
            case 71:
                if (auto* carAI = dynamic_cast<CCarAIComponent*>(object->GetComponent(CCarAIComponent::TYPE)))
                    carAI->LoadConfig(dynamic_cast<const CComponentCarAI_Config*>(data.m_templateRecord));
                break;
            case 63:
                if (auto* npc = dynamic_cast<CNPCComponent*>(object->GetComponent(CNPCComponent::TYPE)))
                    npc->LoadConfig(dynamic_cast<const CComponentNPC_Config*>(data.m_templateRecord));
                break;
            case 22:
                if (auto* grunt = dynamic_cast<CGruntAIComponent*>(object->GetComponent(CGruntAIComponent::TYPE)))
                    grunt->LoadConfig(dynamic_cast<const CComponentGruntAI_Config*>(data.m_templateRecord));
                break;
            case 24:
                if (auto* commander = dynamic_cast<CAlienCommanderAIComponent*>(
                        object->GetComponent(CAlienCommanderAIComponent::TYPE)))
                    commander->LoadConfig(dynamic_cast<const CComponentAlienCommanderAI_Config*>(data.m_templateRecord));
                break;
            default:
                if (IComponent* component = CComponentFactory::CreateComponent(type, object, data.m_templateRecord)) {
                    object->AddComponent(component);
                    // Null means there is no per-instance data, just as for template-only entries
                    // in CreateObject.
                    component->Load(nullptr);
                }
                break;
            }
        }
    }
    if (zone != nullptr)
        object->SetZone(zone);
    return object;
}

// Indexing the map adds an unknown id, so a lookup can raise GetObjectsCount and the method cannot
// be const.
IComponentBase* CGameObjectManager::GetComponentTemplateFromObject(int templateId, int type)
{
    std::map<int, TObjectData>& components = m_objects[templateId];
    auto it = components.find(type);
    return it != components.end() ? it->second.m_templateRecord : nullptr;
}

// An unknown id gets a new empty list. The reference stays valid while other ids are added, but
// ends when the template is dropped or the library unloaded.
std::vector<int>& CGameObjectManager::GetObjectReferencesTemplateFromObject(int templateId)
{
    return m_references[templateId];
}

// The -1 for an unknown name can go straight to CreateObjectFromLibrary, which returns null for a
// negative id.
int CGameObjectManager::GetTemplateIdFromName(const std::string& name) const
{
    auto it = m_templateIds.find(name);
    return it != m_templateIds.end() ? it->second : -1;
}

// Scans all names, so the cost grows with the library. The result is empty for an unknown id and
// for a template whose name was taken over by a later one.
std::string CGameObjectManager::GetTemplateNameFromId(int templateId) const
{
    for (const auto& entry : m_templateIds) {
        if (entry.second == templateId)
            return entry.first;
    }
    return std::string();
}

// The callback runs in the middle of the map iteration, so it must not unload the library or drop
// templates.
void CGameObjectManager::SearchObjectsWithComponent(int type, void (*callback)(int templateId, IComponentBase* record))
{
    if (callback == nullptr)
        return;
    for (auto& object : m_objects) {
        auto it = object.second.find(type);
        if (it != object.second.end() && it->second.m_templateRecord != nullptr)
            callback(object.first, it->second.m_templateRecord);
    }
}
