// Writes technique-maps documents (root "VANTRYTECHNIQUEMAPS") with the engine's XML writer, from
// a tree of elements with up to two attributes each. Shared by the material tests and the seed
// corpus of the technique-maps fuzz target.
#pragma once

#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CXMLWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace tools {

struct STechniqueMapElement
{
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Attributes;
    std::vector<STechniqueMapElement> Children;
};

inline std::wstring widen(const char* text)
{
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

inline void writeTechniqueMapElement(vantry::io::IXMLWriter* writer,
                                     const STechniqueMapElement& e)
{
    std::wstring names[2], values[2];
    for (std::size_t i = 0; i < e.Attributes.size() && i < 2; ++i) {
        names[i] = widen(e.Attributes[i].first);
        values[i] = widen(e.Attributes[i].second);
    }
    const std::size_t count = e.Attributes.size();
    const std::wstring name = widen(e.Name);
    writer->writeElement(name.c_str(), e.Children.empty(), count > 0 ? names[0].c_str() : nullptr,
                         count > 0 ? values[0].c_str() : nullptr,
                         count > 1 ? names[1].c_str() : nullptr,
                         count > 1 ? values[1].c_str() : nullptr);
    writer->writeLineBreak();
    if (e.Children.empty())
        return;
    for (const STechniqueMapElement& c : e.Children)
        writeTechniqueMapElement(writer, c);
    writer->writeClosingTag(name.c_str());
    writer->writeLineBreak();
}

// The bytes of a document whose root holds body.
inline std::vector<unsigned char> writeTechniqueMaps(const std::vector<STechniqueMapElement>& body)
{
    vantry::io::CMemoryWriteFile* out = new vantry::io::CMemoryWriteFile(0);
    vantry::io::CXMLWriter* writer = new vantry::io::CXMLWriter(out);
    writer->writeXMLHeader();
    writeTechniqueMapElement(writer, STechniqueMapElement{"VANTRYTECHNIQUEMAPS", {}, body});
    writer->drop();
    const unsigned char* data = out->getBuffer();
    std::vector<unsigned char> bytes(data, data + out->getBufferSize());
    out->drop();
    return bytes;
}

} // namespace tools
} // namespace ov
