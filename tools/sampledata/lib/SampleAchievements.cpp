/*
 * Turns one table of achievement texts into a cached list of names and texts, entries of the main
 * string table, and icon files for the sprite archive. The row number ties these together: it
 * picks the texts here, the ids and icon name in CGameTrophy::ACHIEV_ATTR, and the badge's
 * colours. AddAchievementTexts needs a table already padded with STR_RESERVED_ entries, because it
 * overwrites slots and does not grow the table. AddAchievementIcons reads the same list but not
 * the string table, so the two can run in either order.
 */
#include "tools/sampledata/lib/SampleAchievements.h"

#include "game/script/CGameTrophy.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cctype>

namespace sampledata {

namespace {

// Short names (the string names' stems) and texts, in the rows' order.
const struct
{
    // A row's position is its key into CGameTrophy::ACHIEV_ATTR, so the rows must keep that
    // table's order. All ACHIEVEMENT_COUNT rows need their three strings: a row left out would
    // hold null pointers, which AchievementTexts would turn into std::string.
    const char* stem;
    // Also the source of the badge's initials, so a changed title can change the picture.
    const char* title;
    const char* text;
} AchievementRows[CGameTrophy::ACHIEVEMENT_COUNT] = {
    {"MECH_SLAYER", "Mech Slayer", "Destroy two mechs in one level."},
    {"TRANQUILITY", "Tranquility", "Hit enemies eleven times with tranquilliser darts in one level."},
    {"PERFECTIONIST", "Perfectionist", "Finish a level without losing anyone you protect."},
    {"EPIC_WIN", "Epic Win", "Finish a level without dying."},
    {"SURE_HAND", "Sure Hand", "Finish a level without a rocket missing its target."},
    {"4X4_HATER", "4x4 Hater", "Destroy every car of a level."},
    {"MINE_TRICKS", "Mine Tricks", "Take out two enemies with one mine."},
    {"MISTER_BULLET", "Mister Bullet", "Collect 28 power-ups in one level."},
    {"RED_IS_BAD", "Red Is Bad", "Finish a level without setting off its alarm."},
    {"RED_IS_GOOD", "Red Is Good", "Recover from critical health five times in one level."},
    {"UNTOUCHABLE", "Untouchable", "Reach a level's goal without being seen."},
    {"TIME_WIZARD", "Time Wizard", "Score six headshots in bullet time."},
    {"SUICIDAL", "Suicidal", "Let eleven enemies blow themselves up."},
    {"HOMICIDAL", "Homicidal", "Take out four enemies with mines at once."},
    {"HEADSHOT_MASTER", "Headshot Master", "Score ten headshots in a row."},
    {"NEVER_FALL", "Never Fall", "Finish a level without a fall."},
    {"EARTH_PROTECTOR", "Earth Protector", "Finish a level without letting a target through."},
    {"TWO_BIRDS", "Two Birds", "Take out two enemies with one shot."},
    {"NINJA", "Ninja", "Finish a level without being hurt."},
    {"AWAKENED", "Awakened", "Shoot down the control room's guard drone."},
    {"CAPTAIN_AWESOME", "Captain Awesome", "Finish the campaign on normal difficulty."},
    {"BOSS", "Boss", "Finish the campaign on hard difficulty."},
    {"ONLINE_REWARD", "Connected", "Claim the online reward."},
    {"MP_KILLER", "Killer", "Score 20 kills online."},
    {"MP_MASS_DESTRUCTION", "Mass Destruction", "Score 1,000 kills online."},
    {"MP_FREAK", "Match Freak", "Play 20 online matches."},
    {"MP_MASTER", "Match Master", "Play 1,000 online matches."},
    {"MP_WELL_ROUNDED", "Well Rounded", "Play ten online matches of every mode."},
    {"MP_ACCURACY_EXPERT", "Accuracy Expert", "Score 100 headshots online."},
    {"MP_NEWBIE", "Newbie", "Win 10 online matches."},
    {"MP_PRO", "Pro", "Win 1,000 online matches."},
    {"MP_YOUNG_GUN", "Young Gun", "Reach multiplayer level 15."},
    {"MP_VETERAN", "Veteran", "Reach multiplayer level 72."},
    {"MP_KILLS_2K", "Two Thousand", "Score 2,000 kills online."},
    {"MP_KILLS_5K", "Five Thousand", "Score 5,000 kills online."},
    {"MP_KILLS_10K", "Ten Thousand", "Score 10,000 kills online."},
    {"MP_HEADSHOTS_200", "Sharpshooter", "Score 200 headshots online."},
    {"MP_HEADSHOTS_500", "Deadeye", "Score 500 headshots online."},
    {"MP_RESET_1ST", "Fresh Start", "Reset your experience for the first time."},
    {"MP_RESET_2ND", "Second Wind", "Reset your experience a second time."},
    {"MP_RESET_3RD", "Third Life", "Reset your experience a third time."},
    {"MP_ZERO_DEATHS", "Flawless", "Win an online match without dying."},
    {"MP_FLAGS_10", "Flag Bearer", "Capture 10 flags online."},
    {"MP_FLAGS_50", "Flag Keeper", "Capture 50 flags online."},
    {"MP_UNFROZEN_10", "Thaw", "Unfreeze 10 team mates online."},
    {"MP_UNFROZEN_50", "Heat Wave", "Unfreeze 50 team mates online."},
    {"MP_QUICK_FIVE", "Quick Five", "Score 5 instagib kills within 10 seconds."},
    {"MP_QUICK_TEN", "Quick Ten", "Score 10 instagib kills within 10 seconds."},
};

// The headings the pop-up, the end-of-level list (one, several) and the in-game menu draw,
// from id 695 on.
const int AchievementFirstHeadingId = 695;
const struct
{
    const char* name;
    const char* text;
} AchievementHeadings[4] = {
    {"STR_ACHIEV_UNLOCKED", "ACHIEVEMENT UNLOCKED"},
    {"STR_ACHIEV_EARNED_ONE", "ACHIEVEMENT EARNED"},
    {"STR_ACHIEV_EARNED_MANY", "ACHIEVEMENTS EARNED"},
    {"STR_ACHIEV_HEADING", "ACHIEVEMENTS"},
};

// The badge colours: level rows, campaign rows, online rows.
SColour AchievementBadgeTop(int row)
{
    // Rows 0 to 19 are blue, 20 to 22 gold, and 23 onwards green. Row 22, ONLINE_REWARD, therefore
    // has the campaign colour. Inserting a row shifts the ones after it, so these limits must move
    // with it.
    return row < 20 ? Rgb(96, 150, 220) : row < 23 ? Rgb(255, 196, 80) : Rgb(110, 210, 130);
}

SColour AchievementBadgeBottom(int row)
{
    // Must split the rows at the same limits as AchievementBadgeTop, or a badge would fade from
    // one group's colour into another's.
    return row < 20 ? Rgb(30, 56, 110) : row < 23 ? Rgb(170, 90, 16) : Rgb(24, 96, 52);
}

// The first letters of the title's first two words ("Sure Hand" gives "SH").
std::string AchievementInitials(const std::string& title)
{
    std::string out;
    bool start = true;
    for (char c : title) {
        // A word counts by its first character alone: "4x4 Hater" gives "4H", "Untouchable" just
        // "U", and a word that opens with punctuation adds nothing. Later words are ignored, so
        // "Red Is Bad" and "Red Is Good" both give "RI". The casts matter because isalnum and
        // toupper are undefined for negative char values.
        if (start && std::isalnum(static_cast<unsigned char>(c)) && out.size() < 2)
            out += char(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return out;
}

// Puts one text at its id: the slot must be reserved padding.
bool AchievementPut(std::vector<ov::tools::SStringTableEntry>& table, int id, const std::string& name,
                    const std::string& text, std::string& error)
{
    // The range tests come first so that the name is read from an existing entry; rfind from
    // position 0 tests the prefix. A filled slot has lost its reserved name, so a second text for
    // the same id is refused here as well.
    if (id < 0 || std::size_t(id) >= table.size() || table[std::size_t(id)].name.rfind("STR_RESERVED_", 0) != 0) {
        error = "the achievement text " + name + " needs id " + std::to_string(id) +
                ", which the main string table does not keep free";
        return false;
    }
    // A free id is not enough: a lookup by name that stops at the first match would never reach a
    // second entry of that name.
    for (const ov::tools::SStringTableEntry& e : table)
        if (e.name == name) {
            error = "the achievement text " + name + " is already in the string table";
            return false;
        }
    // Overwriting in place keeps the table's length, so no other text's id moves.
    table[std::size_t(id)] = {name, text};
    return true;
}

} // namespace

const std::vector<SAchievementText>& AchievementTexts()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // List index and row are equal, which AchievementTitleName relies on.
    static const std::vector<SAchievementText> texts = [] {
        std::vector<SAchievementText> out;
        for (int row = 0; row < CGameTrophy::ACHIEVEMENT_COUNT; ++row) {
            const std::string stem = AchievementRows[row].stem;
            // Row 4, with the stem SURE_HAND, gets the names STR_ACHIEV_SURE_HAND and
            // STR_ACHIEV_SURE_HAND_TEXT.
            out.push_back({row, "STR_ACHIEV_" + stem, AchievementRows[row].title, "STR_ACHIEV_" + stem + "_TEXT",
                           AchievementRows[row].text});
        }
        return out;
    }();
    return texts;
}

std::string AchievementTitleName(int row)
{
    // A row outside the table gives an empty string instead of an index past the list.
    return row >= 0 && row < CGameTrophy::ACHIEVEMENT_COUNT ? AchievementTexts()[std::size_t(row)].titleName
                                                             : std::string();
}

bool AddAchievementTexts(std::vector<ov::tools::SStringTableEntry>& table, std::string& error)
{
    // Stops at the first text that cannot be placed, with the reason set by AchievementPut. Texts
    // placed before it stay in the table, so a caller should give the table up on failure, as
    // CWriter::Strings does.
    for (const SAchievementText& t : AchievementTexts()) {
        const CGameTrophy::SAttributes& row = CGameTrophy::ACHIEV_ATTR[t.row];
        if (!AchievementPut(table, row.titleId, t.titleName, t.title, error) ||
            !AchievementPut(table, row.textId, t.textName, t.text, error))
            return false;
    }
    // The headings have no entry in ACHIEV_ATTR; their ids are counted from the first one, 695 to
    // 698.
    for (int i = 0; i < 4; ++i)
        if (!AchievementPut(table, AchievementFirstHeadingId + i, AchievementHeadings[i].name,
                            AchievementHeadings[i].text, error))
            return false;
    return true;
}

void AddAchievementIcons(ov::tools::OvaWriter& ova, const SArtFont& font)
{
    const int size = AchievementIconSize;
    for (const SAchievementText& t : AchievementTexts()) {
        const char* icon = CGameTrophy::ACHIEV_ATTR[t.row].icon;
        // An achievement without an icon name gets no files, since the name is the stem of both.
        if (!icon || !*icon)
            continue;
        CCanvas badge(size, size);
        badge.Fill(Rgb(0, 0, 0, 0));
        // Later shapes blend over earlier ones, so the order is box, ring, initials. With size 64
        // the box covers pixels 2 to 61 and the ring has radius 22.
        badge.RoundBox(2, 2, size - 4, size - 4, 14, AchievementBadgeTop(t.row), AchievementBadgeBottom(t.row), 3,
                       Rgb(255, 255, 255));
        badge.Ring(size / 2.0f, size / 2.0f, size / 2.0f - 10.0f, 2.0f, Rgb(255, 255, 255, 150));
        badge.CentredText(font, AchievementInitials(t.title), size / 2, size / 2, Rgb(255, 255, 255));
        spritefile::Sprite s;
        // One module the size of the whole picture, shown by a single frame.
        spritefile::Module m;
        m.width = int16_t(size);
        m.height = int16_t(size);
        s.modules.push_back(m);
        s.fmodules.push_back(spritefile::FrameModule());
        spritefile::Frame f;
        f.count = 1;
        s.frames.push_back(f);
        const std::vector<uint8_t> sprite = spritefile::Write(s);
        const std::vector<uint8_t> texture = PvrBytes(badge);
        // Sprite and texture must share the icon's name, differing in the extension, to be found
        // as a pair.
        ova.addPlain(std::string(icon) + ".bsprite", std::string(sprite.begin(), sprite.end()));
        ova.addPlain(std::string(icon) + ".pvr", std::string(texture.begin(), texture.end()));
    }
}

} // namespace sampledata
