// CXMLWriter: the engine's XML writer (see IXMLWriter). Holds a reference to its file (which may
// be null: then every operation does nothing). A write the file does not take whole is
// remembered and answered by hasWriteFailed().
#pragma once

#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"

namespace vantry {
namespace io {

class CXMLWriter : public IXMLWriter
{
public:
    explicit CXMLWriter(IWriteFile* file);
    ~CXMLWriter() override;

    void writeXMLHeader() override;
    void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                      const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                      const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                      const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                      const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                      const wchar_t* attr5Value = nullptr) override;
    void writeElement(const wchar_t* name, bool empty, const stringw_array& names,
                      const stringw_array& values) override;
    void writeComment(const wchar_t* comment) override;
    void writeClosingTag(const wchar_t* name) override;
    void writeText(const wchar_t* text) override;
    void writeLineBreak() override;

    bool hasWriteFailed() const override { return WriteFailed; }

private:
    void put(const wchar_t* text, std::size_t length);
    void put(const wchar_t* text);
    void writeStart(const wchar_t* name);
    void writeAttribute(const wchar_t* name, const wchar_t* value);
    void writeEnd(bool empty);
    void writeTabs();

    IWriteFile* File = nullptr;
    int Tabs = 0;
    bool TextWrittenLast = false;
    bool WriteFailed = false;
};

IXMLWriter* createXMLWriter(IWriteFile* file);

} // namespace io
} // namespace vantry
