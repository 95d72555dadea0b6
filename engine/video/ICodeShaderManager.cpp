/*
 * Keeps the shader codes in a registry keyed by name and builds those names from up to three
 * pieces of text plus the configuration text. Because the configuration is part of the name,
 * initAdditionalConfig has to succeed before names are built if they are to carry it; a name built
 * earlier differs from one built later. Cleaning up goes through the shaders first and the codes
 * second.
 */
#include "engine/video/ICodeShaderManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/IVideoDriver.h"

#include <cstring>

namespace vantry {
namespace video {

ICodeShaderManager::~ICodeShaderManager()
{
    delete[] Config;
    Config = nullptr;
}

unsigned short ICodeShaderManager::removeUnusedShaders()
{
    // The shaders go first, since a code held only by a removed shader becomes unused in the same
    // pass.
    const unsigned short removed = IShaderManager::removeUnusedShaders();
    removeUnusedShaderCodes();
    return removed;
}

unsigned short ICodeShaderManager::removeUnusedShaderCodes() { return Codes.removeAll(false); }

unsigned short ICodeShaderManager::addShaderCode(const intrusive_ptr<IShaderCode>& code)
{
    return Codes.insert(code->getName().c_str(), code, false);
}

intrusive_ptr<IShaderCode> ICodeShaderManager::getShaderCode(const char* name) const
{
    // 0xFFFF is the id for a name that is not registered.
    const unsigned short id = Codes.getId(name);
    return id == 0xFFFF ? nullptr : Codes.get(id);
}

void ICodeShaderManager::initAdditionalConfig(const char* fileName)
{
    // Shared by all managers and file names, so the warning appears once per run.
    static bool warnOnce = true;
    // 0xFFFFFFFF means not read yet. An empty file sets the length to 0, so it counts as read and
    // is not opened again.
    if (ConfigLength != 0xFFFFFFFF)
        return;
    io::IFileSystem* fs =
        Driver && Driver->getDevice() ? Driver->getDevice()->getFileSystem() : nullptr;
    io::IReadFile* file = fs ? fs->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        if (warnOnce) {
            os::Printer::logf(ELL_WARNING,
                              "%s not found; if you do not need one, create an empty one",
                              fileName);
            warnOnce = false;
        }
        return;
    }
    const s32 size = file->getSize();
    char* text = new char[size > 0 ? size_t(size) + 1 : 1];
    // Only the bytes actually read count: a short read must not leave garbage in the text.
    const s32 read = size > 0 ? file->read(text, u32(size)) : 0;
    file->drop();
    const u32 length = read > 0 ? u32(read) : 0;
    text[length] = 0;
    for (u32 i = 0; i < length; ++i)
        if (text[i] == '^')
            text[i] = '\n';
    delete[] Config;
    Config = text;
    ConfigLength = length;
}

char* ICodeShaderManager::makeShaderCodeName(const char* first, unsigned firstLen,
                                             const char* second, unsigned secondLen,
                                             const char* third, unsigned thirdLen,
                                             unsigned* outLen) const
{
    const bool excess = core::isProcessBufferHeapExcessEnabled();
    // Lets the process buffer fall back on the heap for long names; the caller's setting is put
    // back below, also when the allocation fails.
    core::setProcessBufferHeapExcessEnabled(true);
    // Without a configuration its length is still 0xFFFFFFFF, which must not enter the sum.
    const bool withConfig = Config != nullptr;
    const unsigned total = firstLen + secondLen + thirdLen + (withConfig ? ConfigLength : 0);
    char* name = static_cast<char*>(core::allocProcessBuffer(int(total + 1)));
    if (name) {
        char* p = name;
        std::memcpy(p, first, firstLen);
        p += firstLen;
        std::memcpy(p, second, secondLen);
        p += secondLen;
        std::memcpy(p, third, thirdLen);
        p += thirdLen;
        if (withConfig) {
            std::memcpy(p, Config, ConfigLength);
            p += ConfigLength;
        }
        *p = 0;
        // Excludes the closing zero, and is left untouched when the allocation failed.
        if (outLen)
            *outLen = total;
    }
    core::setProcessBufferHeapExcessEnabled(excess);
    return name;
}

char* ICodeShaderManager::makeShaderCodeName(const char* first, const char* second,
                                             const char* third, unsigned* outLen) const
{
    const char* s = second ? second : "";
    const char* t = third ? third : "";
    return makeShaderCodeName(first, unsigned(std::strlen(first)), s, unsigned(std::strlen(s)), t,
                              unsigned(std::strlen(t)), outLen);
}

} // namespace video
} // namespace vantry
