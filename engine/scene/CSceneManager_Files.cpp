// XML scene files: the tree written element by element with each node's attribute block, its
// animators and user data; read back through the registered factories.
#include "engine/scene/CSceneManager.h"

#include "engine/core/os.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISceneUserDataSerializer.h"

#include <cwchar>
#include <string>

namespace vantry {
namespace scene {

namespace {

// Keeps the values 0 to 255 as one byte and turns the others into a question mark: 233 stays a
// single byte, 0x20AC becomes '?'. Null gives an empty string.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (*text >= 0 && *text < 256) ? char(*text) : '?';
    return out;
}

// Widens each byte with sign extension, as stored files expect.
std::wstring widen(const char* text)
{
    std::wstring out;
    for (; text && *text; ++text)
        out += wchar_t(static_cast<signed char>(*text));
    return out;
}

// The node type is tested before the name, so that text and end tags with the same name do not
// match.
bool isElement(io::IXMLReader* reader, const wchar_t* name)
{
    return reader->getNodeType() == io::EXNT_ELEMENT && std::wcscmp(reader->getNodeName(), name) == 0;
}

// Counterpart of isElement for closing tags; the read loops below use it to find where their
// element stops.
bool isElementEnd(io::IXMLReader* reader, const wchar_t* name)
{
    return reader->getNodeType() == io::EXNT_ELEMENT_END &&
           std::wcscmp(reader->getNodeName(), name) == 0;
}

// Reads past the element the reader stands on, with all its content. The reader reports an end
// after every element, empty ones included.
void skipElement(io::IXMLReader* reader)
{
    // Starts at 1 for the element already open. With one empty child inside, the count goes 2, 1,
    // 0 and the loop stops on the outer end. A file that breaks off early stops it too, through
    // read.
    u32 depth = 1;
    while (depth && reader->read()) {
        if (reader->getNodeType() == io::EXNT_ELEMENT)
            ++depth;
        else if (reader->getNodeType() == io::EXNT_ELEMENT_END)
            --depth;
    }
}

// The set is made over the manager's video driver, as the writer's is: texture attributes are
// stored as the texture manager's names and found again through it.
intrusive_ptr<io::IAttributes> readBlock(io::IFileSystem* fs, video::IVideoDriver* driver,
                                         io::IXMLReader* reader, bool checkName)
{
    // The false makes the pointer take over the reference that creation returned instead of adding
    // a second one.
    intrusive_ptr<io::IAttributes> set(fs->createEmptyAttributes(driver), false);
    io::CXMLAttributesReader blockReader(reader, checkName, L"attributes");
    blockReader.read(set.get());
    return set;
}

} // namespace

// Saving ------------------------------------------------------------------------------------

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    // A missing file system and a file that cannot be created both give false. The file is opened
    // here, so it is also dropped here, whatever the result of the writing.
    io::IWriteFile* file = FileSystem ? FileSystem->createAndWriteFile(fileName, false) : nullptr;
    if (!file)
        return false;
    const bool ok = saveScene(file, serializer);
    file->drop();
    return ok;
}

// The file stays the caller's. The whole tree is written from Root; true means that a writer could
// be made and the tree was passed through it.
bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file || !FileSystem)
        return false;
    io::IXMLWriter* writer = FileSystem->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    writeSceneNode(writer, Root, serializer);
    writer->drop();
    return true;
}

// Writes one element and recurses for the children, which end up nested inside it. The order is
// attributes, materials, animators, user data, children, so on loading a node has its own settings
// before its children are created. A debug object is left out with its whole subtree.
void CSceneManager::writeSceneNode(io::IXMLWriter* writer, const ISceneNode* node,
                                   ISceneUserDataSerializer* serializer)
{
    if (!writer || !node || node->isDebugObject())
        return;
    // The root gets its own element name and no type: loading maps it onto the existing root
    // instead of creating a node. Other nodes carry the type name that the factories need.
    const wchar_t* element = node == Root ? SceneElementName.c_str() : NodeElementName.c_str();
    if (node == Root) {
        writer->writeElement(element, false);
    } else {
        const std::wstring type = widen(getSceneNodeTypeName(node->getType()));
        writer->writeElement(element, false, TypeAttributeName.c_str(), type.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();

    // Made over the manager's driver and used again for the animators below, which is why it is
    // cleared there.
    intrusive_ptr<io::IAttributes> set(FileSystem->createEmptyAttributes(Driver), false);
    node->serializeAttributes(set.get(), nullptr);
    if (set->getAttributeCount() != 0) {
        io::CXMLAttributesWriter(writer, false, L"attributes").write(set.get());
        writer->writeLineBreak();
    }
    // Just an empty element; readMaterials consumes it on loading.
    if (node->getMaterialCount() != 0 && Driver) {
        writer->writeElement(L"materials", false);
        writer->writeLineBreak();
        writer->writeClosingTag(L"materials");
        writer->writeLineBreak();
    }
    if (!node->getAnimators().empty()) {
        writer->writeElement(L"animators", false);
        writer->writeLineBreak();
        for (const ISceneNodeAnimator* animator : node->getAnimators()) {
            // Without the clear, the node's or the previous animator's attributes would be written
            // again. The Type entry is what readAnimators uses to find a factory.
            set->clear();
            const char* name = getAnimatorTypeName(animator->getType());
            set->addString("Type", name ? name : "", false);
            animator->serializeAttributes(set.get(), nullptr);
            io::CXMLAttributesWriter(writer, false, L"attributes").write(set.get());
        }
        writer->writeClosingTag(L"animators");
        writer->writeLineBreak();
    }
    if (serializer) {
        // A null result means the node has no user data, and no element is written. A returned set
        // comes with a reference that is dropped here, so the serializer must not hand out one it
        // still counts on without grabbing it.
        if (io::IAttributes* userData = serializer->makeNodeUserData(node)) {
            writer->writeLineBreak();
            writer->writeElement(L"userData", false);
            writer->writeLineBreak();
            io::CXMLAttributesWriter(writer, false, L"attributes").write(userData);
            writer->writeClosingTag(L"userData");
            writer->writeLineBreak();
            writer->writeLineBreak();
            userData->drop();
        }
    }
    for (const ISceneNode& child : node->getChildren())
        writeSceneNode(writer, &child, serializer);
    set.reset();
    writer->writeClosingTag(element);
    writer->writeLineBreak();
    writer->writeLineBreak();
}

// Loading -----------------------------------------------------------------------------------

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    // Opened here and dropped here after loading. A missing file system is reported in the same
    // way as a file that cannot be opened.
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Unable to open scene file", fileName, ELL_ERROR);
        return false;
    }
    const bool ok = loadScene(file, serializer);
    file->drop();
    return ok;
}

// The file stays the caller's. Nothing here empties the tree first: the nodes read are added to
// what the root already has.
bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file || !FileSystem) {
        os::Printer::log("Unable to open scene file", ELL_ERROR);
        return false;
    }
    io::IXMLReader* reader = FileSystem->createXMLReader(file);
    if (!reader) {
        os::Printer::log("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    // Nodes that are not elements, such as the XML header, are turned away by readSceneNode. With
    // a null parent just the scene element finds a node, the root.
    while (reader->read())
        readSceneNode(reader, nullptr, serializer);
    reader->drop();
    return true;
}

void CSceneManager::readSceneNode(io::IXMLReader* reader, ISceneNode* parent,
                                  ISceneUserDataSerializer* serializer)
{
    readSceneNodeAt(reader, parent, serializer, 0);
}

// Reads the element the reader stands on up to its end tag. When no node could be found or
// created, the content is still read so that the reader stays in step, but node remains null, and
// node elements nested in it are not created either.
void CSceneManager::readSceneNodeAt(io::IXMLReader* reader, ISceneNode* parent,
                                    ISceneUserDataSerializer* serializer, u32 depth)
{
    if (!reader || reader->getNodeType() != io::EXNT_ELEMENT)
        return;
    ISceneNode* node = nullptr;
    if (!parent) {
        if (isElement(reader, SceneElementName.c_str()))
            node = Root;
    } else if (isElement(reader, NodeElementName.c_str())) {
        // An absent attribute must still lead to a lookup by name, so the type is read with the
        // call that has a fallback. Null from addSceneNode means that the type was not recognised.
        const std::string type = narrow(reader->getAttributeValueSafe(TypeAttributeName.c_str()));
        node = addSceneNode(type.c_str(), parent);
        if (!node)
            os::Printer::log("Could not create scene node of unknown type", type.c_str(),
                             ELL_INFORMATION);
    }
    // An empty element is followed by its end, which ends the loop below.
    while (reader->read()) {
        if (reader->getNodeType() == io::EXNT_ELEMENT) {
            if (isElement(reader, L"attributes")) {
                intrusive_ptr<io::IAttributes> set =
                    readBlock(FileSystem.get(), Driver, reader, true);
                if (node)
                    node->deserializeAttributes(set.get(), nullptr);
            } else if (isElement(reader, L"materials")) {
                readMaterials(reader, node);
            } else if (isElement(reader, L"animators")) {
                readAnimators(reader, node);
            } else if (isElement(reader, L"userData")) {
                readUserData(reader, node, serializer);
            } else if (isElement(reader, NodeElementName.c_str()) ||
                       isElement(reader, SceneElementName.c_str())) {
                // Files nest one element per tree level; a deeper nesting would exhaust the
                // stack, so its content is skipped.
                if (depth + 1 >= MaxSceneDepth) {
                    os::Printer::log("Scene file nested too deeply, content skipped", ELL_WARNING);
                    skipElement(reader);
                } else {
                    readSceneNodeAt(reader, node, serializer, depth + 1);
                }
            } else {
                // The unknown element is logged but not skipped: the loop reads on into it, so a
                // known block inside is handled as if it stood directly in this node.
                os::Printer::log("Found unknown element in vantry scene file",
                                 narrow(reader->getNodeName()).c_str(), ELL_INFORMATION);
            }
        } else if (isElementEnd(reader, NodeElementName.c_str()) ||
                   isElementEnd(reader, SceneElementName.c_str())) {
            // Nested scene and node elements have consumed their own end tags by now, so this one
            // closes the element being read.
            break;
        }
    }
    // Called after the children have been read, so a serializer hears of them before their parent.
    if (node && serializer)
        serializer->onNodeLoaded(node);
}

// Reads to the closing tag even without a node; otherwise the blocks inside would be taken by the
// caller as the node's own attributes.
void CSceneManager::readAnimators(io::IXMLReader* reader, ISceneNode* node)
{
    while (reader->read() && !isElementEnd(reader, L"animators")) {
        if (!isElement(reader, L"attributes"))
            continue;
        intrusive_ptr<io::IAttributes> set = readBlock(FileSystem.get(), Driver, reader, false);
        if (!node)
            continue;
        const core::stringc type = set->getString("Type");
        // The factories are asked in order and the first one to return an animator wins. The drop
        // gives back the reference from creation. A type that no factory knows is passed over
        // silently.
        for (ISceneNodeAnimatorFactory* factory : AnimatorFactories) {
            if (ISceneNodeAnimator* animator = factory->createSceneNodeAnimator(type.c_str(), node)) {
                animator->deserializeAttributes(set.get(), nullptr);
                animator->drop();
                break;
            }
        }
    }
}

void CSceneManager::readMaterials(io::IXMLReader* reader, ISceneNode*)
{
    // Material settings are not stored: blocks inside are read and dropped.
    while (reader->read() && !isElementEnd(reader, L"materials"))
        if (isElement(reader, L"attributes"))
            readBlock(FileSystem.get(), Driver, reader, false);
}

// The blocks are consumed even when there is no serializer or node. The set is released after each
// call, so a serializer that wants to keep it must grab it.
void CSceneManager::readUserData(io::IXMLReader* reader, ISceneNode* node,
                                 ISceneUserDataSerializer* serializer)
{
    while (reader->read() && !isElementEnd(reader, L"userData")) {
        if (!isElement(reader, L"attributes"))
            continue;
        intrusive_ptr<io::IAttributes> set = readBlock(FileSystem.get(), Driver, reader, false);
        if (serializer && node)
            serializer->acceptUserData(node, set.get());
    }
}

} // namespace scene
} // namespace vantry
