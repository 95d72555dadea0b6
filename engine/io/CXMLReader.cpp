// The two XML readers and their factories.
#include "engine/core/stringConversion.h"
#include "engine/io/CXMLReaderImpl.h"

namespace vantry {
namespace io {

namespace {

// The reader's bytes from one read file, held for the time of the load.
class CVantryXMLFileReadCallBack : public IFileReadCallBack
{
public:
    explicit CVantryXMLFileReadCallBack(IReadFile* file) : File(file) { File->grab(); }
    ~CVantryXMLFileReadCallBack() override { File->drop(); }
    int read(void* buffer, int sizeToRead) override
    {
        return sizeToRead > 0 ? File->read(buffer, u32(sizeToRead)) : 0;
    }
    int getSize() override { return File->getSize(); }

private:
    IReadFile* File;
};

} // namespace

template class CXMLReaderImpl<wchar_t, IReferenceCounted>;
template class CXMLReaderImpl<char, IReferenceCounted>;

IXMLReader* createIXMLReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    CVantryXMLFileReadCallBack callback(file);
    return new CXMLReaderImpl<wchar_t, IReferenceCounted>(&callback, EXTF_UTF32_LE);
}

IXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file)
{
    if (!file)
        return nullptr;
    CVantryXMLFileReadCallBack callback(file);
    return new CXMLReaderImpl<char, IReferenceCounted>(&callback, EXTF_UTF8);
}

} // namespace io
} // namespace vantry
