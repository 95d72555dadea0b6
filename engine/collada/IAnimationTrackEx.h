// Animation tracks: stateless, shared objects that know how one kind of animated value is
// stored in key data, how such values interpolate, blend and add, and how a value is written
// into its target (a value buffer, a scene node, a light, a morph weight or a material). Every
// animation of a model file gets one when the file loads (ChooseAnimationTrack). One instance
// per kind lives for the whole run. Main thread only.
//
// Values are raw byte buffers of getValueSize() bytes. Key-based operations read channel 0's
// keys through the accessor; the time-based operations of CAnimationTrackEx search the key
// interval first and evaluate nothing when the key data does not hold the keys the kind reads.
#pragma once

#include "engine/collada/SAnimationAccessor.h"

namespace vantry {
namespace collada {

// Per-target information given to a track when it applies a value. Bindings keep their own
// copies (clone), so the object a caller passes in may be a temporary.
class CApplicatorInfo
{
public:
    virtual ~CApplicatorInfo() {}
    // A new copy of the same kind, owned by the caller.
    virtual CApplicatorInfo* clone() const = 0;
};

// Material targets: the parameter the value goes to (the low 16 bits are the parameter id;
// -1 until the name was looked up in the material's renderer). The name lies in the model file.
class CMaterialApplicatorInfo : public CApplicatorInfo
{
public:
    explicit CMaterialApplicatorInfo(u32 id = 0, const char* name = nullptr)
        : parameterName(name), parameterId(id)
    {
    }
    CApplicatorInfo* clone() const override
    {
        return new CMaterialApplicatorInfo(parameterId, parameterName);
    }
    const char* parameterName = nullptr;
    u32 parameterId = 0;
};

class IAnimationTrackEx
{
public:
    virtual ~IAnimationTrackEx() {}
    virtual u32 getValueSize() const = 0;
    virtual void getIdentityValue(void* out) const = 0;
    virtual void getBlendedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void getAddedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info) const;
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info) const;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey,
                                  float ratio, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, int nextKey,
                                  float ratio, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                                  void* out) const = 0;
    virtual void getBlendedValue(void* values, float* weights, int count, void* out,
                                 float weight) const;
    virtual void getAddedValue(void* values, float* weights, int count, void* out,
                               float weight) const;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey,
                                  float ratio, void* out, float weight) const;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out,
                                  float weight) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey,
                                    float ratio, void* target, CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                                    int nextKey, float ratio, void* target) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                                    CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                                    void* target) const;
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info, float weight) const;
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info, float weight) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey,
                                    float ratio, void* target, CApplicatorInfo* info,
                                    float weight) const;
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                                    CApplicatorInfo* info, float weight) const;
    virtual void getValue(const SAnimationAccessor& acc, int time, void* out,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& acc, int time, void* target,
                            CApplicatorInfo* info, bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& acc, int time, void* out, int& keyHint,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor& acc, int time, void* target,
                            CApplicatorInfo* info, int& keyHint, bool interpolate) const;
    virtual void applyValue(void* value, void* target, CApplicatorInfo* info) const = 0;
};

class CAnimationTrackEx : public IAnimationTrackEx
{
public:
    using IAnimationTrackEx::applyValue;
    using IAnimationTrackEx::getValue;

    void getValue(const SAnimationAccessor& acc, int time, void* out,
                  bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int time, void* target, CApplicatorInfo* info,
                    bool interpolate) const override;
    void getValue(const SAnimationAccessor& acc, int time, void* out, int& keyHint,
                  bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int time, void* target, CApplicatorInfo* info,
                    int& keyHint, bool interpolate) const override;
    virtual void getValue(const SAnimationAccessor& acc, int refTime, int time, void* out,
                          int& keyHint, bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& acc, int time, void* out, float weight,
                          bool interpolate) const;
    virtual void getValue(const SAnimationAccessor& acc, int time, void* out, int& keyHint,
                          float weight, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& acc, int refTime, int time, void* target,
                            CApplicatorInfo* info, int& keyHint, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& acc, int time, void* target,
                            CApplicatorInfo* info, float weight, bool interpolate) const;
    virtual void applyValue(const SAnimationAccessor& acc, int time, void* target,
                            CApplicatorInfo* info, int& keyHint, float weight,
                            bool interpolate) const;
    // Reads the target's current value into out (by default a copy of getValueSize() bytes).
    virtual void retrieveValue(void* target, void* out) const;

    // Components a key holds in channel 0's value vector and the bytes of one component: the
    // time-based operations evaluate nothing when the key data does not hold them.
    virtual u32 getKeyComponents() const = 0;
    virtual u32 getKeyComponentBytes(const SAnimationAccessor& acc) const = 0;
    bool keysFit(const SAnimationAccessor& acc) const;
};

// Track classes override some overloads of a name; this keeps the others visible.
#define VANTRY_TRACK_OVERLOADS                                                                  \
    using IAnimationTrackEx::getBlendedValue;                                                   \
    using IAnimationTrackEx::getAddedValue;                                                     \
    using IAnimationTrackEx::getKeyBasedValue;                                                  \
    using IAnimationTrackEx::applyKeyBasedValue;                                                \
    using IAnimationTrackEx::applyBlendedValue;                                                 \
    using IAnimationTrackEx::applyAddedValue;                                                   \
    using CAnimationTrackEx::getValue;                                                          \
    using CAnimationTrackEx::applyValue;

// The track of an animation (by channel 0's type, key storage and, for material parameters,
// the value type and default-value mask); null when the kind is not supported or the records
// it needs do not lie in the file.
IAnimationTrackEx* ChooseAnimationTrack(const res::File& file, const SAnimation* animation);

} // namespace collada
} // namespace vantry
