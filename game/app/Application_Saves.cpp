// The application's saves: the checkpoint "game_save.dat" (version 35), the level save
// "level_save.dat" (version 12) and the interface save "interface.dat" (version 19). Each file
// starts with its version as four little-endian bytes; the checkpoint and level saves go on
// big-endian through CMemoryStream. Files are written whole or not at all (SaveFile); a file of
// another version, or one whose fields run past its end, is deleted and counts as absent.
#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/ILevelProgress.h"
#include "game/app/SaveFile.h"
#include "game/level/CLevelsManager.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "platform/DeviceServices.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const CheckpointFile = "game_save.dat";
const char* const LevelSaveFile = "level_save.dat";
const char* const InterfaceFile = "interface.dat";
const char* const CheckpointMismatch = "SAVE version mismatch!!!\nSAVE DELETED!!!";
const char* const LevelSaveMismatch = "LEVEL SAVE version mismatch!!!\nLEVEL SAVE DELETED!!!";

void WriteNativeVersion(CMemoryStream& stream, int version)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(version), static_cast<unsigned char>(version >> 8),
        static_cast<unsigned char>(version >> 16), static_cast<unsigned char>(version >> 24)};
    stream.WriteData(bytes, 4);
}

int ReadNativeVersion(const unsigned char* data, std::size_t size)
{
    if (size < 4)
        return -1;
    return int(unsigned(data[0]) | unsigned(data[1]) << 8 | unsigned(data[2]) << 16 |
               unsigned(data[3]) << 24);
}

bool WriteStream(const char* name, const CMemoryStream& stream)
{
    return WriteSaveFile(SavePathOf(name), stream.m_buffer, std::size_t(stream.m_size));
}

// The header of a level save: data offset, section and level name, each checked against the
// file. False when a field runs past the end or the data offset points outside the file or
// into the header.
struct SLevelSaveHeader
{
    int dataOffset = 0;
    int section = 1;
    std::string name;
};

bool ParseLevelSaveHeader(const std::vector<unsigned char>& file, SLevelSaveHeader& header)
{
    CMemoryStream stream(file.data(), unsigned(file.size()), false);
    stream.m_position = 4;
    header.dataOffset = stream.ReadInt();
    header.section = stream.ReadInt();
    stream.ReadString(header.name);
    if (stream.HasError())
        return false;
    if (header.dataOffset != 0 &&
        (header.dataOffset != int(stream.m_position) || header.dataOffset > int(file.size())))
        return false;
    return true;
}

// The whole file when it begins with this version; false when missing or of another version.
bool ReadVersionedSave(const char* name, int version, std::vector<unsigned char>& out)
{
    if (!ReadSaveFile(SavePathOf(name), out))
        return false;
    if (ReadNativeVersion(out.data(), out.size()) == version)
        return true;
    out.clear();
    return false;
}

enum E_LEVEL_SAVE
{
    ELS_NONE,
    ELS_READ,
    ELS_REJECTED // another version, or a field past the end: the caller deletes it
};

E_LEVEL_SAVE ReadLevelSave(std::vector<unsigned char>& file, SLevelSaveHeader& header)
{
    if (!ExistsSaveFile(SavePathOf(LevelSaveFile)))
        return ELS_NONE;
    if (ReadVersionedSave(LevelSaveFile, Application::LEVEL_SAVE_VERSION, file) &&
        ParseLevelSaveHeader(file, header))
        return ELS_READ;
    return ELS_REJECTED;
}

} // namespace

void Application::DeleteMismatched(const char* name)
{
    RemoveSaveFile(SavePathOf(name));
    vantry::os::Printer::log(std::strcmp(name, CheckpointFile) == 0 ? CheckpointMismatch : LevelSaveMismatch,
                             vantry::ELL_WARNING);
}

bool Application::Save(const char* levelName, int section)
{
    return levelName ? SaveLevel(levelName, section, false) : SaveCheckPoint();
}

bool Application::Load()
{
    return ExistsCheckPointSave() ? LoadCheckPoint() : LoadLevelSave();
}

bool Application::ExistsSave()
{
    return ExistsDiskCheckPointSave() || ExistsLevelSave();
}

bool Application::SaveCheckPoint()
{
    CMemoryStream& stream = *m_checkpoint;
    stream.m_size = 0;
    stream.m_position = 0;
    stream.ClearError();
    WriteNativeVersion(stream, CHECKPOINT_VERSION);
    if (CGameTrophy::Singleton)
        CGameTrophy::Singleton->SaveLevelProgressAndStats(&stream);
    if (CUpgradesManager::Singleton)
        CUpgradesManager::Singleton->Save();
    const bool result = (m_level ? m_level->SaveCheckpoint(&stream) : true) && !stream.HasError();
    if (m_noSaveToDisk)
        return result;
    return WriteStream(CheckpointFile, stream) && result;
}

bool Application::LoadCheckPoint()
{
    CMemoryStream& stream = *m_checkpoint;
    if (!m_noSaveToDisk) {
        std::vector<unsigned char> file;
        if (!ReadSaveFile(SavePathOf(CheckpointFile), file))
            return false;
        stream.m_size = 0;
        stream.m_position = 0;
        stream.WriteData(file.data(), int(file.size()));
    }
    stream.ClearError();
    stream.m_position = 0;
    const int version =
        ReadNativeVersion(stream.m_buffer, stream.m_size > 0 ? std::size_t(stream.m_size) : 0);
    bool ok = version == CHECKPOINT_VERSION;
    if (ok) {
        stream.m_position = 4;
        if (CGameTrophy::Singleton)
            ok = CGameTrophy::Singleton->LoadLevelProgressAndStats(&stream);
        if (ok && m_level)
            ok = m_level->LoadCheckpoint(&stream);
        ok = ok && !stream.HasError();
    }
    if (!ok && !m_noSaveToDisk) {
        DeleteSaveGame();
        vantry::os::Printer::log(CheckpointMismatch, vantry::ELL_WARNING);
    }
    return ok;
}

bool Application::ExistsCheckPointSave()
{
    if (m_noSaveToDisk)
        return m_checkpoint->m_size != 0;
    return ExistsDiskCheckPointSave();
}

bool Application::ExistsDiskCheckPointSave()
{
    const std::string path = SavePathOf(CheckpointFile);
    if (!ExistsSaveFile(path))
        return false;
    std::vector<unsigned char> file;
    if (ReadVersionedSave(CheckpointFile, CHECKPOINT_VERSION, file))
        return true;
    DeleteMismatched(CheckpointFile);
    return false;
}

bool Application::DeleteSaveGame()
{
    if (m_noSaveToDisk) {
        m_checkpoint->m_size = 0;
        m_checkpoint->m_position = 0;
        return true;
    }
    return RemoveSaveFile(SavePathOf(CheckpointFile));
}

bool Application::SaveLevel(const char* levelName, int section, bool headerOnly)
{
    DeleteSaveGame();
    if (!headerOnly) {
        if (CUpgradesManager::Singleton)
            CUpgradesManager::Singleton->Save();
        if (CLevelsManager::Singleton)
            CLevelsManager::Singleton->Save();
    }
    if (m_noSaveToDisk)
        return true;
    CMemoryStream stream(1024);
    WriteNativeVersion(stream, LEVEL_SAVE_VERSION);
    stream.WriteInt(0);
    stream.WriteInt(section);
    if (!stream.WriteString(std::string(levelName ? levelName : "")))
        return false;
    if (!headerOnly && m_level) {
        // A level that carries the equipment over saves none of its own: what goes on to the
        // next level is the equipment of the old save, restored into the player first. With no
        // old save, or one that holds no equipment (the level was started from the menu) or
        // cannot be read, nothing is carried: the save stays header-only (data offset 0), and
        // the next level starts with its own equipment, not this level's.
        const int dataOffset = stream.m_size;
        bool carry = true;
        if (m_level->CarriesEquipmentOver()) {
            std::vector<unsigned char> old;
            SLevelSaveHeader header;
            carry = ReadVersionedSave(LevelSaveFile, LEVEL_SAVE_VERSION, old) &&
                    ParseLevelSaveHeader(old, header) && header.dataOffset != 0;
            if (carry) {
                CMemoryStream oldStream(old.data(), unsigned(old.size()), false);
                oldStream.m_position = header.dataOffset;
                carry = m_level->LoadEquipment(&oldStream) && !oldStream.HasError();
            }
        }
        CMemoryStream data(256);
        if (carry && m_level->SaveEquipment(&data) && !data.HasError() && data.m_size > 0) {
            stream.m_position = 4;
            stream.WriteInt(dataOffset);
            stream.m_position = stream.m_size;
            stream.WriteData(data.m_buffer, data.m_size);
        }
    }
    return !stream.HasError() && WriteStream(LevelSaveFile, stream);
}

bool Application::LoadLevelSave()
{
    if (m_noSaveToDisk)
        return true;
    std::vector<unsigned char> file;
    SLevelSaveHeader header;
    const E_LEVEL_SAVE read = ReadLevelSave(file, header);
    bool ok = read == ELS_READ;
    if (ok && header.dataOffset != 0 && m_level && !m_level->CarriesEquipmentOver()) {
        CMemoryStream stream(file.data(), unsigned(file.size()), false);
        stream.m_position = header.dataOffset;
        ok = m_level->LoadEquipment(&stream) && !stream.HasError();
    }
    if (read != ELS_NONE && !ok) {
        DeleteLevelSaveGame();
        vantry::os::Printer::log(LevelSaveMismatch, vantry::ELL_WARNING);
    }
    return ok;
}

bool Application::SaveLevelSection(int section)
{
    if (m_noSaveToDisk)
        return true;
    std::vector<unsigned char> file;
    SLevelSaveHeader header;
    const E_LEVEL_SAVE read = ReadLevelSave(file, header);
    if (read == ELS_REJECTED)
        DeleteMismatched(LevelSaveFile);
    if (read != ELS_READ)
        return false;
    for (int i = 0; i < 4; ++i)
        file[std::size_t(8 + i)] = static_cast<unsigned char>(unsigned(section) >> (24 - 8 * i));
    vantry::os::Printer::logf("SAVE: currentSection = %d", section);
    return WriteSaveFile(SavePathOf(LevelSaveFile), file.data(), file.size());
}

void Application::GetSavedLevelName(std::string& name, int& section)
{
    name.clear();
    section = 1;
    std::vector<unsigned char> file;
    SLevelSaveHeader header;
    const E_LEVEL_SAVE read = ReadLevelSave(file, header);
    if (read == ELS_REJECTED)
        DeleteMismatched(LevelSaveFile);
    if (read != ELS_READ)
        return;
    name = header.name;
    section = header.section;
}

bool Application::ExistsLevelSave()
{
    std::vector<unsigned char> file;
    SLevelSaveHeader header;
    const E_LEVEL_SAVE read = ReadLevelSave(file, header);
    if (read == ELS_REJECTED) {
        DeleteLevelSaveGame();
        vantry::os::Printer::log(LevelSaveMismatch, vantry::ELL_WARNING);
    }
    return read == ELS_READ;
}

bool Application::DeleteLevelSaveGame()
{
    if (m_noSaveToDisk)
        return true;
    return RemoveSaveFile(SavePathOf(LevelSaveFile));
}

bool Application::SaveInterfaceData()
{
    std::vector<std::uint8_t> image;
    if (!m_level || !m_level->SaveInterface(image))
        return false;
    return WriteSaveFile(SavePathOf(InterfaceFile), image.data(), image.size());
}

bool Application::LoadInterfaceData()
{
    std::vector<unsigned char> file;
    if (!ReadSaveFile(SavePathOf(InterfaceFile), file))
        return false;
    if (m_level && m_level->LoadInterface(file.data(), file.size())) {
        UpdateLeftHanded();
        return true;
    }
    vantry::os::Printer::logf(vantry::ELL_WARNING, "DELETING INTERFACE SAVE!!!");
    DeleteInterfaceSave();
    return false;
}

bool Application::DeleteInterfaceSave()
{
    return RemoveSaveFile(SavePathOf(InterfaceFile));
}
