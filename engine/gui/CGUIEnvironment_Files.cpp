// GUI files: the element tree as XML, each element's attribute set under its type name.
#include "engine/core/os.h"
#include "engine/gui/CGUIEnvironment.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

#include <cwchar>

namespace vantry {
namespace gui {

namespace {

// The names of a GUI file: the root element stands for the environment, every other element
// for one GUI element whose type name is its "type" attribute.
const wchar_t* const VANTRY_XML_FORMAT_GUI_ENV = L"vantry_gui";
const wchar_t* const VANTRY_XML_FORMAT_GUI_ELEMENT = L"element";
const wchar_t* const VANTRY_XML_FORMAT_GUI_ELEMENT_ATTR_TYPE = L"type";

// An element that stands for the environment or for one GUI element.
bool isGuiTreeElement(const wchar_t* name)
{
    // These two names form the levels of the tree. Reading and skipping match opening and closing
    // tags by this test alone, so a new kind of tree element has to be added here or the levels go
    // out of step.
    return std::wcscmp(name, VANTRY_XML_FORMAT_GUI_ELEMENT) == 0 ||
           std::wcscmp(name, VANTRY_XML_FORMAT_GUI_ENV) == 0;
}

// Reads over the element the reader stands on and everything inside it, without recursion.
void skipSubtree(io::IXMLReader* reader)
{
    // The count starts at one for the element the reader already stands on. With one nested
    // element inside, it goes 1, 2, 1, 0, and the reader ends on the skipped element's own closing
    // tag. Attribute sets do not count, and the end of the file stops the loop as well.
    u32 open = 1;
    while (open && reader->read()) {
        const io::E_XML_NODE_TYPE t = reader->getNodeType();
        const wchar_t* n = reader->getNodeName();
        const bool tree = isGuiTreeElement(n);
        if (t == io::EXNT_ELEMENT && tree)
            ++open;
        else if (t == io::EXNT_ELEMENT_END && tree)
            --open;
    }
}

} // namespace

// Opens the file by name, leaves the writing to the other overload and releases the file whether
// or not that succeeded.
bool CGUIEnvironment::saveGUI(const char* filename, IGUIElement* start)
{
    if (!FileSystem)
        return false;
    io::IWriteFile* file = FileSystem->createAndWriteFile(filename, false);
    if (!file)
        return false;
    const bool ok = saveGUI(file, start);
    file->drop();
    return ok;
}

// Writes start and everything below it, or the whole environment when start is null. The file
// stays the caller's; the writer is made and released here.
bool CGUIEnvironment::saveGUI(io::IWriteFile* file, IGUIElement* start)
{
    if (!file || !FileSystem)
        return false;
    io::IXMLWriter* writer = FileSystem->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    writeGUIElement(writer, start ? start : this);
    // The writer has to be asked before it is dropped, since the drop may destroy it along with
    // its failure state.
    const bool written = !writer->hasWriteFailed();
    writer->drop();
    if (!written)
        os::Printer::log("Could not write the whole GUI file", file->getFileName(), ELL_ERROR);
    return written;
}

bool CGUIEnvironment::loadGUI(const char* filename, IGUIElement* parent)
{
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(filename) : nullptr;
    if (!file) {
        os::Printer::log("Unable to open gui file", filename ? filename : "", ELL_ERROR);
        return false;
    }
    const bool ok = loadGUI(file, parent);
    file->drop();
    return ok;
}

// Returns false only when no file or no reader is available. Elements that cannot be created are
// logged along the way and do not change the result.
bool CGUIEnvironment::loadGUI(io::IReadFile* file, IGUIElement* parent)
{
    if (!file) {
        os::Printer::log("Unable to open GUI file", ELL_ERROR);
        return false;
    }
    io::IXMLReader* reader = FileSystem ? FileSystem->createXMLReader(file) : nullptr;
    if (!reader) {
        os::Printer::log("GUI is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    // One call to readGUIElement consumes a whole top-level element with its contents, so this
    // loop goes on behind it and does not visit the nested elements itself.
    while (reader->read())
        readGUIElement(reader, parent, 0);
    reader->drop();
    return true;
}

void CGUIEnvironment::readGUIElement(io::IXMLReader* reader, IGUIElement* node)
{
    readGUIElement(reader, node, 0);
}

// Expects the reader on an opening tag, creates that element, then works through its contents and
// returns with the reader on the matching closing tag. The caller's loop depends on that position.
// depth counts the nested calls and is 0 at the top.
void CGUIEnvironment::readGUIElement(io::IXMLReader* reader, IGUIElement* node, u32 depth)
{
    if (!reader)
        return;
    const io::E_XML_NODE_TYPE type = reader->getNodeType();
    if (type == io::EXNT_NONE || type == io::EXNT_INSTRUCTION || type == io::EXNT_ELEMENT_END)
        return;

    const wchar_t* name = reader->getNodeName();
    // With no parent given, the root element stands for the environment, which receives the
    // attributes and becomes the parent of the elements inside.
    if (!node && std::wcscmp(name, VANTRY_XML_FORMAT_GUI_ENV) == 0 && type == io::EXNT_ELEMENT) {
        node = this;
    } else if (std::wcscmp(name, VANTRY_XML_FORMAT_GUI_ELEMENT) == 0 && type == io::EXNT_ELEMENT) {
        const wchar_t* wtype = reader->getAttributeValue(VANTRY_XML_FORMAT_GUI_ELEMENT_ATTR_TYPE);
        core::stringc typeName;
        // Keeps the low byte of each character, which reverses the widening in writeGUIElement:
        // byte 0xE9 is written as character 0xE9 and read back as the same byte. A missing type
        // attribute leaves the name empty.
        for (const wchar_t* p = wtype; p && *p; ++p)
            typeName += char(*p & 0xFF);
        IGUIElement* created = addGUIElement(typeName.c_str(), node ? node : this);
        if (!created)
            os::Printer::log("Could not create GUI element of unknown type", typeName.c_str(),
                             ELL_INFORMATION);
        // For an unknown type node becomes null. Its attribute set is then still read but applied
        // to nothing, and the elements inside it are created under the environment.
        node = created;
    } else {
        node = nullptr;
    }

    while (reader->read()) {
        const io::E_XML_NODE_TYPE t = reader->getNodeType();
        const wchar_t* n = reader->getNodeName();
        if (t == io::EXNT_ELEMENT_END) {
            // Nested tree elements are consumed together with their closing tags, so the first
            // such tag seen here is this element's own. Closing tags with other names are passed
            // over.
            if (isGuiTreeElement(n))
                return;
            continue;
        }
        if (t != io::EXNT_ELEMENT)
            continue;
        if (std::wcscmp(n, L"attributes") == 0) {
            io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
            io::CXMLAttributesReader attrReader(reader, true, nullptr);
            attrReader.read(attr);
            // The set is read even without a node to receive it, so that the reader gets past its
            // contents.
            if (node)
                node->deserializeAttributes(attr, nullptr);
            attr->drop();
        } else if (isGuiTreeElement(n)) {
            // Limits the recursion, and with it the stack a file can use. With a limit of 3,
            // depths 0, 1 and 2 are read and an element at depth 3 is skipped.
            if (depth + 1 >= MaxFileNesting) {
                os::Printer::log("GUI file nests elements too deeply", ELL_WARNING);
                // Without this skip, the closing tag of the rejected element would be taken for
                // the current one's, and the levels above would end too early.
                skipSubtree(reader);
            } else {
                readGUIElement(reader, node, depth + 1);
            }
        } else {
            // Only the unknown tag itself is reported. The loop then runs on into its contents, so
            // a GUI element inside it is still read as a child of the current node.
            core::stringc narrow;
            for (const wchar_t* p = n; p && *p; ++p)
                narrow += char(*p & 0xFF);
            os::Printer::log("Found unknown element in vantry GUI file", narrow.c_str(),
                             ELL_INFORMATION);
        }
    }
}

// Writes one element and then, recursively, its children between its opening and closing tags. An
// element without attributes gets no tags, so its children appear on the level of the nearest
// ancestor that was written.
void CGUIEnvironment::writeGUIElement(io::IXMLWriter* writer, IGUIElement* node)
{
    if (!writer || !node || !FileSystem)
        return;
    // With the driver, texture attributes write the texture's file and name, which reading
    // resolves through the driver's texture manager.
    io::IAttributes* attr = FileSystem->createEmptyAttributes(Driver);
    node->serializeAttributes(attr, nullptr);
    const bool hasAttributes = attr->getAttributeCount() != 0;
    const wchar_t* tag = node == this ? VANTRY_XML_FORMAT_GUI_ENV : VANTRY_XML_FORMAT_GUI_ELEMENT;
    if (hasAttributes) {
        if (node == this) {
            writer->writeElement(tag, false);
        } else {
            core::stringw typeName;
            // The cast to unsigned char keeps bytes above 127 from being sign-extended into wrong
            // wide characters.
            for (const char* p = node->getTypeName(); p && *p; ++p)
                typeName += wchar_t(static_cast<unsigned char>(*p));
            writer->writeElement(tag, false, VANTRY_XML_FORMAT_GUI_ELEMENT_ATTR_TYPE,
                                 typeName.c_str());
        }
        writer->writeLineBreak();
        writer->writeLineBreak();
        io::CXMLAttributesWriter attrWriter(writer, true, nullptr);
        attrWriter.write(attr);
        writer->writeLineBreak();
    }
    // Sub-elements are left out because their owner makes them itself, as the file dialog does in
    // its constructor; saving them would produce them twice on loading.
    for (IGUIElement* child : node->getChildren())
        if (!child->isSubElement())
            writeGUIElement(writer, child);
    if (hasAttributes) {
        writer->writeClosingTag(tag);
        writer->writeLineBreak();
        writer->writeLineBreak();
    }
    attr->drop();
}

void CGUIEnvironment::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const
{
    // Without a skin the environment has no attributes to give, so writeGUIElement writes its
    // children without the root tag.
    if (!CurrentSkin)
        return;
    out->addEnum("Skin", CurrentSkin->getType(), GUISkinTypeNames, false);
    CurrentSkin->serializeAttributes(out, options);
}

void CGUIEnvironment::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options)
{
    if (in->existsAttribute("Skin")) {
        const s32 type = in->getEnum("Skin", GUISkinTypeNames);
        // An unknown skin name keeps the current skin; its colours and sizes are still read.
        if (type >= 0 && type < EGST_COUNT &&
            (!CurrentSkin || CurrentSkin->getType() != EGUI_SKIN_TYPE(type))) {
            // createSkin returns a reference that belongs to this function, and it is dropped once
            // setSkin has taken the skin over. The switch comes before the attributes are read
            // below, so that the colours and sizes land in the new skin.
            IGUISkin* skin = createSkin(EGUI_SKIN_TYPE(type));
            setSkin(skin);
            skin->drop();
        }
        if (CurrentSkin)
            CurrentSkin->deserializeAttributes(in, options);
    }
    // The environment's size is taken from the present screen and not from the file, so a GUI
    // saved at another resolution still fills the screen.
    const core::dimension2d<int> s = screenSize();
    RelativeRect = core::rect<int>(0, 0, s.Width, s.Height);
    AbsoluteRect = RelativeRect;
}

} // namespace gui
} // namespace vantry
