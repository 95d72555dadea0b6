/*
 * Builds a car's engine sound from looped samples whose gain and pitch follow the revolutions,
 * plus rumble, startup, gear and turbo sounds. CarSounds works with integer ids through an
 * ICarSoundEngine pointer, and CarSoundsAuvoEngine maps such ids to AUVO handles. Init comes
 * first, AddTurboSounds may follow, and then Update takes one command per call. A play command
 * limits the revolutions, derives a throttle flag from their trend, lets that flag choose between
 * the on and off layer sets, and tunes what sounds. The previous command, flag and revolutions are
 * kept, because starts, fades and resumes depend on what changed.
 */
#include "game/player/CarSounds.h"

#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_utils.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using vantry::core::vector3df;

namespace {

constexpr float CarSoundsPi = 3.14159265f;
// Shared by the set that fades out and the set that fades in, so the two overlap as a crossfade
// when the throttle flag turns.
constexpr float CarSoundsSetFade = 0.25f;
constexpr float CarSoundsStopFade = 0.2f;

int CarSoundsClampCount(int n, int most)
{
    return std::min(std::max(n, 0), most);
}

} // namespace

// --- The real sound engine ---------------------------------------------------------------

struct CarSoundsAuvoEngine::SImpl
{
    // The ids handed out are indexes into these vectors, and the used marks run parallel to the
    // handles.
    std::vector<auvo::DataHandle> data;
    std::vector<bool> dataUsed;
    std::vector<auvo::EmitterHandle> emitters;
    std::vector<bool> emitterUsed;

    // Gives null for an id that is out of range or released, which turns calls with such an id
    // into no-ops. The pointer holds only until the vector grows.
    auvo::EmitterHandle* Emitter(int id)
    {
        if (id < 0 || id >= static_cast<int>(emitters.size()) || !emitterUsed[id])
            return nullptr;
        return &emitters[id];
    }
};

CarSoundsAuvoEngine::CarSoundsAuvoEngine() : m_impl(new SImpl()) {}

CarSoundsAuvoEngine::~CarSoundsAuvoEngine()
{
    // The sound engine may already be gone at this point, in which case there is nothing left to
    // kill.
    auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;
    for (std::size_t i = 0; i < m_impl->emitters.size(); ++i) {
        if (m_impl->emitterUsed[i] && engine != nullptr)
            engine->KillEmitter(m_impl->emitters[i]);
    }
}

// Mode 1 opens the file as a data source and mode 0 loads it into RAM; other modes give -1. Data
// ids are appended and not reused, unlike emitter ids.
int CarSoundsAuvoEngine::OpenData(const char* fileName, int mode)
{
    if (fileName == nullptr || (mode != 0 && mode != 1))
        return -1;
    auvo::DataHandle h = mode == 1 ? auvo::AuvoUtils::LoadDataSourceFromFile(fileName, 1, 1)
                                   : auvo::AuvoUtils::LoadDataSourceFromFileToRAM(fileName, 1, 1);
    auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;
    if (engine == nullptr || !engine->IsValid(h))
        return -1;
    m_impl->data.push_back(h);
    m_impl->dataUsed.push_back(true);
    return static_cast<int>(m_impl->data.size()) - 1;
}

int CarSoundsAuvoEngine::CreateEmitter(int data, int priority)
{
    auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;
    if (engine == nullptr || data < 0 || data >= static_cast<int>(m_impl->data.size()) || !m_impl->dataUsed[data])
        return -1;
    auvo::EmitterHandle e = engine->CreateEmitter(m_impl->data[data], priority, nullptr);
    if (!engine->IsValid(e))
        return -1;
    // Takes the first free slot, so one-shot sounds that come and go do not make the list grow. A
    // released id may thus soon name another emitter, and holders must forget it on release.
    for (std::size_t i = 0; i < m_impl->emitters.size(); ++i) {
        if (!m_impl->emitterUsed[i]) {
            m_impl->emitters[i] = e;
            m_impl->emitterUsed[i] = true;
            return static_cast<int>(i);
        }
    }
    m_impl->emitters.push_back(e);
    m_impl->emitterUsed.push_back(true);
    return static_cast<int>(m_impl->emitters.size()) - 1;
}

// Gives up the handle without stopping the sound, and the destructor no longer kills it. Whoever
// wants silence must call Stop while the id still works.
void CarSoundsAuvoEngine::ReleaseEmitter(int emitter)
{
    if (m_impl->Emitter(emitter) == nullptr)
        return;
    m_impl->emitters[emitter] = auvo::EmitterHandle();
    m_impl->emitterUsed[emitter] = false;
}

void CarSoundsAuvoEngine::ReleaseData(int data)
{
    if (data < 0 || data >= static_cast<int>(m_impl->data.size()) || !m_impl->dataUsed[data])
        return;
    m_impl->data[data] = auvo::DataHandle();
    m_impl->dataUsed[data] = false;
}

// The call is pasted behind engine-> and may use h, the handle pointer declared inside the macro.
// A missing engine or an unknown id skips the call, and the do-while form makes the whole a single
// statement.
#define CAR_SOUNDS_WITH_EMITTER(id, call)                                     \
    do {                                                                      \
        auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;         \
        auvo::EmitterHandle* h = m_impl->Emitter(id);                         \
        if (engine != nullptr && h != nullptr)                                \
            engine->call;                                                     \
    } while (false)

void CarSoundsAuvoEngine::Set3DEmitterParameters(int emitter, const auvo::Auvo3DEmitterParameters& params)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Set3DEmitterParameters(*h, params));
}
void CarSoundsAuvoEngine::SetPosition(int emitter, const vector3df& p)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Set3DEmitterPosition(*h, p.X, p.Y, p.Z));
}
void CarSoundsAuvoEngine::SetDirection(int emitter, const vector3df& d)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Set3DEmitterDirection(*h, d.X, d.Y, d.Z));
}
void CarSoundsAuvoEngine::SetVelocity(int emitter, const vector3df& v)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Set3DEmitterVelocity(*h, v.X, v.Y, v.Z));
}
void CarSoundsAuvoEngine::SetGain(int emitter, float gain, float rampSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, SetGain(*h, gain, rampSeconds));
}
void CarSoundsAuvoEngine::SetPitch(int emitter, float pitch, float rampSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, SetPitch(*h, pitch, rampSeconds));
}
void CarSoundsAuvoEngine::Play(int emitter, bool loop, float fadeSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Play(*h, loop, fadeSeconds));
}
void CarSoundsAuvoEngine::Stop(int emitter, float fadeSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Stop(*h, fadeSeconds));
}
void CarSoundsAuvoEngine::Pause(int emitter, float fadeSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Pause(*h, fadeSeconds));
}
void CarSoundsAuvoEngine::Resume(int emitter, float fadeSeconds)
{
    CAR_SOUNDS_WITH_EMITTER(emitter, Resume(*h, fadeSeconds));
}

#undef CAR_SOUNDS_WITH_EMITTER

bool CarSoundsAuvoEngine::IsPlaying(int emitter)
{
    auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;
    auvo::EmitterHandle* h = m_impl->Emitter(emitter);
    return engine != nullptr && h != nullptr && engine->IsPlaying(*h);
}

bool CarSoundsAuvoEngine::IsDone(int emitter)
{
    auvo::AuvoEngine* engine = auvo::AuvoEngine::s_auvoEngine;
    auvo::EmitterHandle* h = m_impl->Emitter(emitter);
    // An unknown emitter or a missing engine counts as done, so that code waiting for a one-shot
    // to end lets go of it instead of waiting forever.
    return engine == nullptr || h == nullptr || engine->IsDone(*h);
}

float CarSoundsAuvoEngine::GetMasterVolume()
{
    // Without a sound manager the factor is 1, which leaves the gain unchanged.
    return AuvoSoundManager::Singleton != nullptr ? AuvoSoundManager::Singleton->GetMasterVolume() : 1.0f;
}

float CarSoundsAuvoEngine::GetGroupVolume(int group)
{
    return AuvoSoundManager::Singleton != nullptr ? AuvoSoundManager::Singleton->GetSoundVolume(group) : 1.0f;
}

// --- Parameters ----------------------------------------------------------------------------

CSInitParameters::CSInitParameters(int onCount, int offCount)
    : m_onCount(CarSoundsClampCount(onCount, MAX_LAYERS)), m_offCount(CarSoundsClampCount(offCount, MAX_LAYERS))
{
    // By default the cones span the full 360 degrees, so loudness does not depend on where the car
    // points.
    m_emitterParams.relativeToListener = 0;
    m_emitterParams.maximumDistance = FLT_MAX;
    m_emitterParams.referenceDistance = 1.0f;
    m_emitterParams.rolloffFactor = 1.0f;
    m_emitterParams.coneInnerAngle = 360.0f;
    m_emitterParams.coneOuterAngle = 360.0f;
    m_emitterParams.coneOuterGain = 0.0f;
    m_emitterParams.parameter7 = FLT_MAX;
    // -1 stands for no data; CarSoundsAuvoEngine answers it with no emitter and ignores its
    // release.
    std::fill(m_onData, m_onData + MAX_LAYERS, -1);
    std::fill(m_offData, m_offData + MAX_LAYERS, -1);
    m_onNaturalRpm.assign(m_onCount, 0);
    m_onLowRpm.assign(m_onCount, 0);
    m_onHighRpm.assign(m_onCount, 0);
    m_offNaturalRpm.assign(m_offCount, 0);
    m_offLowRpm.assign(m_offCount, 0);
    m_offHighRpm.assign(m_offCount, 0);
}

TurboSoundSettings::TurboSoundSettings(int releaseCount)
    : m_releaseCount(CarSoundsClampCount(releaseCount, MAX_RELEASE))
{
    // One entry more than there are samples, because n bands have n + 1 edges.
    m_releaseThresholds.assign(m_releaseCount + 1, 0);
}

// --- The synthesiser -----------------------------------------------------------------------

CarSounds::CarSounds(ICarSoundEngine* engine) : m_engine(engine)
{
    // Covers the full arrays and not just the layers in use, so that no slot looks as if it held
    // emitter 0.
    for (SLayerSet* set : {&m_on, &m_off}) {
        std::fill(set->data, set->data + CSInitParameters::MAX_LAYERS, -1);
        std::fill(set->emitter, set->emitter + CSInitParameters::MAX_LAYERS, -1);
        std::fill(set->playing, set->playing + CSInitParameters::MAX_LAYERS, false);
    }
}

// Emitters are stopped and released before the data they play. The data ids passed to Init and
// AddTurboSounds belong to this object from then on, which is why they are released here.
CarSounds::~CarSounds()
{
    // Without a completed Init nothing was taken over, and m_engine may even be null.
    if (!m_initialised)
        return;
    m_command = CSUpdateParameters::STOP;
    StopAllSounds();
    for (SLayerSet* set : {&m_on, &m_off}) {
        for (int i = 0; i < set->count; ++i)
            m_engine->ReleaseData(set->data[i]);
    }
    for (int data : {m_rumble.data, m_startup.data, m_gearSound.data})
        m_engine->ReleaseData(data);
    RemoveTurboSounds();
}

void CarSounds::Init(const CSInitParameters* p)
{
    if (p == nullptr || m_engine == nullptr)
        return;
    m_emitterParams = p->m_emitterParams;
    m_position = p->m_position;
    m_direction = p->m_direction;
    m_velocity = p->m_velocity;
    m_startupPriority = p->m_startupPriority;
    m_priority = p->m_priority;
    m_minRpm = p->m_minRpm;
    m_maxRpm = p->m_maxRpm;
    m_rpmMargin = p->m_rpmMargin;
    m_rateDecay = p->m_rateDecay;
    m_fadeWidth = p->m_fadeWidth;
    m_ignoredGearA = p->m_ignoredGearA;
    m_ignoredGearB = p->m_ignoredGearB;
    m_filterRpm = p->m_filterRpm;
    // Pairs each layer set with its parameters, so that one loop can copy both.
    struct SSource
    {
        SLayerSet* set;
        int count;
        const int* data;
        float volume;
        const std::vector<int>* natural;
        const std::vector<int>* low;
        const std::vector<int>* high;
    };
    const SSource sources[2] = {
        {&m_on, p->m_onCount, p->m_onData, p->m_onVolume, &p->m_onNaturalRpm, &p->m_onLowRpm, &p->m_onHighRpm},
        {&m_off, p->m_offCount, p->m_offData, p->m_offVolume, &p->m_offNaturalRpm, &p->m_offLowRpm,
         &p->m_offHighRpm}};
    for (const SSource& s : sources) {
        s.set->count = CarSoundsClampCount(s.count, CSInitParameters::MAX_LAYERS);
        std::copy(s.data, s.data + CSInitParameters::MAX_LAYERS, s.set->data);
        s.set->volume = s.volume;
        s.set->natural = *s.natural;
        s.set->low = *s.low;
        s.set->high = *s.high;
        // Arrays shorter than the count (a caller's mistake) read as 0.
        s.set->natural.resize(s.set->count, 0);
        s.set->low.resize(s.set->count, 0);
        s.set->high.resize(s.set->count, 0);
        // Neither set sounds yet; the first play command chooses one through the throttle flag.
        s.set->active = false;
    }
    m_rpm = m_prevRpm = p->m_rpm;
    m_gear = m_prevGear = p->m_gear;
    m_rising = false;
    m_runCounter = 0;
    // -1 means that no update has run yet. The first play command then sets the flag to 0, which
    // UpdateSet sees as a turn, so the off set starts first.
    m_prevThrottleFlag = -1;
    // 0.5 is the resting value, which UpdateThrottleParameter returns to at steady revolutions.
    m_throttleParam = m_prevThrottleParam = 0.5f;
    m_rateIntegrator = 0.0f;
    // This is a divisor later, so it is kept at 1 or more; a parameter of 0.5 gives 50.
    m_rateScale = std::max(1.0f, 100.0f * p->m_rateScale);
    if (m_filterRpm)
        SetRPMFilterCoefficients(p->m_filterCutoff);
    m_rumbleEnabled = p->m_rumbleEnabled;
    if (m_rumbleEnabled) {
        m_rumblePitchFollowsRpm = p->m_rumblePitchFollowsRpm;
        m_rumble.data = p->m_rumbleData;
        m_rumble.volume = p->m_rumbleVolume;
        m_rumble.playing = false;
        m_rumbleNaturalRpm = p->m_rumbleNaturalRpm;
        m_rumbleFullRpm = p->m_rumbleFullRpm;
        m_rumbleLowRpm = p->m_rumbleLowRpm;
        m_rumbleHighRpm = p->m_rumbleHighRpm;
        m_rumbleFadeStart = p->m_rumbleFadeStart;
        m_rumbleFadeEnd = p->m_rumbleFadeEnd;
    }
    if (p->m_startupEnabled)
        m_startup = SOneShot{true, p->m_startupData, -1, p->m_startupVolume, false};
    if (p->m_gearChangeEnabled)
        m_gearSound = SOneShot{true, p->m_gearChangeData, -1, p->m_gearChangeVolume, false};
    m_initialised = true;
}

// Sets up a one-pole low-pass whose cutoff is a fraction of half the update rate. At 0.5 the
// cosine is 0, y is 2 and m_filterK is about -0.268, so each update takes about 73% of the new
// value and 27% of the old state. The two shares add up to 1, so steady revolutions pass
// unchanged. As the cosine is at most 1, y is at least 1 and the root stays real.
void CarSounds::SetRPMFilterCoefficients(float cutoff)
{
    const float c = std::cos(CarSoundsPi * cutoff);
    const float y = 2.0f - c;
    m_filterK = std::sqrt(y * y - 1.0f) - y;
    m_filterIn = 1.0f + m_filterK;
    // The filter runs up from 0: with the shares above, a steady 1000 comes out as 732, then 928.
    // Update raises results below m_minRpm to that limit.
    m_filterState = 0.0f;
}

int CarSounds::FilterRPMValues(int rpm)
{
    // m_filterK is negative for cutoffs inside the range, so the subtraction adds the old state's
    // share.
    m_filterState = m_filterIn * static_cast<float>(rpm) - m_filterK * m_filterState;
    // The state feeds into the next result, so a NaN or infinity left here would spoil all later
    // values.
    if (!std::isfinite(m_filterState))
        m_filterState = 0.0f;
    // Limited to the int range before the cast, as converting a larger float is undefined.
    return static_cast<int>(std::max(-2.0e9f, std::min(2.0e9f, m_filterState)));
}

// Asked anew whenever a loop is tuned, so a changed volume setting reaches loops that already
// play.
float CarSounds::VolumeScale()
{
    return m_engine->GetMasterVolume() * m_engine->GetGroupVolume(1);
}

void CarSounds::Update(const CSUpdateParameters* p)
{
    if (!m_initialised || p == nullptr)
        return;
    m_command = p->m_command;
    if (m_command == CSUpdateParameters::PLAY) {
        m_position = p->m_position;
        m_direction = p->m_direction;
        m_velocity = p->m_velocity;
        m_frameVolume = p->m_volume;
        m_gear = p->m_gear;
        // Both the old and the new gear are tested: with gear 0 ignored, going from 1 to 0 and
        // then from 0 to 2 plays no gear sound.
        const bool ignored = m_gear == m_ignoredGearA || m_gear == m_ignoredGearB ||
                             m_prevGear == m_ignoredGearA || m_prevGear == m_ignoredGearB;
        m_gearChange = m_gear != m_prevGear && !ignored;
        int rpm = p->m_rpm;
        if (m_filterRpm)
            rpm = FilterRPMValues(rpm);
        // Limited after filtering, so the layers work with a value inside the range even while the
        // filter is still settling.
        m_rpm = std::min(std::max(rpm, m_minRpm), m_maxRpm);
        // Must come before the sets and the turbo, which compare this flag with the previous one
        // to find a turn.
        UpdateThrottleDetector();
        if (m_rumbleEnabled)
            UpdateThrottleParameter();
        UpdateSet(m_off, false);
        UpdateSet(m_on, true);
        if (m_rumbleEnabled)
            UpdateRumble();
        if (m_startup.enabled)
            UpdateOneShot(m_startup, p->m_start, m_startupPriority);
        if (m_gearSound.enabled)
            UpdateOneShot(m_gearSound, m_gearChange, m_priority);
        if (m_turboOn)
            UpdateTurbo();
        // The previous values move on only after the sounds have used them; doing it earlier would
        // hide the changes they look for.
        m_prevThrottleParam = m_throttleParam;
        m_prevThrottleFlag = m_throttleFlag;
        m_prevRpm = m_rpm;
        m_prevGear = m_gear;
    } else if (m_command == CSUpdateParameters::STOP) {
        // Acts on the first stop command and lets repeated ones pass. A stop after a pause also
        // comes here and releases the paused emitters.
        if (m_prevCommand != CSUpdateParameters::STOP)
            StopAllSounds();
    } else if (m_command == CSUpdateParameters::PAUSE) {
        // A pause after a stop has no sounding emitters to hold.
        if (m_prevCommand == CSUpdateParameters::PLAY)
            PauseAllSounds();
    }
    // Set last, because during a play command the old value tells the loops and one-shots whether
    // they have to resume from a pause.
    m_prevCommand = m_command;
}

// The flag changes only after more than nine rpm steps in one direction since the last turn.
void CarSounds::UpdateThrottleDetector()
{
    // The step that turns the direction resets the counter and is not counted itself; equal
    // revolutions neither count nor reset. After a fall, the first rise turns the direction and
    // the next ten bring the counter to 10, so the flag changes at the eleventh.
    if (m_rising) {
        if (m_rpm > m_prevRpm) {
            ++m_runCounter;
        } else if (m_rpm < m_prevRpm) {
            m_rising = false;
            m_runCounter = 0;
        }
    } else {
        if (m_rpm < m_prevRpm) {
            ++m_runCounter;
        } else if (m_rpm > m_prevRpm) {
            m_rising = true;
            m_runCounter = 0;
        }
    }
    // First update: there is no trend to judge yet, so the flag starts at 0.
    if (m_prevThrottleFlag == -1) {
        m_throttleFlag = 0;
        return;
    }
    m_throttleFlag = m_prevThrottleFlag;
    if (m_runCounter <= 9)
        return;
    // Ten counted steps are not enough for flag 1 if the gear changes in this same update: a gear
    // change counts as throttle off. The counter restarts in either case, so the next decision
    // needs ten more steps.
    if (m_gear != m_prevGear || m_rpm < m_prevRpm || m_rpm == m_minRpm) {
        m_throttleFlag = 0;
        m_runCounter = 0;
    } else if (m_rpm > m_prevRpm) {
        m_throttleFlag = 1;
        m_runCounter = 0;
    }
}

void CarSounds::UpdateThrottleParameter()
{
    // A sum of revolution changes that fades by m_rateDecay per update. With a scale of 50 and a
    // decay of 0.9, a rise of 10 gives (0.2 + 0) * 0.9 = 0.18 and a parameter of 0.68; a steady
    // next update gives 0.162 and 0.662. Only the parameter is limited to 0 to 1, not the sum.
    m_rateIntegrator = (static_cast<float>(m_rpm - m_prevRpm) / m_rateScale + m_rateIntegrator) * m_rateDecay;
    m_throttleParam = std::min(1.0f, std::max(0.0f, m_rateIntegrator + 0.5f));
}

// Keeps an emitter that is already there. After a failure the id stays negative, so the loops try
// again at the next update.
bool CarSounds::EnsureEmitter(int& emitter, int data, int priority)
{
    if (emitter >= 0)
        return true;
    emitter = m_engine->CreateEmitter(data, priority);
    if (emitter < 0)
        return false;
    m_engine->Set3DEmitterParameters(emitter, m_emitterParams);
    return true;
}

void CarSounds::PlaceAndTune(int emitter, float gain, float pitch)
{
    m_engine->SetPosition(emitter, m_position);
    m_engine->SetDirection(emitter, m_direction);
    m_engine->SetVelocity(emitter, m_velocity);
    // No ramp is used, as gain and pitch are set anew at each play update.
    m_engine->SetGain(emitter, gain * VolumeScale(), 0.0f);
    m_engine->SetPitch(emitter, pitch, 0.0f);
}

// A loop that is not playing starts, looped, with `fade`. One that plays was paused if the
// previous command was a pause (a pause keeps the emitters and their playing marks): it goes on
// from where it stopped, without a fade, as the one-shot sounds do.
void CarSounds::PlayOrResumeLoop(int emitter, bool& playing, float fade)
{
    if (!playing) {
        m_engine->Play(emitter, true, fade);
        playing = true;
    } else if (m_prevCommand == CSUpdateParameters::PAUSE) {
        m_engine->Resume(emitter, 0.0f);
    }
}

// Does nothing but clear the marks when there is no emitter, so callers need not check first. The
// stop has to precede the release, after which the id no longer reaches the sound.
void CarSounds::ReleaseLoop(int& emitter, bool& playing, float fade)
{
    if (emitter >= 0) {
        m_engine->Stop(emitter, fade);
        m_engine->ReleaseEmitter(emitter);
    }
    emitter = -1;
    playing = false;
}

void CarSounds::DeactivateSet(SLayerSet& set)
{
    for (int i = 0; i < set.count; ++i) {
        if (set.playing[i])
            ReleaseLoop(set.emitter[i], set.playing[i], CarSoundsSetFade);
    }
    set.active = false;
}

// A turn of the flag activates one set and fades out the other. Within the active set, layers with
// overlapping ranges are blended by revolutions.
void CarSounds::UpdateSet(SLayerSet& set, bool onSet)
{
    const bool turnedOn = m_throttleFlag == 1 && (m_prevThrottleFlag == 0 || m_prevThrottleFlag == -1);
    const bool turnedOff = m_throttleFlag == 0 && m_prevThrottleFlag != 0;
    float startFade = 0.0f;
    if (onSet ? turnedOn : turnedOff) {
        set.active = true;
        // Nonzero just in the update of the turn. Layers that join later start without a fade,
        // because their gain already rises from the low end of their range.
        startFade = CarSoundsSetFade;
    } else if (onSet ? turnedOff : turnedOn) {
        DeactivateSet(set);
        return;
    }
    if (!set.active)
        return;
    const float base = set.volume * m_frameVolume;
    const int rpm = m_rpm;
    for (int i = 0; i < set.count; ++i) {
        const int low = set.low[i];
        const int high = set.high[i];
        // The upper neighbour's low and the lower neighbour's high mark where the overlaps begin
        // and end. The first layer has no neighbour below and the last none above, so 0 and
        // m_maxRpm stand in.
        const int prevHigh = i > 0 ? set.high[i - 1] : 0;
        const int nextLow = i + 1 < set.count ? set.low[i + 1] : m_maxRpm;
        // A layer starts inside its range but stops only beyond the margin, which keeps it from
        // switching on and off around a limit. With a range from 1000 to 3000 and a margin of 50,
        // it starts at 1000 and stops below 950.
        if (!set.playing[i]) {
            if (rpm < low || rpm > high)
                continue;
        } else if (rpm < low - m_rpmMargin || rpm > high + m_rpmMargin) {
            ReleaseLoop(set.emitter[i], set.playing[i], 0.0f);
            continue;
        }
        if (!EnsureEmitter(set.emitter[i], set.data[i], m_priority))
            continue;
        // Neighbours share the base gain across their overlap. If it runs from 2000 to 3000, then
        // at 2500 the upper layer gets (2500 - 2000) / 1000 and the lower (3000 - 2500) / 1000,
        // half each. The order of the tests also keeps the divisors positive.
        float gain = 0.0f;
        if (rpm <= low)
            gain = 0.0f;
        else if (rpm < prevHigh)
            gain = base * static_cast<float>(rpm - low) / static_cast<float>(prevHigh - low);
        else if (rpm <= nextLow)
            gain = base;
        else if (rpm < high)
            gain = base * static_cast<float>(high - rpm) / static_cast<float>(high - nextLow);
        const float natural = static_cast<float>(set.natural[i]);
        // A sample recorded at 3000 plays at 0.8 of its pitch at 2400. Without a natural value the
        // pitch stays 1.
        const float pitch = natural > 0.0f ? static_cast<float>(rpm) / natural : 1.0f;
        PlaceAndTune(set.emitter[i], gain, pitch);
        PlayOrResumeLoop(set.emitter[i], set.playing[i], startFade);
    }
}

void CarSounds::UpdateRumble()
{
    const int rpm = m_rpm;
    const float p = m_throttleParam;
    // Starting needs the plain limits, while stopping needs the margin and m_fadeWidth beyond
    // them, so small swings do not restart the loop.
    if (!m_rumble.playing) {
        if (rpm < m_rumbleLowRpm || rpm > m_rumbleHighRpm || p >= m_rumbleFadeEnd)
            return;
    } else if (rpm < m_rumbleLowRpm - m_rpmMargin || rpm > m_rumbleHighRpm + m_rpmMargin ||
               p >= m_rumbleFadeEnd + m_fadeWidth) {
        ReleaseLoop(m_rumble.emitter, m_rumble.playing, 0.0f);
        return;
    }
    if (!EnsureEmitter(m_rumble.emitter, m_rumble.data, m_priority))
        return;
    float gain = m_frameVolume * m_rumble.volume;
    // First of two factors that multiply: the rumble weakens as the throttle parameter rises. With
    // a fade from 0.5 to 0.7, a parameter of 0.6 leaves half the gain.
    if (p > m_rumbleFadeStart) {
        gain = p >= m_rumbleFadeEnd ? 0.0f
                                    : gain * (m_rumbleFadeEnd - p) / (m_rumbleFadeEnd - m_rumbleFadeStart);
    }
    // Second factor, a rise with the revolutions: between 800 and 1200, a value of 1000 halves the
    // gain again, leaving a quarter in the example above.
    if (rpm < m_rumbleFullRpm) {
        gain = rpm <= m_rumbleLowRpm
                   ? 0.0f
                   : gain * static_cast<float>(rpm - m_rumbleLowRpm) /
                         static_cast<float>(m_rumbleFullRpm - m_rumbleLowRpm);
    }
    float pitch = 1.0f;
    if (m_rumblePitchFollowsRpm && m_rumbleNaturalRpm > 0)
        pitch = static_cast<float>(rpm) / static_cast<float>(m_rumbleNaturalRpm);
    PlaceAndTune(m_rumble.emitter, gain, pitch);
    PlayOrResumeLoop(m_rumble.emitter, m_rumble.playing, 0.0f);
}

void CarSounds::UpdateOneShot(SOneShot& sound, bool trigger, int priority)
{
    // A trigger during playback is ignored. If no emitter can be created, the sound stays off
    // until a later update brings a trigger. Position and gain are set once at the start and are
    // not followed afterwards.
    if (trigger && !sound.playing) {
        sound.emitter = m_engine->CreateEmitter(sound.data, priority);
        if (sound.emitter >= 0) {
            sound.playing = true;
            m_engine->Set3DEmitterParameters(sound.emitter, m_emitterParams);
            m_engine->SetPosition(sound.emitter, m_position);
            m_engine->SetDirection(sound.emitter, m_direction);
            m_engine->SetVelocity(sound.emitter, m_velocity);
            m_engine->SetGain(sound.emitter, m_frameVolume * sound.volume * VolumeScale(), 0.0f);
            m_engine->Play(sound.emitter, false, 0.0f);
        }
    }
    if (!sound.playing)
        return;
    // A one-shot ends by itself, so its emitter is given back here once the engine reports the
    // end.
    if (m_engine->IsDone(sound.emitter)) {
        m_engine->ReleaseEmitter(sound.emitter);
        sound.emitter = -1;
        sound.playing = false;
    } else if (m_prevCommand == CSUpdateParameters::PAUSE) {
        m_engine->Resume(sound.emitter, 0.0f);
    }
}

void CarSounds::AddTurboSounds(const TurboSoundSettings* s)
{
    // Needs Init first, since the bands below are shares of m_maxRpm.
    if (!m_initialised || s == nullptr)
        return;
    m_turboOn = true;
    // With a maximum of 8000 the whine fades in between about 640 and 4800 and has its natural
    // pitch near 2400.
    m_whineLow = static_cast<int>(0.08f * static_cast<float>(m_maxRpm));
    m_whineHigh = static_cast<int>(0.6f * static_cast<float>(m_maxRpm));
    m_whineReference = static_cast<int>(0.3f * static_cast<float>(m_maxRpm));
    m_whinePitchFactor = 1.0f - s->m_whinePitch;
    m_whine = SLoop{s->m_whineData, -1, s->m_whineVolume, false};
    m_hasSecondLoop = s->m_hasSecondLoop != 0;
    if (m_hasSecondLoop)
        m_second = SLoop{s->m_secondData, -1, s->m_secondVolume, false};
    m_releaseCount = CarSoundsClampCount(s->m_releaseCount, TurboSoundSettings::MAX_RELEASE);
    std::copy(s->m_releaseData, s->m_releaseData + TurboSoundSettings::MAX_RELEASE, m_releaseData);
    m_releaseVolume = s->m_releaseVolume;
    const int n = m_releaseCount;
    m_releaseThresholds.assign(n + 1, 0);
    // Equal bands are laid from the top down, and the lowest takes the remainder of the division.
    // For three samples and 8000 the edges are 0, 2668, 5334 and 8000.
    if (n > 0) {
        m_releaseThresholds[n] = m_maxRpm;
        for (int k = n - 1; k >= 1; --k)
            m_releaseThresholds[k] = m_releaseThresholds[k + 1] - m_maxRpm / n;
    }
}

void CarSounds::RemoveTurboSounds()
{
    if (!m_turboOn)
        return;
    // After StopAllSounds these loops hold no emitters and the calls change nothing; when the
    // turbo is removed during play, they fade the sounds out before the data goes.
    ReleaseLoop(m_whine.emitter, m_whine.playing, CarSoundsStopFade);
    ReleaseLoop(m_second.emitter, m_second.playing, CarSoundsStopFade);
    ReleaseLoop(m_releaseEmitter, m_releasePlaying, CarSoundsStopFade);
    m_engine->ReleaseData(m_whine.data);
    if (m_hasSecondLoop)
        m_engine->ReleaseData(m_second.data);
    for (int k = 0; k < m_releaseCount; ++k)
        m_engine->ReleaseData(m_releaseData[k]);
    m_releaseThresholds.clear();
    m_turboOn = false;
}

void CarSounds::UpdateTurboLoop(SLoop& loop, int bandLow, int bandHigh, bool whine)
{
    if (!EnsureEmitter(loop.emitter, loop.data, m_priority))
        return;
    float gain = m_frameVolume * loop.volume;
    float pitch = 1.0f;
    if (whine) {
        // Below the band the loop keeps playing at gain 0 instead of stopping, so it needs no
        // restart when the revolutions rise.
        if (m_rpm <= bandLow)
            gain = 0.0f;
        else if (m_rpm < bandHigh)
            gain = InterpolateFlatEnded(bandLow, bandHigh, m_rpm, 0.0f, gain);
        const float r = m_whineReference > 0 ? static_cast<float>(m_rpm) / static_cast<float>(m_whineReference) : 1.0f;
        // Softens the pitch change to the share given by m_whinePitch. With a share of 0.5, twice
        // the reference gives 2 + (1 - 2) * 0.5 = 1.5; with a share of 0 the pitch stays 1.
        pitch = r + (1.0f - r) * m_whinePitchFactor;
    }
    PlaceAndTune(loop.emitter, gain, pitch);
    PlayOrResumeLoop(loop.emitter, loop.playing, 0.0f);
}

void CarSounds::UpdateTurbo()
{
    UpdateTurboLoop(m_whine, m_whineLow, m_whineHigh, true);
    if (m_hasSecondLoop)
        UpdateTurboLoop(m_second, 0, m_maxRpm, false);
    const int n = m_releaseCount;
    if (!m_releasePlaying) {
        // Plays when the throttle flag drops from 1 to 0, and not exactly at the lowest or highest
        // edge. A further drop while a release still sounds is ignored.
        if (n > 0 && m_throttleFlag == 0 && m_prevThrottleFlag > 0 && m_releaseThresholds[0] < m_rpm &&
            m_rpm < m_releaseThresholds[n]) {
            int k = 0;
            // Finds the band that holds the revolutions, its upper edge included; with the edges
            // 0, 2668, 5334 and 8000, a value of 3000 picks sample 1. The bound on k makes the
            // last sample the fallback.
            while (k + 1 < n && !(m_releaseThresholds[k] < m_rpm && m_rpm <= m_releaseThresholds[k + 1]))
                ++k;
            m_releaseEmitter = m_engine->CreateEmitter(m_releaseData[k], m_priority);
            if (m_releaseEmitter >= 0) {
                m_engine->Set3DEmitterParameters(m_releaseEmitter, m_emitterParams);
                PlaceAndTune(m_releaseEmitter, m_frameVolume * m_releaseVolume, 1.0f);
                m_engine->Play(m_releaseEmitter, false, 0.0f);
                m_releasePlaying = true;
            }
        }
        return;
    }
    if (m_engine->IsDone(m_releaseEmitter)) {
        m_engine->ReleaseEmitter(m_releaseEmitter);
        m_releaseEmitter = -1;
        m_releasePlaying = false;
    } else if (m_prevCommand == CSUpdateParameters::PAUSE) {
        m_engine->Resume(m_releaseEmitter, 0.0f);
    }
}

void CarSounds::StopAllSounds()
{
    // Before Init the engine pointer may be null and no emitters exist.
    if (!m_initialised)
        return;
    // The sets keep their active marks: only a turn of the throttle flag changes which set is
    // heard, so the next play command starts the layers of the set that was sounding again
    // (an engine stopped and started at the same revolutions idles as before).
    for (SLayerSet* set : {&m_on, &m_off}) {
        for (int i = 0; i < set->count; ++i)
            ReleaseLoop(set->emitter[i], set->playing[i], CarSoundsStopFade);
    }
    // Sounds that were not in use hold no emitter and are passed over. The data stays loaded, so a
    // later play command can create new emitters from it.
    ReleaseLoop(m_rumble.emitter, m_rumble.playing, CarSoundsStopFade);
    ReleaseLoop(m_startup.emitter, m_startup.playing, CarSoundsStopFade);
    ReleaseLoop(m_gearSound.emitter, m_gearSound.playing, CarSoundsStopFade);
    ReleaseLoop(m_whine.emitter, m_whine.playing, CarSoundsStopFade);
    ReleaseLoop(m_second.emitter, m_second.playing, CarSoundsStopFade);
    ReleaseLoop(m_releaseEmitter, m_releasePlaying, CarSoundsStopFade);
}

void CarSounds::PauseAllSounds()
{
    if (!m_initialised)
        return;
    // Leaves the ids and playing marks as they are, since the next play command uses them to tell
    // a loop to resume from one to start.
    auto pause = [this](int emitter, bool playing) {
        if (playing && emitter >= 0)
            m_engine->Pause(emitter, CarSoundsStopFade);
    };
    for (SLayerSet* set : {&m_on, &m_off}) {
        for (int i = 0; i < set->count; ++i)
            pause(set->emitter[i], set->playing[i]);
    }
    pause(m_rumble.emitter, m_rumble.playing);
    pause(m_startup.emitter, m_startup.playing);
    pause(m_gearSound.emitter, m_gearSound.playing);
    pause(m_whine.emitter, m_whine.playing);
    pause(m_second.emitter, m_second.playing);
    pause(m_releaseEmitter, m_releasePlaying);
}

// --- Interpolation ---------------------------------------------------------------------------

float CarSounds::InterpolateLinear(int low, int high, int x, float a, float b)
{
    // Equal limits would divide by zero. Outside the limits the line simply continues: from 0 to
    // 10 with values 0 to 1, an x of 15 gives 1.5.
    if (high == low)
        return a;
    return a + static_cast<float>(x - low) * (b - a) / static_cast<float>(high - low);
}

float CarSounds::InterpolateLinearf(float low, float high, float x, float a, float b)
{
    if (high == low)
        return a;
    return a + (x - low) * (b - a) / (high - low);
}

float CarSounds::InterpolateFlatEnded(int low, int high, int x, float a, float b)
{
    return InterpolateFlatEndedf(static_cast<float>(low), static_cast<float>(high), static_cast<float>(x), a, b);
}

// Half a cosine wave, level at both ends, so a fade begins and ends without a kink. A quarter of
// the way gives about 0.15 of the change and the middle gives half. Beyond the limits the curve
// turns back, so callers have to keep x between them, as UpdateTurboLoop does.
float CarSounds::InterpolateFlatEndedf(float low, float high, float x, float a, float b)
{
    if (a == b || high == low)
        return a;
    return a + (b - a) * (1.0f - std::cos(CarSoundsPi * (x - low) / (high - low))) / 2.0f;
}

// A quarter sine: steep at the low end and level at the high one, with about 0.71 of the change
// reached halfway.
float CarSounds::InterpolateSine(int low, int high, int x, float a, float b)
{
    if (a == b || high == low)
        return a;
    return a + (b - a) * std::sin((CarSoundsPi / 2.0f) * static_cast<float>(x - low) / static_cast<float>(high - low));
}
