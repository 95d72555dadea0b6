/*
 * Saves an attribute set to XML and loads it back. The writer walks the set recursively, using the
 * set's own current group as its cursor, and emits an element for each attribute. The reader pulls
 * nodes in document order: a group's start tag pushes a group, its end tag pops it, and other
 * known element names pick the add method that parses the value text. The two sides agree only
 * through the type names, so a new attribute type needs a branch in readAttribute under the name
 * its getTypeString gives.
 */
#include "engine/io/CXMLAttributes.h"

#include "engine/core/stringConversion.h"
#include "engine/io/AttributeText.h"

#include <cwchar>

namespace vantry {
namespace io {

namespace {

// Shared by writer and reader, so both fall back to the same outer element when no name is given.
const wchar_t* outerName(const wchar_t* elementName)
{
    return elementName ? elementName : L"attributes";
}

// Builds the numbered names of array entries: 0 gives "value0", 12 gives "value12". Writer and
// reader must both count from 0.
core::stringw valueName(s32 k)
{
    return core::stringw(L"value") + attributeText::intTextW(k);
}

} // namespace

// ---- Writing -------------------------------------------------------------------------------

CXMLAttributesWriter::CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader,
                                           const wchar_t* elementName)
    : Writer(writer), WriteHeader(writeHeader), ElementName(elementName)
{
    if (Writer)
        Writer->grab();
}

CXMLAttributesWriter::~CXMLAttributesWriter()
{
    if (Writer)
        Writer->drop();
}

bool CXMLAttributesWriter::write(IAttributes* attributes)
{
    // A missing writer or set counts as nothing to do, not as a failure.
    if (!Writer || !attributes)
        return true;
    if (WriteHeader)
        Writer->writeXMLHeader();
    Writer->writeElement(outerName(ElementName), false);
    Writer->writeLineBreak();
    writeGroup(attributes);
    Writer->writeClosingTag(outerName(ElementName));
    Writer->writeLineBreak();
    return true;
}

// Writes the current group and then its subgroups, depth first. On return the set stands on the
// group it started from, which the caller's loop relies on.
void CXMLAttributesWriter::writeGroup(IAttributes* attributes)
{
    // A group without a name, normally the root, gets no element of its own. Its attributes land
    // directly in the enclosing element, so an unnamed subgroup is merged into its parent when
    // read back.
    if (!attributes->getGroupName().empty()) {
        Writer->writeElement(L"group", false, L"name",
                             core::stringc2stringw(attributes->getGroupName()).c_str());
        Writer->writeLineBreak();
    }
    for (s32 i = 0; u32(i) < attributes->getAttributeCount(); ++i) {
        const core::stringw name = core::stringc2stringw(attributes->getAttributeName(i));
        if (attributes->getAttributeType(i) == EAT_STRINGWARRAY) {
            const stringw_array strings = attributes->getArray(i);
            // Names and values are parallel lists. An array "list" holding "a" and "b" gives
            // name="list", count="2", value0="a", value1="b".
            stringw_array names = {L"name", L"count"};
            stringw_array values = {name, attributeText::intTextW(s32(strings.size()))};
            for (std::size_t k = 0; k < strings.size(); ++k) {
                names.push_back(valueName(s32(k)));
                values.push_back(strings[k]);
            }
            Writer->writeElement(attributes->getAttributeTypeString(i), true, names, values);
        } else {
            Writer->writeElement(attributes->getAttributeTypeString(i), true, L"name",
                                 name.c_str(), L"value", attributes->getStringW(i).c_str());
        }
        Writer->writeLineBreak();
    }
    for (u32 g = 0; g < attributes->getGroupsCount(); ++g) {
        // Moves the set's cursor into the subgroup; the pop after the recursion brings it back, so
        // that the next g and getGroupsCount refer to this group again.
        attributes->setGroup(g);
        writeGroup(attributes);
        attributes->pop();
    }
    // The name is asked for again and matches the one tested at the top, because each subgroup
    // entered above has been left by now.
    if (!attributes->getGroupName().empty()) {
        Writer->writeClosingTag(L"group");
        Writer->writeLineBreak();
    }
}

// ---- Reading -------------------------------------------------------------------------------

CXMLAttributesReader::CXMLAttributesReader(IXMLReader* reader, bool startsAtElement,
                                           const wchar_t* elementName)
    : Reader(reader), StartsAtElement(startsAtElement), ElementName(elementName)
{
    if (Reader)
        Reader->grab();
}

CXMLAttributesReader::~CXMLAttributesReader()
{
    if (Reader)
        Reader->drop();
}

bool CXMLAttributesReader::read(IAttributes* attributes)
{
    if (!attributes)
        return false;
    // Cleared before the checks below, so the old content is gone even when the call then returns
    // false or there is no reader.
    attributes->clear();
    if (!Reader)
        return true;
    const core::stringw outer(outerName(ElementName));
    // The reader must already stand on the outer start tag in this mode. Without it, that tag
    // arrives in the loop and matches no branch of readAttribute, unless its name is also a type
    // name.
    if (StartsAtElement && outer != Reader->getNodeName())
        return false;
    // An empty element also produces an end node. For an attribute such as "int" that end matches
    // neither test below, while an empty "group" gets the pop that balances its push.
    while (Reader->read()) {
        if (Reader->getNodeType() == EXNT_ELEMENT) {
            readAttribute(attributes);
        } else if (Reader->getNodeType() == EXNT_ELEMENT_END) {
            // Stops right behind the outer end tag, so the caller can go on reading the rest of a
            // larger document.
            if (outer == Reader->getNodeName())
                return true;
            // An end tag without its group start (a damaged file) finds the root: pop ignores it.
            if (core::stringw(L"group") == Reader->getNodeName())
                attributes->pop();
        }
    }
    // The text ended before the outer end tag; what was read so far is kept and still counts as
    // success.
    return true;
}

void CXMLAttributesReader::readAttribute(IAttributes* attributes)
{
    // An element that matches no branch is skipped without a message. This includes "light", the
    // type name of light attributes, which cannot be made from text.
    const core::stringw element(Reader->getNodeName());
    const core::stringc name = core::stringw2stringc(Reader->getAttributeValue(L"name"));
    // Points into the local string name, which therefore has to live until the end of the method.
    const char* n = name.c_str();
    const wchar_t* value = Reader->getAttributeValue(L"value");

    if (element == L"group") {
        attributes->push(n);
    } else if (element == L"enum") {
        // The document carries only the chosen literal, not the list of possible ones, so null is
        // passed for the list.
        attributes->addEnum(n, core::stringw2stringc(value).c_str(), nullptr, false);
    } else if (element == L"color") {
        attributes->addStringAsColor(n, value, false);
    } else if (element == L"colorf") {
        attributes->addStringAsColorf(n, value, false);
    } else if (element == L"float") {
        attributes->addStringAsFloat(n, value, false);
    } else if (element == L"int") {
        attributes->addStringAsInt(n, value, false);
    } else if (element == L"bool") {
        attributes->addStringAsBool(n, value, false);
    } else if (element == L"string") {
        attributes->addString(n, value, false);
    } else if (element == L"vector2d") {
        attributes->addStringAsVector2d(n, value, false);
    } else if (element == L"vector2di") {
        attributes->addStringAsVector2di(n, value, false);
    } else if (element == L"vector3di") {
        attributes->addStringAsVector3di(n, value, false);
    } else if (element == L"vector4di") {
        attributes->addStringAsVector4di(n, value, false);
    } else if (element == L"binary") {
        // Written as hexadecimal digits; the attribute's own parser reads them back (an odd or
        // damaged digit string gives what the parser makes of it, never more than was written).
        attributes->addStringAsBinary(n, value, false);
    } else if (element == L"vector3d") {
        attributes->addStringAsVector3d(n, value, false);
    } else if (element == L"vector4d") {
        attributes->addStringAsVector4d(n, value, false);
    } else if (element == L"position") {
        attributes->addStringAsPosition2d(n, value, false);
    } else if (element == L"rect") {
        attributes->addStringAsRect(n, value, false);
    } else if (element == L"matrix") {
        attributes->addStringAsMatrix(n, value, false);
    } else if (element == L"quaternion") {
        attributes->addStringAsQuaternion(n, value, false);
    } else if (element == L"box3d") {
        attributes->addStringAsBox3d(n, value, false);
    } else if (element == L"plane") {
        attributes->addStringAsPlane3d(n, value, false);
    } else if (element == L"triangle") {
        attributes->addStringAsTriangle3d(n, value, false);
    } else if (element == L"line2d") {
        attributes->addStringAsLine2d(n, value, false);
    } else if (element == L"line3d") {
        attributes->addStringAsLine3d(n, value, false);
    } else if (element == L"texture") {
        attributes->addStringAsTexture(n, value, false);
    } else if (element == L"stringwarray") {
        // The count comes from the file: only the value attributes present are taken, and a
        // missing one reads as the empty text.
        const s32 count = Reader->getAttributeValueAsInt(L"count");
        stringw_array strings;
        // The second bound keeps a huge count from looping on. It never cuts a well-formed array,
        // since n entries come with n + 2 attributes: for count 2 there are four.
        for (s32 k = 0; k < count && k < Reader->getAttributeCount(); ++k) {
            const wchar_t* text = Reader->getAttributeValue(valueName(k).c_str());
            strings.push_back(text ? text : L"");
        }
        attributes->addArray(n, strings, false);
    }
}

} // namespace io
} // namespace vantry
