/*
 * Holds one stdio stream from construction to destruction, finding the base name once at the start
 * and turning stdio results into plain bool and s32 values.
 */
#include "engine/io/CFile.h"
#include "platform/DeviceServices.h"

#include <climits>

namespace vantry {
namespace io {

CFile::CFile(std::FILE* stream, const char* path, bool obfuscated)
    : Stream(stream), Name(path ? path : ""), Obfuscated(obfuscated)
{
    const std::size_t sep = Name.find_last_of("/\\");
    if (sep != core::stringc::npos) {
        // For "data/a.bin" sep is 4 and the base name starts at 5; without a separator the offset
        // stays 0.
        BaseNameOffset = sep + 1;
        platform::PrintInfo("fileName at CFile constructor: %s\n", getBaseName());
    }
}

CFile::~CFile()
{
    std::fclose(Stream);
}

bool CFile::seek(long finalPos, bool relative) const
{
    return std::fseek(Stream, finalPos, relative ? SEEK_CUR : SEEK_SET) == 0;
}

s32 CFile::tell() const
{
    const long pos = std::ftell(Stream);
    // A failed ftell gives -1, which is reported as 0.
    return pos < 0 ? 0 : (pos > INT_MAX ? INT_MAX : s32(pos));
}

} // namespace io
} // namespace vantry
