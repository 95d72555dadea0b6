// Every file the sample set's levels, libraries and scripts name is in the set, and so is every
// data file the game's own code opens by a fixed name for what the levels place (a bike's engine
// layers, a beam's effect library): a name that opens nothing shows in play as an object without
// its picture or sound, and nothing else says so.
//
// The names are gathered from the bytes of every file of the set's data folder and of every
// entry of its archives (levels, the objects library, effect and model libraries, menu and level
// scripts, the sound table); each is looked up as the game looks it up: through the game's file system, with its archives added and its
// texture rules (a ".tga" opens as the ".pvr" built for the device), or, for a sound, among the
// sound archive's entries.
#include "game/level/CLevel.h"
#include "tests/e2e/E2EFixture.h"

#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomPakReader.h"
#include "game/player/CPlayerBikeComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// The kinds of file the game opens by name from its data folder.
const char* const DataExtensions[] = {"tga", "png", "pvr", "bdae", "wav", "ogg", "bsprite",
                                      "lvc", "lua", "ova", "ovza", "fsh", "vsh", "glsl",
                                      "batch", "btsegs", "bnav"};

bool IsDataExtension(const std::string& ext)
{
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* e : DataExtensions)
        if (lower == e)
            return true;
    return false;
}

bool IsNameByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/';
}

// The file names in `bytes`: runs of name characters that end in ".<a data extension>" (a run
// ends where a character of another kind starts, so names stored with a length before them or a
// zero byte after them are found alike). A printf pattern ("%s.pvr") is no name.
void FindNames(const Bytes& bytes, const std::string& where,
               std::map<std::string, std::string>& names)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!IsNameByte(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < bytes.size() && IsNameByte(bytes[end]))
            ++end;
        std::string run(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(end));
        const bool pattern = i > 0 && bytes[i - 1] == '%';
        i = end;
        const std::size_t dot = run.rfind('.');
        if (pattern || dot == std::string::npos || dot == 0 || !IsDataExtension(run.substr(dot + 1)))
            continue;
        // A run that starts with its own length byte ("\x0bsmoke.tga" reads as a name) cannot be
        // told apart here; what starts with a letter, a digit or '_' is the name.
        names.emplace(run, where);
    }
}

Bytes ReadAll(vantry::io::IReadFile* file)
{
    Bytes bytes;
    if (!file)
        return bytes;
    const long size = long(file->getSize());
    if (size > 0) {
        bytes.resize(std::size_t(size));
        const long got = long(file->read(bytes.data(), vantry::u32(size)));
        bytes.resize(std::size_t(std::max(0L, got)));
    }
    return bytes;
}

Bytes ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t U16(const Bytes& b, std::size_t at)
{
    return at + 2 <= b.size() ? std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 : 0;
}

std::uint32_t U32(const Bytes& b, std::size_t at)
{
    return U16(b, at) | U16(b, at + 2) << 16;
}

// The base names of a ZIP archive's entries (the sound archive is read with its paths ignored),
// with each entry's bytes when `contents` is given; empty when the archive has no end record.
std::set<std::string> ZipEntries(const Bytes& zip, std::map<std::string, Bytes>* contents)
{
    std::set<std::string> names;
    if (zip.size() < 22)
        return names;
    const std::size_t end = zip.size() - 22;
    if (U32(zip, end) != 0x06054B50u)
        return names;
    std::size_t at = U32(zip, end + 16);
    for (std::uint32_t n = U16(zip, end + 10); n > 0 && at + 46 <= zip.size(); --n) {
        const std::size_t nameLength = U16(zip, at + 28);
        const std::size_t extra = U16(zip, at + 30);
        const std::size_t comment = U16(zip, at + 32);
        const std::size_t size = U32(zip, at + 20);
        const std::size_t local = U32(zip, at + 42);
        if (at + 46 + nameLength > zip.size())
            break;
        std::string name(zip.begin() + std::ptrdiff_t(at + 46),
                         zip.begin() + std::ptrdiff_t(at + 46 + nameLength));
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        names.insert(name);
        if (contents && local + 30 <= zip.size()) {
            const std::size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
            if (data + size <= zip.size())
                (*contents)[name] = Bytes(zip.begin() + std::ptrdiff_t(data),
                                          zip.begin() + std::ptrdiff_t(data + size));
        }
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

// The game's file system over the data folder, with every ".ova" archive of it added, and its
// archives' readers open to the test.
class CSetFileSystem : public CCustomFileSystem
{
public:
    const std::vector<CCustomPakReader*>& Readers() const { return CustomPakReaders; }
};

class SampleSetNamesTest : public e2e::CRunFolderTest
{
};

TEST_F(SampleSetNamesTest, EveryFileALevelLibraryOrScriptNamesIsInTheSet)
{
    ASSERT_EQ(0, chdir(m_data.c_str()));
    vantry::intrusive_ptr<CSetFileSystem> files(new CSetFileSystem());
    std::map<std::string, std::string> named; // name -> where it was found
    std::vector<std::string> archives;
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             ".", std::filesystem::directory_options::follow_directory_symlink)) {
        if (!e.is_regular_file())
            continue;
        const std::string path = e.path().lexically_relative(".").string();
        const std::string ext = e.path().extension().string();
        if (ext == ".ova") {
            ASSERT_TRUE(files->addCustomPakArchive(path.c_str(), true, true)) << path;
            archives.push_back(path);
        } else if (ext != ".ovza") {
            FindNames(ReadDiskFile(path), path, named);
        }
    }
    ASSERT_FALSE(archives.empty());
    for (std::size_t a = 0; a < files->Readers().size(); ++a) {
        CCustomPakReader* reader = files->Readers()[a];
        for (int i = 0; i < reader->getFileCount(); ++i) {
            vantry::io::IReadFile* file = reader->openFile(i);
            const std::string where = archives[a] + ":" + reader->getFileInfo(i)->name;
            FindNames(ReadAll(file), where, named);
            if (file)
                file->drop();
        }
    }
    // The sounds: the archive's entries, and the names its sound table holds.
    std::map<std::string, Bytes> soundFiles;
    const std::set<std::string> sounds = ZipEntries(ReadDiskFile("sounds_hi.ovza"), &soundFiles);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds, ZipEntries(ReadDiskFile("sounds_lo.ovza"), nullptr));
    FindNames(soundFiles["soundsInfo.dat"], "sounds_hi.ovza:soundsInfo.dat", named);
    // What the game opens by a fixed name for what the sample levels place: the track's bike
    // opens its engine's nine layers as it is ridden, and a laser beam (the pit's drones fire
    // them) takes its material from the additive effect's library.
    for (const char* name : CPlayerBikeComponent::ON_LAYERS)
        named.emplace(name, "the bike's engine");
    for (const char* name : CPlayerBikeComponent::OFF_LAYERS)
        named.emplace(name, "the bike's engine");
    named.emplace("SimpleAdditive.bdae", "a laser beam");

    std::vector<std::string> missing;
    for (const auto& [name, where] : named) {
        const std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        const bool sound = base.size() > 4 && (base.substr(base.size() - 4) == ".wav" || base.substr(base.size() - 4) == ".ogg");
        // A timed text's font is the one the level picks for the name a script passes.
        const bool font = base.rfind("font_", 0) == 0 && base.size() > 8 && base.substr(base.size() - 8) == ".bsprite";
        const std::string opened = font ? CLevel::TimedTextFontName(base.c_str()) : name;
        const bool found = sound ? sounds.count(base) > 0 : files->existFile(opened.c_str());
        if (!found)
            missing.push_back(name + " (named by " + where + ")");
    }
    std::string list;
    for (const std::string& m : missing)
        list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << named.size() << " names open nothing:" << list;
}

} // namespace
