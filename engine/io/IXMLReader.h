// IVantryXMLReader: the engine's pull parser for XML documents (scenes, GUI layouts, shader
// descriptions, attribute sets). The whole document is read at creation and converted once to
// the reader's character type; the caller walks it node by node with read(). Two readers: the
// wide one (wchar_t) and the 8-bit one (char). No document types, validation, namespaces or
// character references; five predefined entities. Returned texts stay valid until the next
// read() or the reader's destruction.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/io/IReadFile.h"

namespace vantry {
namespace io {

enum E_XML_NODE_TYPE
{
    EXNT_NONE = 0,
    EXNT_ELEMENT = 1,
    EXNT_ELEMENT_END = 2,
    EXNT_TEXT = 3,
    EXNT_COMMENT = 4,
    EXNT_CDATA = 5,
    EXNT_INSTRUCTION = 6,
};

enum E_XML_TEXT_FORMAT
{
    EXTF_ASCII = 0,
    EXTF_UTF8 = 1,
    EXTF_UTF16_BE = 2,
    EXTF_UTF16_LE = 3,
    EXTF_UTF32_BE = 4,
    EXTF_UTF32_LE = 5,
};

// Where the reader's bytes come from.
class IFileReadCallBack
{
public:
    virtual ~IFileReadCallBack() {}
    // The number of bytes read.
    virtual int read(void* buffer, int sizeToRead) = 0;
    // Size in bytes, negative when it cannot be had.
    virtual int getSize() = 0;
};

template <class char_type, class super>
class IVantryXMLReader : public super
{
public:
    // Moves to the next node; false at the end of the text (and ever after).
    virtual bool read() = 0;
    // read() until an element start (true) or the end (false).
    virtual bool readToNextElement() = 0;
    virtual E_XML_NODE_TYPE getNodeType() const = 0;
    virtual int getAttributeCount() const = 0;
    // Null when idx is out of range.
    virtual const char_type* getAttributeName(int idx) const = 0;
    virtual const char_type* getAttributeValue(int idx) const = 0;
    // The first attribute of that name (case-sensitive); null when there is none.
    virtual const char_type* getAttributeValue(const char_type* name) const = 0;
    // As above, the empty text instead of null.
    virtual const char_type* getAttributeValueSafe(const char_type* name) const = 0;
    // The float form truncated toward zero (limits for larger values, 0 for NaN).
    virtual int getAttributeValueAsInt(const char_type* name) const = 0;
    virtual int getAttributeValueAsInt(int idx) const = 0;
    // By name: the standard library's atof; by index: the engine's fast float reader.
    virtual float getAttributeValueAsFloat(const char_type* name) const = 0;
    virtual float getAttributeValueAsFloat(int idx) const = 0;
    // Element name, or the content of a text, comment or CDATA node.
    virtual const char_type* getNodeName() const = 0;
    virtual const char_type* getNodeData() const = 0;
    virtual bool isEmptyElement() const = 0;
    virtual E_XML_TEXT_FORMAT getSourceFormat() const = 0;
    virtual E_XML_TEXT_FORMAT getParserFormat() const = 0;
};

typedef IVantryXMLReader<wchar_t, IReferenceCounted> IXMLReader;
typedef IVantryXMLReader<char, IReferenceCounted> IXMLReaderUTF8;

// Null for a null file; otherwise a reader (count 1) that has read the whole file (a file that
// cannot be read gives a reader whose first read() is false). The reader keeps no reference to
// the file.
IXMLReader* createIXMLReader(IReadFile* file);
IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file);

} // namespace io
} // namespace vantry
