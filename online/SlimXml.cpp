/*
 * Turns feed text into a tree of element and comment nodes, finds nodes by name, writes a tree
 * back as text and converts between UTF-8 and wide characters. loadFromMemory empties the document
 * and hands the text to parse, which asks findLabel for one label after another and lets
 * parseLabel fill each new element. A node owns its children and attributes and points back to its
 * parent, which is how a closing label leads up again. When parse fails, the nodes read so far
 * stay in the document.
 */
#include "online/SlimXml.h"

#include <cstring>

namespace slim {

namespace {

const char* Find(const char* from, const char* end, const char* what)
{
    const size_t n = std::strlen(what);
    for (const char* p = from; p + n <= end; ++p)
        if (std::memcmp(p, what, n) == 0)
            return p;
    return nullptr;
}

const char* FindChar(const char* from, const char* end, char c)
{
    // memchr takes an unsigned size, so the range is checked first; an empty one gives null.
    return from < end ? static_cast<const char*>(std::memchr(from, c, size_t(end - from))) : nullptr;
}

} // namespace

XmlNode* XmlNode::addChild(const char* name, NodeType type)
{
    if (type != ELEMENT && type != COMMENT)
        return nullptr;
    // The list holds pointers, so the returned node keeps its address while siblings are added; it
    // lives until clearChild or the end of its parent.
    m_children.emplace_back(new XmlNode(type, this));
    if (name)
        m_children.back()->m_name = name;
    return m_children.back().get();
}

XmlAttribute* XmlNode::addAttribute(const char* name, const char* value)
{
    m_attributes.emplace_back(new XmlAttribute());
    if (name)
        m_attributes.back()->setName(name);
    if (value)
        m_attributes.back()->setValue(value);
    return m_attributes.back().get();
}

XmlNode* XmlNode::findChild(const char* name) const
{
    iterator it;
    return findFirstChild(name, it);
}

// The iterator is left on the match, or at the end when there is none, and findNextChild goes on
// from there. It belongs to this node's list and is invalid after clearChild. A null name looks
// for an empty name.
XmlNode* XmlNode::findFirstChild(const char* name, iterator& it) const
{
    for (it = m_children.begin(); it != m_children.end(); ++it)
        if ((*it)->m_name == (name ? name : ""))
            return it->get();
    return nullptr;
}

XmlNode* XmlNode::findNextChild(const char* name, iterator& it) const
{
    // Keeps further calls after the last match at null; stepping past the end would be undefined.
    if (it == m_children.end())
        return nullptr;
    for (++it; it != m_children.end(); ++it)
        if ((*it)->m_name == (name ? name : ""))
            return it->get();
    return nullptr;
}

XmlAttribute* XmlNode::findAttribute(const char* name) const
{
    for (const auto& a : m_attributes)
        if (a->getName() == (name ? name : ""))
            return a.get();
    return nullptr;
}

void XmlNode::writeChildNodes(std::string& out, int depth) const
{
    for (const auto& child : m_children)
        child->writeNode(out, depth + 1);
}

// Depth is the number of tabs. A depth of -1 leaves out the node's own tag and writes its children
// at depth 0, which suits a document.
void XmlNode::writeNode(std::string& out, int depth) const
{
    if (depth < 0)
        return writeChildNodes(out, depth);
    out.append(size_t(depth), '\t');
    if (m_type == COMMENT) {
        out += "<!--" + m_name + "-->\r\n";
        return;
    }
    out += "<" + m_name;
    for (const auto& a : m_attributes)
        out += " " + a->getName() + "=\"" + a->getValue() + "\"";
    if (m_children.empty() && m_value.empty()) {
        out += "/>\r\n";
        return;
    }
    out += ">";
    if (!m_children.empty()) {
        out += "\r\n";
        writeChildNodes(out, depth);
        out.append(size_t(depth), '\t');
    } else {
        // Text stays on the tag's own line without padding: parse keeps white space as part of the
        // value, so an indented value would read back changed.
        out += m_value;
    }
    out += "</" + m_name + ">\r\n";
}

bool XmlDocument::loadFromMemory(const char* text, unsigned int length)
{
    clearChild();
    m_stoppedAtNodeBound = false;
    if (!text || length < 3)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    // A text starting with a UTF-16 or UTF-8 byte order mark is refused, which leaves the document
    // empty.
    if ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) ||
        (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF))
        return false;
    return parse(text, length);
}

// On success label and length give the text between the brackets and cursor stands behind the '>';
// on failure cursor does not move. For "<b>x" the label is "b", the length 1, and cursor is on the
// x.
bool XmlDocument::findLabel(const char*& cursor, unsigned int remaining, const char*& label, unsigned int& length)
{
    const char* end = cursor + remaining;
    const char* open = FindChar(cursor, end, '<');
    if (!open)
        return false;
    label = open + 1;
    // A comment runs to "-->" and not to the first '>', so it may hold tags. Its length takes in
    // the two closing dashes: "<!--ab-->" gives "!--ab--", 7 characters.
    if (end - label >= 7 && std::memcmp(label, "!--", 3) == 0) {
        const char* close = Find(open + 4, end, "-->");
        if (!close)
            return false;
        length = unsigned(close + 2 - label);
        cursor = close + 3;
        return true;
    }
    const char* close = FindChar(label, end, '>');
    if (!close || close == label)
        return false;
    length = unsigned(close - label);
    cursor = close + 1;
    return true;
}

void XmlDocument::parseLabel(XmlNode* node, const char* label, unsigned int length)
{
    const char* end = label + length;
    const char* p = label;
    while (p < end && *p != ' ' && *p != '/' && *p != '>')
        ++p;
    node->setName(std::string(label, p));
    if (p >= end || *p != ' ')
        return;
    while (p < end) {
        while (p < end && *p == ' ')
            ++p;
        const char* name = p;
        while (p < end && *p != '=' && *p != ' ' && *p != '/' && *p != '>')
            ++p;
        const std::string attributeName(name, p);
        const char* open = FindChar(p, end, '"');
        const char* close = open ? FindChar(open + 1, end, '"') : nullptr;
        // Also the normal way out after the last attribute: in 'img src="a" /' the second round
        // meets the slash, finds no further quote and returns.
        if (!close)
            return;
        node->addAttribute(attributeName.c_str(), std::string(open + 1, close).c_str());
        p = close + 1;
    }
}

// Here current is the innermost open element, depth its level, and previous the place just behind
// the last label. Nothing is cleared, so a direct call adds to the children already present.
bool XmlDocument::parse(const char* text, unsigned int length)
{
    XmlNode* current = this;
    int depth = 0;
    int nodes = 0;
    m_stoppedAtNodeBound = false;
    const char* end = text + length;
    const char* previous = text;
    while (previous < end) {
        const char* cursor = previous;
        const char* label = nullptr;
        unsigned int n = 0;
        if (!findLabel(cursor, unsigned(end - cursor), label, n))
            break;
        if (label[0] == '/') {
            // With no element open, the step to the parent would leave current null.
            if (depth == 0)
                return false;
            // Only an element without children takes text: in "<a>hi</a>" previous is on the h and
            // label - 1 on the '<', which gives "hi". A comment counts as a child too.
            if (current->getType() == ELEMENT && !current->hasChild())
                current->setValue(std::string(previous, label - 1));
            current = current->getParent();
            --depth;
        } else if (label[0] != '?' && ++nodes > MaxNodes) {
            // The 2049th node ends the parse before it is added; closing labels and labels
            // starting with '?' do not count.
            m_stoppedAtNodeBound = true;
            return false;
        } else if (label[0] == '!') {
            // The text lies behind 3 characters and before the last 2, so below 5 the range would
            // run backwards.
            if (n < 5)
                return false;
            current->addChild(std::string(label + 3, label + n - 2).c_str(), COMMENT);
        } else if (label[0] != '?') {
            XmlNode* element = current->addChild(nullptr, ELEMENT);
            parseLabel(element, label, n);
            if (label[n - 1] != '/') {
                // Feeds come from outside: a nesting this deep is refused, so that destroying or
                // writing the tree never runs out of stack.
                if (depth >= MaxDepth)
                    return false;
                ++depth;
                current = element;
            }
        }
        previous = cursor;
    }
    // Elements still open make the result false; a text without labels gives true and no nodes.
    return depth == 0;
}

// Returns the number of wide characters written and adds no terminator. C3 A9 becomes (0x03 << 6)
// | 0x29 = 0xE9; a continuation byte met on its own passes through as its own value.
unsigned int utf8toutf16(const char* in, unsigned int inLength, wchar_t* out, unsigned int outCapacity)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    unsigned int i = 0, n = 0;
    while (i < inLength && n < outCapacity) {
        const unsigned char b = s[i];
        if (b < 0x80 || (b & 0xC0) == 0x80) {
            out[n++] = wchar_t(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < inLength) {
            out[n++] = wchar_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < inLength) {
            out[n++] = wchar_t(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            // A lead byte of 0xF0 or above, or a sequence cut off by the end of the input, ends
            // the conversion; what was written before it still counts.
            break;
        }
    }
    return n;
}

unsigned int utf16toutf8(const wchar_t* in, unsigned int inLength, char* out, unsigned int outCapacity)
{
    unsigned int n = 0;
    for (unsigned int i = 0; i < inLength; ++i) {
        const unsigned c = unsigned(in[i]);
        const unsigned need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Stopping before a sequence that does not fit keeps the output from ending inside a
        // character. 0x20AC needs 3 bytes, E2 82 AC.
        if (n + need > outCapacity)
            break;
        if (need == 1) {
            out[n++] = char(c);
        } else if (need == 2) {
            out[n++] = char(0xC0 | (c >> 6));
            out[n++] = char(0x80 | (c & 0x3F));
        } else {
            out[n++] = char(0xE0 | ((c >> 12) & 0x1F));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        }
    }
    return n;
}

bool detectUtf8(const char* text, unsigned int length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned int i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        // The number of continuation bytes the lead byte asks for; 9 marks a byte that cannot
        // start a character.
        const unsigned more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
        // The last continuation byte must lie inside the text: C3 as the only byte gives 0 + 1 >=
        // 1 and fails. For a single-byte character the bound is one higher, so it passes at the
        // last position.
        if (more == 9 || i + more >= length + (more ? 0 : 1))
            return false;
        for (unsigned k = 1; k <= more; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

} // namespace slim
