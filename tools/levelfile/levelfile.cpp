// levelfile: writes a level file (".lvc") from a readable description, one record per line.
//
//   levelfile <description.txt> <out.lvc>
//   levelfile sample <out.lvc>            the four-room sample level
//   levelfile segs <segments.txt> <out.btsegs>
//                                         a segment map, one "OBJECTID s1,s2,..." per line
//
// Description lines ('#' starts a comment; values without spaces):
//   properties id=N fog=r,g,b,a fognear=F fogfar=F far=F fade=near,far lodband=F lods=d1,d2,...
//              bike=0|1 tutorial=0|1 strings=NAME texture=NAME script=LUA (script: rest of line)
//   zone ID [split=MASK] [pos=x,y,z] [batch=FILE]      records up to "end" form its block
//   metazone ID zones=a,b,... [split=MASK]              likewise
//   end
//   spawnpoint ID pos=x,y,z [start] [team=N]
//   waypoint ID pos=x,y,z [next=ID]
//   portal ID zones=a,b pos=x,y,z rot=x,y,z size=w,h [closed]
//   skybox MODEL NODEID [default]
//   aigroup ID [hunt] [search]
//   occlusion PORTAL PORTAL
//   object TEMPLATE id=N pos=x,y,z [mesh=FILE]          base record, then the mesh record
#include "game/objects/ObjectRecords.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<float> Floats(const std::string& text)
{
    std::vector<float> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(std::strtof(part.c_str(), nullptr));
    return out;
}

struct SLine
{
    std::vector<std::string> words;         // words without '='
    std::map<std::string, std::string> keys; // key=value words
    std::string script;

    float F(const char* key, float fallback = 0.0f) const
    {
        auto it = keys.find(key);
        return it == keys.end() ? fallback : std::strtof(it->second.c_str(), nullptr);
    }
    int I(const char* key, int fallback = 0) const
    {
        auto it = keys.find(key);
        return it == keys.end() ? fallback : std::atoi(it->second.c_str());
    }
    std::vector<float> V(const char* key) const
    {
        auto it = keys.find(key);
        return it == keys.end() ? std::vector<float>() : Floats(it->second);
    }
    bool Has(const std::string& word) const
    {
        for (const std::string& w : words)
            if (w == word)
                return true;
        return false;
    }
};

SLine Split(const std::string& text)
{
    SLine line;
    std::string rest = text;
    const std::size_t script = rest.find("script=");
    if (script != std::string::npos) {
        line.script = rest.substr(script + 7);
        rest.resize(script);
    }
    std::stringstream in(rest);
    std::string word;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos)
            line.words.push_back(word);
        else
            line.keys[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return line;
}

void Vec(float (&out)[3], const std::vector<float>& in)
{
    for (std::size_t i = 0; i < 3 && i < in.size(); ++i)
        out[i] = in[i];
}

levelfile::SRecord PropertiesOf(const SLine& l)
{
    CComponentLevelProperties p;
    p.m_levelObjectId = l.I("id");
    const std::vector<float> fog = l.V("fog");
    for (std::size_t i = 0; i < 4 && i < fog.size(); ++i)
        p.m_fogColor[i] = static_cast<uint8_t>(fog[i]);
    p.m_fogStart = l.F("fognear");
    p.m_fogEnd = l.F("fogfar");
    p.m_farClip = l.F("far");
    const std::vector<float> fade = l.V("fade");
    p.m_fadeNear = fade.size() > 0 ? fade[0] : 100.0f;
    p.m_fadeFar = fade.size() > 1 ? fade[1] : 1000.0f;
    p.m_lodBlend = l.F("lodband");
    for (float d : l.V("lods")) {
        CContainerLodLevel lod;
        lod.m_distance = d;
        p.m_lodDistances.push_back(lod);
    }
    p.m_hasBike = l.I("bike") != 0;
    p.m_tutorial = l.I("tutorial") != 0;
    if (l.keys.count("strings"))
        p.m_stringsFile = l.keys.at("strings");
    if (l.keys.count("texture"))
        p.m_rimTexture = l.keys.at("texture");
    p.m_script = l.script;
    return levelfile::Properties(p);
}

// One description line as a record; false for a line it does not know (reported).
bool RecordOf(const SLine& l, levelfile::SRecord& out)
{
    const std::string& kind = l.words[0];
    const int id = l.words.size() > 1 ? std::atoi(l.words[1].c_str()) : 0;
    if (kind == "properties") {
        out = PropertiesOf(l);
    } else if (kind == "spawnpoint") {
        CTemplateSpawnpoint s;
        s.m_id = id;
        Vec(s.m_position, l.V("pos"));
        s.m_scale[0] = s.m_scale[1] = s.m_scale[2] = 1.0f;
        s.m_levelStart = l.Has("start");
        s.m_spawnEnabled = true;
        s.m_teamId = l.I("team");
        out = levelfile::SpawnPoint(s);
    } else if (kind == "waypoint") {
        CComponentWaypoint w;
        w.m_id = id;
        Vec(w.m_position, l.V("pos"));
        w.m_nextId = l.I("next", -1);
        out = levelfile::WayPoint(w);
    } else if (kind == "portal") {
        const std::vector<float> zones = l.V("zones"), pos = l.V("pos"), rot = l.V("rot"), size = l.V("size");
        if (zones.size() < 2 || pos.size() < 3 || rot.size() < 3 || size.size() < 2)
            return false;
        out = levelfile::Portal(levelfile::MakePortal(id, int(zones[0]), int(zones[1]),
                                                      {pos[0], pos[1], pos[2]}, {rot[0], rot[1], rot[2]},
                                                      size[0], size[1], !l.Has("closed")));
    } else if (kind == "skybox" && l.words.size() >= 3) {
        CTemplateSkyBox s;
        s.m_modelFile = l.words[1];
        s.m_nodeId = std::atoi(l.words[2].c_str());
        s.m_default = l.Has("default");
        out = levelfile::SkyBox(s);
    } else if (kind == "aigroup") {
        CTemplateAIGroup g;
        g.m_groupId = id;
        g.m_huntPlayer = l.Has("hunt");
        g.m_maySearch = l.Has("search");
        out = levelfile::AIGroup(g);
    } else if (kind == "occlusion" && l.words.size() >= 3) {
        out = levelfile::Occlusion(id, std::atoi(l.words[2].c_str()));
    } else if (kind == "object") {
        CComponentBase base;
        base.m_id = l.I("id");
        Vec(base.m_position, l.V("pos"));
        base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
        base.m_visible = true;
        CComponentMesh mesh;
        std::vector<std::pair<int, IComponentBase*>> records{{0, &base}};
        if (l.keys.count("mesh")) {
            mesh.m_fileName = l.keys.at("mesh");
            records.push_back({1, &mesh});
        }
        out = levelfile::Object(id, records);
    } else {
        return false;
    }
    return true;
}

int Parse(std::istream& in, levelfile::SLevel& level)
{
    std::string text;
    int number = 0;
    levelfile::SZone* zone = nullptr;
    while (std::getline(in, text)) {
        ++number;
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos && text.find("script=") == std::string::npos)
            text.resize(hash);
        const SLine l = Split(text);
        if (l.words.empty())
            continue;
        const std::string& kind = l.words[0];
        const int id = l.words.size() > 1 ? std::atoi(l.words[1].c_str()) : 0;
        if (kind == "zone") {
            zone = &level.AddZone(id, l.I("split", 1));
            Vec(zone->zone.m_base.m_position, l.V("pos"));
            if (l.keys.count("batch"))
                zone->zone.m_batchFile = l.keys.at("batch");
        } else if (kind == "metazone") {
            std::vector<int32_t> ids;
            for (float z : l.V("zones"))
                ids.push_back(static_cast<int32_t>(z));
            zone = &level.AddMetaZone(id, ids, l.I("split", 1));
        } else if (kind == "end") {
            zone = nullptr;
        } else {
            levelfile::SRecord record;
            if (!RecordOf(l, record)) {
                std::fprintf(stderr, "line %d: cannot read \"%s\"\n", number, text.c_str());
                return 1;
            }
            if (zone != nullptr)
                zone->block.push_back(record);
            else
                level.Add(record);
        }
    }
    return 0;
}

} // namespace

namespace {

// "OBJECTID s1,s2,..." per line ('#' starts a comment; no list: an object without segments).
int ParseSegments(std::istream& in, std::vector<std::pair<std::int32_t, std::vector<std::uint16_t>>>& entries)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string id;
        std::string list;
        if (!(words >> id))
            continue;
        words >> list;
        char* end = nullptr;
        const long objectId = std::strtol(id.c_str(), &end, 10);
        if (*end != '\0') {
            std::fprintf(stderr, "line %d: \"%s\" is not an object id\n", number, id.c_str());
            return 1;
        }
        std::vector<std::uint16_t> segments;
        for (float s : Floats(list)) {
            if (s < 0.0f || s > 65535.0f) {
                std::fprintf(stderr, "line %d: segment %g outside 0..65535\n", number, double(s));
                return 1;
            }
            segments.push_back(static_cast<std::uint16_t>(s));
        }
        entries.emplace_back(static_cast<std::int32_t>(objectId), std::move(segments));
    }
    return 0;
}

int WriteBytes(const levelfile::Bytes& bytes, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: levelfile <description.txt|sample> <out.lvc>\n"
                             "       levelfile segs <segments.txt> <out.btsegs>\n");
        return 2;
    }
    levelfile::SLevel level;
    if (std::string(argv[1]) == "sample") {
        level = levelfile::FourRooms();
    } else {
        std::ifstream in(argv[1]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        if (Parse(in, level) != 0)
            return 1;
    }
    return WriteBytes(levelfile::WriteLevel(level), argv[2]);
}
