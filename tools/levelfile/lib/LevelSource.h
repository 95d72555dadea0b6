// The readable level description ("data/levels/<name>.txt") and its reader. One record per
// line, '#' starts a comment, values carry no spaces; a zone's records sit between its "zone"
// line and "end"; the level script sits between "script" and "endscript" lines. Besides the
// records of the level file the description names what the catalogue and the string table need
// (file name, title, loading text, the level's texts).
//
//   level FILE [multiplayer|unlisted|proving]  the file name the game opens (no extension); an
//                                              unlisted level joins neither level list, a
//                                              proving level heads the campaign's list
//   archive NAME                               the data archive that carries the level file
//   music NAME                                 the level's music track (a sound the set adds)
//   title STR_NAME   loadingtext STR_NAME      string names shown by the level list and loading
//   text STR_NAME=words ...                    a text the sample set adds to the string table
//                                              (and to the level's own pack, when it has one)
//                                              (no '#': it starts a comment)
//   properties id=N fog=r,g,b,a fognear=F fogfar=F far=F fade=near,far lodband=F lods=d1,...
//              bike=0|1 tutorial=0|1 strings=NAME texture=NAME achievements=NAME,...
//   zone ID [split=MASK] [pos=x,y,z] [batch=FILE]      records up to "end" form its block
//   metazone ID zones=a,b,... [split=MASK]
//   end
//   spawnpoint ID pos=x,y,z [start] [team=N]
//   waypoint ID pos=x,y,z [next=ID]
//   navmesh pos=x,y,z size=w,d [cells=N]       (in a zone) a walkable grid of N x N squares
//   portal ID zones=a,b pos=x,y,z rot=x,y,z size=w,h [closed]
//   skybox MODEL NODEID [default]
//   aigroup ID [hunt] [search]
//   occlusion PORTAL PORTAL
//   object TEMPLATE id=N pos=x,y,z [rot=x,y,z] [mesh=FILE] [floor=w,d] [box=w,d,h]
//          [interact=FUNC]                     base (mesh, collision quad and solid box) records;
//                                              interact= an interactive record whose use calls FUNC
//          [weapon=KIND] [grenades=N] [immobile] [guns]   a soldier's settings
//          [holdfacing] [jump] [grenades=N]    a grunt's settings
//          [cloaked] [noevade]                 an alien commander's settings
//          [road=WAYPOINT] [armed]             an AI car's settings
//          [link=ZONE,ZONE]                    a door's zones link
//                                              (the game reads these, and a skin choice, from
//                                              every placement of a template that lists them:
//                                              see TTemplateRecordTypes)
//   object TEMPLATE id=N pos=x,y,z trigger=w,d,h calls=FUNC [watch=ID]   a trigger record calling FUNC
//       as the player (or object ID) enters it
//   script ... endscript                       the level's Lua script (at most 65535 bytes)
//
// The text comes from a file anyone may edit: the reader is bounded (text size, line length,
// record and list counts), checks every number whole and finite, and reports the first fault
// with its line number instead of writing a level that the game would reject.
#pragma once

#include "tools/levelfile/lib/LevelWriter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace levelfile {

struct SLevelSource
{
    // The level file's base name ("mission01" is written as "mission01.lvc").
    std::string fileName;
    bool multiplayer = false;
    // In its archive, opened by its file name, but in neither level list (the campaign's list is
    // a chain, each level leading to the next: a level listed after the last would become its
    // next level).
    bool unlisted = false;
    // A proving ground: listed at the head of the campaign's list, ahead of its story (the chain
    // leads through the proving grounds into the story, whose last level stays the last), and
    // on the menus' proving-grounds screen.
    bool proving = false;
    std::string title;
    std::string loadingText;
    // The archive the level file travels in (empty: the sample set's choice).
    std::string archive;
    // The level's own string pack (the properties' strings=), empty for none: the texts of
    // the level go into it as well as into the main table.
    std::string strings;
    // The level's music track, a sound name (empty: none).
    std::string music;
    // The level script as it travels in the properties record.
    std::string script;
    // The level's texts, in the order given: string name and text.
    std::vector<std::pair<std::string, std::string>> texts;
    SLevel level;
};

struct SSourceError
{
    int line = 0; // 0: the text as a whole
    std::string message;
    std::string Describe() const;
};

// Limits of the reader.
constexpr std::size_t SOURCE_MAX_BYTES = 1u << 20;
constexpr std::size_t SOURCE_MAX_LINE = 4096;
constexpr std::size_t SOURCE_MAX_RECORDS = 20000;
constexpr std::size_t SOURCE_MAX_LIST = 64;
constexpr std::size_t SOURCE_MAX_SCRIPT = 65535;

// True for the record types the level reads itself (and the end record).
bool IsLevelRecordType(std::int32_t type);

// The record types each template of the game-objects library lists, by template id. The game
// reads the settings of a soldier (63), a grunt (22), an alien commander (24) and an AI car
// (71), a door's zones link (90) and a skin choice (35) from every placement of a template that
// lists them, whether or not the library marks them template-only: a placement without them
// would hand them the next placement's bytes.
using TTemplateRecordTypes = std::map<std::int32_t, std::vector<int>>;
TTemplateRecordTypes TemplateRecordTypes(const std::vector<golfile::STemplate>& templates);
// The same read from a library file ("gol.bin") as the game reads it; false when it holds no
// template.
bool LibraryTemplateRecordTypes(const std::vector<unsigned char>& library, TTemplateRecordTypes& out);

// Reads a description; false with the first fault (nothing of `out` is to be used then).
// With the library's templates, an object line must name one of them, writes the settings
// records its template lists (their fields from the line's keys, the rest zero or off) and
// refuses keys of settings its template does not list. Without them (a description read on
// its own), a line writes a settings record only when it gives one of that record's keys.
bool ReadLevelSource(const std::string& text, SLevelSource& out, SSourceError& error,
                     const TTemplateRecordTypes* templates = nullptr);

} // namespace levelfile
