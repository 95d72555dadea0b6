// Seeds for the archive and XML fuzz targets, written by our own writers: the engine's ZIP
// writer, the ZIP builder (deflated entries, data descriptors) and the PAK writer.
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/CZipWriter.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/archive/PakWriter.h"
#include "tools/archive/ZipBuilder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a ZIP in memory and returns a copy of its bytes. Entry data is passed with its length, so
// it may hold zero bytes, while a name is passed as a C string and ends at its first zero.
Bytes engineZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    vantry::io::CMemoryWriteFile* out = new vantry::io::CMemoryWriteFile(0);
    vantry::io::CZipWriter* writer = new vantry::io::CZipWriter(out);
    for (const auto& e : entries)
        writer->addNewFile(e.first.c_str(), e.second.data(), vantry::u32(e.second.size()));
    // The writer is released before the buffer is read, so that anything it still writes on
    // release is part of the result.
    writer->drop();
    const unsigned char* data = out->getBuffer();
    // The copy is made while out is still held, because data points into memory that out owns.
    Bytes bytes(data, data + out->getBufferSize());
    out->drop();
    return bytes;
}

const ov::fuzz::SSeedWriter PakSeeds("fuzz_pak", [](ov::fuzz::SeedSink& sink) {
    // One name has a folder and mixed case, the other is short and plain, so name handling meets
    // both shapes.
    sink.add("two_entries", ov::tools::writePak({{"Data/Tex.PNG", "texture"}, {"a.txt", "a"}}));
    // An archive with no entries covers the lower bound of a reader's entry loop.
    sink.add("empty", ov::tools::writePak({}));
});

const ov::fuzz::SSeedWriter ZipSeeds("fuzz_zip", [](ov::fuzz::SeedSink& sink) {
    sink.add("stored", engineZip({{"dir/a.txt", "hello"}, {"b", std::string(100, 'b')}}));
    ov::tools::ZipBuilder builder;
    // The 300 equal letters give deflate long repeats to encode, and "tail" ends the run with
    // other bytes, 304 in all.
    builder.add({"packed.txt", std::string(300, 'p') + "tail", true, false, ""});
    builder.add({"late.bin", "descriptor", true, true, ""});
    // The length 4 is passed because the literal holds zero bytes: built from the pointer alone,
    // the string would stop after its first byte.
    builder.add({"x", "stored with extra", false, false, std::string("\x01\x00\x00\x00", 4)});
    // The archive is finished after the three entries are in, so one seed mixes the different
    // entry forms.
    sink.add("deflated", builder.finish());
});

// XML written by the engine's writer (UTF-32 with its mark), plus hand-written 8-bit text.
const ov::fuzz::SSeedWriter XmlSeeds("fuzz_xml", [](ov::fuzz::SeedSink& sink) {
    vantry::io::CMemoryWriteFile* out = new vantry::io::CMemoryWriteFile(0);
    vantry::io::CXMLWriter* writer = new vantry::io::CXMLWriter(out);
    writer->writeXMLHeader();
    writer->writeElement(L"attributes");
    writer->writeLineBreak();
    // The true marks an element without content, so "int" gets no closing tag, while "attributes"
    // stays open until writeClosingTag below.
    writer->writeElement(L"int", true, L"name", L"Id", L"value", L"7");
    writer->writeComment(L"note");
    // Raw < and & are markup in XML, so this text exercises the writer's handling of them.
    writer->writeText(L"a < b & c");
    writer->writeClosingTag(L"attributes");
    writer->drop();
    // Taken after the writer is dropped and before out is, for the same reasons as in engineZip.
    sink.add("utf32", Bytes(out->getBuffer(), out->getBuffer() + out->getBufferSize()));
    out->drop();
    // Packs both quote styles, an entity, a comment, CDATA, an empty element and plain text into
    // one small document.
    sink.add("ascii", std::string("<?xml version=\"1.0\"?><r a='1' b=\"x&amp;y\">"
                                  "<!-- c --><![CDATA[d]]><e/>text</r>"));
    // An attribute set with every kind the set reader takes, in a group, as 8-bit text.
    sink.add("attribute_kinds",
             std::string("<attributes>\n"
                         "<int name=\"i\" value=\"-7\"/><float name=\"f\" value=\"1.5e3\"/>\n"
                         "<bool name=\"b\" value=\"true\"/><string name=\"s\" value=\"t&lt;x\"/>\n"
                         "<enum name=\"e\" value=\"b\"/><color name=\"c\" value=\"ff00ff80\"/>\n"
                         "<colorf name=\"cf\" value=\"0.5, 1, 0, 1\"/>\n"
                         "<vector3d name=\"v3\" value=\"1, -2, 3.25\"/>\n"
                         "<vector4d name=\"v4\" value=\"1, 2, 3, 4\"/>\n"
                         "<position name=\"p\" value=\"5, 6\"/><rect name=\"r\" value=\"1, 2, 3, 4\"/>\n"
                         "<matrix name=\"m\" value=\"1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1\"/>\n"
                         "<quaternion name=\"q\" value=\"0, 0, 0, 1\"/>\n"
                         "<box3d name=\"bx\" value=\"0, 0, 0, 1, 1, 1\"/>\n"
                         "<plane name=\"pl\" value=\"0, 1, 0, 2\"/>\n"
                         "<triangle name=\"t\" value=\"0, 0, 0, 1, 0, 0, 0, 1, 0\"/>\n"
                         "<line2d name=\"l2\" value=\"0, 0, 1, 1\"/>\n"
                         "<line3d name=\"l3\" value=\"0, 0, 0, 1, 1, 1\"/>\n"
                         "<group name=\"g\"><stringwarray name=\"a\" count=\"2\" value0=\"x\" "
                         "value1=\"y\"/></group>\n"
                         "</attributes>\n"));
});

} // namespace
