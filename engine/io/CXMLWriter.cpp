/*
 * Writes XML to a file as 4-byte characters, piece by piece as the caller asks for them. Every
 * piece goes through put(), which records a failed write and carries on. Tabs, the count of open
 * elements, and TextWrittenLast together decide the indentation. Line breaks after the header come
 * only from the caller, and each non-empty element needs its own closing tag to keep Tabs right.
 */
#include "engine/io/CXMLWriter.h"

#include <cwchar>

namespace vantry {
namespace io {

namespace {

struct SEscape
{
    wchar_t Character;
    const wchar_t* Replacement;
};

// The zero entry ends the scan in writeText(). Apostrophes need no entry because attribute values
// are put in double quotes.
const SEscape XMLWSChar[] = {
    {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {0, nullptr}};

static_assert(sizeof(wchar_t) == 4, "the writer writes each character as 4 bytes");

} // namespace

CXMLWriter::CXMLWriter(IWriteFile* file) : File(file)
{
    // The writer holds its own reference, so the caller may drop the file while the writer lives.
    if (File)
        File->grab();
}

CXMLWriter::~CXMLWriter()
{
    if (File)
        File->drop();
}

// File must not be null here: the public methods check it first. A short count or an error sets
// WriteFailed, which is never reset.
void CXMLWriter::put(const wchar_t* text, std::size_t length)
{
    const u32 bytes = u32(length * sizeof(wchar_t));
    if (File->write(text, bytes) != s32(bytes))
        WriteFailed = true;
}

void CXMLWriter::put(const wchar_t* text)
{
    put(text, std::wcslen(text));
}

void CXMLWriter::writeXMLHeader()
{
    if (!File)
        return;
    const wchar_t mark = wchar_t(0xFEFF);
    put(&mark, 1);
    put(L"<?xml version=\"1.0\"?>");
    writeLineBreak();
    TextWrittenLast = false;
}

void CXMLWriter::writeTabs()
{
    for (int i = 0; i < Tabs; ++i)
        put(L"\t", 1);
}

void CXMLWriter::writeStart(const wchar_t* name)
{
    writeTabs();
    put(L"<", 1);
    put(name);
}

void CXMLWriter::writeAttribute(const wchar_t* name, const wchar_t* value)
{
    // A pair with a null half is skipped and later pairs are still written; an empty value gives
    // name="".
    if (!name || !value)
        return;
    put(L" ", 1);
    put(name);
    put(L"=\"", 2);
    writeText(value);
    put(L"\"", 1);
}

void CXMLWriter::writeEnd(bool empty)
{
    if (empty) {
        put(L" />", 3);
    } else {
        put(L">", 1);
        ++Tabs;
    }
    // Attribute values pass through writeText(), which sets this flag, so it is cleared once the
    // tag is complete.
    TextWrittenLast = false;
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const wchar_t* attr1Name,
                              const wchar_t* attr1Value, const wchar_t* attr2Name,
                              const wchar_t* attr2Value, const wchar_t* attr3Name,
                              const wchar_t* attr3Value, const wchar_t* attr4Name,
                              const wchar_t* attr4Value, const wchar_t* attr5Name,
                              const wchar_t* attr5Value)
{
    if (!File || !name)
        return;
    writeStart(name);
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    writeEnd(empty);
}

void CXMLWriter::writeElement(const wchar_t* name, bool empty, const stringw_array& names,
                              const stringw_array& values)
{
    if (!File || !name)
        return;
    writeStart(name);
    // The shorter list decides: three names and two values give two attributes.
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
        writeAttribute(names[i].c_str(), values[i].c_str());
    writeEnd(empty);
}

void CXMLWriter::writeComment(const wchar_t* comment)
{
    if (!File || !comment)
        return;
    put(L"<!--", 4);
    writeText(comment);
    put(L"-->", 3);
}

void CXMLWriter::writeClosingTag(const wchar_t* name)
{
    if (!File || !name)
        return;
    --Tabs;
    // Tabs written after text would become part of the element's content. With a child inside a
    // root, Tabs goes 2 to 1 at the child's closing tag, giving one tab, then 0 at the root's.
    if (Tabs > 0 && !TextWrittenLast)
        writeTabs();
    put(L"</", 2);
    put(name);
    put(L">", 1);
    File->flush();
    TextWrittenLast = false;
}

void CXMLWriter::writeText(const wchar_t* text)
{
    if (!File || !text)
        return;
    core::stringw escaped;
    // Input is taken as unescaped: a<b becomes a&lt;b, but &lt; becomes &amp;lt;.
    for (const wchar_t* c = text; *c; ++c) {
        const SEscape* e = XMLWSChar;
        while (e->Character && e->Character != *c)
            ++e;
        if (e->Character)
            escaped += e->Replacement;
        else
            escaped += *c;
    }
    put(escaped.c_str(), escaped.size());
    TextWrittenLast = true;
}

// TextWrittenLast stays as it is, so a closing tag after text and a break is still not indented.
void CXMLWriter::writeLineBreak()
{
    if (File)
        put(L"\n", 1);
}

IXMLWriter* createXMLWriter(IWriteFile* file)
{
    return new CXMLWriter(file);
}

} // namespace io
} // namespace vantry
