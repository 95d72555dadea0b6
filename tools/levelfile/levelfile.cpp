// levelfile: writes a level file (".lvc") from a readable description, one record per line.
//
//   levelfile <description.txt> <out.lvc> [gol.bin]
//                                         with the game-objects library, each object line
//                                         writes the settings its template lists, as the
//                                         sample set does (without it, only those its keys give)
//   levelfile sample <out.lvc>            the four-room sample level
//   levelfile segs <segments.txt> <out.btsegs>
//                                         a segment map, one "OBJECTID s1,s2,..." per line
//
// The description's lines are those of tools/levelfile/lib/LevelSource.h.
#include "tools/levelfile/lib/LevelSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An empty text gives no values, which is how an object without segments comes out. "1,,2" gives
// 1, 0 and 2, since strtof answers 0 for an empty part.
std::vector<float> Floats(const std::string& text)
{
    std::vector<float> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(std::strtof(part.c_str(), nullptr));
    return out;
}


// "OBJECTID s1,s2,..." per line ('#' starts a comment; no list: an object without segments).
int ParseSegments(std::istream& in, std::vector<std::pair<std::int32_t, std::vector<std::uint16_t>>>& entries)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++number;
        // Without a '#', find answers npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string id;
        std::string list;
        if (!(words >> id))
            continue;
        // The list is one word, so it holds no spaces: of "12 3,4 5" the id is 12 and the list
        // "3,4". When there is no second word, it stays empty.
        words >> list;
        char* end = nullptr;
        const long objectId = std::strtol(id.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12x" leaves end on the 'x' and is
        // refused.
        if (*end != '\0') {
            std::fprintf(stderr, "line %d: \"%s\" is not an object id\n", number, id.c_str());
            return 1;
        }
        std::vector<std::uint16_t> segments;
        for (float s : Floats(list)) {
            // Tested ahead of the cast, because converting a float outside the target type's range
            // is undefined. The cast drops a fraction: 3.7 is stored as 3.
            if (s < 0.0f || s > 65535.0f) {
                std::fprintf(stderr, "line %d: segment %g outside 0..65535\n", number, double(s));
                return 1;
            }
            segments.push_back(static_cast<std::uint16_t>(s));
        }
        // Entries keep the order of the lines, and an id given on two lines is added twice.
        entries.emplace_back(static_cast<std::int32_t>(objectId), std::move(segments));
    }
    return 0;
}

int WriteBytes(const levelfile::Bytes& bytes, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state in which write does nothing, so this one
    // test catches a bad path as well. The result serves main as its exit status.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "segs") {
        std::ifstream in(argv[2]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        std::vector<std::pair<std::int32_t, std::vector<std::uint16_t>>> entries;
        if (ParseSegments(in, entries) != 0)
            return 1;
        return WriteBytes(levelfile::WriteSegmentMap(entries), argv[3]);
    }
    // Wrong usage exits with 2, a failed read or write with 1.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: levelfile <description.txt|sample> <out.lvc> [gol.bin]\n"
                             "       levelfile segs <segments.txt> <out.btsegs>\n");
        return 2;
    }
    levelfile::SLevel level;
    // The word wins over a description file of the same name, and a fourth argument goes unread.
    if (std::string(argv[1]) == "sample") {
        level = levelfile::FourRooms();
    } else {
        std::ifstream in(argv[1], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The test is on the file, not on the text: copying an empty file sets the fail bit of the
        // text stream alone, and the empty description still goes on to the reader.
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        levelfile::TTemplateRecordTypes templates;
        if (argc == 4) {
            std::ifstream lib(argv[3], std::ios::binary);
            if (!lib) {
                std::fprintf(stderr, "cannot read %s\n", argv[3]);
                return 1;
            }
            // The extra parentheses round the first iterator keep this from being parsed as a
            // function declaration.
            const std::vector<unsigned char> library((std::istreambuf_iterator<char>(lib)),
                                                     std::istreambuf_iterator<char>());
            if (!levelfile::LibraryTemplateRecordTypes(library, templates)) {
                std::fprintf(stderr, "%s: no template of a game-objects library\n", argv[3]);
                return 1;
            }
        }
        levelfile::SLevelSource source;
        levelfile::SSourceError error;
        // Without a library the reader gets null, not the empty map: an empty map would refuse
        // every object line, as its template would not be found there.
        if (!levelfile::ReadLevelSource(text.str(), source, error, argc == 4 ? &templates : nullptr)) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.Describe().c_str());
            return 1;
        }
        level = std::move(source.level);
    }
    // The output is opened only now, so a description that fails leaves an existing level file as
    // it was.
    return WriteBytes(levelfile::WriteLevel(level), argv[2]);
}
