#include "engine/video/CGLSLShaderManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/COpenGLES2Driver.h"

namespace vantry {
namespace video {

CProgrammableGLDriver<CGLSLShaderHandler>* CGLSLShaderManager::gldriver() const
{
    return static_cast<CProgrammableGLDriver<CGLSLShaderHandler>*>(getVideoDriver());
}

intrusive_ptr<IShader> CGLSLShaderManager::createEmptyShader(const char*)
{
    intrusive_ptr<CGLSLShader> shader(new CGLSLShader(gldriver()));
    shader->setID(getNextId());
    return shader;
}

intrusive_ptr<CGLSLShaderCode> CGLSLShaderManager::createShaderCodeFromText(const char* codeName,
                                                                            const char* text,
                                                                            E_SHADER_TYPE type,
                                                                            const char* defines,
                                                                            const char* configText)
{
    if (!text)
        return nullptr;
    const IVideoDriver* driver = gldriver();
    // The option bits are read now: a code compiled before an option changes keeps its text.
    const char* const sources[] = {
        driver->getOption(EDO_SHADER_HIGHP) ? "#define VANTRY_USE_HIGHP\n" : "",
        driver->getOption(EDO_SHADER_BIAS) ? "#define VANTRY_USE_BIAS\n" : "",
        driver->getOption(EDO_SHADER_FORCE_BIAS) ? "#define VANTRY_FORCE_USE_BIAS\n" : "",
        "#define VANTRY_OPENGLES_2\n",
        configText ? configText : "",
        defines ? defines : "",
        "\n",
        text,
        nullptr};
    intrusive_ptr<CGLSLShaderCode> code(
        new CGLSLShaderCode(codeName, sources, type, gldriver(), true));
    if (!code->isCompiled())
        return nullptr; // the compile error was logged
    return code;
}

intrusive_ptr<CGLSLShaderCode> CGLSLShaderManager::createShaderCode(const char* fileName,
                                                                   E_SHADER_TYPE type,
                                                                   const char* defines,
                                                                   io::IReadFile* file)
{
    const char* name = fileName ? fileName : "";
    // Read at most once; while the file is missing it is tried again on every call.
    if (getAdditionalConfigLength() == 0xFFFFFFFF)
        initAdditionalConfig("glsl.config");
    // The code's name carries the definitions and the configuration text, so that one file
    // built with other definitions or under another configuration gives another code.
    char* codeName = makeShaderCodeName(name, nullptr, defines, nullptr);
    if (!codeName)
        return nullptr;
    intrusive_ptr<CGLSLShaderCode> code(
        static_cast<CGLSLShaderCode*>(getShaderCode(codeName).get()));
    if (code) {
        core::releaseProcessBuffer(codeName);
        return code;
    }
    io::IReadFile* opened = nullptr;
    if (!file) {
        IDevice* device = gldriver()->getDevice();
        io::IFileSystem* fs = device ? device->getFileSystem() : nullptr;
        opened = fs ? fs->createAndOpenFile(name) : nullptr;
        file = opened;
    }
    if (!file) {
        core::releaseProcessBuffer(codeName);
        return nullptr; // a missing source is no error here
    }
    const s32 size = file->getSize();
    char* text = size >= 0 ? static_cast<char*>(core::allocProcessBuffer(size + 1)) : nullptr;
    const s32 read = text ? file->read(text, u32(size)) : -1;
    if (read < size || !text) {
        os::Printer::logf(ELL_ERROR, "error reading %s", name);
    } else {
        text[size] = '\0';
        code = createShaderCodeFromText(codeName, text, type, defines, getAdditionalConfig());
    }
    if (opened)
        opened->drop();
    // Released in the reverse order of taking.
    if (text)
        core::releaseProcessBuffer(text);
    core::releaseProcessBuffer(codeName);
    return code;
}

intrusive_ptr<CGLSLShader> CGLSLShaderManager::createShader(
    const char* name, const char* vertexFile, const char* vertexDefines, const char* fragmentFile,
    const char* fragmentDefines, io::IReadFile* vertexSource, io::IReadFile* fragmentSource)
{
    const unsigned short id = getId(name);
    if (id != 0xFFFF && isLive(id))
        return intrusive_ptr<CGLSLShader>(static_cast<CGLSLShader*>(get(id).get()));
    // Both codes are made even when the first fails, so that each one's compile errors reach
    // the log in one try; a lone code is dropped.
    intrusive_ptr<CGLSLShaderCode> vertex =
        createShaderCode(vertexFile, EGSCT_VERTEX, vertexDefines, vertexSource);
    intrusive_ptr<CGLSLShaderCode> fragment =
        createShaderCode(fragmentFile, EGSCT_FRAGMENT, fragmentDefines, fragmentSource);
    if (!vertex || !fragment)
        return nullptr;
    return createShaderInternal(name, vertex, fragment);
}

intrusive_ptr<CGLSLShader> CGLSLShaderManager::createShader(
    const char* name, const intrusive_ptr<CGLSLShaderCode>& vertex,
    const intrusive_ptr<CGLSLShaderCode>& fragment)
{
    const unsigned short id = getId(name);
    if (id != 0xFFFF && isLive(id))
        return intrusive_ptr<CGLSLShader>(static_cast<CGLSLShader*>(get(id).get()));
    if (!vertex || !fragment)
        return nullptr;
    return createShaderInternal(name, vertex, fragment);
}

intrusive_ptr<CGLSLShader> CGLSLShaderManager::createShaderInternal(
    const char* name, const intrusive_ptr<CGLSLShaderCode>& vertex,
    const intrusive_ptr<CGLSLShaderCode>& fragment)
{
    const unsigned short id = getNextId();
    intrusive_ptr<CGLSLShader> shader(
        new CGLSLShader(id, name, vertex, fragment, gldriver(), true));
    if (shader->getID() == 0xFFFF || !shader->isValid())
        return nullptr;
    addShader(shader);
    return shader;
}

} // namespace video
} // namespace vantry
