// Small enumerations of the video driver shared by its users: driver types, features, options,
// transformation states, orientations, process-buffer kinds and their results.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

// Device creation takes EDT_NULL or EDT_OGLES2. A driver answers getDriverType with a family
// bit: the OpenGL ES 2.0 driver with EDT_OGLES2_FAMILY, by which effect profiles and vertex
// binding lists are chosen (bits 0x8 and 0x10 select the OpenGL ES 2.0 forms).
enum E_DRIVER_TYPE : u32
{
    EDT_NULL = 0,
    EDT_OGLES2 = 1,
    EDT_OGLES2_FAMILY = 8
};

inline bool isOGLES2DriverFamily(u32 type) { return (type & 0x7u) == 0 && (type & 0x18u) != 0; }

// Bits of the driver's 25-bit feature set (queryFeature). The driver's own code tests 2, 4 to
// 9 and 24; the back end sets the others for their users.
enum E_VIDEO_DRIVER_FEATURE
{
    EVDF_MIP_MAP_AUTO_UPDATE = 2,
    EVDF_TEXTURE_NSQUARE = 4,
    EVDF_TEXTURE_NPOT = 5,
    // Textures of E_TEXTURE_TYPE t can be made when feature t + 6 is set.
    EVDF_TEXTURE_2D = 6,
    EVDF_TEXTURE_3D = 7,
    EVDF_TEXTURE_CUBE_MAP = 8,
    EVDF_TEXTURE_RECTANGLE = 9,
    // Textures are committed by drawing one point with them.
    EVDF_COMMIT_TEXTURE_BY_DRAW = 24,
    EVDF_COUNT = 25
};

// Bits of the driver's option word (setOption).
enum E_DRIVER_OPTION
{
    EDO_TEXTURE_MIPMAPS = 0x10,
    EDO_ALLOW_ZWRITE_ON_TRANSPARENT = 0x80,
    EDO_DYNAMIC_BATCHING = 0x100,
    EDO_KEEP_PENDING_BATCH = 0x200,
    EDO_SHADER_HIGHP = 0x400,
    EDO_SHADER_BIAS = 0x800,
    EDO_SHADER_FORCE_BIAS = 0x1000,
    EDO_FORCE_COMMIT_TEXTURES = 0x2000
};

enum E_TRANSFORMATION_STATE
{
    ETS_VIEW = 0,
    ETS_WORLD = 1,
    ETS_PROJECTION = 2,
    ETS_COUNT
};

// How the tablet is held; the window is always drawn in device orientation.
enum E_ORIENTATION
{
    EOO_0 = 0,
    EOO_90,
    EOO_180,
    EOO_270
};

// "0", "90", "180", "270" and a null entry.
const char* const* getStringsInternal(E_ORIENTATION*);

enum E_PROCESS_BUFFER_TYPE
{
    // Memory from the process-buffer heap, buffer object from the driver's pool.
    EPBT_POOLED = 0,
    // Memory owned by the buffer object kept in a CDriverBinding.
    EPBT_BOUND = 1
};

enum E_DRIVER_ALLOCATION_RESULT
{
    // A buffer is ready and the streams point into it.
    EDAR_SUCCESS = 4,
    // The streams point into the binding's source mesh.
    EDAR_SOURCE = 5,
    // Nothing allocated: empty vertex range or attribute mask (pooled).
    EDAR_EMPTY = 8,
    // The binding holds a buffer for another range or mask and allocation was not allowed.
    EDAR_MISMATCH = 9,
    // No buffer.
    EDAR_FAILED = 16
};

} // namespace video
} // namespace vantry
