// Track kinds: the choice per channel type and key storage, key decoding, interpolation,
// blends and adds, and the hand-written tracks.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/core/quaternion.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/engine/collada/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// One loaded animation with its key data.
struct SAnim
{
    ov::test::Image bytes;
    res::File file;
    CAnimationData data;
    // Points into the record data held by `file`, so it is valid only as long as this object is.
    const SAnimation* anim = nullptr;
    // Writes the description to bytes, loads them back through a reader and picks animation 0, so
    // the tests see records as a load gives them. The checks are EXPECT because an ASSERT returns
    // from its function, which a constructor does not allow.
    explicit SAnim(const mf::SModelDesc& d)
    {
        bytes = mf::WriteModelFile(d);
        ov::test::CVectorReader reader(bytes);
        EXPECT_EQ(0, file.Init(&reader));
        const SCollada* root = file.getRoot<SCollada>();
        anim = file.at(root->animations, 0);
        // A model without a segment table leaves `data` unparsed; the kind can still be chosen
        // then, since that needs only the record.
        if (const res::vector<SAnimationSegment>* t = file.get(root->segments)) {
            u64 left = 0;
            // `left` goes from the region lookup to the parser as the length, so parsing is
            // bounded by the bytes that follow the record's start.
            const u8* record = file.region(file.at(*t, 0)->data, left);
            data.parse(record, left);
        }
    }
    // The accessor is built from pointers to this object's members, so it must not be used after
    // the SAnim is gone.
    SAnimationAccessor acc() const { return SAnimationAccessor(&file, anim, &data); }
    IAnimationTrackEx* track() const { return ChooseAnimationTrack(file, anim); }
};

// Builds the smallest model a track can be chosen for: one animation with one channel and one
// segment. Callers pass the key times first and the values second; timeType 4 goes with the 32-bit
// times made by KeysS32.
mf::SModelDesc OneChannel(uint32_t type, std::vector<mf::SKeyVector> vectors)
{
    mf::SModelDesc d;
    mf::SAnimationDesc a;
    mf::SChannelDesc c;
    c.target = "n";
    c.type = type;
    c.timeType = 4;
    a.channels.push_back(c);
    d.animations.push_back(a);
    mf::SSegmentDesc s;
    s.vectors = vectors;
    d.segments.push_back(s);
    return d;
}

// The kind chosen for each channel type and key storage, compared by identity: equal rows
// must share one kind, other rows must not.
TEST(TrackKinds, TheKindFollowsChannelTypeAndKeyStorage)
{
    struct SCase
    {
        const char* what;
        uint32_t type;
        int keyType; // -1: no offset/scale record
        uint32_t valueType, components, mask, defaultCount;
        // An empty string claims a kind that no earlier row has. A named row must stand earlier in
        // the table, because the kinds are recorded in table order.
        const char* sameAs; // a row the kind equals, "none" for no track
    };
    // In the rows with a default, the mask selects components of a value with defaultCount parts:
    // mask 1 of 3 is component 0 and mask 4 is component 2, which share a kind, while mask 8 lies
    // outside three components and gives no track.
    const SCase cases[] = {
        {"position float", 1, -1, 6, 3, 0, 0, ""},
        {"position float explicit", 1, 2, 6, 3, 0, 0, "position float"},
        {"position s16", 1, 1, 6, 3, 0, 0, ""},
        {"position s8", 1, 0, 6, 3, 0, 0, ""},
        {"position key type 3", 1, 3, 6, 3, 0, 0, "none"},
        {"position y", 3, -1, 6, 1, 0, 0, ""},
        {"rotation", 5, -1, 6, 4, 0, 0, ""},
        {"rotation angle", 9, -1, 6, 1, 0, 0, ""},
        {"rotation angle x", 6, -1, 6, 1, 0, 0, "rotation angle"},
        {"scale", 10, -1, 6, 3, 0, 0, ""},
        {"weight", 14, -1, 6, 1, 0, 0, ""},
        {"root", 15, -1, 6, 1, 0, 0, "none"},
        {"light", 16, -1, 1, 3, 0, 0, ""},
        {"visibility", 20, -1, 6, 1, 0, 0, ""},
        {"material whole", 26, -1, 6, 1, 0, 0, "none"},
        {"particle float", 28, -1, 6, 1, 0, 0, ""},
        {"particle float 70", 70, -1, 6, 1, 0, 0, "particle float"},
        {"particle vector", 33, -1, 6, 3, 0, 0, ""},
        {"particle vector 67", 67, -1, 6, 3, 0, 0, "particle vector"},
        {"texture", 87, -1, 6, 1, 0, 0, ""},
        {"texture 91", 91, -1, 6, 1, 0, 0, "texture"},
        {"invalid 92", 92, -1, 6, 1, 0, 0, "none"},
        {"float3 whole", 86, -1, 6, 3, 0, 0, ""},
        {"float3 component 0", 86, -1, 6, 1, 1, 3, ""},
        {"float3 component 2", 86, -1, 6, 1, 4, 3, "float3 component 0"},
        {"float3 mask 8", 86, -1, 6, 1, 8, 3, "none"},
        {"float4 component 3", 86, -1, 6, 1, 8, 4, ""},
        {"float1 no record", 86, -1, 6, 1, 0, 0, "none"},
        {"float2 mask 0", 86, -1, 6, 1, 15, 2, ""},
        {"float2 whole", 86, -1, 6, 2, 0, 0, "float2 mask 0"},
        {"bytes4 whole", 86, -1, 1, 4, 0, 0, ""},
        {"bytes4 mask 15", 86, -1, 1, 1, 15, 4, "bytes4 whole"},
        {"bytes4 mask 3", 86, -1, 1, 1, 3, 4, "none"},
        {"bytes3", 86, -1, 1, 3, 0, 0, ""},
        {"value type 2", 86, -1, 2, 3, 0, 0, "none"},
    };
    std::map<std::string, IAnimationTrackEx*> chosen;
    for (const SCase& c : cases) {
        // No key vectors are needed, as the choice looks at the record and not at the keys.
        mf::SModelDesc d = OneChannel(c.type, {});
        mf::SAnimationDesc& a = d.animations[0];
        a.channels[0].valueType = c.valueType;
        a.channels[0].componentCount = c.components;
        // Key type -1 leaves the offset/scale record out. The explicit float row with key type 2
        // must then get the same kind as the row without a record.
        if (c.keyType >= 0) {
            a.hasOffsetScale = true;
            a.keyType = uint32_t(c.keyType);
        }
        if (c.defaultCount) {
            a.hasDefault = true;
            a.defaultMask = c.mask;
            a.defaultValue.assign(c.defaultCount, 0.f);
        }
        SAnim s(d);
        IAnimationTrackEx* t = s.track();
        // The database answers the same kind from the animation record alone.
        EXPECT_EQ(t, CColladaDatabase::getAnimationTrackEx(s.anim)) << c.what;
        const std::string same = c.sameAs;
        if (same == "none") {
            EXPECT_EQ(nullptr, t) << c.what;
            continue;
        }
        // Ends the whole test on a null kind, since the identity checks below would mean nothing
        // for the rows that follow.
        ASSERT_NE(nullptr, t) << c.what;
        if (!same.empty()) {
            // A misspelled row name fails here as well: the map lookup inserts a null pointer for
            // it, and `t` is known not to be null.
            EXPECT_EQ(chosen[same], t) << c.what;
        } else {
            // Comparing with the earlier rows alone is enough, because each later row that claims
            // a new kind is compared with this one in turn.
            for (const auto& other : chosen)
                EXPECT_NE(other.second, t) << c.what << " equals " << other.first;
        }
        chosen[c.what] = t;
    }
    EXPECT_EQ(nullptr, CColladaDatabase::getAnimationTrackEx(nullptr));
}

TEST(TrackKinds, NodeVectorsDecodeInterpolateAndBlendWithoutNormalising)
{
    // s16 key 1000 with scale 0.001 and offset -1 decodes to 0.
    mf::SModelDesc d = OneChannel(1, {mf::KeysS32({0, 1000}), mf::KeysS16({1000, 0, 0, 11000, 0, 0}, 3)});
    d.animations[0].hasOffsetScale = true;
    d.animations[0].keyType = 1;
    // Decoding is key times scale plus offset, so the second key's 11000 becomes 11 - 1 = 10.
    d.animations[0].scales = {0.001f, 0.001f, 0.001f};
    d.animations[0].offsets = {-1.f, 0.f, 0.f};
    SAnim s(d);
    EXPECT_EQ(1u, s.acc().getOffsetScaleType());
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    // The nines are no expected result, so an output left unwritten shows up.
    f32 v[3] = {9, 9, 9};
    t->getValue(s.acc(), 0, v, true);
    EXPECT_FLOAT_EQ(0.f, v[0]);
    t->getValue(s.acc(), 250, v, true); // keys (0,0,0) and (10,0,0) at ratio 0.25
    EXPECT_FLOAT_EQ(2.5f, v[0]);
    // Without interpolation the key at or before the time is taken: at 250 that is the key at 0,
    // not a blend with the one at 1000.
    t->getValue(s.acc(), 250, v, false);
    EXPECT_FLOAT_EQ(0.f, v[0]);
    f32 values[6] = {0, 0, 0, 10, 0, 0};
    float weights[2] = {0.5f, 0.25f};
    // The weights add up to 0.75 and are not normalised: 0 * 0.5 + 10 * 0.25 = 2.5, where dividing
    // by the sum would give 3.33.
    t->getBlendedValue(values, weights, 2, v);
    EXPECT_FLOAT_EQ(2.5f, v[0]);
    float single = 0.1f;
    // A single value is passed through whatever its weight: 10 comes back, not 10 * 0.1 = 1.
    t->getBlendedValue(values + 3, &single, 1, v);
    EXPECT_FLOAT_EQ(10.f, v[0]);
}

TEST(TrackKinds, ComponentKindsTakeTheOtherComponentsFromTheDefault)
{
    mf::SModelDesc d = OneChannel(3, {mf::KeysS32({0, 100}), mf::KeysF32({4, 8}, 1)});
    SAnim without(d);
    EXPECT_FALSE(without.acc().hasDefaultValue());
    EXPECT_EQ(2u, without.acc().getOffsetScaleType()); // no offset/scale record
    f32 v[3] = {1, 2, 3};
    // Type 3 writes only component 1; halfway between keys 4 and 8 that is 6.
    without.track()->getValue(without.acc(), 50, v, true);
    EXPECT_EQ((std::vector<f32>{1, 6, 3}), std::vector<f32>(v, v + 3)); // others left alone
    d.animations[0].hasDefault = true;
    d.animations[0].defaultValue = {7, 0, 9};
    SAnim with(d);
    EXPECT_TRUE(with.acc().hasDefaultValue());
    // The default's own y of 0 gives way to the key value 8, while x and z are overwritten with 7
    // and 9.
    with.track()->getValue(with.acc(), 100, v, true);
    EXPECT_EQ((std::vector<f32>{7, 8, 9}), std::vector<f32>(v, v + 3));
}

TEST(TrackKinds, RotationsSlerpBlendAndAdd)
{
    const f32 h = std::sqrt(0.5f);
    // The second key (0, 0, h, h) is 90 degrees about z, as h is both the sine and the cosine of
    // 45 degrees.
    mf::SModelDesc d = OneChannel(5, {mf::KeysS32({0, 100}), mf::KeysF32({0, 0, 0, 1, 0, 0, h, h}, 4)});
    SAnim s(d);
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    f32 q[4];
    // Half the turn is 45 degrees, and a quaternion stores the half angle, hence the sine and
    // cosine of pi / 8 below.
    t->getValue(s.acc(), 50, q, true); // half of 90 degrees about z
    EXPECT_NEAR(std::sin(3.14159265f / 8), q[2], 1e-6f);
    EXPECT_NEAR(std::cos(3.14159265f / 8), q[3], 1e-6f);

    f32 values[8] = {0, 0, h, h, 0, 0, 0, 1};
    float w1 = 0.3f;
    t->getBlendedValue(values, &w1, 1, q); // a single value is returned unchanged
    EXPECT_EQ((std::vector<f32>{0, 0, h, h}), std::vector<f32>(q, q + 4));
    // Weights that sum to zero leave nothing to normalise by; the result is the identity rotation.
    float w0[2] = {0.f, 0.f};
    t->getBlendedValue(values, w0, 2, q);
    EXPECT_EQ((std::vector<f32>{0, 0, 0, 1}), std::vector<f32>(q, q + 4));
    float add[2] = {1.f, 1.f};
    // Adding composes the rotations: 90 degrees about z together with the identity stays 90
    // degrees.
    t->getAddedValue(values, add, 2, q);
    EXPECT_NEAR(h, q[2], 1e-6f);
    EXPECT_NEAR(h, q[3], 1e-6f);

    core::quaternion a(0, 0, h, h), r;
    // Equal ends have an angle of zero, where the plain slerp formula divides by its sine; the
    // result must still be the input.
    r.slerp(a, a, 0.5f);
    EXPECT_NEAR(h, r.Z, 1e-6f);
    // The dot product here is -1. The result carries the sign of the second operand, so the
    // expected parts are -h.
    r.slerp(a, core::quaternion(0, 0, -h, -h), 0.5f); // -q: the same rotation
    EXPECT_NEAR(-h, r.Z, 1e-6f);
    EXPECT_NEAR(-h, r.W, 1e-6f);
}

TEST(TrackKinds, LightColourBlendsInFloatAndTruncates)
{
    mf::SModelDesc d = OneChannel(16, {mf::KeysS32({0}), mf::KeysU8({10, 20, 30})});
    d.animations[0].channels[0].valueType = 1;
    SAnim s(d);
    IAnimationTrackEx* t = s.track();
    ASSERT_NE(nullptr, t);
    u8 values[6] = {200, 100, 0, 100, 100, 255};
    float weights[2] = {0.5f, 0.5f};
    u8 out[3];
    // The sums are 150, 100 and 127.5; the last is cut to 127 rather than rounded to 128.
    t->getBlendedValue(values, weights, 2, out);
    EXPECT_EQ(150, out[0]);
    EXPECT_EQ(100, out[1]);
    EXPECT_EQ(127, out[2]);
    intrusive_ptr<video::CLight> lightRef = video::CLight::allocate(nullptr);
    ASSERT_TRUE(lightRef);
    video::CLight& light = *lightRef;
    // The blended bytes reach the light as fractions of 255, and alpha is 1 although the track has
    // only three components.
    t->applyBlendedValue(values, weights, 2, &light, nullptr);
    EXPECT_FLOAT_EQ(150.f / 255.f, light.DiffuseColor.r);
    EXPECT_FLOAT_EQ(1.f, light.DiffuseColor.a);
    static_cast<CAnimationTrackEx*>(t)->retrieveValue(&light, out);
    EXPECT_EQ(150, out[0]);
    t->applyValue(s.acc(), 0, &light, nullptr, false);
    EXPECT_FLOAT_EQ(20.f / 255.f, light.DiffuseColor.g);
}

namespace {

// A material whose renderer has one colour parameter (id 0) and no passes.
intrusive_ptr<video::CMaterial> colourMaterial()
{
    // Static, so that the address handed to the renderer stays valid after this function returns.
    static video::SShaderParameterDef colour;
    colour.Type = video::ESPT_CONSTANT;
    colour.ValueType = video::ESPVT_COLOR;
    colour.ArraySize = 1;
    colour.Offset = 0;
    const video::SShaderParameterDef* defs[] = {&colour};
    video::detail::material_renderer_manager::STechniqueList none;
    intrusive_ptr<video::CMaterialRenderer> renderer =
        video::CMaterialRenderer::allocate(nullptr, 3, "colour", none, 1, defs, 4, 0, nullptr);
    return renderer ? video::CMaterial::allocate(renderer, "faded", 0) : nullptr;
}

} // namespace

// One channel of a byte colour (an alpha fade is the common case): the other channels come
// from the animation's default value, whether a key is read, two keys are interpolated or the
// value is applied to a material. Keys 0 and 200 at 0 and 100 ms; default (10, 20, 30, 40).
TEST(TrackKinds, OneChannelOfAByteColourKeepsTheDefaultInTheOthers)
{
    const u8 defaults[4] = {10, 20, 30, 40};
    intrusive_ptr<video::CMaterial> material = colourMaterial();
    ASSERT_TRUE(material);
    CMaterialApplicatorInfo info(0);
    for (u32 c = 0; c < 4; ++c) {
        mf::SModelDesc d = OneChannel(86, {mf::KeysS32({0, 100}), mf::KeysU8({0, 200})});
        mf::SAnimationDesc& a = d.animations[0];
        a.channels[0].valueType = 1;
        a.channels[0].componentCount = 1;
        a.hasDefault = true;
        // One bit per channel: c = 0 gives mask 1, and c = 3 gives mask 8, the alpha.
        a.defaultMask = 1u << c;
        // The default also has a value for the animated channel, which the key must replace: with
        // c = 0 the 10 becomes 0 or 100.
        a.defaultBytes.assign(defaults, defaults + 4);
        SAnim s(d);
        IAnimationTrackEx* t = s.track();
        ASSERT_NE(nullptr, t) << "mask " << a.defaultMask;

        struct SForm { const char* what; int time; bool interpolate; u8 own; };
        // Neither 0 nor 100 occurs in the defaults or the filler 99, so a channel taken from the
        // wrong source is noticed.
        const SForm forms[] = {{"decoded key", 0, false, 0}, {"interpolated", 50, true, 100}};
        for (const SForm& f : forms) {
            u8 out[4] = {99, 99, 99, 99};
            t->getValue(s.acc(), f.time, out, f.interpolate);
            u8 expected[4] = {10, 20, 30, 40};
            expected[c] = f.own;
            EXPECT_EQ(std::vector<u8>(expected, expected + 4), std::vector<u8>(out, out + 4))
                << f.what << ", channel " << c;
        }

        t->applyValue(s.acc(), 50, material.get(), &info, true);
        video::SColor applied;
        ASSERT_TRUE(material->getParameter(0, 0u, applied));
        u8 expected[4] = {10, 20, 30, 40};
        expected[c] = 100;
        EXPECT_EQ(video::SColor(expected[0], expected[1], expected[2], expected[3]), applied)
            << "applied, channel " << c;
    }
}

TEST(TrackKinds, HandWrittenTracksBlendByTheirOwnRules)
{
    SAnim f(OneChannel(28, {mf::KeysS32({0}), mf::KeysF32({1}, 1)}));
    SAnim v(OneChannel(33, {mf::KeysS32({0}), mf::KeysF32({1, 2, 3}, 3)}));
    SAnim vis(OneChannel(20, {mf::KeysS32({0, 100}), mf::KeysF32({0.999f, 1.f}, 1)}));
    SAnim w(OneChannel(14, {mf::KeysS32({0, 100}), mf::KeysF32({0.f, 1.f}, 1)}));

    f32 two = 2.f, out = 0;
    float half = 0.5f;
    f.track()->getBlendedValue(&two, &half, 1, &out);
    EXPECT_FLOAT_EQ(1.f, out); // a weighted sum, not normalised

    f32 vectors[6] = {1, 0, 0, 0, 1, 0};
    float weights[2] = {1.f, 3.f};
    f32 r[3] = {9, 9, 9};
    // Unlike the float kind, the vector kind divides by the weight sum of 4, giving 1/4 and 3/4.
    v.track()->getBlendedValue(vectors, weights, 2, r);
    EXPECT_FLOAT_EQ(0.25f, r[0]);
    EXPECT_FLOAT_EQ(0.75f, r[1]);
    float quarter = 0.25f;
    // With one value the weight drops out: 1 comes back, not 0.25.
    v.track()->getBlendedValue(vectors, &quarter, 1, r);
    EXPECT_FLOAT_EQ(1.f, r[0]);

    u32 visible = 7;
    vis.track()->getValue(vis.acc(), 0, &visible, true);
    EXPECT_EQ(0u, visible); // 0.999 is hidden
    vis.track()->getValue(vis.acc(), 100, &visible, true);
    EXPECT_EQ(1u, visible);
    // A hidden state counts only if its weight is above zero: at weight 0 the result stays
    // visible, at 0.1 it hides the whole blend.
    u32 states[2] = {1, 0};
    float stillVisible[2] = {1.f, 0.f}, hidden[2] = {1.f, 0.1f};
    vis.track()->getBlendedValue(states, stillVisible, 2, &visible);
    EXPECT_EQ(1u, visible);
    vis.track()->getBlendedValue(states, hidden, 2, &visible);
    EXPECT_EQ(0u, visible);

    f32 weight = -1;
    // The target of a weight track is the float itself; halfway between 0 and 1 it receives 0.5.
    w.track()->applyValue(w.acc(), 50, &weight, nullptr, true);
    EXPECT_FLOAT_EQ(0.5f, weight);
}

TEST(TrackKinds, TextureTransformsBlendToUnitScaleWithoutTouchingTheirInputs)
{
    mf::SModelDesc d;
    mf::SAnimationDesc a;
    for (uint32_t type : {87u, 91u}) {
        mf::SChannelDesc c;
        c.target = "mat";
        c.type = type;
        c.timeType = 4;
        // Both channels share the times in vector 0 and take their values from vectors 1 and 2.
        c.inputIndex = 0;
        c.outputIndex = type == 87 ? 1 : 2;
        a.channels.push_back(c);
    }
    a.hasDefault = true;
    a.defaultValue = {0.1f, 0.2f, 30.f, 2.f, 3.f};
    d.animations.push_back(a);
    mf::SSegmentDesc s;
    s.vectors = {mf::KeysS32({0, 100}), mf::KeysF32({0, 1}, 1), mf::KeysF32({5, 7}, 1)};
    d.segments.push_back(s);
    SAnim t(d);
    IAnimationTrackEx* track = t.track();
    ASSERT_NE(nullptr, track);
    f32 v[5];
    int hint = 0;
    track->getValue(t.acc(), 50, v, hint, true);
    // Type 87 fills slot 0 with 0.5, halfway from 0 to 1, and type 91 fills slot 4 with 6, halfway
    // from 5 to 7. The three slots between them come from the default.
    EXPECT_EQ((std::vector<f32>{0.5f, 0.2f, 30.f, 2.f, 6.f}), std::vector<f32>(v, v + 5));

    // Two identity transforms: slots 3 and 4 are the scales and are 1 at rest, the other slots 0.
    f32 values[10] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    const std::vector<f32> before(values, values + 10);
    float weights[2] = {0.5f, 0.5f};
    track->getBlendedValue(values, weights, 2, v);
    EXPECT_FLOAT_EQ(1.f, v[3]);
    EXPECT_FLOAT_EQ(1.f, v[4]);
    EXPECT_EQ(before, std::vector<f32>(values, values + 10));
    track->getAddedValue(values, weights, 2, v); // layered on the identity
    // The weighted scales add 0.5 + 0.5 to the identity's 1, which makes 2.
    EXPECT_FLOAT_EQ(2.f, v[3]);
}

// Key data shorter than the kind reads evaluates nothing.
TEST(TrackKinds, KeysThatDoNotFitTheKindAreNotRead)
{
    // Three times but only two vectors of three floats: at 150 the interpolation would need a
    // third vector, floats 6 to 8, past the end of the six. The output keeps its nines.
    SAnim s(OneChannel(1, {mf::KeysS32({0, 100, 200}), mf::KeysF32({1, 2, 3, 4, 5, 6}, 3)}));
    f32 v[3] = {9, 9, 9};
    s.track()->getValue(s.acc(), 150, v, true);
    EXPECT_EQ((std::vector<f32>{9, 9, 9}), std::vector<f32>(v, v + 3));
}

} // namespace
