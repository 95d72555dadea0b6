/*
 * Keeps the display names of the render-state enumerations in constant tables and hands each out
 * through an overload picked by enumeration type. A value indexes straight into its table, so name
 * order must follow enumerator order, and a null entry ends each table for callers that walk it
 * without knowing its length. The tables are private to this translation unit, so the overloads
 * are the way to reach them from elsewhere.
 */
#include "engine/video/ERenderStates.h"

namespace vantry {
namespace video {

namespace {

// The array length is left to the initializer so that the size check below counts the names really
// written; with a fixed length, a missing name would silently become a null entry.
const char* const BlendFactorNames[] = {"Zero",
                                        "One",
                                        "Source Color",
                                        "1 - Source Color",
                                        "Source Alpha",
                                        "1 - Source Alpha",
                                        "Destination Color",
                                        "1 - Destination Color",
                                        "Destination Alpha",
                                        "1 - Destination Alpha",
                                        "Constant Color",
                                        "1 - Constant Color",
                                        "Constant Alpha",
                                        "1 - Constant Alpha",
                                        "Source Alpha Saturate",
                                        "Separate",
                                        nullptr};
const char* const BlendEquationNames[] = {"Add", "Subtract", "Reverse Subtract", "Min",
                                          "Max", "Separate", nullptr};
// No size check covers this table, so a new E_FACE_SIDE value needs its name added here by hand,
// before the null.
const char* const FaceSideNames[] = {"Back", "Front", "Front and Back", nullptr};
const char* const FaceWindingNames[] = {"Counterclockwise", "Clockwise", nullptr};
const char* const CompareFuncNames[] = {"Never",   "Less",      "Equal",
                                        "Less or Equal", "Greater", "Not Equal",
                                        "Greater or Equal", "Always", "Separate",
                                        nullptr};
const char* const PolygonModeNames[] = {"Fill", "Line", "Point", nullptr};
// Each wrap variant directly follows its plain operation, as in the enumeration: ESO_INCR_WRAP is
// 4 and finds "Increment Wrap".
const char* const StencilOpNames[] = {"Keep",      "Zero",           "Replace",
                                      "Increment", "Increment Wrap", "Decrement",
                                      "Decrement Wrap", "Invert",    "Separate",
                                      nullptr};

// EBF_SEPARATE is 15, so values 0 to 15 need 16 names, and the null makes 17 entries. This relies
// on EBF_SEPARATE staying the last enumerator, and it proves only the count: two swapped names
// would still compile.
static_assert(sizeof(BlendFactorNames) / sizeof(*BlendFactorNames) == EBF_SEPARATE + 2,
              "one name per E_BLEND_FACTOR value and the end mark");
static_assert(sizeof(BlendEquationNames) / sizeof(*BlendEquationNames) == EBE_SEPARATE + 2,
              "one name per E_BLEND_EQUATION value and the end mark");
static_assert(sizeof(CompareFuncNames) / sizeof(*CompareFuncNames) == ECF_SEPARATE + 2,
              "one name per E_COMPARE_FUNC value and the end mark");
static_assert(sizeof(StencilOpNames) / sizeof(*StencilOpNames) == ESO_SEPARATE + 2,
              "one name per E_STENCIL_OP value and the end mark");

} // namespace

// The argument is never read, so a null pointer of the right type is enough. The returned table
// has static storage: it stays valid for the whole run and must not be freed.
const char* const* getStringsInternal(E_BLEND_FACTOR*) { return BlendFactorNames; }
const char* const* getStringsInternal(E_BLEND_EQUATION*) { return BlendEquationNames; }
const char* const* getStringsInternal(E_FACE_SIDE*) { return FaceSideNames; }
const char* const* getStringsInternal(E_FACE_WINDING*) { return FaceWindingNames; }
const char* const* getStringsInternal(E_COMPARE_FUNC*) { return CompareFuncNames; }
const char* const* getStringsInternal(E_POLYGON_MODE*) { return PolygonModeNames; }
const char* const* getStringsInternal(E_STENCIL_OP*) { return StencilOpNames; }

} // namespace video
} // namespace vantry
