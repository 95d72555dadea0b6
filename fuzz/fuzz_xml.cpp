// Both XML readers over arbitrary bytes: every node read, every attribute asked for by index and
// by name, the number readers run on each value; then the bytes read as an attribute set.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IXMLReader.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
    set->drop();
    xml->drop();
    file->drop();
    return 0;
}
