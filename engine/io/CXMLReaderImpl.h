// CXMLReaderImpl: the parser behind both XML readers (see IXMLReader.h), one template over the
// character type. Documents are outside input: every scan stops at the end of the text, and a
// construct cut by the end is reported as far as it goes, after which read() returns false.
// Included only by CXMLReader.cpp, which makes the two instantiations.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/core/fast_atof.h"
#include "engine/core/stringConversion.h"
#include "engine/io/AttributeText.h"
#include "engine/io/IXMLReader.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantry {
namespace io {

// A pull parser: the constructor loads and converts the whole document, then each read() moves P
// over one node and leaves the result in nodeType, nodeText and Attributes, which the getters
// report. The strings handed out point into that state, so a caller who needs one beyond the next
// read() must copy it.
template <class char_type, class super>
class CXMLReaderImpl : public IVantryXMLReader<char_type, super>
{
public:
    typedef std::basic_string<char_type, std::char_traits<char_type>, core::SAllocator<char_type>>
        string_type;

    CXMLReaderImpl(IFileReadCallBack* callback, E_XML_TEXT_FORMAT parserFormat);

    bool read() override;
    bool readToNextElement() override;
    E_XML_NODE_TYPE getNodeType() const override { return nodeType; }
    int getAttributeCount() const override { return int(Attributes.size()); }
    const char_type* getAttributeName(int idx) const override;
    const char_type* getAttributeValue(int idx) const override;
    const char_type* getAttributeValue(const char_type* name) const override;
    const char_type* getAttributeValueSafe(const char_type* name) const override;
    int getAttributeValueAsInt(const char_type* name) const override;
    int getAttributeValueAsInt(int idx) const override;
    float getAttributeValueAsFloat(const char_type* name) const override;
    float getAttributeValueAsFloat(int idx) const override;
    const char_type* getNodeName() const override { return nodeText.c_str(); }
    const char_type* getNodeData() const override { return nodeText.c_str(); }
    bool isEmptyElement() const override { return emptyElement; }
    E_XML_TEXT_FORMAT getSourceFormat() const override { return SourceFormat; }
    E_XML_TEXT_FORMAT getParserFormat() const override { return ParserFormat; }

private:
    // Both strings are copies, with the entities in Value already replaced, so they do not depend
    // on the text buffer.
    struct SAttribute
    {
        string_type Name;
        string_type Value;
    };

    void readFile(IFileReadCallBack* callback);
    template <class unit>
    void convertUnits(const u8* bytes, std::size_t count, bool swap);
    void parseCurrentNode();
    bool setText(const char_type* start, const char_type* end);
    void parseOpeningXMLElement();
    void parseClosingXMLElement();
    void ignoreDefinition();
    void parseComment();
    void parseCDATA();
    string_type replaceSpecialCharacters(const string_type& origstr) const;
    const SAttribute* getAttributeByName(const char_type* name) const;
    static bool isWhiteSpace(char_type c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The text, ended by one zero character; TextEnd is the first zero (the logical end), and
    // textStart the first character after the byte-order mark (marks are never copied in).
    std::vector<char_type, core::SAllocator<char_type>> textBuffer;
    // The next character to be parsed. It stays null when nothing could be loaded, which makes
    // read() return false from the start.
    const char_type* P = nullptr;
    const char_type* textStart = nullptr;
    const char_type* TextEnd = nullptr;
    E_XML_NODE_TYPE nodeType = EXNT_NONE;
    // Set from the byte-order mark; a document without a recognised mark keeps this default.
    E_XML_TEXT_FORMAT SourceFormat = EXTF_ASCII;
    E_XML_TEXT_FORMAT ParserFormat = EXTF_ASCII;
    // The name for element nodes and the content for text, comment and CDATA nodes; getNodeName
    // and getNodeData return the same string.
    string_type nodeText;
    // Stays empty. It gives getAttributeValueSafe a string to point to that lives as long as the
    // reader.
    string_type emptyText;
    // True between the start of a self-closed element and the next read(), which turns it into an
    // end node.
    bool emptyElement = false;
    // One string per entity: the first character is the replacement, the rest is the name looked
    // for after an '&'.
    std::vector<string_type, core::SAllocator<string_type>> SpecialCharacters;
    std::vector<SAttribute, core::SAllocator<SAttribute>> Attributes;
};

// ---- Loading -------------------------------------------------------------------------------

template <class char_type, class super>
CXMLReaderImpl<char_type, super>::CXMLReaderImpl(IFileReadCallBack* callback,
                                                 E_XML_TEXT_FORMAT parserFormat)
    : ParserFormat(parserFormat)
{
    // The callback is used during this call and not kept. ParserFormat is already set by the
    // initializer list, which readFile needs to decide on byte swapping.
    readFile(callback);
    // The leading character is what the entity stands for: "<lt;" means that "&lt;" becomes '<'.
    static const char* const Entities[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
    for (const char* e : Entities) {
        string_type s;
        for (const char* c = e; *c; ++c)
            s += char_type(*c);
        SpecialCharacters.push_back(s);
    }
    // The buffer stays empty when the load failed or gave no bytes. Otherwise it ends in a zero,
    // so the search for TextEnd stops there at the latest; a zero inside the document ends the
    // text early.
    if (!textBuffer.empty()) {
        textStart = textBuffer.data();
        TextEnd = textStart;
        while (*TextEnd)
            ++TextEnd;
        P = textStart;
    }
}

namespace xmldetail {

// The formats made of single bytes count as little-endian too; readFile asks only when units are
// wider than one byte.
inline bool isLittleEndian(E_XML_TEXT_FORMAT f)
{
    return f != EXTF_UTF16_BE && f != EXTF_UTF32_BE;
}

// Puts together a unit of width bytes, lowest byte first, or highest first with swap. The bytes 00
// 41 with width 2 and swap give 0x41; without swap they give 0x4100.
inline u32 loadUnit(const u8* p, u32 width, bool swap)
{
    u32 v = 0;
    for (u32 i = 0; i < width; ++i)
        v |= u32(p[swap ? width - 1 - i : i]) << (8 * i);
    return v;
}

} // namespace xmldetail

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::readFile(IFileReadCallBack* callback)
{
    // On a negative size or a failed read textBuffer stays empty, and the constructor leaves the
    // reader without text.
    const int size = callback->getSize();
    if (size < 0)
        return;
    // Four zero bytes after the data: the mark tests below may look at four bytes.
    std::vector<u8> data(std::size_t(size) + 4, 0);
    const int got = size ? callback->read(data.data(), size) : 0;
    if (got <= 0)
        return;
    // Never more than the buffer was sized for, whatever count the callback reports; a short read
    // gives a shorter document.
    const std::size_t length = std::size_t(got > size ? size : got);
    const u8* b = data.data();
    const u32 mark32 = xmldetail::loadUnit(b, 4, false);
    const u32 mark16 = mark32 & 0xFFFF;
    u32 width = 1, markBytes = 0;
    // The four-byte marks have to be tested first: FF FE 00 00 loads as 0x0000FEFF, and its low
    // half 0xFEFF would also pass as the two-byte mark. A file of just FF FE matches the four-byte
    // mark through the zero padding, and the length test below then gives 0 units instead of
    // wrapping around.
    if (mark32 == 0xFFFE0000u) {
        SourceFormat = EXTF_UTF32_BE, width = 4, markBytes = 4;
    } else if (mark32 == 0x0000FEFFu) {
        SourceFormat = EXTF_UTF32_LE, width = 4, markBytes = 4;
    } else if (mark16 == 0xFFFE) {
        SourceFormat = EXTF_UTF16_BE, width = 2, markBytes = 2;
    } else if (mark16 == 0xFEFF) {
        SourceFormat = EXTF_UTF16_LE, width = 2, markBytes = 2;
    }
    // An incomplete last unit is left out.
    const std::size_t units = length > markBytes ? (length - markBytes) / width : 0;
    // Wide units are loaded lowest byte first unless source and parser differ in byte order.
    // Single bytes have no order, hence the width test.
    const bool swap =
        width > 1 && xmldetail::isLittleEndian(SourceFormat) != xmldetail::isLittleEndian(ParserFormat);
    // One unit more than the data, left at zero, is the terminator the constructor searches for.
    textBuffer.resize(units + 1, char_type(0));
    for (std::size_t i = 0; i < units; ++i) {
        const u32 v = xmldetail::loadUnit(b + markBytes + i * width, width, swap);
        // Bytes are sign-extended, wider units kept (the 8-bit reader keeps their low 8 bits).
        textBuffer[i] = width == 1 ? char_type(static_cast<signed char>(v)) : char_type(v);
    }
}

// ---- Walking the text ----------------------------------------------------------------------

template <class char_type, class super>
bool CXMLReaderImpl<char_type, super>::read()
{
    // The second half of a self-closed element: "<a/>" is reported as an element and then as an
    // end, so callers can treat it like "<a></a>". nodeText is left alone and still holds the
    // name; P does not move.
    if (emptyElement) {
        nodeType = EXNT_ELEMENT_END;
        emptyElement = false;
        Attributes.clear();
        return true;
    }
    if (!P || P >= TextEnd)
        return false;
    const char_type* start = P;
    while (P < TextEnd && *P != '<')
        ++P;
    if (P >= TextEnd)
        return false; // text after the last tag is never reported
    // When text is reported, P stays on the '<', so the next call finds no text before it and
    // parses the tag. When setText drops the run, the tag is parsed within this same call.
    if (P != start && setText(start, P))
        return true;
    parseCurrentNode();
    return true;
}

// Skips everything that is not a start tag, including the end nodes made for self-closed elements.
// False means the text ran out.
template <class char_type, class super>
bool CXMLReaderImpl<char_type, super>::readToNextElement()
{
    while (true) {
        if (!read())
            return false;
        if (nodeType == EXNT_ELEMENT)
            return true;
    }
}

// Runs of one or two white-space characters between tags are dropped; others are text.
template <class char_type, class super>
bool CXMLReaderImpl<char_type, super>::setText(const char_type* start, const char_type* end)
{
    // A line break "\r\n" between tags has two characters and is dropped, but a line break
    // followed by two blanks has three and comes out as a text node. Callers have to expect such
    // nodes in indented documents.
    if (end - start < 3) {
        bool onlyWhite = true;
        for (const char_type* c = start; c < end; ++c)
            onlyWhite = onlyWhite && isWhiteSpace(*c);
        if (onlyWhite)
            return false;
    }
    nodeText = replaceSpecialCharacters(string_type(start, end));
    nodeType = EXNT_TEXT;
    return true;
}

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::parseCurrentNode()
{
    ++P; // the '<'
    // A '<' at the very end gives zero here and goes to parseOpeningXMLElement, which reports it
    // as a cut element.
    const char_type c = P < TextEnd ? *P : char_type(0);
    if (c == '/')
        parseClosingXMLElement();
    else if (c == '?')
        ignoreDefinition();
    else if (c == '!' && P + 1 < TextEnd && P[1] == '[')
        parseCDATA();
    else if (c == '!')
        parseComment();
    else
        parseOpeningXMLElement();
}

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::ignoreDefinition()
{
    // Covers "<?xml ... ?>" and other instructions. The content is not stored, and the first '>'
    // ends the node even inside quotes.
    nodeType = EXNT_INSTRUCTION;
    while (P < TextEnd && *P != '>')
        ++P;
    if (P < TextEnd)
        ++P;
}

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::parseClosingXMLElement()
{
    nodeType = EXNT_ELEMENT_END;
    emptyElement = false;
    // An end node has no attributes, so those of the last start tag go here.
    Attributes.clear();
    ++P; // the '/'
    const char_type* begin = P;
    while (P < TextEnd && *P != '>')
        ++P;
    // Everything up to the '>' is taken as the name, blanks included. Whether it matches the open
    // element is left to the caller.
    nodeText.assign(begin, P);
    if (P < TextEnd)
        ++P;
}

// The text between the first two characters after "<!" and the last two before the closing
// '>' (the text of "<!--text-->"); nested '<' need their own '>'.
template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::parseComment()
{
    nodeType = EXNT_COMMENT;
    ++P; // the '!'
    const char_type* begin = P;
    // Other "<!" declarations come here as well. Counting lets one with inner declarations pass as
    // a single node: in "<!X [<!Y>]>" the depth goes 1, 2, 1, 0.
    int depth = 1;
    while (depth && P < TextEnd) {
        if (*P == '>')
            --depth;
        else if (*P == '<')
            ++depth;
        ++P;
    }
    // With depth 0, P stands just behind the final '>', so P - 1 is that '>'. If the text ended
    // first, all that is left belongs to the comment.
    const char_type* close = depth ? TextEnd : P - 1;
    // For "<!--text-->" the span is "--text--", 8 characters, and cutting two at each end leaves
    // "text". Exactly 4, as in "<!---->", is an empty comment; anything shorter would make the two
    // cuts cross.
    if (close - begin > 4)
        nodeText.assign(begin + 2, close - 2);
    else
        nodeText.clear();
}

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::parseCDATA()
{
    nodeType = EXNT_CDATA;
    // "![CDATA[" is stepped over without being compared.
    if (TextEnd - P < 8) {
        P = TextEnd;
        return;
    }
    // Steps over the eight characters of the opening, counted from the '!'.
    P += 8;
    const char_type* begin = P;
    // The bound keeps all three characters of the "]]>" test inside the text.
    for (; P + 2 < TextEnd; ++P) {
        if (P[0] == ']' && P[1] == ']' && P[2] == '>') {
            // Taken literally: entities in a CDATA section are not replaced.
            nodeText.assign(begin, P);
            P += 3;
            return;
        }
    }
    // The closing "]]>" was not found: the node is reported with empty text, and the next read()
    // returns false.
    nodeText.clear();
    P = TextEnd;
}

template <class char_type, class super>
void CXMLReaderImpl<char_type, super>::parseOpeningXMLElement()
{
    nodeType = EXNT_ELEMENT;
    emptyElement = false;
    Attributes.clear();
    const char_type* nameBegin = P;
    // The name ends at a blank or '>' but not at '/', so for "<a/>" it is first read as "a/" and
    // put right below.
    while (P < TextEnd && *P != '>' && !isWhiteSpace(*P))
        ++P;
    const char_type* nameEnd = P;
    while (P < TextEnd && *P != '>') {
        if (isWhiteSpace(*P)) {
            ++P;
            continue;
        }
        // The slash after a blank or after a closing quote, as in "<a b='1'/>". P then stands on
        // the '>' that the end of the method steps over.
        if (*P == '/') {
            emptyElement = true;
            ++P;
            break;
        }
        const char_type* attrBegin = P;
        while (P < TextEnd && !isWhiteSpace(*P) && *P != '=')
            ++P;
        const char_type* attrEnd = P;
        // Blanks around the '=' are accepted: in "a = 'x'" the name ends at the blank, and the
        // search for the quote below runs over the '='.
        if (P < TextEnd)
            ++P; // the '=' (or the blank) after the name
        while (P < TextEnd && *P != '"' && *P != '\'')
            ++P;
        if (P >= TextEnd)
            break;
        // Either quote may open the value and only the same one closes it, so the value may
        // contain the other kind, and '>' as well.
        const char_type quote = *P++;
        const char_type* valueBegin = P;
        while (P < TextEnd && *P != quote)
            ++P;
        // A value without its closing quote is not added; the attributes completed before it are
        // kept.
        if (P >= TextEnd)
            break;
        SAttribute attr;
        attr.Name.assign(attrBegin, attrEnd);
        attr.Value = replaceSpecialCharacters(string_type(valueBegin, P));
        Attributes.push_back(attr);
        ++P; // the closing quote
    }
    if (P >= TextEnd) {
        // Cut by the end of the text: the element as far as it went; the name stays unread.
        emptyElement = false;
        return;
    }
    // The slash directly behind the name: "a/" becomes "a" and the element counts as empty. The
    // length test keeps nameEnd[-1] inside the name when the name has no characters.
    if (nameEnd > nameBegin && nameEnd[-1] == '/') {
        emptyElement = true;
        --nameEnd;
    }
    nodeText.assign(nameBegin, nameEnd);
    ++P; // the '>'
}

// Replaces the five predefined entities in one pass from left to right. In "a &lt; b" the '&' is
// at 2: "a " is copied, '<' added, and the search goes on at 6, giving "a < b". Replaced text is
// not looked at again, so "&amp;lt;" becomes "&lt;" and not '<'. Numeric references such as
// "&#65;" stay as written.
template <class char_type, class super>
typename CXMLReaderImpl<char_type, super>::string_type
CXMLReaderImpl<char_type, super>::replaceSpecialCharacters(const string_type& origstr) const
{
    std::size_t pos = origstr.find(char_type('&'));
    if (pos == string_type::npos)
        return origstr;
    string_type result;
    // Everything before this index has been dealt with; the text between it and pos still has to
    // be copied.
    std::size_t done = 0;
    // An '&' followed by fewer than two characters cannot start an entity. The loop ends there and
    // the tail is copied as it is.
    while (pos != string_type::npos && pos + 2 < origstr.size()) {
        std::size_t matched = 0;
        for (const string_type& entity : SpecialCharacters) {
            // Without the replacement character in front, so 3 for "<lt;". The name includes the
            // ';', and an '&lt' without it does not match.
            const std::size_t nameLength = entity.size() - 1;
            if (origstr.compare(pos + 1, nameLength, entity, 1, nameLength) == 0) {
                result.append(origstr, done, pos - done);
                result += entity[0];
                matched = 1 + nameLength;
                break;
            }
        }
        if (!matched) {
            // Not a known entity: the '&' itself is copied with the text before it, and the search
            // moves on by one character.
            result.append(origstr, done, pos - done + 1);
            matched = 1;
        }
        pos += matched;
        done = pos;
        pos = origstr.find(char_type('&'), done);
    }
    result.append(origstr, done, string_type::npos);
    return result;
}

// ---- Attributes ----------------------------------------------------------------------------

template <class char_type, class super>
const char_type* CXMLReaderImpl<char_type, super>::getAttributeName(int idx) const
{
    // An index outside the list, negative ones included, gives null instead of reading past it.
    return idx >= 0 && idx < int(Attributes.size()) ? Attributes[idx].Name.c_str() : nullptr;
}

template <class char_type, class super>
const char_type* CXMLReaderImpl<char_type, super>::getAttributeValue(int idx) const
{
    return idx >= 0 && idx < int(Attributes.size()) ? Attributes[idx].Value.c_str() : nullptr;
}

// A linear search with exact, case-sensitive comparison. When a name appears twice in a tag, the
// first one counts. The pointer refers into Attributes and ends when that list is next cleared.
template <class char_type, class super>
const typename CXMLReaderImpl<char_type, super>::SAttribute*
CXMLReaderImpl<char_type, super>::getAttributeByName(const char_type* name) const
{
    if (!name)
        return nullptr;
    for (const SAttribute& a : Attributes)
        if (a.Name == name)
            return &a;
    return nullptr;
}

template <class char_type, class super>
const char_type* CXMLReaderImpl<char_type, super>::getAttributeValue(const char_type* name) const
{
    const SAttribute* a = getAttributeByName(name);
    return a ? a->Value.c_str() : nullptr;
}

template <class char_type, class super>
const char_type* CXMLReaderImpl<char_type, super>::getAttributeValueSafe(
    const char_type* name) const
{
    const SAttribute* a = getAttributeByName(name);
    // For callers that use the result without a null test; a missing attribute and an empty one
    // look the same here.
    return a ? a->Value.c_str() : emptyText.c_str();
}

template <class char_type, class super>
float CXMLReaderImpl<char_type, super>::getAttributeValueAsFloat(const char_type* name) const
{
    const SAttribute* a = getAttributeByName(name);
    // A missing attribute and text that is no number both give 0, so callers who must tell them
    // apart have to ask for the text.
    return a ? float(std::atof(core::string2stringc(a->Value.c_str()).c_str())) : 0.0f;
}

template <class char_type, class super>
float CXMLReaderImpl<char_type, super>::getAttributeValueAsFloat(int idx) const
{
    const char_type* value = getAttributeValue(idx);
    if (!value)
        return 0.0f;
    // Unlike the lookup by name, this one parses with fast_atof_move and not std::atof, so a
    // change to number parsing has to cover both.
    float out = 0.0f;
    core::fast_atof_move(core::string2stringc(value).c_str(), out);
    return out;
}

template <class char_type, class super>
int CXMLReaderImpl<char_type, super>::getAttributeValueAsInt(const char_type* name) const
{
    // Integers go through the float reader. A float holds every whole number up to 16777216
    // exactly; beyond that, neighbouring values can fall together.
    return attributeText::asInt(getAttributeValueAsFloat(name));
}

template <class char_type, class super>
int CXMLReaderImpl<char_type, super>::getAttributeValueAsInt(int idx) const
{
    return attributeText::asInt(getAttributeValueAsFloat(idx));
}

} // namespace io
} // namespace vantry
