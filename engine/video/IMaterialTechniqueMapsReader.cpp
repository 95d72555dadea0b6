/*
 * Reads an XML document of technique maps into the ID lists and map/group entries of the reader
 * object. load() finds the root element, then dispatches each start and end tag to a handler.
 * Start handlers record the current map, group and renderer, which later handlers consult to
 * decide whether an element is in scope, and end tags reset that scope. A failure inside an
 * element is logged and causes the start tags after it to be skipped until the failing element
 * closes, so load() can still return true. postLoad() runs last, once at least one map is
 * declared.
 */
#include "engine/video/IMaterialTechniqueMapsReader.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRendererManager.h"

#include <cstring>

namespace vantry {
namespace video {

namespace {

const char* const RootName = "VANTRYTECHNIQUEMAPS";
// Indexed by E_ID_REF, so the id text must stay first and the ref text second.
const char* const MissingMessages[] = {"missing id attribute", "missing ref attribute"};
const char* const EmptyMessages[] = {"empty id attribute", "empty ref attribute"};
// Indexed by E_MAP_GROUP; the order must follow the values of EMG_MAP and EMG_GROUP.
const char* const UndeclaredMessages[] = {"undeclared map", "undeclared group"};

bool named(const char* name, const char* expected)
{
    return name && std::strcmp(name, expected) == 0;
}

// A reader that is released when the scope ends.
struct SReaderHolder
{
    explicit SReaderHolder(io::IXMLReaderUTF8* reader) : Reader(reader) {}
    ~SReaderHolder()
    {
        if (Reader)
            Reader->drop();
    }
    // A copy would drop the same reader twice.
    SReaderHolder(const SReaderHolder&) = delete;
    SReaderHolder& operator=(const SReaderHolder&) = delete;
    io::IXMLReaderUTF8* Reader;
};

} // namespace

IMaterialTechniqueMapsReader::IMaterialTechniqueMapsReader(CMaterialRendererManager& registry)
    : Registry(registry)
{
}

bool IMaterialTechniqueMapsReader::load(io::IReadFile* file, collada::CColladaFactory* factory)
{
    if (!file)
        return false;
    SReaderHolder holder(io::createIXMLReaderUTF8(file));
    Reader* reader = holder.Reader;
    if (!reader)
        return false;
    // The search loop below inspects the current node before advancing, so one node must be read
    // first.
    if (!reader->read()) {
        os::Printer::log("empty document", ELL_ERROR);
        return false;
    }
    while (!(reader->getNodeType() == io::EXNT_ELEMENT && named(reader->getNodeName(), RootName)))
        if (!reader->read()) {
            os::Printer::log("not a Vantry Technique Maps file", ELL_ERROR);
            return false;
        }
    // Old contents are discarded only once the root is found, so a rejected document leaves them
    // in place.
    clearIDs(EMG_MAP);
    clearIDs(EMG_GROUP);
    clear();
    // Registered before any declared group, so that group 0 exists when a top-level map is paired
    // with it.
    getID(EMG_GROUP, "default");

    while (reader->read()) {
        const char* name = reader->getNodeName();
        if (reader->getNodeType() == io::EXNT_ELEMENT) {
            // Skipping here also keeps ErrorScope on the element that failed. End tags are still
            // handled, so the scope unwinds normally.
            if (Error)
                continue;
            const bool known = named(name, "map") || named(name, "group") ||
                               named(name, "renderer") || named(name, "rule") ||
                               named(name, "default_group");
            if (known)
                ErrorScope = name;
            if (named(name, "map"))
                processMapGroup(EMG_MAP, reader);
            else if (named(name, "group"))
                processMapGroup(EMG_GROUP, reader);
            else if (named(name, "renderer"))
                processRenderer(reader, factory);
            else if (named(name, "rule"))
                processRule(reader);
            else if (named(name, "default_group"))
                processDefaultGroup(reader);
        } else if (reader->getNodeType() == io::EXNT_ELEMENT_END) {
            if (named(name, "map"))
                endMapGroup(EMG_MAP, name);
            else if (named(name, "group"))
                endMapGroup(EMG_GROUP, name);
            else if (named(name, "renderer")) {
                // An error raised by an enclosing or nested element of another kind stays set
                // until that element's own end tag.
                if (Error && ErrorScope == "renderer")
                    Error = false;
                // 0xFFFF means no concrete renderer; it is restored even when the element failed.
                CurrentRenderer = 0xFFFF;
                RendererWildcard = false;
            } else if (named(name, "rule")) {
                if (Error && ErrorScope == "rule")
                    Error = false;
            } else if (named(name, RootName)) {
                break;
            }
        }
    }
    // Without maps the groups are useless, so even the default one is removed and postLoad() is
    // skipped.
    if (getIDCount(EMG_MAP) == 0) {
        clearIDs(EMG_MAP);
        clearIDs(EMG_GROUP);
    } else {
        postLoad();
    }
    return true;
}

void IMaterialTechniqueMapsReader::processDefaultGroup(Reader* reader)
{
    // The built-in "default" already accounts for one group, hence the test for more than 1. Maps
    // must not exist yet, because their entries already refer to group 0.
    if (DefaultGroupGiven || getIDCount(EMG_GROUP) > 1 || getIDCount(EMG_MAP) > 0) {
        setError("misplaced default_group", "");
        return;
    }
    // A local flag keeps a rejected "*" from altering the wildcard state of the group scope.
    bool wildcard = false;
    const char* id = getIdOrRef(reader, EIR_ID, wildcard);
    if (wildcard) {
        setError("wildcard not allowed", "");
        return;
    }
    if (!id)
        return;
    clearIDs(EMG_GROUP);
    getID(EMG_GROUP, id);
    DefaultGroupGiven = true;
}

// Null means either an error, already reported, or a wildcard, flagged through the reference;
// callers stop in both cases. For example, "*" sets the flag and returns null, while a backslash
// followed by "*" returns the literal name "*".
const char* IMaterialTechniqueMapsReader::getIdOrRef(Reader* reader, E_ID_REF which,
                                                     bool& wildcard)
{
    const char* value = reader->getAttributeValue(which == EIR_ID ? "id" : "ref");
    if (!value) {
        setError(MissingMessages[which], "");
        return nullptr;
    }
    if (!*value) {
        setError(EmptyMessages[which], "");
        return nullptr;
    }
    if (std::strcmp(value, "*") == 0) {
        wildcard = true;
        return nullptr;
    }
    if (std::strcmp(value, "\\*") == 0)
        return "*";
    return value;
}

void IMaterialTechniqueMapsReader::processMapGroup(E_MAP_GROUP kind, Reader* reader)
{
    const E_MAP_GROUP other = kind == EMG_MAP ? EMG_GROUP : EMG_MAP;
    if (hasCurrent(kind)) {
        setError("presence in wrong scope", "");
        return;
    }
    // At top level the element declares a name through id. Inside the other kind or a renderer it
    // refers to one through ref, and an unknown name is an error.
    if (!hasCurrent(other) && !hasRenderer()) {
        const char* name = getIdOrRef(reader, EIR_ID, wildcardOf(kind));
        if (!name)
            return;
        currentOf(kind) = getID(kind, name);
        // A top-level map is entered with group 0 at once, so it has an entry even without nested
        // groups.
        if (kind == EMG_MAP && CurrentMap != -1)
            insert(SMapGroupKey{u32(CurrentMap), 0});
        return;
    }
    const char* name = getIdOrRef(reader, EIR_REF, wildcardOf(kind));
    if (!name)
        return;
    currentOf(kind) = getID(kind, name);
    if (currentOf(kind) == -1) {
        setError(UndeclaredMessages[kind], name);
        return;
    }
    // Works for a group inside a map and for the reverse, since the key is always ordered map,
    // then group. A wildcard on either side leaves its ID at -1 and inserts nothing here.
    if (CurrentMap != -1 && CurrentGroup != -1)
        insert(SMapGroupKey{u32(CurrentMap), u32(CurrentGroup)});
}

void IMaterialTechniqueMapsReader::processRenderer(Reader* reader,
                                                   collada::CColladaFactory* factory)
{
    if (hasRenderer()) {
        setError("presence in wrong scope", "");
        return;
    }
    std::string name;
    if (const char* url = reader->getAttributeValue("url")) {
        // "file#effect"; without "#" the whole value names the renderer.
        const char* hash = std::strchr(url, '#');
        // "a.dae#glow" gives file "a.dae" and name "glow"; plain "glow" gives an empty file, so no
        // model is opened.
        const std::string file = hash ? std::string(url, std::size_t(hash - url)) : std::string();
        name = hash ? hash + 1 : url;
        // The registry is asked first, so an effect that is already registered does not have its
        // file opened again.
        CurrentRenderer = Registry.getId(name.c_str());
        if (CurrentRenderer == 0xFFFF && !file.empty()) {
            // The effect is built from its model file, which registers its renderer.
            const collada::CColladaDatabase database(
                file.c_str(), factory ? factory : collada::CColladaDatabase::DefaultFactory);
            if (!database.isValid()) {
                setError("effect file not found", file.c_str());
                return;
            }
            const intrusive_ptr<CMaterialRenderer> renderer =
                database.constructEffect(Registry.getVideoDriver(), name.c_str(), nullptr);
            // A failed construction yields 0xFFFF and is reported by the final check as a renderer
            // not found.
            CurrentRenderer = renderer ? renderer->getID() : 0xFFFF;
        }
    } else {
        if (!reader->getAttributeValue("ref")) {
            setError("missing url or ref attribute", "");
            return;
        }
        const char* ref = getIdOrRef(reader, EIR_REF, RendererWildcard);
        // A wildcard leaves here with CurrentRenderer still 0xFFFF, bypassing the not-found check
        // below.
        if (!ref)
            return;
        name = ref;
        CurrentRenderer = Registry.getId(ref);
    }
    if (CurrentRenderer == 0xFFFF)
        setError("renderer not found", name.c_str());
}

void IMaterialTechniqueMapsReader::processRule(Reader* reader)
{
    if (!hasRenderer() || !hasCurrent(EMG_MAP) || !hasCurrent(EMG_GROUP)) {
        setError("presence in wrong scope", "");
        return;
    }
    const char* from = reader->getAttributeValue("from");
    const char* to = reader->getAttributeValue("to");
    if (!from || !to) {
        setError("missing rule attribute", from ? "to" : "from");
        return;
    }
    // A null from stands for any technique, and the escaped form becomes the literal "*". The to
    // attribute gets no such translation and is taken as written.
    if (std::strcmp(from, "*") == 0)
        from = nullptr;
    else if (std::strcmp(from, "\\*") == 0)
        from = "*";
    u8 fromId = 255;
    u8 toId = 255;
    // Under a wildcard renderer there is nothing to look names up in, so the rule is passed on by
    // name with both IDs at 255.
    if (CurrentRenderer != 0xFFFF && !getTechniqueIDs(CurrentRenderer, from, fromId, to, toId))
        return;
    processRule(from, fromId, to, toId);
}

bool IMaterialTechniqueMapsReader::getTechniqueIDs(u16 rendererId, const char* from, u8& fromId,
                                                   const char* to, u8& toId)
{
    const intrusive_ptr<CMaterialRenderer>& renderer = Registry.get(rendererId);
    if (!renderer)
        return false;
    // Lookup failures can be muted only while no concrete renderer is current; a rule read inside
    // a named renderer always reports them.
    const bool silent = CurrentRenderer == 0xFFFF && Quiet;
    // 255 marks an unresolved ID. With a null from it stays 255 and the call can still succeed.
    fromId = 255;
    const char* missing = nullptr;
    if (from) {
        fromId = renderer->getTechniqueID(from);
        if (fromId == 255)
            missing = from;
    }
    // The target is looked up only if the source was found, so one call reports at most one
    // missing name and may leave toId untouched.
    if (!missing) {
        toId = renderer->getTechniqueID(to);
        if (toId == 255)
            missing = to;
    }
    if (!missing)
        return true;
    if (!silent) {
        const std::string detail = std::string(missing) + " in renderer " + renderer->getName();
        setError("unknown technique name", detail.c_str());
    }
    return false;
}

void IMaterialTechniqueMapsReader::endMapGroup(E_MAP_GROUP kind, const char* elementName)
{
    if (Error && ErrorScope == elementName)
        Error = false;
    // Both the ID and the wildcard flag are reset before the one-argument overload runs, so it
    // sees the scope already closed.
    currentOf(kind) = -1;
    wildcardOf(kind) = false;
    endMapGroup(kind);
}

// Besides logging, this sets the flag that makes load() skip start tags; printError() alone leaves
// parsing unaffected.
void IMaterialTechniqueMapsReader::setError(const char* message, const char* detail)
{
    Error = true;
    printError(message, detail);
}

void IMaterialTechniqueMapsReader::printError(const char* message, const char* detail)
{
    // With a detail the text is joined by a colon, as in "undeclared map:hero"; a null or empty
    // detail logs the bare message.
    if (detail && *detail) {
        const std::string text = std::string(message) + ":" + detail;
        os::Printer::log(ErrorScope.c_str(), text.c_str(), ELL_ERROR);
    } else {
        os::Printer::log(ErrorScope.c_str(), message, ELL_ERROR);
    }
}

} // namespace video
} // namespace vantry
