// Each file the boot opens, damaged in turn (cut in half, a wrong magic, a count far beyond the
// file), in a run folder of the sample set: the program says what is wrong and either stops
// with status 1 or goes on to the main menu without it; it never crashes (the test programs
// run under AddressSanitizer and UndefinedBehaviorSanitizer) and never idles silently.
#include "tests/e2e/E2EFixture.h"
#include "tools/archive/ZipBuilder.h"
#include "tools/ova/lib/OvaWriter.h"


namespace {

typedef std::vector<unsigned char> Bytes;

enum class EDamage
{
    Truncated,
    WrongMagic,
    BadCount,
    Missing,
    NotText // a text file replaced by bytes no compiler reads
};

const char* Name(EDamage d)
{
    static const char* const Names[] = {"truncated", "wrong magic", "bad count", "missing",
                                        "not text"};
    return Names[int(d)];
}

void PutBE32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The damaged copy; `countAt` is where the file keeps a 32-bit big-endian count (for ZIP
// archives the 16-bit little-endian counts of the end record are set instead).
Bytes Damage(Bytes b, EDamage d, long countAt)
{
    switch (d) {
    case EDamage::Truncated:
        b.resize(b.size() / 2);
        break;
    case EDamage::WrongMagic:
        for (std::size_t i = 0; i < 4 && i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(b[i] ^ 0x5A);
        break;
    case EDamage::Missing:
        break;
    case EDamage::NotText:
        b.assign({0x89, 'n', 'o', 't', ' ', 'G', 'L', 'S', 'L', 0x00, 0xFF, '{'});
        break;
    case EDamage::BadCount:
        if (countAt >= 0) {
            PutBE32(b, std::size_t(countAt), 0x7FFFFFF0u);
        } else if (b.size() >= 22) {
            // ZIP end record: entries on this disk and in all at 8 and 10 from its start.
            const std::size_t end = b.size() - 22;
            for (std::size_t at : {end + 8, end + 10}) {
                b[at] = 0xFF;
                b[at + 1] = 0xFF;
            }
        }
        break;
    }
    return b;
}

// What a damaged file leads to.
enum class EOutcome
{
    Stops,   // status 1 with the message
    GoesOn   // the main menu is reached; the message says what was left out
};

struct SCase
{
    const char* file;  // in the data folder
    const char* inner; // the entry of that archive damaged instead, or null
    long countAt;      // where the count is (-1: a ZIP archive's end record)
    EDamage damage;
    EOutcome outcome;
    const char* message; // printed; empty where the layer that notices prints nothing (below)
};

class DamagedDataTest : public e2e::CRunFolderTest
{
protected:
    // A folder of the set (linked whole) becomes a folder of links to its files, so that one of
    // them can be damaged without touching the shared set.
    void UnshareFolder(const std::string& folder)
    {
        const std::string path = m_data + folder;
        ASSERT_EQ(0, unlink(path.c_str())) << path;
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        LinkSampleSet(SampleSet() + "/" + folder, path + "/");
    }

    // Runs the program until the main menu shows its splash or it stops; the top states and
    // the output.
    int Run(std::string& out, bool& reachedMenu)
    {
        SOVGameOptions options = Headless();
        reachedMenu = false;
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::TopKind();
            if (top == GSK_SPLASH || top == GSK_MENU) {
                reachedMenu = true;
                platform::ScriptExit();
            }
            if (frame > 400)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, out);
        return status;
    }
};

// The sample set writes menus.lvc, effects.bin and gol.bin each alone in its archive: the
// entry's bytes are read back from the archive's one record (big-endian data offset and size
// at 16 and 20).
Bytes SingleEntry(const Bytes& archive)
{
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(archive[at]) << 24 | std::uint32_t(archive[at + 1]) << 16 |
               std::uint32_t(archive[at + 2]) << 8 | std::uint32_t(archive[at + 3]);
    };
    if (archive.size() < 32 || be32(12) != 1)
        return Bytes();
    const std::size_t offset = be32(16);
    const std::size_t size = be32(20);
    if (offset > archive.size() || size > archive.size() - offset)
        return Bytes();
    return Bytes(archive.begin() + long(offset), archive.begin() + long(offset + size));
}

Bytes SingleEntryArchive(const std::string& name, const Bytes& bytes)
{
    ov::tools::OvaWriter ova;
    ova.addPlain(name, std::string(bytes.begin(), bytes.end()));
    const std::vector<unsigned char> out = ova.finish();
    return Bytes(out.begin(), out.end());
}

// The game's archives have no magic (their first word is not read), so only their cuts and
// counts are damaged. Left silent, and checked only for running on: the effects file (its
// manager is not part of the start-up yet) and a ZIP end record whose counts exceed its
// directory (the sound archive is still read whole). Files whose loss leaves nothing to draw
// (the sprites, the built-in effects and their shaders) stop the start with a message that
// names them.
TEST_F(DamagedDataTest, EveryBootFileDamagedIsReportedAndNeverCrashes)
{
    const EDamage cut = EDamage::Truncated;
    const EDamage magic = EDamage::WrongMagic;
    const EDamage count = EDamage::BadCount;
    const EDamage missing = EDamage::Missing;
    const EDamage notText = EDamage::NotText;
    const EOutcome stops = EOutcome::Stops;
    const EOutcome goesOn = EOutcome::GoesOn;
    const char* const noStrings = "Cannot open \"strings.ova\"";
    const char* const noMenus = "The menus cannot be loaded";
    const char* const noEffects = "The built-in effects cannot be made from \"DefaultEffects.bdae\"";
    const std::vector<SCase> cases = {
        {"strings.ova", nullptr, 12, cut, stops, noStrings},
        {"strings.ova", nullptr, 12, count, stops, noStrings},
        {"menus.ova", nullptr, 12, cut, stops, noMenus},
        {"menus.ova", nullptr, 12, count, stops, noMenus},
        {"menus.ova", "menus.lvc", 4, cut, stops, "\"menus.lvc\" is damaged"},
        {"menus.ova", "menus.lvc", 4, magic, stops, "is not a menu data file"},
        // The record count only tells the loading's progress; the end marker ends the file.
        {"menus.ova", "menus.lvc", 4, count, goesOn, ""},
        {"sprites.ova", nullptr, 12, cut, stops, "Cannot read \"sprites.ova\""},
        {"sprites.ova", nullptr, 12, count, stops, "Cannot read \"sprites.ova\""},
        {"effects.ova", nullptr, 12, cut, goesOn, "effects.ova is damaged"},
        {"effects.ova", nullptr, 12, count, goesOn, "effects.ova is damaged"},
        {"effects.ova", "effects.bin", 0, cut, goesOn, ""},
        {"effects.ova", "effects.bin", 0, magic, goesOn, ""},
        {"levels.ova", nullptr, 12, cut, goesOn, "gol.bin could not be read"},
        {"levels.ova", nullptr, 12, count, goesOn, "gol.bin could not be read"},
        {"levels.ova", "gol.bin", 0, cut, goesOn, "gol.bin: "},
        {"levels.ova", "gol.bin", 0, magic, goesOn, "not a game objects library"},
        {"sounds_hi.ovza", nullptr, -1, cut, goesOn, "no sounds"},
        {"sounds_hi.ovza", nullptr, -1, magic, goesOn, "no sounds"},
        {"sounds_hi.ovza", nullptr, -1, count, goesOn, ""},
        {"DefaultEffects.bdae", nullptr, 8, cut, stops, noEffects},
        {"DefaultEffects.bdae", nullptr, 8, magic, stops, noEffects},
        {"DefaultEffects.bdae", nullptr, 8, missing, stops, noEffects},
        {"shaders/textured.fsh", nullptr, 0, missing, stops, "shaders/textured.fsh"},
        {"shaders/textured.fsh", nullptr, 0, notText, stops, "shaders/textured.fsh"},
        {"shaders/textured.fsh", nullptr, 0, notText, stops, "failed to compile"},
    };
    const std::string set = SampleSet();
    for (const SCase& c : cases) {
        {
            const EDamage d = c.damage;
            SCOPED_TRACE(std::string(c.file) + (c.inner ? std::string("/") + c.inner : "") +
                         ", " + Name(d));
            TearDown();
            SetUp();
            const std::string file = c.file;
            if (file.find('/') != std::string::npos)
                UnshareFolder(file.substr(0, file.find('/')));
            if (d == EDamage::Missing) {
                ASSERT_EQ(0, std::remove((m_data + c.file).c_str())) << c.file;
            } else if (c.inner) {
                const Bytes entry = SingleEntry(ReadFile(set + "/" + c.file));
                ASSERT_FALSE(entry.empty());
                ReplaceDataFile(c.file, SingleEntryArchive(c.inner, Damage(entry, d, c.countAt)));
            } else {
                ReplaceDataFile(c.file, Damage(ReadFile(set + "/" + c.file), d, c.countAt));
            }
            std::string out;
            bool reachedMenu = false;
            const int status = Run(out, reachedMenu);
            if (c.outcome == EOutcome::Stops) {
                EXPECT_EQ(1, status) << out;
                EXPECT_FALSE(reachedMenu);
            } else {
                EXPECT_EQ(0, status) << out;
                EXPECT_TRUE(reachedMenu) << out;
            }
            EXPECT_NE(std::string::npos, out.find(c.message)) << out;
            EXPECT_FALSE(Application::HasInstance());
        }
    }
}

// The engine's built-in effects file replaced by a model file in ZIP form whose image inflates
// to 300 MB: it is refused from its declared size (nothing that large is allocated) and the
// start ends as for any damaged effects file, with the entry and the file named.
TEST_F(DamagedDataTest, AZipBombEffectsFileIsRefusedAsADamagedOne)
{
    const std::vector<unsigned char> archive =
        ov::tools::zipOfZeros("little_endian_not_quantized.bdae", 300u << 20);
    ReplaceDataFile("DefaultEffects.bdae", Bytes(archive.begin(), archive.end()));
    std::string out;
    bool reachedMenu = false;
    EXPECT_EQ(1, Run(out, reachedMenu)) << out;
    EXPECT_FALSE(reachedMenu) << out;
    EXPECT_NE(std::string::npos, out.find("ZIP entry too large for its reader")) << out;
    EXPECT_NE(std::string::npos,
              out.find("The built-in effects cannot be made from \"DefaultEffects.bdae\"")) << out;
    EXPECT_FALSE(Application::HasInstance());
}

} // namespace
