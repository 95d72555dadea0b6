// Texture data loading shared by the loaders of GPU-ready files (PVR, DDS, ATC): the file's
// chain of faces and levels goes into the texture's client copy, read whole, per face, or
// per face with the file's superfluous levels skipped, and is swapped, converted and flipped
// where the file's format or row order differs from the texture's.
#include "engine/video/IImageLoader.h"

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"

#include <memory>
#include <new>

namespace vantry {
namespace video {

namespace {

// Size of a dimension at a mip level, never below 1: 5 gives 2 at level 1, 1 at level 2 and still
// 1 at level 3. Levels from 32 up are caught first because shifting a 32-bit value that far is
// undefined.
u32 shifted(u32 v, u32 level)
{
    const u32 r = level < 32 ? v >> level : 0;
    return r ? r : 1;
}

// Counts the halvings until 1 is reached: 300 gives 8, and both 0 and 1 give 0.
u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// The state loadData and its strategy share. The strategy may replace Mapped while it works, and
// loadData looks at the final value to decide whether an unmap is still due.
struct SLoadInfo
{
    intrusive_ptr<ITexture> Texture;
    u8* Mapped = nullptr;
    // Holds the raw file data when it cannot be converted in place; null means that the file is
    // read straight into the mapped texture.
    u8* Scratch = nullptr;
    bool Convert = false;
    bool Swap = false;
    u8 Access = 4;
};

// One strategy of filling the texture; all share the level walk and the conversion of load.
class ITextureDataLoading
{
public:
    ITextureDataLoading(io::IReadFile* file, const IImageLoader::IDataInfo& info,
                        const STextureDesc& desc, SLoadInfo& load)
        : File(file), Info(info), Desc(desc), Load(load), Texture(*load.Texture),
          FileFormat(desc.PixelFormat < u32(EPF_UNKNOWN) ? E_PIXEL_FORMAT(desc.PixelFormat)
                                                          : EPF_UNKNOWN)
    {
    }
    virtual ~ITextureDataLoading() {}

    bool load();

protected:
    // Does the reading that comes before the level walk. False skips the walk, either because
    // nothing is left to convert or because of a failure; Error tells the two apart.
    virtual bool preprocess() = 0;
    // Points Source, SourcePitch and Target at one level of one face, reading it first where the
    // strategy has not done so yet.
    virtual bool process(u32 face, u8 level) = 0;

    // Reads size bytes into buffer; a short read is logged and fails.
    bool read(void* buffer, u32 size)
    {
        if (File->read(buffer, size) != s32(size)) {
            Error = true;
            os::Printer::logf(ELL_ERROR, "loading %s: read error", File->getFileName());
            return false;
        }
        // Swapping is done in place and in the file's format, so it has to come before any
        // conversion.
        if (Load.Swap)
            pixel_format::swapBytes(FileFormat, buffer, size, Info.isLittleEndian(), buffer);
        return true;
    }

    // Levels of one face in the file: its whole chain when it has mip levels.
    u32 getFileChainLevels() const
    {
        if (!Desc.HasMipmaps)
            return 1;
        // The largest dimension decides: 256 x 64 x 1 gives 1 + 8 = 9 levels.
        return 1 + std::max(floorLog2(Desc.Width),
                            std::max(floorLog2(Desc.Height), floorLog2(Desc.Depth)));
    }
    u64 getFileLevelSize(u32 level) const
    {
        // A pitch of 0 means the file states none, and the size then follows from the format and
        // the dimensions.
        const u32 pitch = Info.getFilePitch(u8(level));
        if (pitch)
            return u64(pitch) * shifted(u32(Texture.getHeight()), level) *
                   shifted(Texture.getDepth(), level);
        return pixel_format::computeMipmapSizeInBytes(FileFormat, Desc.Width, Desc.Height,
                                                      Desc.Depth, u8(level),
                                                      Desc.Layout == ETL_LINEAR_UNIFORM_PITCH);
    }
    u64 getFileFaceChainSize() const
    {
        u64 size = 0;
        for (u32 l = 0; l < getFileChainLevels(); ++l)
            size += getFileLevelSize(l);
        return size;
    }
    // Offset of a face's level within the file data.
    u64 getFileOffset(u32 face, u32 level) const
    {
        // With level sizes 64, 16 and 4 a face's chain takes 84 bytes, so level 1 of face 2 starts
        // at 2 x 84 + 64 = 232.
        u64 offset = face * getFileFaceChainSize();
        for (u32 l = 0; l < level; ++l)
            offset += getFileLevelSize(l);
        return offset;
    }
    void setFileSourcePitch(u32 level)
    {
        SourcePitch = Info.getFilePitch(u8(level));
        DerivedPitch = SourcePitch == 0;
        if (DerivedPitch)
            SourcePitch = pixel_format::computePitch(FileFormat, shifted(Desc.Width, level));
    }
    u32 getLoadedLevels() const
    {
        // The texture's own level count is the upper bound: a file chain of 9 levels loaded into a
        // texture with one level gives 1.
        return std::min(LevelCount, u32(Texture.getMipmapLevelCount()));
    }

    io::IReadFile* File;
    // Info, Desc, Load and Texture are references, so what loadData passes in must outlive the
    // strategy.
    const IImageLoader::IDataInfo& Info;
    const STextureDesc& Desc;
    SLoadInfo& Load;
    ITexture& Texture;
    E_PIXEL_FORMAT FileFormat;
    u8* Source = nullptr;
    u8* Target = nullptr;
    u32 SourcePitch = 0;
    bool Error = false;
    u32 LevelCount = 1;
    bool DerivedPitch = false;
};

bool ITextureDataLoading::load()
{
    Target = Load.Mapped;
    // Without a scratch buffer source and target are the same memory, and a conversion works in
    // place.
    if (!Load.Scratch) {
        Source = Load.Mapped;
        SourcePitch = pixel_format::computePitch(Texture.getPixelFormat(), u32(Texture.getWidth()));
    } else {
        Source = Load.Scratch;
        setFileSourcePitch(0);
    }
    if (Desc.HasMipmaps) {
        if (Texture.getMipmapLevelCount() < 2)
            LevelCount = getFileChainLevels();
        else if (Texture.hasOnlyClientLevel0())
            LevelCount = 1;
        else
            LevelCount = Texture.getMipmapLevelCount();
    }
    // Conversions read the scratch buffer at each level's place in the file chain: a file
    // whose data is shorter than that chain is refused before anything is read past it.
    if (Load.Scratch && Load.Convert) {
        const u32 faces = Texture.getFaceCount();
        // Only the end of the last level used has to lie within the data. With six faces of 64, 16
        // and 4 bytes and level 0 alone loaded, that is 5 x 84 + 64 = 484 bytes; the last face's
        // smaller levels may be absent.
        const u64 needed = getFileOffset(faces - 1, getLoadedLevels() - 1) +
                           getFileLevelSize(getLoadedLevels() - 1);
        if (needed > Info.getFileDataSize()) {
            os::Printer::logf(ELL_ERROR, "loading %s: read error", File->getFileName());
            return false;
        }
    }
    if (preprocess()) {
        const E_PIXEL_FORMAT texFormat = Texture.getPixelFormat();
        for (u32 face = 0; face < Texture.getFaceCount(); ++face) {
            for (u32 level = 0; level < getLoadedLevels(); ++level) {
                if (process(face, u8(level)) && Load.Convert) {
                    const u32 w = shifted(u32(Texture.getWidth()), level);
                    const u32 h = shifted(u32(Texture.getHeight()), level);
                    const u32 d = shifted(Texture.getDepth(), level);
                    // The slices of a volume level are converted as one tall image of h x d rows.
                    if (!pixel_format::convert(FileFormat, Source, SourcePitch, texFormat, Target,
                                               Texture.getPitch(u8(level)), w, h * d,
                                               Info.needsFlip())) {
                        Error = true;
                        return false;
                    }
                }
                if (Error)
                    return false;
            }
        }
    }
    // A false from preprocess ends up here as success unless Error was set on the way.
    return !Error;
}

// The whole texture stays mapped at its start; faces and levels are found by offset.
class IMappedWholeLoading : public ITextureDataLoading
{
public:
    using ITextureDataLoading::ITextureDataLoading;

protected:
    bool preprocess() override
    {
        // Only face 0, level 0 was named in the map call, but the writes reach the other faces and
        // levels as well.
        if (Texture.getData())
            Texture.markClientDataDirty();
        return true;
    }

    bool process(u32 face, u8 level) override
    {
        // load() has already set the pointers and the pitch for the first level.
        if (face == 0 && level == 0)
            return true;
        Target = Load.Mapped + Texture.getDataOffset(face, level);
        if (!Load.Scratch) {
            Source = Target;
            SourcePitch = Texture.getPitch(level);
        } else {
            // The file's faces hold their whole chains, whatever the texture keeps of them.
            Source = Load.Scratch + getFileOffset(face, level);
            setFileSourcePitch(level);
        }
        return true;
    }
};

class CWholeLoading : public IMappedWholeLoading
{
public:
    using IMappedWholeLoading::IMappedWholeLoading;

protected:
    bool preprocess() override
    {
        IMappedWholeLoading::preprocess();
        // Without a scratch buffer the file's data size equals the texture's size, because
        // loadData sends a mismatch to CPerFaceLoading.
        const u32 size = Load.Scratch ? Info.getFileDataSize() : Texture.getSizeInBytes();
        if (!read(Source, size))
            return false;
        // All the bytes are in place now, so the level walk is needed only for a conversion.
        return Load.Convert;
    }
};

// Chosen when the file's data size differs from the texture's and no scratch buffer is used; each
// face is read straight to its place in the texture.
class CPerFaceLoading : public IMappedWholeLoading
{
public:
    using IMappedWholeLoading::IMappedWholeLoading;

protected:
    bool preprocess() override
    {
        IMappedWholeLoading::preprocess();
        const bool level0 = Texture.hasOnlyClientLevel0();
        // The offset just past the last level is the length of the texture's whole face chain.
        const u32 faceBytes = level0 ? Texture.getLevel0Size()
                                     : Texture.getLevelOffset(Texture.getMipmapLevelCount());
        const u64 fileFace = getFileFaceChainSize();
        for (u32 f = 0; f < Texture.getFaceCount(); ++f) {
            // If a face keeps 64 bytes of a file chain of 84, the seek below skips 20. After the
            // last face nothing more is read, so no seek is made.
            if (!read(Load.Mapped + Texture.getDataOffset(f, 0), faceBytes))
                return false;
            // A texture that keeps level 0 only skips the rest of each file face's chain, so
            // that the next face is read from its own start.
            if (fileFace > faceBytes && f + 1 < Texture.getFaceCount() &&
                !File->seek(long(fileFace - faceBytes), true)) {
                os::Printer::logf(ELL_ERROR, "loading %s: read error", File->getFileName());
                Error = true;
                return false;
            }
        }
        return Load.Convert;
    }
};

// The texture has one level and the file a chain per face: level 0 of each face is taken,
// the smaller levels between faces are skipped.
class CPerLevelRemapLoading : public ITextureDataLoading
{
public:
    using ITextureDataLoading::ITextureDataLoading;

protected:
    bool preprocess() override
    {
        // Without a scratch buffer only face 0 is read here and process reads the others one by
        // one; with one, the whole file is read at once.
        if (!Load.Scratch) {
            if (!read(Load.Mapped, Texture.getLevel0Size()))
                return false;
            SourcePitch = Texture.getPitch(0);
        } else {
            if (!read(Load.Scratch, Info.getFileDataSize()))
                return false;
            setFileSourcePitch(0);
        }
        // True even without a conversion, since the walk is what fetches the remaining faces.
        return true;
    }

    bool process(u32 face, u8 /*level*/) override
    {
        if (face == 0)
            return true;
        // Each face is mapped separately, so the previous mapping is closed first. If the new one
        // fails, Mapped stays null and loadData does not unmap a second time.
        Texture.unmap();
        Load.Mapped = static_cast<u8*>(
            Texture.map(E_BUFFER_MAP_ACCESS(Load.Access), E_TEXTURE_CUBE_MAP_FACE(face), 0));
        if (!Load.Mapped) {
            Error = true;
            return false;
        }
        Target = Load.Mapped;
        if (!Load.Scratch) {
            // The file stands just after the previous face's level 0: with a chain of 84 bytes and
            // a level 0 of 64, the next face starts 20 bytes further on.
            const u64 skip = getFileFaceChainSize() - getFileLevelSize(0);
            if (skip > 0 && !File->seek(long(skip), true)) {
                Error = true;
                return false;
            }
            if (!read(Target, Texture.getLevel0Size()))
                return false;
            Source = Target;
            SourcePitch = Texture.getPitch(0);
        } else {
            Source = Load.Scratch + getFileOffset(face, 0);
            setFileSourcePitch(0);
        }
        return true;
    }
};

} // namespace

bool IImageLoader::loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                            const intrusive_ptr<ITexture>& texture)
{
    if (!file || !texture || desc.PixelFormat >= EPF_UNKNOWN)
        return false;
    SLoadInfo load;
    load.Texture = texture;
    const E_PIXEL_FORMAT fileFormat = E_PIXEL_FORMAT(desc.PixelFormat);
    const E_PIXEL_FORMAT texFormat = texture->getPixelFormat();
    // Only uncompressed data that is not little endian is swapped.
    load.Swap = !info.isLittleEndian() && !pixel_format::isCompressed(fileFormat) &&
                pixel_format::desc(fileFormat).ComponentType != 0;

    const u32 filePitch0 = info.getFilePitch(0);
    // Rows narrower than the format's own would make every conversion read past them.
    if (filePitch0 != 0 && filePitch0 < pixel_format::computePitch(fileFormat, desc.Width)) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", file->getFileName());
        return false;
    }
    // In-place conversion needs pixels and rows of equal size on both sides. From 24 to 32 bits, a
    // row of 16 pixels grows from 48 to 64 bytes and would overwrite source pixels not yet read.
    const bool needScratch =
        pixel_format::getBitsPerPixel(texFormat) != pixel_format::getBitsPerPixel(fileFormat) ||
        (filePitch0 != 0 &&
         filePitch0 != pixel_format::computePitch(texFormat, u32(texture->getWidth())));
    std::unique_ptr<u8[]> scratch;
    bool sizeMismatch = false;
    if (needScratch) {
        // The size comes from the file, so a failed allocation is reported as a load error instead
        // of throwing.
        scratch.reset(new (std::nothrow) u8[info.getFileDataSize()]);
        if (!scratch) {
            os::Printer::logf(ELL_ERROR, "loading %s: out of memory", file->getFileName());
            return false;
        }
        load.Scratch = scratch.get();
        load.Convert = true;
    } else {
        sizeMismatch = info.getFileDataSize() != texture->getSizeInBytes();
        load.Convert = fileFormat != texFormat;
    }
    const bool superfluous = texture->getMipmapLevelCount() < 2 && desc.HasMipmaps;

    // Access 5 is read-write, needed when the mapped bytes are read back for an in-place
    // conversion or swap; 4 is enough for plain writing.
    load.Access = (load.Convert && !load.Scratch) || load.Swap ? 5 : 4;
    load.Mapped = static_cast<u8*>(
        texture->map(E_BUFFER_MAP_ACCESS(load.Access), ETCMF_POSITIVE_X, 0));
    if (!load.Mapped) {
        os::Printer::logf(ELL_ERROR, "loading %s: map failed", file->getFileName());
        return false;
    }

    std::unique_ptr<ITextureDataLoading> strategy;
    // Tested before the size mismatch, because a file with a mip chain usually differs in size
    // from a one-level texture too.
    if (superfluous) {
        os::Printer::logf(ELL_WARNING,
                          "loading %s: superfluous texture data (texture file has mipmaps but "
                          "texture requests none)",
                          file->getFileName());
        strategy.reset(new CPerLevelRemapLoading(file, info, desc, load));
    } else if (sizeMismatch) {
        strategy.reset(new CPerFaceLoading(file, info, desc, load));
    } else {
        strategy.reset(new CWholeLoading(file, info, desc, load));
    }
    const bool result = strategy->load();
    scratch.reset();
    // Null when mapping a later face failed, in which case the strategy has already closed the
    // last mapping.
    if (load.Mapped)
        texture->unmap();
    return result;
}

// Adds up one face's levels in 64 bits. A 4 x 4 image with unpadded rows of four-byte pixels and
// three levels takes 64 + 16 + 4 = 84 bytes; with uniformPitch each level keeps the full width,
// giving 64 + 32 + 16 = 112.
u64 computeChainSizeInBytes64(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth,
                              u32 levelCount, bool uniformPitch)
{
    u64 size = 0;
    for (u32 level = 0; level < levelCount; ++level) {
        const u32 w = uniformPitch ? width : shifted(width, level);
        // One slice is widened to 64 bits before it is multiplied by the depth, so the product
        // cannot wrap at 32 bits.
        size += u64(pixel_format::computeSizeInBytes(format, w, shifted(height, level))) *
                shifted(depth, level);
    }
    return size;
}

} // namespace video
} // namespace vantry
