/*
 * Builds GL framebuffers from attached textures and render buffers, and switches the driver to
 * drawing into them. Attaching or removing an object only edits the slots and marks the target
 * dirty; the GL work waits for bind, which rebuilds when needsBuilding says so. GL names carry the
 * driver's resume generation, so a name from a lost context is forgotten instead of being deleted
 * or reused. Without framebuffer object support, bind leaves drawing on the current framebuffer
 * and unbind copies the result into the first colour texture.
 */
#include "engine/video/CGLRenderTarget.h"

#include "engine/core/os.h"
#include "engine/video/COpenGLES2Driver.h"

#include <algorithm>

namespace vantry {
namespace video {

namespace {

// Selects between the two ways of working: a framebuffer object per target, or drawing to the
// screen and copying afterwards.
const E_VIDEO_DRIVER_FEATURE FramebufferObjects = E_VIDEO_DRIVER_FEATURE(11);

// Turns a framebuffer status into log text. Null means nothing is logged, which covers a complete
// framebuffer and also any status not listed here.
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

CGLRenderBuffer::CGLRenderBuffer(detail::GLES2Common* driver, const core::dimension2d<int>& size,
                                 E_PIXEL_FORMAT format)
    : Driver(driver), Format(format), Size(size)
{
    // The driver's list holds plain pointers and does not keep the buffer alive, so the destructor
    // has to take this entry out again.
    Driver->getRenderBuffers().push_back(this);
}

// The driver is used here for both the GL call and the list, so it must outlive its render
// buffers.
CGLRenderBuffer::~CGLRenderBuffer()
{
    unbind();
    std::vector<IRenderBuffer*>& list = Driver->getRenderBuffers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Deletes the GL object but keeps format and size, so a later getGLName can create it afresh. A
// name from an earlier generation is just dropped: in the new context the same number may belong
// to another object.
void CGLRenderBuffer::unbind()
{
    if (GLName && Generation == Driver->getResumeGeneration())
        Driver->gl().DeleteRenderbuffers(1, &GLName);
    GLName = 0;
}

// Creates the GL object on first use, or again after a context loss, with storage in the driver's
// render buffer format for Format. When it creates one, it leaves that buffer bound to
// GL_RENDERBUFFER. The contents are undefined until drawn or cleared.
GLuint CGLRenderBuffer::getGLName()
{
    if (GLName && Generation != Driver->getResumeGeneration())
        GLName = 0; // died with the old context
    if (!GLName) {
        const detail::SGLFunctionTable& gl = Driver->gl();
        gl.GenRenderbuffers(1, &GLName);
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLName);
        gl.RenderbufferStorage(GL_RENDERBUFFER, Driver->getPixelFormatDesc(Format).RenderBufferFormat,
                               Size.Width, Size.Height);
        Generation = Driver->getResumeGeneration();
    }
    return GLName;
}

// Attachments --------------------------------------------------------------------------------

void CGLRenderTarget::SAttachment::release()
{
    Texture.reset();
    Buffer.reset();
    Kind = EK_NONE;
    Face = 0;
    Level = 0;
}

// An empty slot gives null, because release clears both pointers. The packed depth-stencil checks
// compare these addresses to tell whether two slots share one object.
const void* CGLRenderTarget::SAttachment::object() const
{
    return Kind == EK_TEXTURE ? static_cast<const void*>(Texture.get())
                              : static_cast<const void*>(Buffer.get());
}

// The size (-1, -1) marks a target without a size yet; slotFor replaces it with that of the first
// object offered.
CGLRenderTarget::CGLRenderTarget(detail::GLES2Common* driver)
    : IMultipleRenderTarget(driver, core::dimension2d<int>(-1, -1)), GLDriver(driver)
{
}

CGLRenderTarget::~CGLRenderTarget()
{
    // Framebuffer names follow the same generation rule as render buffers: delete only in the
    // context that made them.
    if (GLName && Generation == GLDriver->getResumeGeneration())
        GLDriver->gl().DeleteFramebuffers(1, &GLName);
    GLName = 0;
    Stencil.release();
    Depth.release();
    for (SAttachment& c : Colors)
        c.release();
}

// Applies the attachment rules and returns the emptied slot for the caller to fill, or null when
// refused. Index 0xFFFFFFFF means append; any other value replaces, and matters only for colour,
// since depth and stencil have one slot each.
CGLRenderTarget::SAttachment* CGLRenderTarget::slotFor(E_ATTACHMENT_TYPE type,
                                                       E_PIXEL_FORMAT format,
                                                       const core::dimension2d<int>& size,
                                                       const void* object, unsigned int index)
{
    // The viewport starts out covering the whole target. Once a size is set, each further object
    // must match it exactly.
    if (Size.Width == -1 && Size.Height == -1) {
        Size = size;
        setViewport(core::rect<int>(0, 0, size.Width, size.Height));
    } else if (!(Size == size)) {
        return nullptr;
    }
    const bool append = index == 0xFFFFFFFF;
    SAttachment* slot = nullptr;
    switch (type) {
    case EAT_COLOR:
        if (!append) {
            if (index >= ColorCount) {
                os::Printer::log("color attachment index out of bounds", ELL_INFORMATION);
                return nullptr;
            }
            // A lone colour attachment may be replaced by one of another format, which then
            // becomes ColorFormat. With two or more, the new one must keep the common format.
            if (ColorCount > 1 && format != ColorFormat)
                return nullptr;
            ColorFormat = format;
            slot = &Colors[index];
        } else {
            if (ColorCount >= GLDriver->getMaxColorAttachments()) {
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
        // A packed format in the depth slot is accepted beside a filled stencil slot only if both
        // refer to the same object. The stencil case below mirrors this.
        if (format == EPF_DEPTH24_STENCIL8 && !Stencil.empty() && Stencil.object() != object) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added stencil attachment)", ELL_ERROR);
            return nullptr;
        }
        slot = &Depth;
        break;
    case EAT_STENCIL:
        if (append && !Stencil.empty()) {
            os::Printer::log("depth attachement already added", ELL_ERROR);
            return nullptr;
        }
        if (format == EPF_DEPTH24_STENCIL8 && !Depth.empty() && Depth.object() != object) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added depth attachment)", ELL_ERROR);
            return nullptr;
        }
        slot = &Stencil;
        break;
    case EAT_DEPTH_STENCIL:
        if (format != EPF_DEPTH24_STENCIL8) {
            os::Printer::log("invalid depth stencil pixel format", ELL_ERROR);
            return nullptr;
        }
        // Appending needs both slots free, while replacing clears both: stencil here, depth by the
        // common release below.
        if (!Depth.empty() || !Stencil.empty()) {
            if (append) {
                os::Printer::log("depth or stencil attachment already added", ELL_ERROR);
                return nullptr;
            }
            Stencil.release();
        }
        // Only the depth slot is returned; attachBuffer and attachTexture then copy it to the
        // stencil slot so that both share the object.
        slot = &Depth;
        break;
    default:
        return nullptr;
    }
    slot->release();
    Dirty = 1;
    return slot;
}

// The buffer must be a CGLRenderBuffer, as the cast is unchecked. Refused outright without
// framebuffer objects, since the copy in unbind can fill textures only.
bool CGLRenderTarget::attachBuffer(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                                   unsigned int index)
{
    if (!buffer || !GLDriver->queryFeature(FramebufferObjects))
        return false;
    CGLRenderBuffer* b = static_cast<CGLRenderBuffer*>(buffer.get());
    SAttachment* slot = slotFor(type, b->getPixelFormat(), b->getSize(), b, index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::EK_RENDER_BUFFER;
    slot->Buffer = buffer;
    if (type == EAT_DEPTH_STENCIL) {
        Stencil.release();
        Stencil = *slot;
    }
    return true;
}

// 3D textures are refused. Without framebuffer objects a colour texture is still accepted, because
// unbind can copy the screen into it; depth and stencil have no such fallback.
bool CGLRenderTarget::attachTexture(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                                    E_TEXTURE_CUBE_MAP_FACE face, unsigned int level,
                                    unsigned int index)
{
    if (!texture || texture->getType() == ETT_3D)
        return false;
    if (type != EAT_COLOR && !GLDriver->queryFeature(FramebufferObjects))
        return false;
    const core::dimension2d<int> size(texture->getWidth(), texture->getHeight());
    SAttachment* slot = slotFor(type, texture->getPixelFormat(), size, texture.get(), index);
    if (!slot)
        return false;
    slot->Kind = SAttachment::EK_TEXTURE;
    slot->Texture = texture;
    slot->Face = u8(face);
    slot->Level = u8(level);
    if (type == EAT_DEPTH_STENCIL) {
        Stencil.release();
        Stencil = *slot;
    }
    return true;
}

bool CGLRenderTarget::addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer)
{
    return attachBuffer(type, buffer, 0xFFFFFFFF);
}

bool CGLRenderTarget::addTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                                E_TEXTURE_CUBE_MAP_FACE face, unsigned int level)
{
    return attachTexture(type, texture, face, level, 0xFFFFFFFF);
}

bool CGLRenderTarget::setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<IRenderBuffer>& buffer,
                                unsigned int index)
{
    return attachBuffer(type, buffer, index);
}

bool CGLRenderTarget::setTarget(E_ATTACHMENT_TYPE type, const intrusive_ptr<ITexture>& texture,
                                E_TEXTURE_CUBE_MAP_FACE face, unsigned int level,
                                unsigned int index)
{
    return attachTexture(type, texture, face, level, index);
}

// A packed object counts as one depth-stencil target, and also as one depth and one stencil target
// when asked for those types. The test for an empty depth slot is needed because two empty slots
// also compare equal, both being null.
unsigned int CGLRenderTarget::getTargetCount(E_ATTACHMENT_TYPE type) const
{
    switch (type) {
    case EAT_COLOR: return ColorCount;
    case EAT_DEPTH: return Depth.empty() ? 0 : 1;
    case EAT_STENCIL: return Stencil.empty() ? 0 : 1;
    case EAT_DEPTH_STENCIL:
        return !Depth.empty() && Depth.object() == Stencil.object() ? 1 : 0;
    default: return 0;
    }
}

// The index applies to colour only. Removing depth or stencil from an empty slot still succeeds
// and marks the target dirty.
bool CGLRenderTarget::removeTarget(E_ATTACHMENT_TYPE type, unsigned int index)
{
    switch (type) {
    case EAT_COLOR:
        if (index >= ColorCount)
            return false;
        // The remaining colour attachments close up behind the removed one.
        for (unsigned int i = index; i + 1 < ColorCount; ++i)
            Colors[i] = Colors[i + 1];
        // After closing up, the last slot duplicates its neighbour, so it is released to drop the
        // extra reference. With three colours and index 0, slots 1 and 2 move to 0 and 1, the
        // count becomes 2 and slot 2 is released.
        Colors[--ColorCount].release();
        break;
    case EAT_DEPTH: Depth.release(); break;
    case EAT_STENCIL: Stencil.release(); break;
    case EAT_DEPTH_STENCIL:
        if (Depth.object() != Stencil.object())
            return false;
        Depth.release();
        Stencil.release();
        break;
    default: return false;
    }
    Dirty = 1;
    return true;
}

// Binding ------------------------------------------------------------------------------------

bool CGLRenderTarget::needsBuilding() const
{
    // A target built before a context loss is rebuilt once, whichever target is bound first.
    if (Dirty || Generation != GLDriver->getResumeGeneration())
        return true;
    // A texture may lose its GL name, or not have one yet, without the target being marked dirty,
    // so each slot is checked. Unused colour slots are EK_NONE and are skipped.
    const SAttachment* all[] = {&Colors[0], &Colors[1], &Colors[2], &Colors[3], &Depth, &Stencil};
    for (const SAttachment* a : all) {
        if (a->Kind == SAttachment::EK_TEXTURE &&
            !static_cast<detail::GLES2Common::CTexture*>(a->Texture.get())->getGLName())
            return true;
    }
    return false;
}

// Attaches one slot to the framebuffer currently bound, so build must bind its own first. An empty
// slot does nothing.
void CGLRenderTarget::compileAttachment(GLenum point, const SAttachment& a) const
{
    const detail::SGLFunctionTable& gl = GLDriver->gl();
    if (a.Kind == SAttachment::EK_RENDER_BUFFER) {
        const GLuint name = static_cast<CGLRenderBuffer*>(a.Buffer.get())->getGLName();
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
        return;
    }
    if (a.Kind != SAttachment::EK_TEXTURE)
        return;
    ITexture* t = a.Texture.get();
    detail::GLES2Common::CTexture* gt = static_cast<detail::GLES2Common::CTexture*>(t);
    // The texture needs a GL object before it can be attached. Giving it to the driver on the last
    // unit (7 of 8, or 0 when the count is 0) leaves the lower units' bindings alone; if it still
    // has no name, it is bound directly. The mask tests bits 0 to 12 except bit 1, so that flag
    // alone does not cause this.
    if (!gt->getGLName() || (t->getDirtyFlags() & 0x1FFD)) {
        const u32 last = GLDriver->getTextureUnitCount() ? GLDriver->getTextureUnitCount() - 1 : 0;
        GLDriver->setTexture(last, t, t->getType());
        if (!gt->getGLName())
            t->bind(false);
    }
    // GL numbers the six cube faces consecutively from positive X, so the face index is simply
    // added.
    const GLenum target = t->getType() == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.Face
                                                       : GLenum(GL_TEXTURE_2D);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, point, target, gt->getGLName(), a.Level);
}

// Creates the framebuffer if needed, attaches the filled slots and leaves it bound. An incomplete
// framebuffer is logged but still counts as built, so the message is not repeated on every bind.
void CGLRenderTarget::build()
{
    const detail::SGLFunctionTable& gl = GLDriver->gl();
    if (GLName && Generation != GLDriver->getResumeGeneration())
        GLName = 0; // died with the old context
    if (!GLName)
        gl.GenFramebuffers(1, &GLName);
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLName);
    for (u8 i = 0; i < ColorCount; ++i)
        compileAttachment(GL_COLOR_ATTACHMENT0 + i, Colors[i]);
    if (!Depth.empty())
        compileAttachment(GL_DEPTH_ATTACHMENT, Depth);
    if (!Stencil.empty())
        compileAttachment(GL_STENCIL_ATTACHMENT, Stencil);
    if (const char* message = statusMessage(gl.CheckFramebufferStatus(GL_FRAMEBUFFER)))
        os::Printer::log(message, ELL_ERROR);
    Dirty = 0;
    Generation = GLDriver->getResumeGeneration();
    ++BuildCount;
}

// Makes this target the destination of drawing, building it first when its slots or the context
// have changed.
void CGLRenderTarget::bind()
{
    GLDriver->setViewportImpl(Viewport);
    if (GLDriver->queryFeature(FramebufferObjects)) {
        if (needsBuilding())
            build();
        GLDriver->gl().BindFramebuffer(GL_FRAMEBUFFER, GLName);
    }
    // Drawing to a target is flipped, which reverses the winding of triangles, so GL gets the
    // opposite of the shadow's front face: EFW_CCW there sends EFW_CW. The shadow keeps the
    // caller's value. The projection is given again unchanged, after the flag is set, so that the
    // driver handles it with the flip on.
    if (!GLDriver->getRenderTargetFlip()) {
        GLDriver->setRenderTargetFlip(true);
        const E_FACE_WINDING w = GLDriver->getStateCache().getFrontFace();
        GLDriver->gl().FrontFace(FaceWindingMap[w == EFW_CCW ? EFW_CW : EFW_CCW]);
        GLDriver->setTransform(ETS_PROJECTION, GLDriver->getTransform(ETS_PROJECTION));
    }
}

// With framebuffer objects the drawing is already in the attachments, so nothing is done and the
// framebuffer stays bound. The flip set by bind is left on in either case.
void CGLRenderTarget::unbind()
{
    if (GLDriver->queryFeature(FramebufferObjects))
        return;
    // Without framebuffer objects: render to the screen and copy into the texture.
    for (u8 i = 0; i < ColorCount; ++i) {
        if (Colors[i].Kind != SAttachment::EK_TEXTURE)
            continue;
        ITexture* t = Colors[i].Texture.get();
        const u32 last = GLDriver->getTextureUnitCount() ? GLDriver->getTextureUnitCount() - 1 : 0;
        GLDriver->setTexture(last, t, t->getType());
        // The copy writes to the texture on the active unit, so the unit is selected first. It
        // reads from the framebuffer's lower-left corner, over the texture's width and height,
        // into level 0.
        GLDriver->setActiveTextureUnit(last);
        GLDriver->gl().CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, t->getWidth(), t->getHeight());
        // Only the first colour texture receives the picture; further ones are left as they were.
        break;
    }
}

} // namespace video
} // namespace vantry
