// Attribute sets as XML. The writer makes one empty element per attribute, named by its type
// name, with "name" and "value" (a string array: "name", "count", "value0", "value1", ...);
// groups with a name become nested "group" elements. The reader fills a set back from such a
// document. Both hold a reference to their XML reader or writer; the element name is borrowed
// (null means "attributes").
#pragma once

#include "engine/io/IAttributes.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"

namespace vantry {
namespace io {

class IAttributesWriter
{
public:
    virtual ~IAttributesWriter() {}
    virtual bool write(IAttributes* attributes) = 0;
};

class IAttributesReader
{
public:
    virtual ~IAttributesReader() {}
    virtual bool read(IAttributes* attributes) = 0;
};

class CXMLAttributesWriter : public IAttributesWriter
{
public:
    CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader, const wchar_t* elementName);
    ~CXMLAttributesWriter() override;
    CXMLAttributesWriter(const CXMLAttributesWriter&) = delete;
    CXMLAttributesWriter& operator=(const CXMLAttributesWriter&) = delete;
    // Writes the set's current group and its subgroups; always true.
    bool write(IAttributes* attributes) override;

private:
    void writeGroup(IAttributes* attributes);

    IXMLWriter* Writer = nullptr;
    bool WriteHeader = false;
    const wchar_t* ElementName = nullptr;
};

class CXMLAttributesReader : public IAttributesReader
{
public:
    CXMLAttributesReader(IXMLReader* reader, bool startsAtElement, const wchar_t* elementName);
    ~CXMLAttributesReader() override;
    CXMLAttributesReader(const CXMLAttributesReader&) = delete;
    CXMLAttributesReader& operator=(const CXMLAttributesReader&) = delete;
    // Clears the set and fills it; false only when startsAtElement is set and the reader does
    // not stand on the outer element.
    bool read(IAttributes* attributes) override;

private:
    void readAttribute(IAttributes* attributes);

    IXMLReader* Reader = nullptr;
    bool StartsAtElement = false;
    const wchar_t* ElementName = nullptr;
};

} // namespace io
} // namespace vantry
