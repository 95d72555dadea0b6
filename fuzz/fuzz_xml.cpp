// Both XML readers over arbitrary bytes: every node read, every attribute asked for by index and
// by name, the number readers run on each value; then the bytes read as an attribute set, every
// attribute of every group read back as every kind, and the set written out and read again.
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/IXMLReader.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

namespace {

template <class Reader>
void walk(Reader* reader)
{
    if (!reader)
        return;
    for (int nodes = 0; nodes < 100000 && reader->read(); ++nodes) {
        reader->getNodeName();
        for (int i = 0; i < reader->getAttributeCount(); ++i) {
            reader->getAttributeValueAsFloat(i);
            reader->getAttributeValueAsInt(reader->getAttributeName(i));
        }
    }
    reader->drop();
}

// Every getter of every attribute in the current group and, depth first, in its child groups.
void queryGroup(vantry::io::IAttributes* set, int depth)
{
    static const char* const Literals[] = {"a", "b", "true", nullptr};
    for (vantry::s32 i = 0; vantry::u32(i) < set->getAttributeCount(); ++i) {
        set->getAttributeName(i);
        set->getAttributeType(i);
        set->getAttributeTypeString(i);
        set->getInt(i), set->getFloat(i), set->getBool(i);
        set->getString(i), set->getStringW(i), set->getArray(i);
        set->getEnum(i), set->getEnum(i, Literals);
        vantry::io::stringc_array literals;
        set->getAttributeEnumerationLiteralsOfEnumeration(i, literals);
        set->getColor(i), set->getColorf(i);
        set->getVector2di(i), set->getVector3di(i), set->getVector4di(i);
        set->getVector2d(i), set->getVector3d(i), set->getVector4d(i);
        set->getPosition2d(i), set->getRect(i), set->getMatrix(i), set->getQuaternion(i);
        set->getBox3d(i), set->getPlane3d(i), set->getTriangle3d(i);
        set->getLine2d(i), set->getLine3d(i);
        unsigned char bytes[16];
        set->getBinaryData(i, bytes, sizeof(bytes));
        const char* name = set->getAttributeName(i);
        char text[8];
        wchar_t wide[8];
        set->getString(name, text, sizeof(text) / sizeof(text[0]));
        set->getStringW(name, wide, sizeof(wide) / sizeof(wide[0]));
    }
    if (depth > 64)
        return;
    for (vantry::u32 g = 0; g < set->getGroupsCount(); ++g) {
        set->setGroup(g);
        queryGroup(set, depth + 1);
        set->pop();
    }
}

// The set written as XML by the engine's writer and read back into a new set.
void writeAndReread(vantry::io::CAttributes* set)
{
    using namespace vantry::io;
    CMemoryWriteFile* out = new CMemoryWriteFile(0);
    IXMLWriter* writer = createXMLWriter(out);
    {
        CXMLAttributesWriter attributesWriter(writer, true, nullptr);
        attributesWriter.write(set);
    }
    writer->drop();
    std::vector<uint8_t> written(out->getBuffer(), out->getBuffer() + out->getBufferSize());
    out->drop();
    IReadFile* file = createMemoryReadFile(written.data(), long(written.size()), "re.xml", false);
    IXMLReader* xml = createIXMLReader(file);
    CAttributes* again = new CAttributes();
    {
        CXMLAttributesReader reader(xml, false, nullptr);
        reader.read(again);
    }
    again->drop();
    xml->drop();
    file->drop();
}

} // namespace

OV_FUZZ_TARGET(fuzz_xml)
{
    using namespace vantry::io;
    std::vector<uint8_t> copy(data, data + size);
    IReadFile* file = createMemoryReadFile(copy.data(), long(size), "fuzz.xml", false);
    walk(createIXMLReader(file));
    file->seek(0, false);
    walk(createIXMLReaderUTF8(file));
    file->seek(0, false);
    IXMLReader* xml = createIXMLReader(file);
    CAttributes* set = new CAttributes();
    {
        CXMLAttributesReader reader(xml, false, nullptr);
        reader.read(set);
    }
    // An unclosed group leaves its group current: back to the root (pop stops there).
    for (int k = 0; k < 100000 && set->getGroupName().size(); ++k)
        set->pop();
    queryGroup(set, 0);
    writeAndReread(set);
    set->drop();
    xml->drop();
    file->drop();
    return 0;
}
