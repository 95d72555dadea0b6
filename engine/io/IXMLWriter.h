// IXMLWriter: writes XML documents as UTF-32 little-endian text (every character one 4-byte
// wchar_t) through a write file. The attribute-set writer, the scene manager, the GUI and the
// shader manager drive it. No operation writes a line break by itself except the header.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"

#include <vector>

namespace vantry {
namespace io {

typedef std::vector<core::stringw, core::SAllocator<core::stringw>> stringw_array;

class IXMLWriter : public IReferenceCounted
{
public:
    // The mark FF FE 00 00, <?xml version="1.0"?> and a line break.
    virtual void writeXMLHeader() = 0;
    // An element start at the current depth with up to five name/value pairs (a pair with a
    // null name or value is left out); an element that is not empty deepens the indentation.
    virtual void writeElement(const wchar_t* name, bool empty = false,
                              const wchar_t* attr1Name = nullptr,
                              const wchar_t* attr1Value = nullptr,
                              const wchar_t* attr2Name = nullptr,
                              const wchar_t* attr2Value = nullptr,
                              const wchar_t* attr3Name = nullptr,
                              const wchar_t* attr3Value = nullptr,
                              const wchar_t* attr4Name = nullptr,
                              const wchar_t* attr4Value = nullptr,
                              const wchar_t* attr5Name = nullptr,
                              const wchar_t* attr5Value = nullptr) = 0;
    // The same with pairs names[i], values[i] for i below the smaller size.
    virtual void writeElement(const wchar_t* name, bool empty, const stringw_array& names,
                              const stringw_array& values) = 0;
    virtual void writeComment(const wchar_t* comment) = 0;
    // Lowers the depth; flushes the file.
    virtual void writeClosingTag(const wchar_t* name) = 0;
    // Escapes &, <, > and the quotation mark.
    virtual void writeText(const wchar_t* text) = 0;
    // One line feed.
    virtual void writeLineBreak() = 0;
    // True once the file took fewer bytes than it was given: the document is incomplete.
    virtual bool hasWriteFailed() const = 0;
};

} // namespace io
} // namespace vantry
