// The fixed-function render-state enumerations: blend factors and equations, face sides and
// windings, compare functions, polygon modes and stencil operations. Each value is the index
// of its name in the enumeration's name table; the names are the texts of attribute sets.
// Used by the render-state blocks of passes, the textures' compare mode and the driver's
// state shadow.
#pragma once

namespace vantry {
namespace video {

enum E_BLEND_FACTOR
{
    EBF_ZERO = 0,
    EBF_ONE,
    EBF_SRC_COLOR,
    EBF_ONE_MINUS_SRC_COLOR,
    EBF_SRC_ALPHA,
    EBF_ONE_MINUS_SRC_ALPHA,
    EBF_DST_COLOR,
    EBF_ONE_MINUS_DST_COLOR,
    EBF_DST_ALPHA,
    EBF_ONE_MINUS_DST_ALPHA,
    EBF_CONSTANT_COLOR,
    EBF_ONE_MINUS_CONSTANT_COLOR,
    EBF_CONSTANT_ALPHA,
    EBF_ONE_MINUS_CONSTANT_ALPHA,
    EBF_SRC_ALPHA_SATURATE,
    EBF_SEPARATE
};

enum E_BLEND_EQUATION
{
    EBE_ADD = 0,
    EBE_SUBTRACT,
    EBE_REVERSE_SUBTRACT,
    EBE_MIN,
    EBE_MAX,
    EBE_SEPARATE
};

enum E_FACE_SIDE
{
    EFS_BACK = 0,
    EFS_FRONT,
    EFS_FRONT_AND_BACK
};

enum E_FACE_WINDING
{
    EFW_CCW = 0,
    EFW_CW
};

enum E_COMPARE_FUNC
{
    ECF_NEVER = 0,
    ECF_LESS,
    ECF_EQUAL,
    ECF_LEQUAL,
    ECF_GREATER,
    ECF_NOTEQUAL,
    ECF_GEQUAL,
    ECF_ALWAYS,
    ECF_SEPARATE
};

enum E_POLYGON_MODE
{
    EPM_FILL = 0,
    EPM_LINE,
    EPM_POINT
};

enum E_STENCIL_OP
{
    ESO_KEEP = 0,
    ESO_ZERO,
    ESO_REPLACE,
    ESO_INCR,
    ESO_INCR_WRAP,
    ESO_DECR,
    ESO_DECR_WRAP,
    ESO_INVERT,
    ESO_SEPARATE
};

// Null-terminated name tables; the pointer argument only selects the overload.
const char* const* getStringsInternal(E_BLEND_FACTOR*);
const char* const* getStringsInternal(E_BLEND_EQUATION*);
const char* const* getStringsInternal(E_FACE_SIDE*);
const char* const* getStringsInternal(E_FACE_WINDING*);
const char* const* getStringsInternal(E_COMPARE_FUNC*);
const char* const* getStringsInternal(E_POLYGON_MODE*);
const char* const* getStringsInternal(E_STENCIL_OP*);

} // namespace video
} // namespace vantry
