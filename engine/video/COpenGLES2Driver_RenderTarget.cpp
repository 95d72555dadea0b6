// The GL driver's off-screen render targets (framebuffer objects built lazily from their
// attachments, with the attachment rules in the base) and render buffers (renderbuffer objects
// made when first attached). After a context loss every target and render buffer is rebuilt at
// its next use: each keeps the driver's resume generation it was built in.
#include "engine/core/os.h"
#include "engine/video/COpenGLES2Driver.h"

#include <algorithm>

namespace vantry {
namespace video {

// Keeps a target's list of attachments apart from the GL framebuffer made from it. Attaching goes
// through attachBuffer or attachTexture into one private-style setTarget that checks size and
// format, and a change only marks the target dirty. Later bind sets the viewport, asks
// needsBuilding, lets build attach the objects if needed and turns on the mirrored drawing that
// off-screen targets use. Render buffers get their storage when compileAttachment asks for their
// name. The flag below is shared by the targets and is cleared by the first one that checks it.
bool bResumingFromInterrupt = false;

namespace {

// Render buffers and depth or stencil textures are refused without this feature, and unbind then
// copies the screen into the colour texture instead.
const E_VIDEO_DRIVER_FEATURE FramebufferObjects = E_VIDEO_DRIVER_FEATURE(11);

// Null stands for every status not listed, a complete framebuffer among them, and build then logs
// nothing.
const char* statusMessage(GLenum status)
{
    switch (status) {
    case 0x8CD6: return "Some attachments are incomplete";
    case 0x8CD7: return "Some attachments are missing";
    case 0x8CD9: return "Dimensions are not the same";
    case 0x8CDA: return "Some attachments formats are not legal";
    case 0x8CDB: return "Draw buffer is not set";
    case 0x8CDC: return "Read buffer is not set";
    case 0x8CDD: return "Framebuffer objects are not supported";
    default: return nullptr;
    }
}

} // namespace

// Render buffers -----------------------------------------------------------------------------

detail::GLES2Common::CRenderBuffer::CRenderBuffer(CCommonGLDriver* driver,
                                                  const core::dimension2d<int>& size,
                                                  E_PIXEL_FORMAT format)
    : CRenderBufferBase(driver, size, format)
{
    // The driver's list holds plain pointers and no references, so the destructor has to take this
    // one out again. No GL object is made yet; getGLName does that.
    gldriver()->getRenderBuffers().push_back(this);
}

detail::GLES2Common::CRenderBuffer::~CRenderBuffer()
{
    unbind();
    std::vector<IRenderBuffer*>& list = gldriver()->getRenderBuffers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void detail::GLES2Common::CRenderBuffer::unbind()
{
    // A name from an older generation must not be deleted: if this buffer was name 5 in generation
    // 1, name 5 in generation 2 may belong to another object. It is just forgotten.
    if (GLName && Generation == gldriver()->getResumeGeneration())
        gldriver()->gl().DeleteRenderbuffers(1, &GLName);
    // With the name at 0, a second call does nothing and the next getGLName makes a new object.
    GLName = 0;
}

// Creates the GL object on demand, so a call needs a current context. When it creates one, it also
// leaves that renderbuffer bound.
GLuint detail::GLES2Common::CRenderBuffer::getGLName()
{
    if (GLName && Generation != gldriver()->getResumeGeneration())
        GLName = 0; // died with the old context
    if (!GLName) {
        const detail::SGLFunctionTable& gl = gldriver()->gl();
        gl.GenRenderbuffers(1, &GLName);
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLName);
        gl.RenderbufferStorage(GL_RENDERBUFFER,
                               gldriver()->getPixelFormatDesc(Format).RenderBufferFormat,
                               Size.Width, Size.Height);
        // The generation is stored together with the new name; unbind and the check above compare
        // against it to tell a live name from a dead one.
        Generation = gldriver()->getResumeGeneration();
    }
    return GLName;
}

// Attachments --------------------------------------------------------------------------------

void CCommonGLDriverBase::CRenderTargetBase::SAttachment::release()
{
    Texture.reset();
    Buffer.reset();
    Kind = EK_NONE;
    Face = 0;
    Level = 0;
}

// Gives the attached object's address for identity checks only. An empty slot gives null, so two
// empty slots compare as equal and callers that care must test for empty as well.
const void* CCommonGLDriverBase::CRenderTargetBase::SAttachment::object() const
{
    return Kind == EK_TEXTURE ? static_cast<const void*>(Texture.get())
                              : static_cast<const void*>(Buffer.get());
}

E_PIXEL_FORMAT CCommonGLDriverBase::CRenderTargetBase::SAttachment::format() const
{
    if (Kind == EK_TEXTURE && Texture)
        return Texture->getPixelFormat();
    if (Kind == EK_RENDER_BUFFER && Buffer)
        return static_cast<const CRenderBufferBase*>(Buffer.get())->getPixelFormat();
    // An empty slot reports the unknown format, so the checks for a packed partner in setTarget do
    // not trip over it.
    return EPF_UNKNOWN;
}

CCommonGLDriverBase::CRenderTargetBase::CRenderTargetBase(CCommonGLDriverBase* driver)
    : IMultipleRenderTarget(driver, core::dimension2d<int>(-1, -1))
{
}

CCommonGLDriverBase::CRenderTargetBase::~CRenderTargetBase()
{
    // A packed depth-stencil object is referenced from both slots, so both have to be released
    // before this target lets go of it.
    Stencil.release();
    Depth.release();
    for (SAttachment& c : Colors)
        c.release();
}

void CCommonGLDriverBase::CRenderTargetBase::copyAttachment(SAttachment& to,
                                                            const SAttachment& from)
{
    // The two slots must be different ones: copying a slot onto itself would empty it here first.
    to.release();
    to = from;
}

// Chooses the slot for an attachment, checks it against those already there and returns it
// emptied, for the caller to fill in kind and object. Null means the attachment was refused.
CCommonGLDriverBase::CRenderTargetBase::SAttachment*
CCommonGLDriverBase::CRenderTargetBase::setTarget(E_ATTACHMENT_TYPE type, E_PIXEL_FORMAT format,
                                                  const core::dimension2d<int>& size,
                                                  const void* object, unsigned int index)
{
    // The first attachment sets the size, and later ones must match it: after a 256 x 256 texture,
    // a 128 x 128 one is refused. Removing attachments does not reset the size.
    if (Size.Width == -1 && Size.Height == -1) {
        Size = size;
        setViewport(core::rect<int>(0, 0, size.Width, size.Height));
    } else if (!(Size == size)) {
        return nullptr;
    }
    // The addTarget overloads pass this index to mean the next free slot; the setTarget overloads
    // pass a real one, which replaces what is there.
    const bool append = index == 0xFFFFFFFF;
    SAttachment* slot = nullptr;
    switch (type) {
    case EAT_COLOR:
        if (!append) {
            // Replacing works only on slots in use: with two colour attachments, the indexes 0 and
            // 1 are accepted and 2 is not.
            if (index >= ColorCount) {
                os::Printer::log("color attachment index out of bounds", ELL_INFORMATION);
                return nullptr;
            }
            // A lone colour attachment may be replaced by one of another format, since no other
            // has to agree with it. From two on, the format must stay the common one.
            if (ColorCount > 1 && format != ColorFormat)
                return nullptr;
            ColorFormat = format;
            slot = &Colors[index];
        } else {
            if (ColorCount >= gldriver()->getMaxColorAttachments()) {
                os::Printer::log("Color attachment overflow!", ELL_WARNING);
                return nullptr;
            }
            if (ColorCount > 0 && format != ColorFormat)
                return nullptr;
            ColorFormat = format;
            slot = &Colors[ColorCount++];
        }
        break;
    case EAT_DEPTH:
        if (append && !Depth.empty()) {
            os::Printer::log("depth attachement already added", ELL_ERROR);
            return nullptr;
        }
        // A packed object may join a stencil slot in use only if that slot holds the same object,
        // so the two halves cannot come from different objects.
        if (format == EPF_DEPTH24_STENCIL8 && !Stencil.empty() && Stencil.object() != object) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added stencil attachment)", ELL_ERROR);
            return nullptr;
        }
        // A packed depth-stencil object fills both slots: its depth half cannot be replaced
        // by an object of another format.
        if (format != EPF_DEPTH24_STENCIL8 && Stencil.format() == EPF_DEPTH24_STENCIL8) {
            os::Printer::log("invalid depth attachment (does not match added packed depth stencil attachment)", ELL_ERROR);
            return nullptr;
        }
        slot = &Depth;
        break;
    case EAT_STENCIL:
        if (append && !Stencil.empty()) {
            os::Printer::log("depth attachement already added", ELL_ERROR);
            return nullptr;
        }
        // The mirror image of the depth case: a packed stencil must be the very object already in
        // the depth slot.
        if (format == EPF_DEPTH24_STENCIL8 && !Depth.empty() && Depth.object() != object) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added depth attachment)", ELL_ERROR);
            return nullptr;
        }
        if (format != EPF_DEPTH24_STENCIL8 && Depth.format() == EPF_DEPTH24_STENCIL8) {
            os::Printer::log("invalid stencil attachment (does not match added packed depth stencil attachment)", ELL_ERROR);
            return nullptr;
        }
        slot = &Stencil;
        break;
    case EAT_DEPTH_STENCIL:
        if (format != EPF_DEPTH24_STENCIL8) {
            os::Printer::log("invalid depth stencil pixel format", ELL_ERROR);
            return nullptr;
        }
        // Adding needs both slots empty. Replacing empties the stencil slot here and the depth
        // slot below; the caller fills depth and then copies it to stencil.
        if (!Depth.empty() || !Stencil.empty()) {
            if (append) {
                os::Printer::log("depth or stencil attachment already added", ELL_ERROR);
                return nullptr;
            }
            Stencil.release();
        }
        slot = &Depth;
        break;
    default:
        return nullptr;
    }
    // The old attachment is released only after the checks have passed, so a refused replacement
    // leaves it in place.
    slot->release();
    Dirty = 1;
    return slot;
}

bool CCommonGLDriverBase::CRenderTargetBase::attachBuffer(
    E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer, unsigned int index)
{
    if (!buffer || !gldriver()->queryFeature(FramebufferObjects))
        return false;
    CRenderBufferBase* b = static_cast<CRenderBufferBase*>(buffer.get());
    SAttachment* slot = setTarget(type, b->getPixelFormat(), b->getSize(), b, index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::EK_RENDER_BUFFER;
    slot->Buffer = buffer;
    // The copy must come after kind and buffer are set, or the stencil slot would receive the
    // emptied state.
    if (type == EAT_DEPTH_STENCIL)
        copyAttachment(Stencil, *slot);
    return true;
}

bool CCommonGLDriverBase::CRenderTargetBase::attachTexture(E_ATTACHMENT_TYPE type,
                                                           const intrusive_ptr<ITexture>& texture,
                                                           E_TEXTURE_CUBE_MAP_FACE face,
                                                           unsigned int level, unsigned int index)
{
    // Volume textures are refused; compileAttachment attaches only 2D textures and cube map faces.
    if (!texture || texture->getType() == ETT_3D)
        return false;
    // A colour texture is accepted even without framebuffer objects, because unbind can copy the
    // screen into it. Depth and stencil have no such fallback.
    if (type != EAT_COLOR && !gldriver()->queryFeature(FramebufferObjects))
        return false;
    const core::dimension2d<int> size(texture->getWidth(), texture->getHeight());
    SAttachment* slot = setTarget(type, texture->getPixelFormat(), size, texture.get(), index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::EK_TEXTURE;
    slot->Texture = texture;
    // Face and level are stored in one byte each, so both must stay below 256.
    slot->Face = u8(face);
    slot->Level = u8(level);
    if (type == EAT_DEPTH_STENCIL)
        copyAttachment(Stencil, *slot);
    return true;
}

bool CCommonGLDriverBase::CRenderTargetBase::addTarget(E_ATTACHMENT_TYPE type,
                                                       const intrusive_ptr<IRenderBuffer>& buffer)
{
    return attachBuffer(type, buffer, 0xFFFFFFFF);
}

bool CCommonGLDriverBase::CRenderTargetBase::addTarget(E_ATTACHMENT_TYPE type,
                                                       const intrusive_ptr<ITexture>& texture,
                                                       E_TEXTURE_CUBE_MAP_FACE face,
                                                       unsigned int level)
{
    return attachTexture(type, texture, face, level, 0xFFFFFFFF);
}

bool CCommonGLDriverBase::CRenderTargetBase::setTarget(E_ATTACHMENT_TYPE type,
                                                       const intrusive_ptr<IRenderBuffer>& buffer,
                                                       unsigned int index)
{
    return attachBuffer(type, buffer, index);
}

bool CCommonGLDriverBase::CRenderTargetBase::setTarget(E_ATTACHMENT_TYPE type,
                                                       const intrusive_ptr<ITexture>& texture,
                                                       E_TEXTURE_CUBE_MAP_FACE face,
                                                       unsigned int level, unsigned int index)
{
    return attachTexture(type, texture, face, level, index);
}

unsigned int CCommonGLDriverBase::CRenderTargetBase::getTargetCount(E_ATTACHMENT_TYPE type) const
{
    switch (type) {
    case EAT_COLOR: return ColorCount;
    case EAT_DEPTH: return Depth.empty() ? 0 : 1;
    case EAT_STENCIL: return Stencil.empty() ? 0 : 1;
    case EAT_DEPTH_STENCIL:
        // The test for empty is needed because two empty slots also give equal, null objects. A
        // packed object counts as one here, and also as one when depth or stencil is asked for
        // alone.
        return !Depth.empty() && Depth.object() == Stencil.object() ? 1 : 0;
    default: return 0;
    }
}

bool CCommonGLDriverBase::CRenderTargetBase::removeTarget(E_ATTACHMENT_TYPE type,
                                                          unsigned int index)
{
    switch (type) {
    case EAT_COLOR:
        if (index >= ColorCount)
            return false;
        // The remaining colour attachments close up behind the removed one.
        for (unsigned int i = index; i + 1 < ColorCount; ++i)
            Colors[i] = Colors[i + 1];
        // With three attachments and index 0 removed, slots 1 and 2 have moved to 0 and 1; slot 2
        // still holds a duplicate, which is released here as the count drops to 2. Indexes above
        // the removed one therefore shift down by one.
        Colors[--ColorCount].release();
        break;
    case EAT_DEPTH: Depth.release(); break;
    case EAT_STENCIL: Stencil.release(); break;
    case EAT_DEPTH_STENCIL:
        // Depth and stencil from different objects are not a packed pair and must be removed one
        // by one.
        if (Depth.object() != Stencil.object())
            return false;
        Depth.release();
        Stencil.release();
        break;
    default:
        // A type that names no attachment removes nothing: false, as for a colour index past
        // the count, rather than a success that changed nothing.
        return false;
    }
    Dirty = 1;
    return true;
}

// Binding ------------------------------------------------------------------------------------

detail::GLES2Common::CRenderTarget::~CRenderTarget()
{
    // As with render buffers, a framebuffer name is deleted only in the context generation that
    // made it.
    if (GLName && Generation == gldriver()->getResumeGeneration())
        gldriver()->gl().DeleteFramebuffers(1, &GLName);
    GLName = 0;
}

// Tells whether bind must call build first. Although const, it clears the shared resume flag, so a
// call whose result is ignored would lose the rebuild.
bool detail::GLES2Common::CRenderTarget::needsBuilding() const
{
    // A target built before a context loss is rebuilt once, whichever target is bound first.
    // Textures were loaded again: the first target bound afterwards is rebuilt and takes the
    // flag, whatever else makes it rebuild.
    const bool resumed = bResumingFromInterrupt;
    bResumingFromInterrupt = false;
    if (resumed || Dirty || Generation != gldriver()->getResumeGeneration())
        return true;
    // Unused colour slots can be listed too: their kind is neither texture nor render buffer, so
    // the loop passes over them.
    const SAttachment* all[] = {&Colors[0], &Colors[1], &Colors[2], &Colors[3], &Depth, &Stencil};
    for (const SAttachment* a : all) {
        if (a->Kind == SAttachment::EK_TEXTURE &&
            !static_cast<detail::GLES2Common::CTexture*>(a->Texture.get())->getGLName())
            return true;
        // A render buffer whose GL object was deleted (clearRenderBuffers): the framebuffer
        // still names the dead object and must attach a new one.
        if (a->Kind == SAttachment::EK_RENDER_BUFFER &&
            !static_cast<const CRenderBufferBase*>(a->Buffer.get())->hasGLName())
            return true;
    }
    return false;
}

// Attaches one slot to the framebuffer bound at the moment, so build must bind its own before
// calling this.
void detail::GLES2Common::CRenderTarget::compileAttachment(GLenum point, const SAttachment& a) const
{
    const detail::SGLFunctionTable& gl = gldriver()->gl();
    if (a.Kind == SAttachment::EK_RENDER_BUFFER) {
        const GLuint name = static_cast<CRenderBuffer*>(a.Buffer.get())->getGLName();
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
        return;
    }
    if (a.Kind != SAttachment::EK_TEXTURE)
        return;
    ITexture* t = a.Texture.get();
    detail::GLES2Common::CTexture* gt = static_cast<detail::GLES2Common::CTexture*>(t);
    // The mask leaves out the flag with value 2: a texture that has a GL name and only that flag
    // set is attached as it is.
    if (!gt->getGLName() || (t->getDirtyFlags() & 0x1FFD)) {
        // The last unit is borrowed so that textures on lower units stay put: with 8 units it is
        // unit 7. The test for 0 keeps the unsigned subtraction from wrapping.
        const u32 last =
            gldriver()->getTextureUnitCount() ? gldriver()->getTextureUnitCount() - 1 : 0;
        gldriver()->setTexture(last, t, t->getType());
        // Attaching the name 0 would detach the point instead, so a texture still without a name
        // after setTexture is bound directly.
        if (!gt->getGLName())
            t->bind(false);
    }
    // The cube map face targets are consecutive GL values, so a face of 2 gives the positive Y
    // target.
    const GLenum target = t->getType() == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.Face
                                                       : GLenum(GL_TEXTURE_2D);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, point, target, gt->getGLName(), a.Level);
}

void detail::GLES2Common::CRenderTarget::build()
{
    const detail::SGLFunctionTable& gl = gldriver()->gl();
    if (GLName && Generation != gldriver()->getResumeGeneration())
        GLName = 0; // died with the old context
    if (!GLName)
        gl.GenFramebuffers(1, &GLName);
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLName);
    for (u8 i = 0; i < ColorCount; ++i)
        compileAttachment(GL_COLOR_ATTACHMENT0 + i, Colors[i]);
    if (!Depth.empty())
        compileAttachment(GL_DEPTH_ATTACHMENT, Depth);
    // A packed object is attached twice, once at the depth point and once here, as core GL ES 2
    // has no combined attachment point.
    if (!Stencil.empty())
        compileAttachment(GL_STENCIL_ATTACHMENT, Stencil);
    // An incomplete framebuffer is logged and the target still counts as built, so the message
    // comes once per build and not at every bind.
    if (const char* message = statusMessage(gl.CheckFramebufferStatus(GL_FRAMEBUFFER)))
        os::Printer::log(message, ELL_ERROR);
    Dirty = 0;
    Generation = gldriver()->getResumeGeneration();
    ++BuildCount;
}

void detail::GLES2Common::CRenderTarget::bind()
{
    // This must come before the framebuffer changes: setViewportImpl flushes first, so batched
    // drawing still lands in the target it was meant for.
    gldriver()->setViewportImpl(Viewport);
    if (gldriver()->queryFeature(FramebufferObjects)) {
        if (needsBuilding())
            build();
        // Needed when nothing was rebuilt; after build the framebuffer is already bound.
        gldriver()->gl().BindFramebuffer(GL_FRAMEBUFFER, GLName);
    }
    // Going from one off-screen target to another changes nothing here. The flip is undone when
    // the default framebuffer is bound.
    if (!gldriver()->getRenderTargetFlip()) {
        gldriver()->setRenderTargetFlip(true);
        const E_FACE_WINDING w = gldriver()->getStateCache().getFrontFace();
        // Mirroring Y reverses the winding of triangles on the target, so GL gets the opposite of
        // the cached front face. The cache keeps the unmirrored value, from which the default
        // framebuffer's bind restores GL.
        gldriver()->gl().FrontFace(FaceWindingMap[w == EFW_CCW ? EFW_CW : EFW_CCW]);
        // The same projection is set again because fixUpProjectionMatrix negates its Y terms while
        // the flip is on; the flag therefore has to be set before this call.
        gldriver()->setTransform(ETS_PROJECTION, gldriver()->getTransform(ETS_PROJECTION));
    }
}

void detail::GLES2Common::CRenderTarget::unbind()
{
    // With framebuffer objects the drawing went straight into the attachments, so there is nothing
    // to copy.
    if (gldriver()->queryFeature(FramebufferObjects))
        return;
    // Without framebuffer objects: render to the screen and copy into the texture.
    for (u8 i = 0; i < ColorCount; ++i) {
        if (Colors[i].Kind != SAttachment::EK_TEXTURE)
            continue;
        ITexture* t = Colors[i].Texture.get();
        const u32 last =
            gldriver()->getTextureUnitCount() ? gldriver()->getTextureUnitCount() - 1 : 0;
        gldriver()->setTexture(last, t, t->getType());
        // GL copies into the texture bound on the active unit, so the unit that was just given the
        // texture must be made active before the copy.
        gldriver()->setActiveTextureUnit(last);
        // Copies from the lower left corner of the framebuffer into level 0, over the texture's
        // full size.
        gldriver()->gl().CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, t->getWidth(),
                                           t->getHeight());
        // There is one screen image to copy, so only the first colour attachment that is a texture
        // receives it.
        break;
    }
}

} // namespace video
} // namespace vantry
