// slim: the online client's small XML model, enough to read the web service's RSS feeds: a text
// in memory parsed into element and comment nodes with attributes, lookups by name, and writing
// a tree back as indented text. It is lax on purpose: no entity decoding, element text kept raw,
// closing tags not matched against their elements. Feeds come from outside, so nesting deeper
// than MaxDepth is refused rather than followed, and a text stops being read after MaxNodes
// nodes (a feed of a hundred thousand elements would hold its frame for a quarter of a second).
// Main thread only.
#pragma once

#include <istream>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace slim {

enum NodeType { DOCUMENT = 0, ELEMENT = 1, COMMENT = 2 };
enum Encode { ANSI = 0, UTF_8 = 1, UTF_16 = 2 };

class XmlBase
{
public:
    const std::string& getName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    void setName(const std::string& name) { m_name = name; }
    void setValue(const std::string& value) { m_value = value; }

protected:
    std::string m_name;
    std::string m_value;
};

class XmlAttribute : public XmlBase
{
};

class XmlNode : public XmlBase
{
public:
    typedef std::list<std::unique_ptr<XmlNode>>::const_iterator iterator;
    // Nodes nested deeper than this are not read from a text.
    static constexpr int MaxDepth = 256;

    XmlNode(NodeType type, XmlNode* parent) : m_type(type), m_parent(parent) {}
    virtual ~XmlNode() = default;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    NodeType getType() const { return m_type; }
    XmlNode* getParent() const { return m_parent; }
    // Element or comment only; null for another type.
    XmlNode* addChild(const char* name, NodeType type);
    XmlAttribute* addAttribute(const char* name, const char* value);
    XmlNode* findChild(const char* name) const;
    XmlNode* findFirstChild(const char* name, iterator& it) const;
    XmlNode* findNextChild(const char* name, iterator& it) const;
    XmlAttribute* findAttribute(const char* name) const;
    const std::list<std::unique_ptr<XmlNode>>& getChildren() const { return m_children; }
    const std::vector<std::unique_ptr<XmlAttribute>>& getAttributes() const { return m_attributes; }
    bool hasChild() const { return !m_children.empty(); }
    void clearChild() { m_children.clear(); }
    void clearAttribute() { m_attributes.clear(); }

    void writeNode(std::string& out, int depth) const;
    void writeChildNodes(std::string& out, int depth) const;

private:
    NodeType m_type;
    std::vector<std::unique_ptr<XmlAttribute>> m_attributes;
    XmlNode* m_parent;
    std::list<std::unique_ptr<XmlNode>> m_children;
};

class XmlDocument : public XmlNode
{
public:
    // Elements and comments one text may add; parse stops there and returns false.
    static constexpr int MaxNodes = 2048;

    XmlDocument() : XmlNode(DOCUMENT, nullptr) {}

    bool loadFromMemory(const char* text, unsigned int length);
    bool loadFromFile(const char*) { return false; }
    bool loadFromStream(std::istream&) { return false; }
    bool save(const char*, Encode) { return true; }

    bool parse(const char* text, unsigned int length);
    // Whether the last parse ended at MaxNodes rather than at a fault of the text: what was
    // read up to there is well formed, only cut short.
    bool stoppedAtNodeBound() const { return m_stoppedAtNodeBound; }
    static void parseLabel(XmlNode* node, const char* label, unsigned int length);
    static bool findLabel(const char*& cursor, unsigned int remaining, const char*& label, unsigned int& length);

private:
    bool m_stoppedAtNodeBound = false;
};

unsigned int utf8toutf16(const char* in, unsigned int inLength, wchar_t* out, unsigned int outCapacity);
unsigned int utf16toutf8(const wchar_t* in, unsigned int inLength, char* out, unsigned int outCapacity);
bool detectUtf8(const char* text, unsigned int length);

} // namespace slim
