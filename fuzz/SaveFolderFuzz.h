// A scratch save folder and an application for the save-file fuzz targets: each input is
// written as the named save file, then read back through the application's own operations.
#pragma once

#include "fuzz/ScratchFolder.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/ILevelProgress.h"
#include "game/app/SaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsave {

// A level whose checkpoint and equipment are a count and that many ints, read with checks.
class CFuzzLevel : public ILevelProgress
{
public:
    bool SaveCheckpoint(CMemoryStream* s) override { s->WriteInt(0); return true; }
    bool LoadCheckpoint(CMemoryStream* s) override { return ReadInts(s); }
    bool CarriesEquipmentOver() const override { return false; }
    bool SaveEquipment(CMemoryStream* s) override { s->WriteInt(0); return true; }
    bool LoadEquipment(CMemoryStream* s) override { return ReadInts(s); }
    bool SaveInterface(std::vector<std::uint8_t>&) override { return false; }
    bool LoadInterface(const std::uint8_t*, std::size_t) override { return false; }

private:
    static bool ReadInts(CMemoryStream* s)
    {
        const int n = s->ReadInt();
        for (int i = 0; i < n && i < 64 && !s->HasError(); ++i)
            s->ReadInt();
        return !s->HasError();
    }
};

inline Application* App()
{
    static Application* app = [] {
        // A memory-backed folder where there is one: the saves flush every file they write.
        strSavePath = fuzzscratch::ScratchFolder("ovfuzz-save");
        static CFuzzLevel level;
        Application* a = Application::GetInstance();
        a->SetLevelProgress(&level);
        return a;
    }();
    return app;
}

// The application, at the start of an input: the scratch folder is emptied, so that the files an
// earlier input left (a rewritten save, a carried-over section) have no say in this one.
inline Application* StartInput()
{
    Application* app = App();
    fuzzscratch::EmptyScratchFolder();
    return app;
}

// A plain write: the saves' own writer flushes every file to the disk, far too slow here.
inline void WriteInput(const char* name, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(SavePathOf(name).c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

} // namespace fuzzsave
