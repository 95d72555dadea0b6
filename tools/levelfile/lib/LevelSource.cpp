#include "tools/levelfile/lib/LevelSource.h"

#include "game/app/CMemoryStream.h"
#include "game/objects/BossRecords.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/WorldRecords.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace levelfile {

bool IsLevelRecordType(std::int32_t type)
{
    switch (type) {
    case LVL_END:
    case LVL_PROPERTIES:
    case LVL_NAVMESH:
    case LVL_PORTAL:
    case LVL_SKYBOX:
    case LVL_ZONE:
    case LVL_SPAWNPOINT:
    case LVL_WAYPOINT:
    case LVL_NAVMESH2:
    case LVL_AIGROUP:
    case LVL_WAYPOINT2:
    case LVL_OCCLUSION:
    case LVL_METAZONE:
        return true;
    default:
        return false;
    }
}

std::string SSourceError::Describe() const
{
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

namespace {

// A fault of one line: thrown inside the reader only, caught by ReadLevelSource.
struct SLevelSourceFault
{
    std::string message;
};

[[noreturn]] void SourceFail(const std::string& message)
{
    throw SLevelSourceFault{message};
}

float SourceFloat(const std::string& text, const std::string& what)
{
    if (text.empty())
        SourceFail(what + ": a number is missing");
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        SourceFail(what + ": \"" + text + "\" is not a number");
    return value;
}

std::int32_t SourceInt(const std::string& text, const std::string& what)
{
    if (text.empty())
        SourceFail(what + ": a whole number is missing");
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        SourceFail(what + ": \"" + text + "\" is not a whole number");
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> SourceList(const std::string& text, const std::string& what)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (parts.size() > SOURCE_MAX_LIST)
            SourceFail(what + ": more than " + std::to_string(SOURCE_MAX_LIST) + " values");
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// One line: its words without '=' (the first is the kind) and its key=value words.
struct SSourceLine
{
    std::vector<std::string> words;
    std::map<std::string, std::string> keys;
    std::set<std::string> used;

    bool HasKey(const char* key) const { return keys.count(key) != 0; }
    const std::string& Key(const char* key)
    {
        used.insert(key);
        return keys.at(key);
    }
    float F(const char* key, float fallback)
    {
        return HasKey(key) ? SourceFloat(Key(key), key) : fallback;
    }
    std::int32_t I(const char* key, std::int32_t fallback)
    {
        return HasKey(key) ? SourceInt(Key(key), key) : fallback;
    }
    // A list of exactly `count` numbers (0: any length up to the limit); empty when absent.
    std::vector<float> V(const char* key, std::size_t count, bool required)
    {
        if (!HasKey(key)) {
            if (required)
                SourceFail(std::string(key) + "= is missing");
            return {};
        }
        std::vector<float> out;
        for (const std::string& part : SourceList(Key(key), key))
            out.push_back(SourceFloat(part, key));
        if (count != 0 && out.size() != count)
            SourceFail(std::string(key) + "= takes " + std::to_string(count) + " values, not " +
                       std::to_string(out.size()));
        return out;
    }
    std::string S(const char* key)
    {
        return HasKey(key) ? Key(key) : std::string();
    }
    // The flag words a kind accepts after its fixed words; anything else is a fault.
    bool Flag(const std::string& flag) const
    {
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] == flag)
                return true;
        return false;
    }
    void CheckWords(std::size_t fixed, std::initializer_list<const char*> flags) const
    {
        for (std::size_t i = fixed; i < words.size(); ++i) {
            bool known = false;
            for (const char* f : flags)
                known = known || words[i] == f;
            if (!known)
                SourceFail("\"" + words[i] + "\" is not a word " + words[0] + " takes");
        }
    }
    // Every key given was read: an unknown key (a typo) is a fault, not silently dropped.
    void CheckKeys() const
    {
        for (const auto& kv : keys)
            if (used.count(kv.first) == 0)
                SourceFail(words[0] + " takes no " + kv.first + "=");
    }
    std::int32_t Id(std::size_t index)
    {
        if (words.size() <= index)
            SourceFail(words[0] + ": an id is missing");
        return SourceInt(words[index], words[0]);
    }
};

SSourceLine SourceSplit(const std::string& text)
{
    SSourceLine line;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos || line.words.empty()) {
            line.words.push_back(word);
            continue;
        }
        const std::string key = word.substr(0, eq);
        if (key.empty())
            SourceFail("\"" + word + "\" has no key before '='");
        if (!line.keys.emplace(key, word.substr(eq + 1)).second)
            SourceFail(key + "= is given twice");
    }
    return line;
}

void SourceVec(float (&out)[3], const std::vector<float>& in)
{
    for (std::size_t i = 0; i < 3 && i < in.size(); ++i)
        out[i] = in[i];
}

void SourceName(const std::string& name, const char* what)
{
    // Names become file names or string names inside the data folder.
    if (name.empty() || name.size() > 64)
        SourceFail(std::string(what) + ": a name of 1 to 64 characters is needed");
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'))
            SourceFail(std::string(what) + ": \"" + name + "\" may hold letters, digits, '_', '-' and '.' only");
    if (name.find("..") != std::string::npos || name[0] == '.')
        SourceFail(std::string(what) + ": \"" + name + "\" is not a plain name");
}

CComponentLevelProperties SourceProperties(SSourceLine& l)
{
    l.CheckWords(1, {});
    CComponentLevelProperties p;
    p.m_levelObjectId = l.I("id", 0);
    const std::vector<float> fog = l.V("fog", 4, false);
    for (std::size_t i = 0; i < fog.size(); ++i) {
        if (fog[i] < 0.0f || fog[i] > 255.0f)
            SourceFail("fog: colour values run from 0 to 255");
        p.m_fogColor[i] = static_cast<std::uint8_t>(fog[i]);
    }
    p.m_fogStart = l.F("fognear", 0.0f);
    p.m_fogEnd = l.F("fogfar", 0.0f);
    p.m_farClip = l.F("far", 0.0f);
    const std::vector<float> fade = l.V("fade", 2, false);
    p.m_fadeNear = fade.empty() ? 100.0f : fade[0];
    p.m_fadeFar = fade.empty() ? 1000.0f : fade[1];
    p.m_lodBlend = l.F("lodband", 0.0f);
    for (float d : l.V("lods", 0, false)) {
        CContainerLodLevel lod;
        lod.m_distance = d;
        p.m_lodDistances.push_back(lod);
    }
    p.m_hasBike = l.I("bike", 0) != 0;
    p.m_tutorial = l.I("tutorial", 0) != 0;
    p.m_stringsFile = l.S("strings");
    if (!p.m_stringsFile.empty())
        SourceName(p.m_stringsFile, "strings");
    // The achievements the level offers, by their titles' string names.
    if (l.HasKey("achievements"))
        for (const std::string& name : SourceList(l.Key("achievements"), "achievements")) {
            SourceName(name, "achievements");
            CContainerAchievement a;
            a.m_name = name;
            p.m_achievements.push_back(a);
        }
    p.m_rimTexture = l.S("texture");
    if (!p.m_rimTexture.empty())
        SourceName(p.m_rimTexture, "texture");
    l.CheckKeys();
    return p;
}

// The settings records of a soldier (63), a grunt (22), an alien commander (24) and an AI car
// (71), a door's zones link (90) and a skin choice (35, which the game reads and drops), which
// the game reads from every placement of a template that lists them. With the
// library's list of the template's records, each one listed is written, its fields from the
// line's keys and flags (the others zero or off), so that no placement lacks the bytes its
// template's settings take; a key or flag of settings the template does not list is a fault.
// Without that list, a record is written when the line gives one of its own keys or flags
// (grenades= belongs to the soldier and the grunt alike, so it decides neither).
struct SObjectSettings
{
    struct SKind
    {
        int type;
        const char* key;       // null: none
        const char* flags[2];  // null: none
    };
    static constexpr SKind Kinds[] = {
        {22, nullptr, {"holdfacing", "jump"}},
        {24, nullptr, {"cloaked", "noevade"}},
        {63, "weapon", {"immobile", "guns"}},
        {71, "road", {"armed", nullptr}},
        {90, "link", {nullptr, nullptr}},
        {35, nullptr, {nullptr, nullptr}},
    };
    static constexpr const char* GrenadesKey = "grenades";

    SSourceLine& line;
    const std::vector<int>* listed;
    std::set<std::string> taken;

    SObjectSettings(SSourceLine& l, const std::vector<int>* types) : line(l), listed(types) {}

    bool Given(const SKind& kind) const
    {
        if (kind.key != nullptr && line.HasKey(kind.key))
            return true;
        for (const char* flag : kind.flags)
            if (flag != nullptr && line.Flag(flag))
                return true;
        return false;
    }
    bool AnyGiven() const
    {
        for (const SKind& kind : Kinds)
            if (Given(kind))
                return true;
        return line.HasKey(GrenadesKey);
    }
    // Whether the placement carries the record of `type`; its keys and flags are then taken.
    bool Writes(int type)
    {
        for (const SKind& kind : Kinds) {
            if (kind.type != type)
                continue;
            const bool writes = listed != nullptr ? std::find(listed->begin(), listed->end(), type) != listed->end()
                                                  : Given(kind);
            if (writes) {
                if (kind.key != nullptr)
                    taken.insert(kind.key);
                for (const char* flag : kind.flags)
                    if (flag != nullptr)
                        taken.insert(flag);
                if (type == 22 || type == 63)
                    taken.insert(GrenadesKey);
            }
            return writes;
        }
        return false;
    }
    bool Flag(const char* flag) const { return line.Flag(flag); }
    std::int32_t Int(const char* key, std::int32_t fallback) { return line.I(key, fallback); }
    std::int32_t Grenades()
    {
        const std::int32_t n = line.I(GrenadesKey, 0);
        if (n < 0 || n > 99)
            SourceFail("grenades= takes 0 to 99");
        return n;
    }
    // A key or flag of settings the placement does not carry would be dropped without a word.
    void CheckAllTaken(std::int32_t templateId) const
    {
        std::vector<const char*> given;
        for (const SKind& kind : Kinds) {
            if (kind.key != nullptr && line.HasKey(kind.key))
                given.push_back(kind.key);
            for (const char* flag : kind.flags)
                if (flag != nullptr && line.Flag(flag))
                    given.push_back(flag);
        }
        if (line.HasKey(GrenadesKey))
            given.push_back(GrenadesKey);
        for (const std::string what : given) {
            if (taken.count(what) != 0)
                continue;
            if (listed != nullptr)
                SourceFail("object: template " + std::to_string(templateId) + " keeps no settings that take " + what +
                           " (its placements carry none)");
            SourceFail("object: " + what +
                       " needs the settings it belongs to (weapon= for a soldier, holdfacing or jump for a grunt)");
        }
    }
};

// A Lua function name given to `key`= (a handler of the level script), checked.
const std::string& SourceFunctionName(const char* key, const std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalpha(c) || c == '_' || (i > 0 && std::isdigit(c))))
            SourceFail(std::string(key) + "= takes a Lua function name, not \"" + name + "\"");
    }
    return name;
}

SRecord SourceRecord(SSourceLine& l, const TTemplateRecordTypes* templates)
{
    const std::string kind = l.words[0];
    SRecord out;
    if (kind == "spawnpoint") {
        CTemplateSpawnpoint s;
        s.m_id = l.Id(1);
        l.CheckWords(2, {"start"});
        SourceVec(s.m_position, l.V("pos", 3, true));
        // The facing a player placed here takes, in degrees about x, y and z as an object's
        // (yaw 0 faces +y, 90 faces -x, -90 faces +x).
        if (l.HasKey("rot"))
            SourceVec(s.m_rotation, l.V("rot", 3, true));
        s.m_scale[0] = s.m_scale[1] = s.m_scale[2] = 1.0f;
        s.m_levelStart = l.Flag("start");
        s.m_spawnEnabled = true;
        s.m_teamId = l.I("team", 0);
        // The vehicle a player starts in at the level's start point: a mech, a bike, a mounted
        // gun (on a car driven by its AI from the car's waypoint), by object id.
        s.m_mechId = l.I("mech", s.m_mechId);
        s.m_bikeId = l.I("bike", s.m_bikeId);
        s.m_machineGunId = l.I("gun", s.m_machineGunId);
        s.m_carId = l.I("car", s.m_carId);
        s.m_carWaypointId = l.I("carwaypoint", s.m_carWaypointId);
        // The level script's function that takes over when the game places a player here: at a
        // checkpoint, the restart after a death runs it to take the level on from the step the
        // checkpoint saved. The point's own chunk names it Obj<id>_Default, the function the
        // game starts.
        if (l.HasKey("calls")) {
            const std::string calls = l.S("calls");
            if (calls.empty())
                SourceFail("calls= takes a Lua function name");
            s.m_script = "function Obj" + std::to_string(s.m_id) + "_Default() " +
                         SourceFunctionName("calls", calls) + "() end";
        }
        out = SpawnPoint(s);
    } else if (kind == "waypoint") {
        CComponentWaypoint w;
        w.m_id = l.Id(1);
        l.CheckWords(2, {"jump"});
        SourceVec(w.m_position, l.V("pos", 3, true));
        w.m_nextId = l.I("next", -1);
        // A jump point: a place the zone hands out to leapers, which takes only enabled points.
        if (l.Flag("jump")) {
            w.m_pointFlags[3] = true;
            w.m_startEnabled = true;
        }
        out = WayPoint(w);
    } else if (kind == "navmesh") {
        // A walkable floor for the actors: a grid of cells x cells squares (each two
        // triangles) over a w x d rectangle centred on pos. Its route table grows with the
        // square of its triangles: 16 x 16 squares at most.
        l.CheckWords(1, {});
        const std::vector<float> pos = l.V("pos", 3, true), size = l.V("size", 2, true);
        const std::int32_t cells = l.I("cells", 1);
        if (!(size[0] > 0.0f) || !(size[1] > 0.0f))
            SourceFail("navmesh: size= takes sizes above 0");
        if (cells < 1 || cells > 16)
            SourceFail("navmesh: cells= takes 1 to 16");
        navfile::SNavMesh mesh;
        const float stepX = size[0] / float(cells), stepY = size[1] / float(cells);
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                mesh.vertices.emplace_back(pos[0] - size[0] / 2 + stepX * float(i),
                                           pos[1] - size[1] / 2 + stepY * float(j), pos[2]);
        auto at = [cells](int i, int j) { return std::uint16_t(j * (cells + 1) + i); };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                mesh.cells.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                mesh.cells.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        navfile::BuildNavMesh(mesh);
        out = NavMesh(mesh);
    } else if (kind == "portal") {
        const std::int32_t id = l.Id(1);
        l.CheckWords(2, {"closed"});
        const std::vector<float> zones = l.V("zones", 2, true), pos = l.V("pos", 3, true);
        const std::vector<float> rot = l.V("rot", 3, true), size = l.V("size", 2, true);
        if (size[0] <= 0.0f || size[1] <= 0.0f)
            SourceFail("portal: size= must be positive");
        out = Portal(MakePortal(id, std::int32_t(zones[0]), std::int32_t(zones[1]), {pos[0], pos[1], pos[2]},
                                {rot[0], rot[1], rot[2]}, size[0], size[1], !l.Flag("closed")));
    } else if (kind == "skybox") {
        if (l.words.size() < 3)
            SourceFail("skybox: a model and a node id are needed");
        CTemplateSkyBox s;
        SourceName(l.words[1], "skybox");
        s.m_modelFile = l.words[1];
        s.m_nodeId = l.Id(2);
        l.CheckWords(3, {"default"});
        s.m_default = l.Flag("default");
        out = SkyBox(s);
    } else if (kind == "aigroup") {
        CTemplateAIGroup g;
        g.m_groupId = l.Id(1);
        l.CheckWords(2, {"hunt", "search"});
        g.m_huntPlayer = l.Flag("hunt");
        g.m_maySearch = l.Flag("search");
        out = AIGroup(g);
    } else if (kind == "occlusion") {
        const std::int32_t a = l.Id(1);
        const std::int32_t b = l.Id(2);
        l.CheckWords(3, {});
        out = Occlusion(a, b);
    } else if (kind == "object") {
        const std::int32_t templateId = l.Id(1);
        l.CheckWords(2, {"moving", "hidden", "immobile", "guns", "holdfacing", "jump", "cloaked", "noevade", "armed"});
        // The record type is the template: one that a level record or the end uses would be
        // read as that record.
        if (templateId <= 0 || IsLevelRecordType(templateId))
            SourceFail("object: " + std::to_string(templateId) + " is not a template id (a level record uses it)");
        // The game makes no object of a template its library lacks (it cannot tell how many of
        // the placement's bytes are its records).
        const std::vector<int>* listed = nullptr;
        if (templates != nullptr) {
            const auto found = templates->find(templateId);
            if (found == templates->end())
                SourceFail("object: the library has no template " + std::to_string(templateId));
            listed = &found->second;
        }
        SObjectSettings settings(l, listed);
        CComponentBase base;
        base.m_id = l.I("id", 0);
        SourceVec(base.m_position, l.V("pos", 3, true));
        const bool isTrigger = l.HasKey("trigger");
        // Its facing in degrees about x, y and z (yaw 0 faces +y, 90 faces -x).
        if (l.HasKey("rot")) {
            if (isTrigger)
                SourceFail("object: a trigger takes no rot=");
            SourceVec(base.m_rotation, l.V("rot", 3, true));
        }
        base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
        // A hidden object starts disabled (its initialisation enables it as its base is shown)
        // until the level script shows it: it takes no part in the level before then.
        base.m_visible = !l.Flag("hidden");
        if (isTrigger && (l.HasKey("mesh") || l.HasKey("floor") || l.HasKey("box") || l.HasKey("weapon") ||
                          l.Flag("moving") || l.Flag("hidden")))
            SourceFail("object: a trigger takes no mesh=, floor=, box=, weapon=, moving or hidden");
        if (!isTrigger && l.HasKey("calls"))
            SourceFail("object: calls= belongs to a trigger");
        if (!isTrigger && l.HasKey("watch"))
            SourceFail("object: watch= belongs to a trigger");
        if (isTrigger && l.HasKey("interact"))
            SourceFail("object: a trigger takes no interact=");
        if (isTrigger && settings.AnyGiven())
            SourceFail("object: a trigger takes no soldier's, grunt's, commander's or car's settings");
        // A Lua function name that a trigger's or an interactive object's own chunk calls.
        auto handler = [&l](const char* key, const char* missing) {
            const std::string name = l.S(key);
            if (name.empty())
                SourceFail(missing);
            return SourceFunctionName(key, name);
        };
        if (isTrigger) {
            // A trigger's one record carries its id, place and the size of its volume (the
            // template's unit box scaled); it starts enabled and runs once. It watches the
            // player, or with watch=ID that object alone (a gate meant for a driven car: the
            // player on foot beside it does not set it off).
            CComponentTrigger trigger;
            trigger.m_objectId = base.m_id;
            for (int i = 0; i < 3; ++i)
                trigger.m_position[i] = base.m_position[i];
            const std::vector<float> size = l.V("trigger", 3, true);
            for (int i = 0; i < 3; ++i) {
                if (!(size[std::size_t(i)] > 0.0f))
                    SourceFail("trigger= takes sizes above 0");
                trigger.m_scale[i] = size[std::size_t(i)];
            }
            // The handler it starts: a function of the level script, called from the trigger's
            // own chunk (loaded with the object, before the level script; names resolve at the
            // call).
            const std::string calls = handler("calls", "object: a trigger needs calls=FUNCTION");
            trigger.m_script = "function Obj" + std::to_string(base.m_id) + "_OnEnter() " + calls + "() end";
            trigger.m_runCount = 1;
            trigger.m_startEnabled = true;
            trigger.m_targetId = -1;
            if (l.HasKey("watch")) {
                trigger.m_targetId = l.I("watch", 0);
                if (trigger.m_targetId <= 0)
                    SourceFail("object: watch= takes the id of a placed object");
            }
            out = Object(templateId, {{5, &trigger}});
        } else {
            CComponentMesh mesh;
            std::vector<std::pair<int, IComponentBase*>> records{{0, &base}};
            if (l.HasKey("mesh")) {
                mesh.m_fileName = l.Key("mesh");
                SourceName(mesh.m_fileName, "mesh");
                records.push_back({1, &mesh});
            }
            // A floor: a static collision quad of width x depth, level at the object's height and
            // centred on it (two triangles, tag 0), which the player and the actors stand on.
            // A solid: a box of width x depth x height standing on the object's position and
            // centred on it (twelve triangles facing out, tag 0), which stops the player and the
            // actors: a wall, a crate, a door.
            CComponentCollision collision;
            std::vector<float> floor;
            std::vector<float> box;
            if (l.HasKey("floor")) {
                floor = l.V("floor", 2, true);
                if (!(floor[0] > 0.0f) || !(floor[1] > 0.0f))
                    SourceFail("floor= takes sizes above 0");
            }
            if (l.HasKey("box")) {
                box = l.V("box", 3, true);
                if (!(box[0] > 0.0f) || !(box[1] > 0.0f) || !(box[2] > 0.0f))
                    SourceFail("box= takes sizes above 0");
            }
            std::vector<float> corners;
            std::vector<char> tags;  // one a triangle
            // A quad whose corners go anticlockwise seen from the side it faces: two
            // triangles wound so that the collision world sees that face ((C - A) x (B - A)),
            // with the tag given (5: a wall to the cars, which take everything else as floor).
            auto quad = [&corners, &tags](const float (&p)[4][3], char tag = 0) {
                for (int t : {0, 2, 1, 0, 3, 2})
                    corners.insert(corners.end(), p[t], p[t] + 3);
                tags.insert(tags.end(), 2, tag);
            };
            if (!floor.empty()) {
                const float x = floor[0] / 2, y = floor[1] / 2;
                quad({{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}});
            }
            if (!box.empty()) {
                const float x = box[0] / 2, y = box[1] / 2, h = box[2];
                quad({{-x, -y, h}, {x, -y, h}, {x, y, h}, {-x, y, h}});  // top
                quad({{-x, -y, 0}, {-x, y, 0}, {x, y, 0}, {x, -y, 0}});  // bottom
                // A still box's sides are walls to a car, which would otherwise stand its
                // floor probes on the box's top and drive up it. A moving box keeps tag 0: its
                // tags name the node its triangles follow.
                const char wall = l.Flag("moving") ? 0 : 5;
                quad({{-x, -y, 0}, {x, -y, 0}, {x, -y, h}, {-x, -y, h}}, wall);  // -y
                quad({{x, y, 0}, {-x, y, 0}, {-x, y, h}, {x, y, h}}, wall);  // +y
                quad({{x, -y, 0}, {x, y, 0}, {x, y, h}, {x, -y, h}}, wall);  // +x
                quad({{-x, y, 0}, {-x, -y, 0}, {-x, -y, h}, {-x, y, h}}, wall);  // -x
            }
            // "moving": the collision follows the object as it moves (an elevator's platform);
            // its triangles are kept in the object's own frame.
            const bool moving = l.Flag("moving");
            if (moving && corners.empty())
                SourceFail("object: moving belongs to an object with floor= or box=");
            // "follows=NODE": a moving collision that follows a node of the object's model
            // rather than the object (a door's panel that its clips raise).
            if (l.HasKey("follows")) {
                if (!moving)
                    SourceFail("object: follows= belongs to a moving collision");
                CContainerCollisionLink link;
                link.m_nodeName = l.Key("follows");
                SourceName(link.m_nodeName, "follows");
                link.m_key = 0;
                collision.m_links.push_back(link);
            }
            if (!corners.empty()) {
                collision.m_static = !moving;
                collision.m_enabled = true;
                collision.m_triangleCount = std::int32_t(corners.size() / 9);
                records.push_back({9, &collision});
            }
            // Settings records go after the collision record and round the interactive one:
            // records go in the order of their types.
            CComponentGruntAI_Config grunt;
            if (settings.Writes(22)) {
                grunt.m_holdFacing = settings.Flag("holdfacing");
                grunt.m_canJump = settings.Flag("jump");
                grunt.m_grenades = settings.Grenades();
                records.push_back({22, &grunt});
            }
            CComponentAlienCommanderAI_Config commander;
            if (settings.Writes(24)) {
                commander.m_startInvisible = settings.Flag("cloaked");
                commander.m_noPauseMoves = settings.Flag("noevade");
                records.push_back({24, &commander});
            }
            CComponentSkin_Config skin;
            if (settings.Writes(35))
                records.push_back({35, &skin});
            // Usable by the player: standing within two units of the model shows the
            // interface's interact button, whose press calls the handler (as often as pressed:
            // the handler decides whether it is time).
            CComponentInteractive interactive;
            if (l.HasKey("interact")) {
                interactive.m_componentEnabled = true;
                for (float& m : interactive.m_margin)
                    m = 2.0f;
                interactive.m_script =
                    "function Obj" + std::to_string(base.m_id) + "_OnEnter() " + handler("interact", "object: interact= needs a function name") + "() end";
                interactive.m_reusable = true;
                records.push_back({56, &interactive});
            }
            // A soldier: the kind of weapon it carries (1: its template's rifle; 0 none), its
            // grenades, whether it stays where it is placed and whether it may man a mounted
            // gun.
            CComponentNPC_Config config;
            if (settings.Writes(63)) {
                if (!corners.empty())
                    SourceFail("object: a soldier (weapon=) takes no floor= or box=");
                config.m_weaponKind = settings.Int("weapon", 0);
                if (config.m_weaponKind < 0 || config.m_weaponKind > 5)
                    SourceFail("weapon= takes a kind of 0 to 5");
                config.m_grenades = settings.Grenades();
                config.m_immobile = settings.Flag("immobile");
                config.m_canUseMachineGuns = settings.Flag("guns");
                records.push_back({63, &config});
            }
            // A car under its AI: the waypoint its road starts from (none: it stays where it is
            // placed) and whether it carries arms (off: it has no crew).
            CComponentCarAI_Config road;
            if (settings.Writes(71)) {
                road.m_startWaypoint = settings.Int("road", -1);
                road.m_armed = settings.Flag("armed");
                records.push_back({71, &road});
            }
            // A door: the two zones whose portal its panel opens and shuts (none: it builds no
            // portal).
            CComponentZonesLink link;
            if (settings.Writes(90)) {
                link.m_zoneA = link.m_zoneB = -1;
                if (l.HasKey("link")) {
                    const std::vector<std::string> zones = SourceList(l.Key("link"), "link");
                    if (zones.size() != 2)
                        SourceFail("link= takes 2 zone ids, not " + std::to_string(zones.size()));
                    link.m_zoneA = SourceInt(zones[0], "link");
                    link.m_zoneB = SourceInt(zones[1], "link");
                }
                link.m_portalFlag = true;
                link.m_reserved1 = link.m_reserved2 = -1;
                records.push_back({90, &link});
            }
            settings.CheckAllTaken(templateId);
            // The collision record's triangles follow it at once (the game's collision reads
            // them with its record), ahead of the records of higher types.
            std::size_t afterCollision = records.size();
            if (!corners.empty()) {
                afterCollision = 0;
                while (records[afterCollision].first != 9)
                    ++afterCollision;
                ++afterCollision;
            }
            out = Object(templateId, {records.begin(), records.begin() + std::ptrdiff_t(afterCollision)});
            if (!corners.empty()) {
                CMemoryStream triangles(unsigned(corners.size() / 9 * (9 * 4 + 1)));
                for (std::size_t i = 0; i < corners.size(); ++i) {
                    triangles.WriteFloat(corners[i]);
                    if (i % 9 == 8)
                        triangles.WriteChar(tags[i / 9]);
                }
                out.payload.insert(out.payload.end(), triangles.m_buffer, triangles.m_buffer + triangles.m_position);
                const std::vector<unsigned char> rest =
                    golfile::WriteInstance({records.begin() + std::ptrdiff_t(afterCollision), records.end()});
                out.payload.insert(out.payload.end(), rest.begin(), rest.end());
            }
        }
    } else {
        SourceFail("\"" + kind + "\" is not a record this description knows");
    }
    l.CheckKeys();
    return out;
}

struct SSourceReader
{
    SSourceReader(SLevelSource& level, const TTemplateRecordTypes* library) : out(level), templates(library) {}

    SLevelSource& out;
    const TTemplateRecordTypes* templates;
    bool haveProperties = false;
    CComponentLevelProperties properties;
    std::size_t propertiesIndex = 0;
    SZone* zone = nullptr;
    int zoneLine = 0;
    bool inScript = false;
    int scriptLine = 0;
    std::string script;
    std::size_t records = 0;

    void Line(std::string text)
    {
        if (inScript) {
            std::string trimmed = text;
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\r'))
                trimmed.pop_back();
            if (trimmed == "endscript") {
                inScript = false;
                return;
            }
            script += text + "\n";
            if (script.size() > SOURCE_MAX_SCRIPT)
                SourceFail("the script is longer than " + std::to_string(SOURCE_MAX_SCRIPT) + " bytes");
            return;
        }
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        std::string first;
        std::istringstream(text) >> first;
        if (first == "text") {
            Text(text);
            return;
        }
        // "properties ... script=LUA": a one-line script, the rest of the line.
        std::string inlineScript;
        const std::size_t scriptKey = first == "properties" ? text.find(" script=") : std::string::npos;
        if (scriptKey != std::string::npos) {
            inlineScript = text.substr(scriptKey + 8);
            text.resize(scriptKey);
        }
        SSourceLine l = SourceSplit(text);
        if (l.words.empty())
            return;
        const std::string& kind = l.words[0];
        if (++records > SOURCE_MAX_RECORDS)
            SourceFail("more than " + std::to_string(SOURCE_MAX_RECORDS) + " records");
        if (kind == "level") {
            if (l.words.size() < 2)
                SourceFail("level: a file name is needed");
            SourceName(l.words[1], "level");
            l.CheckWords(2, {"multiplayer", "unlisted", "proving"});
            l.CheckKeys();
            out.fileName = l.words[1];
            out.multiplayer = l.Flag("multiplayer");
            out.unlisted = l.Flag("unlisted");
            out.proving = l.Flag("proving");
            if (out.proving && (out.multiplayer || out.unlisted))
                SourceFail("level: a proving level is neither a multiplayer nor an unlisted one");
        } else if (kind == "archive" || kind == "music") {
            if (l.words.size() != 2)
                SourceFail(kind + ": one name is needed");
            SourceName(l.words[1], kind.c_str());
            l.CheckKeys();
            (kind == "archive" ? out.archive : out.music) = l.words[1];
        } else if (kind == "title" || kind == "loadingtext") {
            if (l.words.size() != 2)
                SourceFail(kind + ": one string name is needed");
            SourceName(l.words[1], kind.c_str());
            l.CheckKeys();
            (kind == "title" ? out.title : out.loadingText) = l.words[1];
        } else if (kind == "script") {
            l.CheckWords(1, {});
            l.CheckKeys();
            if (!script.empty())
                SourceFail("a second script");
            inScript = true;
            scriptLine = current;
        } else if (kind == "properties") {
            if (haveProperties)
                SourceFail("a second properties line");
            if (zone != nullptr)
                SourceFail("properties inside a zone");
            properties = SourceProperties(l);
            out.strings = properties.m_stringsFile;
            if (!inlineScript.empty()) {
                script = inlineScript + "\n";
                scriptLine = current;
            }
            haveProperties = true;
            propertiesIndex = out.level.items.size();
            out.level.Add(SRecord());  // filled at the end, with the script
        } else if (kind == "zone" || kind == "metazone") {
            if (zone != nullptr)
                SourceFail(kind + " inside zone of line " + std::to_string(zoneLine) + " (its \"end\" is missing)");
            const std::int32_t id = l.Id(1);
            l.CheckWords(2, {});
            if (kind == "zone") {
                zone = &out.level.AddZone(id, l.I("split", 1));
                SourceVec(zone->zone.m_base.m_position, l.V("pos", 3, false));
                zone->zone.m_base.m_id = id;
                zone->zone.m_batchFile = l.S("batch");
                if (!zone->zone.m_batchFile.empty())
                    SourceName(zone->zone.m_batchFile, "batch");
            } else {
                std::vector<std::int32_t> ids;
                for (float z : l.V("zones", 0, true))
                    ids.push_back(static_cast<std::int32_t>(z));
                zone = &out.level.AddMetaZone(id, ids, l.I("split", 1));
            }
            l.CheckKeys();
            zoneLine = current;
        } else if (kind == "end") {
            if (zone == nullptr)
                SourceFail("\"end\" without a zone");
            l.CheckWords(1, {});
            l.CheckKeys();
            zone = nullptr;
        } else {
            // The game drops a spawn point that lies in no zone: a start or checkpoint there
            // would silently be missing.
            if (kind == "spawnpoint" && zone == nullptr)
                SourceFail("spawnpoint outside a zone (the game drops it): put it inside one");
            if (kind == "navmesh" && zone == nullptr)
                SourceFail("navmesh outside a zone: put it inside the zone it covers");
            SRecord record = SourceRecord(l, templates);
            if (zone != nullptr)
                zone->block.push_back(std::move(record));
            else
                out.level.Add(std::move(record));
        }
    }

    void Text(const std::string& text)
    {
        // "text NAME=words": the words keep their spaces.
        const std::size_t start = text.find("text") + 4;
        const std::size_t eq = text.find('=', start);
        if (eq == std::string::npos)
            SourceFail("text: NAME=words is needed");
        std::string name = text.substr(start, eq - start);
        name.erase(0, name.find_first_not_of(" \t"));
        SourceName(name, "text");
        std::string words = text.substr(eq + 1);
        while (!words.empty() && (words.back() == '\r' || words.back() == ' '))
            words.pop_back();
        if (words.empty())
            SourceFail("text " + name + ": the text is empty");
        for (const auto& t : out.texts)
            if (t.first == name)
                SourceFail("text " + name + " is given twice");
        out.texts.emplace_back(name, words);
    }

    void Finish()
    {
        if (inScript)
            FailAt(scriptLine, "the script has no \"endscript\"");
        if (zone != nullptr)
            FailAt(zoneLine, "the zone has no \"end\"");
        if (!script.empty() && !haveProperties)
            FailAt(scriptLine, "a script needs a properties line to travel in");
        if (haveProperties) {
            properties.m_script = script;
            out.script = script;
            out.level.items[propertiesIndex].record = Properties(properties);
        }
    }

    [[noreturn]] void FailAt(int line, const std::string& message)
    {
        current = line;
        throw SLevelSourceFault{message};
    }

    int current = 0;
};

} // namespace

TTemplateRecordTypes TemplateRecordTypes(const std::vector<golfile::STemplate>& templates)
{
    TTemplateRecordTypes types;
    for (const golfile::STemplate& t : templates) {
        std::vector<int>& listed = types[t.id];
        listed.clear();  // a template written twice: the library keeps the last
        for (const golfile::SComponent& c : t.components)
            listed.push_back(c.type);
    }
    return types;
}

bool LibraryTemplateRecordTypes(const std::vector<unsigned char>& library, TTemplateRecordTypes& out)
{
    out.clear();
    const CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    for (const auto& object : manager.GetObjects())
        for (const auto& record : object.second)
            out[object.first].push_back(record.first);
    return !out.empty();
}

bool ReadLevelSource(const std::string& text, SLevelSource& out, SSourceError& error,
                     const TTemplateRecordTypes* templates)
{
    out = SLevelSource();
    error = SSourceError();
    if (text.size() > SOURCE_MAX_BYTES) {
        error.message = "the description is larger than " + std::to_string(SOURCE_MAX_BYTES) + " bytes";
        return false;
    }
    SSourceReader reader(out, templates);
    try {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            ++reader.current;
            if (end - start > SOURCE_MAX_LINE)
                SourceFail("the line is longer than " + std::to_string(SOURCE_MAX_LINE) + " bytes");
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find('\0') != std::string::npos)
                SourceFail("the line holds a zero byte");
            reader.Line(line);
            start = end + 1;
        }
        reader.Finish();
    } catch (const SLevelSourceFault& fault) {
        error.line = reader.current;
        error.message = fault.message;
        out = SLevelSource();
        return false;
    }
    return true;
}

} // namespace levelfile
