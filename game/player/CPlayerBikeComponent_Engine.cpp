// The bike's engine model and its motion loops: an rpm and a gear derived from the bike's speed
// by rising, falling and shifting curves, and the four looping sounds whose volume and pitch
// follow the rpm.
#include "game/player/CPlayerBikeComponent.h"

#include "engine/core/vantryMath.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One curve step: the rpm moves towards goal by ms x 0.001 x k of the way.
int BikeCurveStep(int rpm, float goal, int ms, float k)
{
    const float r = static_cast<float>(rpm);
    // Truncation drops the fraction, so a rise of under one rpm per step is lost while any fall
    // takes at least one. With ms = 16 and k = 1.25, a step from 0 towards 2957.9 covers 2% of the
    // way and gives 59.
    return vantry::core::truncateToS32(r + static_cast<float>(ms) * 0.001f * k * (goal - r));
}

// The goal lies beyond the limit in these records because a curve that closes a fraction of the
// gap each step would never quite reach a limit equal to its goal.
struct SBikeRise { float goal; int over; int gear; };
struct SBikeFloor { float goal; int floor; };
struct SBikeFall { float goal; int under; int gear; };
struct SBikeCeiling { float goal; int ceiling; };

// Accelerating, by gear: the rpm rises; past `over` it shifts up and drops to the shift's
// floor (the top gear instead holds between 10000 and 10499).
const SBikeRise BikeRising[] = {{2957.9f, 2689, 1}, {4048.0f, 3680, 2}, {5975.2f, 5432, 3},
                                {8002.5f, 7275, 4}, {11550.0f, 10500, 4}};
// Accelerating while shifting, by gear: the rpm falls to the gear's floor.
const SBikeFloor BikeShiftDown[] = {{0.0f, 0}, {1880.1f, 2088}, {2820.5999f, 3133}, {4136.4f, 4595}, {5738.4f, 6375}};
// Lifting, by gear: the rpm falls; under `under` the gear drops.
const SBikeFall BikeFalling[] = {{765.0f, -1, 0}, {972.0f, 1080, 0}, {2020.5f, 2245, 1},
                                 {4184.1f, 4649, 2}, {4184.1f, 4649, 2}};
// Lifting while shifting, by gear: the rpm rises to the lower gear's ceiling.
const SBikeCeiling BikeShiftUp[] = {{1608.2f, 1462}, {2992.0f, 2720}, {5975.2f, 5432}};

const int BikeOnNatural[5] = {2100, 2800, 3850, 5950, 8050};
// The low and high bounds repeat the shift tables: 2089 is gear 1's floor of 2088 plus 1, and 2689
// is where gear 0 shifts up. Change them together.
const int BikeOnLow[5] = {0, 2089, 3134, 4596, 6376};
const int BikeOnHigh[5] = {2689, 3680, 5432, 7275, 10500};
const int BikeOffNatural[4] = {875, 2100, 2800, 5950};
const int BikeOffLow[4] = {0, 1080, 2245, 4649};
const int BikeOffHigh[4] = {1462, 2720, 5432, 10500};

} // namespace

// The order matters: entry i is paired with entry i of the BikeOn tables.
const char* const CPlayerBikeComponent::ON_LAYERS[5] = {"sfx_sb_onidle.wav", "sfx_sb_onverylow.wav",
                                                        "sfx_sb_onlow.wav", "sfx_sb_onmid.wav",
                                                        "sfx_sb_onhigh.wav"};
const char* const CPlayerBikeComponent::OFF_LAYERS[4] = {"sfx_sb_idle.wav", "sfx_sb_offidle.wav",
                                                         "sfx_sb_offverylow.wav", "sfx_sb_offmid.wav"};

void CPlayerBikeComponent::FillEngineSoundParameters(CSInitParameters& params) const
{
    params.m_emitterParams.maximumDistance = 5000.0f;
    params.m_startupPriority = 100;
    params.m_priority = 50;
    params.m_minRpm = 0;
    params.m_maxRpm = TOP_RPM;
    params.m_rpm = m_engine.rpm;
    params.m_gear = m_engine.gear;
    params.m_ignoredGearA = -1;
    params.m_ignoredGearB = 0;
    params.m_filterRpm = true;
    params.m_filterCutoff = 0.1f;
    for (int i = 0; i < 5; ++i) {
        params.m_onNaturalRpm[i] = BikeOnNatural[i];
        params.m_onLowRpm[i] = BikeOnLow[i];
        params.m_onHighRpm[i] = BikeOnHigh[i];
    }
    for (int i = 0; i < 4; ++i) {
        params.m_offNaturalRpm[i] = BikeOffNatural[i];
        params.m_offLowRpm[i] = BikeOffLow[i];
        params.m_offHighRpm[i] = BikeOffHigh[i];
    }
}

void CPlayerBikeComponent::GetDataHandles(CSInitParameters* params, int mode, int)
{
    // Needs m_soundEngine to exist already; otherwise the handles in params are left as they were.
    if (params == nullptr || !m_soundEngine)
        return;
    for (int i = 0; i < 5; ++i)
        params->m_onData[i] = m_soundEngine->OpenData(ON_LAYERS[i], mode);
    for (int i = 0; i < 4; ++i)
        params->m_offData[i] = m_soundEngine->OpenData(OFF_LAYERS[i], mode);
}

// Does its work once: a later call finds m_synth set and returns. Without a sound manager m_synth
// stays null, which is why its users test it.
void CPlayerBikeComponent::InitEngineSounds()
{
    if (m_synth || AuvoSoundManager::Singleton == nullptr)
        return;
    m_soundEngine.reset(new CarSoundsAuvoEngine());
    CSInitParameters params(5, 4);
    FillEngineSoundParameters(params);
    GetDataHandles(&params, 1, 1);
    m_synth.reset(new CarSounds(m_soundEngine.get()));
    m_synth->Init(&params);
    m_engineCommand = 2;
}

// Picks one of four curves from two flags, accelerating and shifting. Speeding up in gear 0, the
// rpm passes 2689, is set to 2689 and gear 1 begins shifting; later calls let it fall to 2088 or
// less, set it to 2089 and resume the rise.
void CPlayerBikeComponent::ComputeRPMAndGear(float speed, int frameMs)
{
    SBikeEngine& e = m_engine;
    // The gear indexes the five-row tables below.
    e.gear = std::clamp(e.gear, 0, 4);
    // The small tolerance makes a steady speed count as accelerating.
    const bool accelerating = speed >= e.lastSpeed - 0.00001f;
    // Reversing abandons a shift in progress. The stored flag is the one the overrides below left
    // on the previous call, so this has to come before they change it again.
    if (accelerating != e.accelerating)
        e.shifting = false;
    e.accelerating = accelerating;
    const float steer = std::fabs(m_steering);
    if ((steer > 0.35f && e.rpm > 4595) || (steer > 0.25f && e.rpm > 6375))
        e.accelerating = false;
    // Comes after the steering test and so wins over it: at 5000 rpm, with steering at 0.4 and the
    // speed above m_maxSpeed, the engine still accelerates.
    if (speed > m_maxSpeed && e.rpm <= 5431)
        e.accelerating = true;
    e.lastSpeed = speed;
    // Higher gears respond more slowly here, from 1.25 in gear 0 to 0.75 in gear 4; kShift goes
    // the other way, from 1.25 to 1.75.
    const float kCurve = (2.5f - 0.25f * static_cast<float>(e.gear)) / 2.0f;
    if (e.accelerating && !e.shifting) {
        const float capped = std::min(speed, m_maxSpeed);
        // A record's speed of 0, a non-finite one or a non-finite bike speed gives no band.
        const int t = m_maxSpeed > 0.0f ? vantry::core::truncateToS32(static_cast<float>(TOP_RPM) * capped / m_maxSpeed) : 0;
        // Here t is the speed on the rpm scale. The lowest band is tested first, so several gears
        // can go at once: t = 4000 in gear 4 selects gear 2.
        int down = -1;
        if (t <= 2088 && e.gear >= 2)
            down = 1;
        else if (t <= 4595 && e.gear >= 3)
            down = 2;
        else if (t <= 6375 && e.gear >= 4)
            down = 3;
        if (down >= 0) {
            // There is no return on this path: the shift's first step is taken below in the same
            // call, with kShift worked out from the new gear.
            e.gear = down;
            e.shifting = true;
        } else {
            const SBikeRise& r = BikeRising[e.gear];
            e.rpm = BikeCurveStep(e.rpm, r.goal, frameMs, kCurve);
            if (e.rpm > r.over) {
                if (e.gear == 4) {
                    // From here the rpm climbs towards 11550 again and is thrown back whenever it
                    // passes 10500, so the top gear wavers.
                    e.rpm = 10000 + platform::Rand() % 500;
                } else {
                    e.rpm = r.over;
                    e.gear = r.gear;
                    e.shifting = true;
                }
            }
            return;
        }
    }
    const float kShift = (2.5f + 0.25f * static_cast<float>(e.gear)) / 2.0f;
    if (e.accelerating) {
        // Gear 0 has no floor to fall to, so its table row is only a placeholder.
        if (e.gear == 0)
            return;
        const SBikeFloor& f = BikeShiftDown[e.gear];
        e.rpm = BikeCurveStep(e.rpm, f.goal, frameMs, kShift);
        if (e.rpm <= f.floor) {
            e.rpm = f.floor + 1;
            e.shifting = false;
        }
        return;
    }
    if (!e.shifting) {
        const SBikeFall& f = BikeFalling[e.gear];
        e.rpm = BikeCurveStep(e.rpm, f.goal, frameMs, kCurve);
        // Gear 0 has -1 here and never drops; its rpm settles towards 765. In gear 2, falling
        // below 2245 sets 2245 and gear 1, after which the rpm climbs to 2720.
        if (f.under >= 0 && e.rpm < f.under) {
            e.rpm = f.under;
            e.gear = f.gear;
            e.shifting = true;
        }
        return;
    }
    // BikeShiftUp has rows for gears 0 to 2 only. Hard steering during an upshift into gear 3 can
    // bring the code here, and the rpm then holds for that call.
    if (e.gear > 2)
        return;
    const SBikeCeiling& c = BikeShiftUp[e.gear];
    e.rpm = BikeCurveStep(e.rpm, c.goal, frameMs, kShift);
    if (e.rpm > c.ceiling) {
        e.rpm = c.ceiling;
        e.shifting = false;
    }
}

int CPlayerBikeComponent::SynthRpm(int rpm)
{
    // Scales by 0.8 and mirrors anything above TOP_RPM back below it: TOP_RPM + 100 gives the same
    // result as TOP_RPM - 100.
    return static_cast<int>(static_cast<float>(TOP_RPM - std::abs(TOP_RPM - rpm)) * 0.8f);
}

SBikeLoopLevel CPlayerBikeComponent::LoopLevel(int loop, int rpm, float v)
{
    const float r = static_cast<float>(rpm);
    SBikeLoopLevel l;
    switch (loop) {
    case 0:
        // The middle stretch runs from a quarter of v just above 1500 to full v at 10000; 5750
        // gives 0.625 v.
        l.volume = rpm <= 1500 ? v * r / 1500.0f
                   : rpm <= 10000 ? v * ((r - 1500.0f) * 0.75f / 8500.0f + 0.25f)
                                  : v * 0.25f;
        l.pitch = r / 10500.0f;
        break;
    case 1:
        // Between 3760 and 5380 this loop and loop 2 have the same volume; above 5380 loop 2 is
        // silent and this one stays at v.
        l.volume = rpm <= 3760 ? 0.0f : rpm <= 5380 ? v * r / 5380.0f : v;
        l.pitch = r / 6000.0f;
        break;
    case 2:
        l.volume = rpm <= 5380 ? v * r / 5380.0f : 0.0f;
        l.pitch = r / 3500.0f;
        break;
    default:
        l.volume = v * std::min(r / 9000.0f, 1.0f);
        l.pitch = r / 9000.0f;
        break;
    }
    return l;
}

// Call StopEngine before starting again: the handles are overwritten here, and loops already
// playing could no longer be stopped through them.
void CPlayerBikeComponent::StartEngine()
{
    m_engineCommand = 2;
    m_engine = SBikeEngine();
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    for (int i = 0; i < LOOP_COUNT; ++i) {
        m_loopHandles[i] = -1;
        if (sounds != nullptr && m_loopSounds[i] != nullptr) {
            m_loopHandles[i] = sounds->Play(m_loopSounds[i], true, 0, 0, false);
            // Loops start silent and become audible once UpdateEngineSounds sets their levels.
            sounds->SetVolumeByHandleId(m_loopSounds[i], m_loopHandles[i], 0.0f);
        }
    }
}

void CPlayerBikeComponent::StopEngine()
{
    m_engineCommand = 0;
    m_synthUpdate.m_command = 0;
    // Sent at once, so the synth gets the stop command without waiting for the next
    // UpdateEngineSounds.
    if (m_synth)
        m_synth->Update(&m_synthUpdate);
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    for (int i = 0; i < LOOP_COUNT; ++i) {
        if (sounds != nullptr && m_loopSounds[i] != nullptr && m_loopHandles[i] != -1)
            sounds->StopByHandleId(m_loopSounds[i], m_loopHandles[i], 0);
        // -1 marks a loop as not playing, so a repeated stop or a later update skips it.
        m_loopHandles[i] = -1;
    }
}

// Reads the rpm and gear that ComputeRPMAndGear left, so run that first or the sound lags a frame.
// The synth gets the scaled rpm, the loops the raw one.
void CPlayerBikeComponent::UpdateEngineSounds()
{
    m_synthUpdate.m_rpm = SynthRpm(m_engine.rpm);
    m_synthUpdate.m_gear = m_engine.gear;
    if (m_owner != nullptr)
        m_synthUpdate.m_position = m_owner->GetPosition();
    m_synthUpdate.m_command = m_engineCommand;
    if (m_synth)
        m_synth->Update(&m_synthUpdate);
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    // Without a sound manager the levels are still computed, at full volume, though nothing is
    // played.
    const float v = sounds != nullptr ? sounds->GetMasterVolume() * sounds->GetSoundVolume(1) : 1.0f;
    for (int i = 0; i < LOOP_COUNT; ++i) {
        m_loopLevels[i] = LoopLevel(i, m_engine.rpm, v);
        if (sounds != nullptr && m_loopSounds[i] != nullptr && m_loopHandles[i] != -1) {
            sounds->SetVolumeByHandleId(m_loopSounds[i], m_loopHandles[i], m_loopLevels[i].volume);
            sounds->SetPitchByHandleId(m_loopSounds[i], m_loopHandles[i], m_loopLevels[i].pitch);
        }
    }
}
