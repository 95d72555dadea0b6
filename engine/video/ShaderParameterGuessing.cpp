/*
 * Reduces a parameter name to a canonical lowercase form and looks it up in one dictionary, built
 * on first use from the alias table and then from the enum's display names. Sub-id and light-name
 * guesses bypass the dictionary: they search a lowercased temporary copy of the name for a keyword
 * and read the digits after it. Temporaries come from the process buffers and go back when their
 * scope ends. A registration made during static initialisation hooks the display-name bank into
 * the engine's init steps, whose exit call frees it. Sorting stands apart and looks only at the
 * semantic already stored in a definition.
 */
#include "engine/video/ShaderParameterGuessing.h"

#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBufferScopes.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

namespace vantry {
namespace video {

namespace {

struct SAlias
{
    // Must be lowercase and free of digits and square brackets, because the guess strips those
    // from its input and then compares exactly.
    const char* Key;
    E_SHADER_PARAMETER_TYPE Type;
};

// Dots and underscores survive normalisation, so each punctuation variant needs its own row:
// LightPosition, light_position and Light[2].Position become lightposition, light_position and
// light.position, three different keys. A row takes precedence over a display name with the same
// text, since the rows are inserted first. A new spelling has to be added in its normalised form.
const SAlias Aliases[] = {
    {"constant", ESPT_CONSTANT},
    {"texture", ESPT_TEXTURE}, {"sampler", ESPT_TEXTURE},
    {"mattexcoord", ESPT_TEXTURE_MATRIX}, {"texture_matrix", ESPT_TEXTURE_MATRIX},
    {"texturematrix", ESPT_TEXTURE_MATRIX},
    {"textureenvcolor", ESPT_TEXTURE_ENV_COLOR},
    {"ambientcolormaterial", ESPT_AMBIENT_COLOR}, {"ambientcolor", ESPT_AMBIENT_COLOR},
    {"diffusecolormaterial", ESPT_DIFFUSE_COLOR}, {"diffusecolor", ESPT_DIFFUSE_COLOR},
    {"specularcolormaterial", ESPT_SPECULAR_COLOR}, {"specularcolor", ESPT_SPECULAR_COLOR},
    {"emissioncolormaterial", ESPT_EMISSION_COLOR}, {"emissioncolor", ESPT_EMISSION_COLOR},
    {"shininesscolormaterial", ESPT_SHININESS}, {"shininess", ESPT_SHININESS},
    {"specularpower", ESPT_SHININESS},
    {"alpharef", ESPT_ALPHA_REF}, {"alpha_ref", ESPT_ALPHA_REF},
    {"bone_matrices", ESPT_BONE_MATRICES}, {"bonematrices", ESPT_BONE_MATRICES},
    {"bone_texture", ESPT_BONE_TEXTURE}, {"bonetexture", ESPT_BONE_TEXTURE},
    {"bone_texture_params", ESPT_BONE_TEXTURE_PARAMS},
    {"bonetextureparams", ESPT_BONE_TEXTURE_PARAMS},
    {"bone_quat", ESPT_BONE_QUATERNIONS}, {"bonequat", ESPT_BONE_QUATERNIONS},
    {"weightmask", ESPT_WEIGHT_MASK}, {"weight_mask", ESPT_WEIGHT_MASK},
    {"colorgencolor", ESPT_COLORGEN_CONSTANT_COLOR},
    {"lightpos", ESPT_LIGHT_POSITION}, {"light.position", ESPT_LIGHT_POSITION},
    {"light_position", ESPT_LIGHT_POSITION}, {"lightposition", ESPT_LIGHT_POSITION},
    {"lightdir", ESPT_LIGHT_DIRECTION}, {"light.direction", ESPT_LIGHT_DIRECTION},
    {"light_direction", ESPT_LIGHT_DIRECTION}, {"lightdirection", ESPT_LIGHT_DIRECTION},
    {"light.attenuation", ESPT_LIGHT_ATTENUATION}, {"lightattenuation", ESPT_LIGHT_ATTENUATION},
    {"light_attenuation", ESPT_LIGHT_ATTENUATION},
    {"light.ambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light.ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light_ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightcolor", ESPT_LIGHT_DIFFUSE_COLOR}, {"light.diffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"lightdiffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light_diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.specularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"lightspecularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light_specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.spotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"lightspotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light_spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spotcutoff", ESPT_LIGHT_SPOT_CUTOFF}, {"light.spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"lightspotcutoff", ESPT_LIGHT_SPOT_CUTOFF}, {"light_spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"sceneambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient_light", ESPT_SCENE_AMBIENT_LIGHT}, {"sceneambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient", ESPT_SCENE_AMBIENT_LIGHT}, {"ambientlightmodel", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light_model", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlight", ESPT_SCENE_AMBIENT_LIGHT}, {"ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"fogdensity", ESPT_FOG_DENSITY}, {"fog_density", ESPT_FOG_DENSITY},
    {"fog.density", ESPT_FOG_DENSITY},
    {"fogstartend", ESPT_FOG_START_END}, {"fog_startend", ESPT_FOG_START_END},
    {"fog_start_end", ESPT_FOG_START_END}, {"fog.startend", ESPT_FOG_START_END},
    {"fog.start_end", ESPT_FOG_START_END},
    {"fogcolor", ESPT_FOG_COLOR}, {"fog_color", ESPT_FOG_COLOR}, {"fog.color", ESPT_FOG_COLOR},
    {"clipplane", ESPT_CLIP_PLANE}, {"clip_plane", ESPT_CLIP_PLANE},
    {"texture_bias", ESPT_TEXTURE_BIAS}, {"sampler_bias", ESPT_TEXTURE_BIAS},
    {"pointsize", ESPT_POINT_SIZE},
    {"matmodel", ESPT_MODEL_MATRIX}, {"matworld", ESPT_MODEL_MATRIX},
    {"worldmatrix", ESPT_MODEL_MATRIX}, {"world", ESPT_MODEL_MATRIX},
    {"viewmatrix", ESPT_VIEW_MATRIX}, {"matview", ESPT_VIEW_MATRIX}, {"view", ESPT_VIEW_MATRIX},
    {"matprojection", ESPT_PROJECTION_MATRIX}, {"projectionmatrix", ESPT_PROJECTION_MATRIX},
    {"projection", ESPT_PROJECTION_MATRIX},
    {"matmodelview", ESPT_MODEL_VIEW_MATRIX}, {"matworldview", ESPT_MODEL_VIEW_MATRIX},
    {"worldviewmatrix", ESPT_MODEL_VIEW_MATRIX}, {"worldview", ESPT_MODEL_VIEW_MATRIX},
    {"modelviewmatrix", ESPT_MODEL_VIEW_MATRIX}, {"modelview", ESPT_MODEL_VIEW_MATRIX},
    {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX}, {"matwvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matmodelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojectionmatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"modelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldi", ESPT_MODEL_MATRIX_INVERSE}, {"matworldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodeli", ESPT_MODEL_MATRIX_INVERSE}, {"matmodelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldi", ESPT_MODEL_MATRIX_INVERSE}, {"worldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinverse", ESPT_MODEL_MATRIX_INVERSE}, {"modeli", ESPT_MODEL_MATRIX_INVERSE},
    {"modelinv", ESPT_MODEL_MATRIX_INVERSE}, {"modelinverse", ESPT_MODEL_MATRIX_INVERSE},
    {"matviewi", ESPT_VIEW_MATRIX_INVERSE}, {"matviewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewi", ESPT_VIEW_MATRIX_INVERSE}, {"viewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinverse", ESPT_VIEW_MATRIX_INVERSE},
    {"matviewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matviewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioni", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninv", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"viewprojectioninverse", ESPT_VIEW_PROJECTION_MATRIX_INVERSE},
    {"matmodelviewi", ESPT_MODEL_VIEW_INVERSE}, {"matmodelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"matworldviewi", ESPT_MODEL_VIEW_INVERSE}, {"matworldviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewi", ESPT_MODEL_VIEW_INVERSE}, {"modelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewinverse", ESPT_MODEL_VIEW_INVERSE}, {"worldviewi", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewinv", ESPT_MODEL_VIEW_INVERSE}, {"worldviewinverse", ESPT_MODEL_VIEW_INVERSE},
    {"matmodelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matmodelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matmodelit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matworldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"modelinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matviewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewinversetransposed", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matviewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectionit", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"viewprojectioninversetransposed", ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matworldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"matworldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"matmodelt", ESPT_MODEL_MATRIX_TRANSPOSE}, {"matmodeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldt", ESPT_MODEL_MATRIX_TRANSPOSE}, {"matworldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modelt", ESPT_MODEL_MATRIX_TRANSPOSE}, {"modeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltransposed", ESPT_MODEL_MATRIX_TRANSPOSE}, {"worldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtrans", ESPT_MODEL_MATRIX_TRANSPOSE}, {"worldtransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matviewt", ESPT_VIEW_MATRIX_TRANSPOSE}, {"matviewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewt", ESPT_VIEW_MATRIX_TRANSPOSE}, {"viewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"wvpt", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninverse", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontransposed", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectioninversetransposed", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"camnearandfar", ESPT_CAMERA_NEAR_FAR},
    {"eyepos", ESPT_EYE_POSITION}, {"eye_pos", ESPT_EYE_POSITION},
    {"eyeposition", ESPT_EYE_POSITION}, {"eye_position", ESPT_EYE_POSITION},
    {"cameraposition", ESPT_EYE_POSITION}, {"camerapos", ESPT_EYE_POSITION},
    {"camera_position", ESPT_EYE_POSITION}, {"camera_pos", ESPT_EYE_POSITION},
    {"viewport", ESPT_VIEWPORT},
    {"viewportdimension", ESPT_VIEWPORT_DIMENSIONS}, {"viewportsize", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportdimensioni", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"viewportdimensioninv", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"time", ESPT_TIME}, {"systemtime", ESPT_TIME},
};

// Changes only the ASCII capitals and does not consult the locale, so the bytes of a multi-byte
// character and the terminating zero pass through unchanged. 'W' is 87, and 87 - 65 + 97 gives
// 119, which is 'w'.
char toLowerByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A plain range test accepts negative char values, which std::isdigit does not allow. The
// terminating zero is not a digit, so a loop that runs while this holds stops at the end of the
// string.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The display names lowercased, held as shared strings from the first guess until the engine's
// exit step.
struct SNextType
{
    // Owned array of ESPT_COUNT strings, indexed by semantic; null while it is not filled or after
    // its release.
    static core::SSharedString* StringsBank;
    // Set by the first registration and not cleared by releaseBank, so the init step is registered
    // once per process.
    static bool isRegistered;

    // Does nothing when called with true, because the bank is filled later, while the dictionary
    // is built; the call with false frees it.
    static void init(bool initialising)
    {
        if (!initialising)
            releaseBank();
    }
    // Clearing the pointer makes a repeated release harmless, since delete[] accepts null, and
    // tells fillBank that there is no bank.
    static void releaseBank()
    {
        delete[] StringsBank;
        StringsBank = nullptr;
    }
    // names must hold ESPT_COUNT non-null strings in enumerator order, because entry i becomes the
    // string of semantic i. A bank that already exists is kept as it is.
    static void fillBank(const char* const* names)
    {
        if (StringsBank)
            return;
        StringsBank = new core::SSharedString[ESPT_COUNT];
        for (unsigned i = 0; i < ESPT_COUNT; ++i) {
            std::string lower(names[i]);
            for (char& c : lower)
                c = toLowerByte(c);
            StringsBank[i] = lower.c_str();
        }
    }
};

// Both statics have constant initialisers, so they get their values before any dynamic
// initialisation runs. The registration made by NextTypeRegistered can therefore set the flag
// without it being reset afterwards.
core::SSharedString* SNextType::StringsBank = nullptr;
bool SNextType::isRegistered = false;

// The dictionary owns its keys, so that guesses stay valid after the bank is released at the
// engine's exit and across a restart.
typedef std::map<std::string, E_SHADER_PARAMETER_TYPE> ParameterTypeMap;

// Builds the map on the first call and returns the same one from then on; the language guarantees
// that a function-local static is initialised once. Callers get a const reference, so the keys
// stay as built.
const ParameterTypeMap& getDictionary()
{
    static const ParameterTypeMap ParameterTypeDictionary = [] {
        ParameterTypeMap map;
        for (const SAlias& alias : Aliases)
            map.emplace(alias.Key, alias.Type); // the first insertion of a key wins
        // The null pointer contributes only its type, which selects the name table of this enum.
        const char* const* names = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
        // Filling the bank here ties it to the one-time build, so it costs nothing until the first
        // lookup.
        SNextType::fillBank(names);
        // Display names are lowercased but keep their spaces: Point Size goes in as point size,
        // beside the alias pointsize. The index is the semantic itself, so the name table has to
        // follow the enum's order.
        for (unsigned i = 0; i < ESPT_COUNT; ++i) {
            std::string lower(names[i]);
            for (char& c : lower)
                c = toLowerByte(c);
            // emplace leaves an existing key alone, so a display name that is also an alias keeps
            // the alias's semantic.
            map.emplace(lower, E_SHADER_PARAMETER_TYPE(i));
        }
        return map;
    }();
    return ParameterTypeDictionary;
}

// A lowercased copy of name in the process buffers, given back when the scope ends.
class SLowerCopy
{
public:
    // name must not be null; the functions that build a copy test this first. The buffer includes
    // the terminator: Fog2 has length 4 and takes 5 bytes.
    explicit SLowerCopy(const char* name) : Excess(), Copy(nullptr)
    {
        const std::size_t length = std::strlen(name);
        Copy = static_cast<char*>(core::allocProcessBuffer(int(length + 1)));
        // i runs up to and including length, so the same loop copies the terminating zero.
        for (std::size_t i = 0; i <= length; ++i)
            Copy[i] = toLowerByte(name[i]);
    }
    // The body runs before the members are destroyed, so Excess still exists while the buffer is
    // released.
    ~SLowerCopy() { core::releaseProcessBuffer(Copy); }
    // A copied object would hold the same pointer and release the buffer a second time.
    SLowerCopy(const SLowerCopy&) = delete;
    SLowerCopy& operator=(const SLowerCopy&) = delete;

    // Valid only while this object lives, and so are pointers that strstr finds inside it.
    const char* get() const { return Copy; }

private:
    // Initialised before the constructor body runs, so its scope already covers the allocation
    // made there.
    core::SScopedEnableProcessBufferHeapExcess Excess;
    char* Copy;
};

// The initialiser is wanted for its side effects during static initialisation, not for the value.
// The bank holds shared strings, so the string heap's registration is called before the bank's;
// keep that order.
const int NextTypeRegistered = [] {
    core::detail::registerSharedStringHeapInit();
    return detail::registerNextTypeStringsBankInit();
}();

} // namespace

namespace detail {

// Returns a value so that it can be used in an initialiser, as NextTypeRegistered does. Later
// calls find the flag set and register nothing.
int registerNextTypeStringsBankInit()
{
    if (!SNextType::isRegistered) {
        SNextType::isRegistered = true;
        registerInitStep(&SNextType::init);
    }
    return 0;
}

// Builds the dictionary if no guess has done so yet. Keys are distinct, so a display name equal to
// an alias does not raise the count.
unsigned getShaderParameterTypeDictionarySize()
{
    return unsigned(getDictionary().size());
}

} // namespace detail

// Normalises the name and then needs an exact match of the whole result. Light[2].Position becomes
// light.position and yields ESPT_LIGHT_POSITION; WorldViewProjection0 becomes worldviewprojection
// and yields ESPT_MODEL_VIEW_PROJECTION_MATRIX. Prefixes are not removed, so myLightPos becomes
// mylightpos, which matches no alias.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name)
{
    if (!name)
        return ESPT_UNKNOWN;
    // Declared before the array and therefore destroyed after it.
    core::SScopedEnableProcessBufferHeapExcess excess;
    const std::size_t length = std::strlen(name);
    // Characters are only dropped or replaced one for one, so the result cannot outgrow the input
    // and length + 1 bytes suffice.
    core::SScopedProcessArray<char> normalised(
        static_cast<char*>(core::allocProcessBuffer(int(length + 1))));
    std::size_t out = 0;
    // Counts open brackets, so nested subscripts vanish as a whole: a[b[1]]c leaves ac. Characters
    // are kept only at depth 0, so an unclosed '[' drops the rest of the name.
    int depth = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (depth == 0 && !isDigit(c))
            normalised[int(out++)] = toLowerByte(c);
    }
    normalised[int(out)] = '\0';
    const ParameterTypeMap& dictionary = getDictionary();
    // The lookup makes a std::string from the buffer, and the result is an enum value, so nothing
    // refers to the buffer once it is released.
    ParameterTypeMap::const_iterator it = dictionary.find(normalised.get());
    return it == dictionary.end() ? ESPT_UNKNOWN : it->second;
}

// Finds the key, skips whatever lies between it and the next digit, and reads that run of digits.
// For the key light, Light12Position gives 12 and LightPos3 gives 3; in Texture1Light2 the 1 is
// ignored because it stands before the key. The key itself is not lowercased, so one with capitals
// is never found.
unsigned char guessSubIdFromName(const char* name, const char* key)
{
    if (!name || !key)
        return 255;
    SLowerCopy lower(name);
    const char* found = std::strstr(lower.get(), key);
    if (!found)
        return 255;
    const char* p = found + std::strlen(key);
    if (*p == '\0')
        return 255;
    while (*p && !isDigit(*p))
        ++p;
    if (!*p)
        return 255;
    // The cast back to 8 bits wraps on each step: for 300 the value runs 3, 30, 44. Reading stops
    // at the first character that is not a digit, so 1_2 gives 1.
    unsigned char value = 0;
    for (; isDigit(*p); ++p)
        value = static_cast<unsigned char>(value * 10 + (*p - '0'));
    return value;
}

// Turns the semantic into one or two keywords for the key overload. The range tests rely on the
// enum keeping its light semantics, and likewise its fog semantics, in unbroken runs. A null name
// needs no test here: the key overload answers 255, which then becomes the fallback, so a null
// name with a fog semantic yields 0.
unsigned char guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type)
{
    const char* first = nullptr;
    const char* second = nullptr;
    // 255 stands for no sub-id; the branches that put 0 here let an unnumbered name mean the first
    // light, fog, plane or sampler.
    unsigned char fallback = 255;
    if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES) {
        first = "light";
        fallback = 0;
    } else if (type >= ESPT_FOG_DENSITY && type <= ESPT_FOG_COLOR) {
        first = "fog";
        fallback = 0;
    } else if (type == ESPT_CLIP_PLANE) {
        first = "clipplane";
        second = "clip_plane";
        fallback = 0;
    } else if (type == ESPT_BONE_QUATERNIONS) {
        // The fallback stays 255 here, so a caller can tell an unnumbered name from set 0.
        first = "bonequat";
        second = "bone_quat";
    } else if (type == ESPT_TEXTURE || type == ESPT_TEXTURE_BIAS) {
        // texture is tried only when sampler yields no number: Texture2Sampler has no digit after
        // sampler, so the second key supplies the 2.
        first = "sampler";
        second = "texture";
        fallback = 0;
    } else {
        return 255;
    }
    // first is a const char pointer, so this picks the key overload and does not recurse.
    unsigned char id = guessSubIdFromName(name, first);
    if (id == 255 && second)
        id = guessSubIdFromName(name, second);
    // FogColor holds no digit, so its id is 255 and the fallback 0 is returned.
    return id == 255 ? fallback : id;
}

// Keeps the digits as text, so there is no 8-bit limit and leading zeros stay: MyLight007Color
// gives light007. Only the first run of digits counts, so Light1Map2 gives light1.
core::SSharedString getLightParameterName(const char* name)
{
    if (!name)
        return core::SSharedString();
    SLowerCopy lower(name);
    const char* found = std::strstr(lower.get(), "light");
    if (!found)
        return core::SSharedString();
    // 5 is the length of the word light.
    const char* p = found + 5;
    while (*p && !isDigit(*p))
        ++p;
    if (!*p)
        return core::SSharedString("light");
    const char* end = p;
    while (isDigit(*end))
        ++end;
    // The digits are not zero-terminated inside the copy, so they are appended by length.
    std::string result("light");
    result.append(p, std::size_t(end - p));
    return core::SSharedString(result.c_str());
}

// Copies the definitions to a scratch block, then writes the automatic ones straight to the front
// of the caller's array while packing the others at the front of the scratch block, and finally
// appends those. With U for others and A for automatic, U1 A1 U2 A2 becomes A1 A2 U1 U2 and the
// result is 2. A count of 0 returns before the array is touched.
unsigned short sortParameters(SShaderParameterDef* definitions, unsigned short count)
{
    if (count == 0)
        return 0;
    core::SScopedEnableProcessBufferHeapExcess excess;
    void* block = core::allocAlignedProcessBuffer(count * sizeof(SShaderParameterDef),
                                                  alignof(SShaderParameterDef));
    SShaderParameterDef* scratch = static_cast<SShaderParameterDef*>(block);
    // The block is raw memory, so the entries are copy-constructed in place; assignment would need
    // live objects there.
    for (unsigned short i = 0; i < count; ++i)
        new (&scratch[i]) SShaderParameterDef(definitions[i]);
    unsigned short automatic = 0;
    unsigned short others = 0;
    // The caller's array may be overwritten during this pass because each entry already has its
    // copy in scratch.
    for (unsigned short i = 0; i < count; ++i) {
        // Depends on the automatic semantics lying together from ESPT_POINT_SIZE to the end of the
        // enum. A value of ESPT_COUNT or above goes with the others.
        if (scratch[i].Type >= ESPT_POINT_SIZE && scratch[i].Type < ESPT_COUNT)
            definitions[automatic++] = scratch[i];
        else if (others != i)
            scratch[others++] = scratch[i];
        else
            ++others;
    }
    // automatic + others equals count, so this fills exactly the rest of the array.
    for (unsigned short i = 0; i < others; ++i)
        definitions[automatic + i] = scratch[i];
    // Objects made with placement new need an explicit destructor call before their memory goes
    // back. This covers all count slots, including those whose contents were moved forward.
    for (unsigned short i = 0; i < count; ++i)
        scratch[i].~SShaderParameterDef();
    core::releaseAlignedProcessBuffer(block);
    return automatic;
}

} // namespace video
} // namespace vantry
