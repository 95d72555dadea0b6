/*
 * Simulates one car: its record is checked, turned into lookup tables and constants, and then
 * stepped each frame into a moving, posed scene object. Load decides whether the record is usable,
 * and setup and Update do nothing for a car whose record was refused. Init places and measures the
 * body, joins the vehicle list, then fills the torque, shift and slide tables that the frame step
 * reads. Update first grounds the car, and on later frames runs physics, gears, pose, player
 * collision and sound in that order. Physics is y-up in radians while the object is z-up in
 * degrees, so positions cross through VehicleFrame.
 */
#include "game/player/CCarPhysicsComponent.h"

#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/PlayerComponent.h"
#include "game/player/VehicleFrame.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

using vantry::core::aabbox3df;
using vantry::core::vector3df;

namespace {

constexpr float CarPi = 3.14159265f;
constexpr float CarHalfPi = 1.5707964f;
// In radians; GetMaxSteeringAngle narrows the steering to this limit at high speed.
constexpr float CarFiveDegrees = 0.08726647f;

// The seven slide-curve exponents of the record belong to these surface types, in order; the
// last one serves both 9 and 10.
const int kCurveOfExponent[7] = {0, 2, 3, 1, 4, 5, 9};

// The car sounds and their tables (the car's column of the synthesiser's users).
const char* const kCarOnLayers[3] = {"sfx_car_onverylow.wav", "sfx_car_onlow.wav", "sfx_car_onmid.wav"};
// The natural, low and high tables are read together by layer index. Neighbouring ranges overlap
// on purpose of the data: 1071 to 1560 rpm lies in both of the first two layers.
const int kCarOnNatural[3] = {1232, 1770, 2943};
const int kCarOnLow[3] = {0, 1071, 1887};
const int kCarOnHigh[3] = {1560, 2400, 5000};
const char* const kCarOffLayers[4] = {"sfx_car_idle.wav", "sfx_car_offverylow.wav", "sfx_car_offlow.wav",
                                      "sfx_car_offmid.wav"};
const int kCarOffNatural[4] = {714, 1240, 1785, 2295};
const int kCarOffLow[4] = {0, 746, 1318, 2011};
const int kCarOffHigh[4] = {1086, 1716, 2388, 5000};

} // namespace

// Engine speeds of the record's torque points. ReInit walks them upwards and divides by the gap
// between neighbours, so they must stay in strictly rising order.
const int CCarPhysicsComponent::TORQUE_RPM[TORQUE_POINTS] = {1200, 2000, 3000, 4200, 5500,
                                                            6000, 7000, 8000, 9000, 10000};
const CGameObject* CCarPhysicsComponent::s_playerCarObject = nullptr;
bool CCarPhysicsComponent::s_engineSoundsAllowed = true;

// Torque, shift points and rpm all go through this one conversion, so they are cut to whole
// numbers the same way.
int CarToInt(float v)
{
    return vantry::core::truncateToS32(double(v));
}

CCarPhysicsComponent::CCarPhysicsComponent(CGameObject* owner) : IComponent(TYPE, owner)
{
    // Puts the running state at rest before any record exists; whatever depends on the record
    // waits for Load and Init.
    ResetComponent();
    // The achievements count the cars a level shows: destroying them all earns one.
    if (owner != nullptr && CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnCarCreated(owner->IsEnabled() && owner->IsVisible());
}

CCarPhysicsComponent::~CCarPhysicsComponent()
{
    // A destroyed car leaves the vehicle list, so the pair pass never reaches freed memory.
    if (m_manager != nullptr)
        m_manager->RemoveCar(this);
    // Cars that remember this one forget it.
    if (m_manager != nullptr) {
        // Each remaining car may hold a raw pointer to this one in two places, its list of
        // collided cars and its last car touched, and both have to be emptied.
        for (CCarPhysicsComponent* car : m_manager->GetCars()) {
            auto& list = car->m_collidedCars;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [this](const std::pair<CCarPhysicsComponent*, int>& e) { return e.first == this; }),
                       list.end());
            if (car->m_lastCarTouched == this)
                car->m_lastCarTouched = nullptr;
        }
    }
    // The sounds were built on a raw pointer to the sound engine, so they must go before it.
    m_sounds.reset();
    m_soundEngine.reset();
    m_collidedCars.clear();
}

// Clearing the registration lets a later Init join a new manager, and the null pointer keeps the
// destructor away from the old one. The remembered cars are dropped too, because a dying car finds
// those that remember it only through the manager.
void CCarPhysicsComponent::OnCollisionManagerGone(CCollisionManagerCar* manager)
{
    if (m_manager == manager) {
        m_manager = nullptr;
        m_registered = false;
    }
    m_collidedCars.clear();
    m_lastCarTouched = nullptr;
}

// Two ratios are the minimum because gear 0 is reverse and gear 1 is the starting gear. Ratios and
// wheel radius are later divisors, so zero is refused; NaN compares unequal to zero, which is why
// the finite test is needed as well. Negative values pass.
bool CCarPhysicsComponent::IsRecordUsable(const CComponentCarPhysics& r)
{
    if (r.m_gearRatios.size() < 2 || r.m_mass == 0 || !(r.m_wheelRadius != 0.0f) ||
        !std::isfinite(r.m_wheelRadius))
        return false;
    for (float ratio : r.m_gearRatios) {
        if (!(ratio != 0.0f) || !std::isfinite(ratio))
            return false;
    }
    return true;
}

// Without a level the unit is worked out for a null player. The result can therefore change once a
// player exists, which Update looks for each frame.
float CCarPhysicsComponent::LevelUnitsPerMetre()
{
    const CLevel* level = CLevel::GetLevel();
    return 100.0f * PlayerComponent::CentimetreOf(level != nullptr ? level->GetPlayer() : nullptr);
}

// m_usable is the gate for the whole component. The warning is given only for a record that was
// read but refused, not for one that could not be read.
bool CCarPhysicsComponent::Load(CMemoryStream* stream)
{
    const bool read = m_record.Load(stream, GetTemplate());
    m_usable = read && m_record && IsRecordUsable(*m_record.Get());
    if (read && m_record && !m_usable)
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Car record refused: it needs two gear ratios or more and non-zero ratios, wheel "
                                  "radius and mass");
    return m_usable;
}

bool CCarPhysicsComponent::LoadFromRecord(const CComponentCarPhysics* record)
{
    // The template has to be set first, since Load passes it to the record and there is no stream
    // here.
    SetTemplate(record);
    return Load(nullptr);
}

void CCarPhysicsComponent::Init()
{
    if (!m_usable)
        return;
    const CGameObject* owner = GetOwner();
    if (owner != nullptr) {
        // The z-up heading in degrees becomes a negated y-up heading in radians: 90 about z is
        // stored as about -1.571 about y. UpdatePose applies the reverse, so the two must change
        // together.
        SetPhysicPosition(VehicleFrame::FromWorld(owner->GetPosition()));
        SetPhysicRotation(vector3df(0.0f, -owner->GetRotation().Z * CarPi / 180.0f, 0.0f));
    }
    // Init may run again on the same car; the flag keeps it from being added to the vehicle list
    // twice.
    if (!m_registered) {
        m_manager = CCollisionManagerCar::GetOrCreateInstance();
        m_manager->AddCar(this);
        m_registered = true;
    }
    // The body from the model's box; without a model, from the record's length and width.
    vantry::scene::ISceneNode* node = owner != nullptr ? owner->GetSceneNode() : nullptr;
    // The order matters: indices 0 and 1 are treated as the front axle by InitPhysics and
    // UpdatePose. A name the model lacks leaves a null that the wheel code skips.
    static const char* const wheelNames[4] = {"front_left", "front_right", "rear_left", "rear_right"};
    for (int i = 0; i < 4; ++i)
        m_wheelNodes[i] = node != nullptr ? node->getSceneNodeFromName(wheelNames[i]) : nullptr;
    m_hasModelBox = node != nullptr;
    if (node != nullptr) {
        // The model is z-up; the car measures itself y-up.
        const aabbox3df model = node->getBoundingBox();
        m_modelBox = aabbox3df(VehicleFrame::FromWorld(model.MinEdge), VehicleFrame::FromWorld(model.MaxEdge));
    }
    SizeBody();
    BuildBodyModel();
    ReInit();
    InitPhysics();
    InitCarSounds();
}

void CCarPhysicsComponent::SizeBody()
{
    const float metre = LevelUnitsPerMetre();
    aabbox3df box = m_modelBox;
    if (!m_hasModelBox) {
        // The record's first field is the body length and its second the width (stream
        // order; the record class names them the other way round).
        const float halfLength = m_record->m_bodyWidth * 0.5f * metre;
        const float halfWidth = m_record->m_bodyLength * 0.5f * metre;
        // Centred on the car with its base at zero: width along x, height along y, length along z.
        // At 100 units per metre a body 4 long and 2 wide spans -200 to 200 in z, -100 to 100 in x
        // and 0 to 150 in y.
        box = aabbox3df(-halfWidth, 0.0f, -halfLength, halfWidth, 1.5f * metre, halfLength);
    }
    ComputeDimensions(box);
}

void CCarPhysicsComponent::ReInit()
{
    // The tables below divide by gear ratios, which only a usable record guarantees to be
    // non-zero.
    if (!m_usable)
        return;
    const CComponentCarPhysics& r = *m_record.Get();
    // Torque per 100 rpm from 1000 to 19900, linear between the record's points; none above
    // the last point the record gives.
    const int points = std::min(static_cast<int>(r.m_torqueCurve.size()), TORQUE_POINTS);
    // Entry e stands for 1000 + 100 * e rpm, so 2500 rpm is entry 15.
    for (int e = 0; e < TORQUE_TABLE_SIZE; ++e) {
        const int rpm = 1000 + 100 * e;
        float torque = 0.0f;
        if (points > 0) {
            // Engine speeds below the first point take its torque unchanged, so the table does not
            // fall away at idle.
            if (rpm <= TORQUE_RPM[0]) {
                torque = static_cast<float>(r.m_torqueCurve[0]);
            } else if (rpm == TORQUE_RPM[points - 1]) {
                // The last point is matched by itself because the interpolation below needs a
                // point above it.
                torque = static_cast<float>(r.m_torqueCurve[points - 1]);
            } else if (rpm < TORQUE_RPM[points - 1]) {
                int k = 0;
                // This needs no bound of its own: rpm is below the last point given, so k + 1
                // stays inside both arrays. For 2500 rpm k stops at 1, and the torque lies halfway
                // between the points at 2000 and 3000.
                while (rpm > TORQUE_RPM[k + 1])
                    ++k;
                const float t0 = static_cast<float>(r.m_torqueCurve[k]);
                const float t1 = static_cast<float>(r.m_torqueCurve[k + 1]);
                torque = t0 + (t1 - t0) * static_cast<float>(rpm - TORQUE_RPM[k]) /
                                  static_cast<float>(TORQUE_RPM[k + 1] - TORQUE_RPM[k]);
            }
        }
        // Scaled after interpolation and kept as a whole number, so a curve value of 100 is stored
        // as 135.
        m_torqueTable[e] = CarToInt(torque * 1.3558179f);
    }
    // Shift points, one per gear but the last (sized to the gear count, so any number of gears
    // reads inside them).
    const int gears = static_cast<int>(r.m_gearRatios.size());
    m_downshift.assign(std::max(gears - 1, 0), 2000);
    m_quickDownshift.assign(std::max(gears - 1, 0), 2000);
    for (int i = 0; i + 1 < gears; ++i) {
        // This is the engine speed just after an upshift from gear i to i + 1 at the upshift rpm.
        // With an upshift at 6000 and ratios 2.0 and 1.5 it is 4500, giving a downshift at 3500
        // and a quick one at 4450. Staying below it keeps a fresh upshift from being undone at
        // once, and 2000 is the floor for both.
        const float x = static_cast<float>(r.m_values61[0]) * r.m_gearRatios[i + 1] / r.m_gearRatios[i];
        m_downshift[i] = std::max(2000, CarToInt(x - 1000.0f));
        m_quickDownshift[i] = std::max(2000, CarToInt(x - 50.0f));
    }
}

void CCarPhysicsComponent::InitPhysics()
{
    if (!m_usable)
        return;
    const CComponentCarPhysics& r = *m_record.Get();
    m_maxSteeringAngle = r.m_maxSteerDegrees * CarPi / 180.0f;
    const int gears = static_cast<int>(r.m_gearRatios.size());
    m_rpmPerSpeed.assign(gears, 0.0f);
    m_gearTorque.assign(gears, 0.0f);
    for (int i = 0; i < gears; ++i) {
        // Engine rpm for each metre per second of road speed: wheel turns per minute times the
        // gearing. A radius of 0.3, a ratio of 2 and a final drive of 3.5 give about 223, so 10
        // m/s means about 2228 rpm.
        m_rpmPerSpeed[i] = 60.0f / (2.0f * CarPi * r.m_wheelRadius) * r.m_gearRatios[i] * r.m_finalDrive;
        m_gearTorque[i] = r.m_gearRatios[i] * r.m_finalDrive * r.m_driveFactor;
    }
    // Each curve holds 20 samples of x raised to the surface's exponent, for x from 0 to 0.95.
    // With an exponent of 2, sample 10 is 0.5 squared, or 0.25.
    for (int k = 0; k < 20; ++k) {
        const float x = 0.05f * static_cast<float>(k);
        for (int e = 0; e < 7; ++e)
            m_slideCurves[kCurveOfExponent[e]][k] = std::pow(x, r.m_gripCurveExponents[e]);
        // Surfaces without an exponent of their own copy a curve, and 8 and 11 stay at zero. The
        // copies must come after the inner loop, which fills their sources for this same k.
        m_slideCurves[10][k] = m_slideCurves[9][k];
        m_slideCurves[6][k] = m_slideCurves[0][k];
        m_slideCurves[7][k] = m_slideCurves[3][k];
        m_slideCurves[8][k] = 0.0f;
        m_slideCurves[11][k] = 0.0f;
    }
    m_mass = r.m_mass;
    const float mass = static_cast<float>(m_mass);
    // The front weight share splits both the load and the wheelbase, crosswise, so that front load
    // times m_b equals rear load times m_c. With mass 1000, share 0.6 and wheelbase 2.5 that is
    // 600 * 1.0 and 400 * 1.5.
    m_staticFront = mass * r.m_frontWeight;
    m_staticRear = mass * (1.0f - r.m_frontWeight);
    m_b = (1.0f - r.m_frontWeight) * r.m_wheelBase;
    m_c = r.m_frontWeight * r.m_wheelBase;
    m_halfTrackFront = r.m_frontTrack * 0.5f;
    m_halfTrackRear = r.m_rearTrack * 0.5f;
    // The inertia of a flat, even rectangle about its centre. The two sides enter as a sum of
    // squares, so it does not matter which is called length: mass 1200 with sides 4 and 2 gives
    // 2000.
    m_yawInertia = mass * (r.m_bodyLength * r.m_bodyLength + r.m_bodyWidth * r.m_bodyWidth) / 12.0f;
    // Treats the wheel as a thin ring with its mass at the rim.
    m_wheelInertia = static_cast<float>(r.m_wheelMass) * r.m_wheelRadius * r.m_wheelRadius;
    for (int i = 0; i < 4; ++i) {
        SWheel& w = m_wheels[i];
        w.compression = w.compressionSpeed = w.spring = w.springSpeed = 0.0f;
        w.springStiffness = r.m_bounceStiffness;
        w.springDamping = r.m_bounceDamping;
        w.travelUp = r.m_bounceUp;
        w.travelDown = r.m_bounceDown;
        // Each wheel carries half its axle's load at rest; a front axle load of 600 gives 300 per
        // wheel.
        w.referenceLoad = (i < 2 ? m_staticFront : m_staticRear) * 0.5f;
    }
}

// Clears the running state only. The record, the tables made from it, the place in the vehicle
// list and the models are kept, so a reset car needs no new Load.
void CCarPhysicsComponent::ResetComponent()
{
    m_frameMs = 0;
    m_dt = 0.0f;
    m_prevDt = -1.0f;
    m_fps = 0;
    m_steeringWheel = CarHalfPi;
    m_stateFlags = 0;
    m_collisionFlags = 0;
    m_inputBits = 0;
    m_stuckTime = 0;
    m_stuck = false;
    m_cosSteer = m_cosPitch = m_cosRoll = 1.0f;
    m_sinSteer = m_sinPitch = m_sinRoll = 0.0f;
    m_pushFront.set(0.0f, 0.0f, 0.0f);
    m_pushRear.set(0.0f, 0.0f, 0.0f);
    m_wallSpin = 0.0f;
    m_collidedCars.clear();
    m_lastCarTouched = nullptr;
    m_wallsTest = true;
    m_kickTimer = 250;
    // Sends the next Update through its grounding step before any physics runs.
    m_initPhase = 0;
    ResetPhysicValues();
}

void CCarPhysicsComponent::ResetPhysicValues()
{
    PhysicObject::ResetPhysicValues();
    m_localVelocity.set(0.0f, 0.0f, 0.0f);
    m_CurrentSpeed = m_wheelSpeed = m_frontWheelSpeed = m_rearWheelSpeed = 0.0f;
    // First forward gear; 0 would be reverse.
    m_gear = 1;
    m_pendingShift = 0;
    m_throttleLimit = 100.0f;
    m_throttle = 0.0f;
    m_brake = 0.0f;
    m_rpm = 0;
    m_driveTorque = 0.0f;
    for (vector3df* v : {&m_Ff, &m_Fr, &m_Tf, &m_Tr, &m_Qf, &m_Qr, &m_Df, &m_Dr, &m_Gf, &m_Gr, &m_Pf, &m_Pr,
                         &m_airDrag, &m_surfaceResistance})
        v->set(0.0f, 0.0f, 0.0f);
    m_yawRate = m_frontSlip = m_rearSlip = m_prevRearSlip = 0.0f;
    m_frontSlide = m_rearSlide = 0.0f;
    m_transferLong = m_transferLat = 0.0f;
    m_airTime = 0;
    for (int axle = 0; axle < 2; ++axle) {
        for (float& v : m_ring[axle])
            v = 0.0f;
        m_ringIndex[axle] = 0;
        m_ringFilled[axle] = false;
    }
    m_launchSpeed = 0.0f;
    for (SWheel& w : m_wheels) {
        w.onGround = true;
        w.compression = w.compressionSpeed = w.spring = w.springSpeed = 0.0f;
    }
    m_kickTimer = 250;
}

// --- Driving inputs ---

void CCarPhysicsComponent::SetCurrentThrottle(float t)
{
    // A NaN slips through both the lower and the upper bound, because its comparisons are false,
    // so it is caught separately and becomes no throttle. With the usual limit of 100, a request
    // of 120 gives 100.
    m_throttle = std::min(std::max(t, 0.0f), m_throttleLimit);
    if (std::isnan(m_throttle))
        m_throttle = 0.0f;
}

void CCarPhysicsComponent::SetCurrentBrake(float b)
{
    // Same handling as the throttle, but the upper bound is fixed and does not follow
    // m_throttleLimit.
    m_brake = std::min(std::max(b, 0.0f), 100.0f);
    if (std::isnan(m_brake))
        m_brake = 0.0f;
}

void CCarPhysicsComponent::ReverseThrottleAndBreak()
{
    std::swap(m_throttle, m_brake);
}

// Steering limit in radians for the current speed in km/h, the same forwards and backwards; the
// argument is not used. It is the full angle below 10, five degrees from 320, and linear between.
// A car with 35 degrees has 20 at 165 km/h. A car whose full angle is under five degrees widens
// towards five instead.
float CCarPhysicsComponent::GetMaxSteeringAngle(int) const
{
    const float s = std::fabs(m_CurrentSpeed);
    const float m = m_maxSteeringAngle;
    if (s < 10.0f)
        return m;
    if (s >= 320.0f)
        return CarFiveDegrees;
    if (m > CarFiveDegrees)
        return CarFiveDegrees + (m - CarFiveDegrees) * (320.0f - s) / 310.0f;
    return m + (CarFiveDegrees - m) * (s - 10.0f) / 310.0f;
}

// The share of the steering available at this speed, not of the full lock, so one wheel angle can
// give different ratios as the speed changes. A zero limit gives 0 rather than a division by zero.
float CCarPhysicsComponent::GetSteeringAngleRatio() const
{
    const float limit = GetMaxSteeringAngle();
    return limit != 0.0f ? std::fabs(m_steeringAngle) / limit : 0.0f;
}

// Takes m/s. Body and wheels get the same speed, so the car starts without a difference between
// them. For a usable car InitPhysics must have run, because the gear search and the rpm index the
// table it fills.
void CCarPhysicsComponent::SetStartingSpeed(float v)
{
    m_localVelocity.set(0.0f, 0.0f, v);
    m_wheelSpeed = m_frontWheelSpeed = m_rearWheelSpeed = v;
    m_CurrentSpeed = 3.6f * v;
    if (!m_usable)
        return;
    const int gears = static_cast<int>(m_rpmPerSpeed.size());
    const int upshift = m_record->m_values61[0];
    int gear = gears - 1;
    // Picks the lowest forward gear that stays below the upshift rpm, or the top gear if none
    // does. At 20 m/s with 300 and 200 rpm per m/s and an upshift at 5000, first would turn at
    // 6000, so second is taken at 4000.
    for (int g = 1; g < gears; ++g) {
        if (CarToInt(v * m_rpmPerSpeed[g]) < upshift) {
            gear = g;
            break;
        }
    }
    m_gear = gear;
    m_rpm = CarToInt(v * m_rpmPerSpeed[gear]);
}

// Runs from 0 to 4. A negative transfer counts as none, and a transfer as large as the mass
// already gives the full 4; a transfer of 300 on a mass of 1200 gives 1.
float CCarPhysicsComponent::CalculateCameraAccelDistanceFactor() const
{
    const float mass = static_cast<float>(m_mass);
    if (mass == 0.0f || m_transferLong < 0.0f)
        return 0.0f;
    return std::min(std::max(m_transferLong / mass, -1.0f), 1.0f) * 4.0f;
}

void CCarPhysicsComponent::ShowBody(bool show)
{
    if (m_bodyNode != nullptr)
        m_bodyNode->setVisible(show);
}

std::string CCarPhysicsComponent::BodyModelName(const std::string& objectModel)
{
    if (objectModel.empty())
        return std::string();
    const std::size_t slash = objectModel.find_last_of("/\\");
    const std::size_t dot = objectModel.find_last_of('.');
    // A dot counts as an extension only after the last slash. "cars/taxi.bdae" becomes
    // "cars/taxi_body.bdae", while "cars/v1.2/taxi" keeps its folder whole and becomes
    // "cars/v1.2/taxi_body.bdae".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? objectModel.substr(0, dot) : objectModel) + "_body.bdae";
}

void CCarPhysicsComponent::BuildBodyModel()
{
    // Built once: a re-initialisation (each respawn) keeps the body it has.
    if (m_bodyModelTried)
        return;
    CGameObject* owner = GetOwner();
    vantry::scene::ISceneNode* node = owner != nullptr ? owner->GetSceneNode() : nullptr;
    if (node == nullptr || owner->m_meshRecord == nullptr)
        return;
    // Set only once the owner has a node and a mesh record, so an earlier Init without them can
    // try again later. After this point a file that fails to load is not asked for a second time.
    m_bodyModelTried = true;
    const std::string file = BodyModelName(owner->m_meshRecord->m_fileName);
    if (file.empty())
        return;
    // The factory runs initLods on the new root; a missing file leaves the car without a body.
    vantry::scene::ISceneNode* body = ConstructObjectScene(file.c_str());
    if (body == nullptr)
        return;
    body->removeAnimators();
    body->setID(owner->GetID());
    node->addChild(body);
    // Gives up the creation reference now that the owner's node holds the body; before addChild
    // this could destroy it.
    body->drop();
    body->setPosition(vector3df(0.0f, 0.0f, 0.0f));
    body->setRotation(vantry::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    body->updateAbsolutePosition(true);
    m_bodyNode = body;
}

void CCarPhysicsComponent::ShowWheels(bool show)
{
    for (vantry::scene::ISceneNode* wheel : m_wheelNodes) {
        if (wheel != nullptr)
            wheel->setVisible(show);
    }
}

// --- One frame ---

void CCarPhysicsComponent::Update(int ms)
{
    if (!m_usable || ms < 0)
        return;
    CGameObject* owner = GetOwner();
    auto* collision = owner != nullptr ? static_cast<CCollisionComponent*>(owner->GetComponent(9)) : nullptr;
    // Remembered so that the collision component is put back as it was found, rather than switched
    // on for an object that had it off.
    const bool collisionOn = collision != nullptr && collision->IsEnabled();
    // The first update after a reset only sets the car on the ground and passes no time, so
    // physics starts from a settled height.
    if (m_initPhase == 0) {
        // The car's own triangles must not be its floor.
        if (collision != nullptr)
            collision->Enable(false);
        UpdateGroundPosition(true, false);
        if (collision != nullptr)
            collision->Enable(collisionOn);
        m_initPhase = 1;
        return;
    }
    if (collision != nullptr) {
        // Brings the collision shape up to date while it is still enabled; it is then switched off
        // so the ground and wall tests of this frame do not meet the car itself.
        collision->UpdateDinamicCollision();
        collision->Enable(false);
    }
    // A car sized before its level had a player (or in another level's unit) takes the
    // level's unit now.
    if (m_dimensionsUnitsPerMetre != LevelUnitsPerMetre())
        SizeBody();
    if (m_collisionFlags & COLL_CRASHED)
        UpdateCrashPhysics(ms);
    else
        UpdatePhysics(ms, IsPlayerCar());
    if (collision != nullptr)
        collision->Enable(collisionOn);
    // The gear is chosen before the pose because UpdatePose takes the wheels' turning direction
    // from it, and the sounds come last so they report this frame's rpm and gear.
    UpdateGearAuto();
    UpdatePose(ms);
    UpdatePlayerCollision(ms);
    UpdateCarSounds();
}

void CCarPhysicsComponent::UpdatePose(int ms)
{
    CGameObject* owner = GetOwner();
    if (owner != nullptr) {
        owner->SetPosition(VehicleFrame::ToWorld(m_physicPosition));
        const float toDegrees = 180.0f / CarPi;
        // Ground pitch goes to x, roll to y and heading to z, the last two negated for the change
        // of frame.
        owner->SetRotation(vector3df(m_groundPitch * toDegrees, -m_groundRoll * toDegrees, -m_rotation.Y * toDegrees));
    }
    const float radius = m_record->m_wheelRadius;
    // The wheel speeds carry no direction here: gear 0 turns the wheels backwards, and a speed
    // below zero is shown as a wheel standing still.
    const float sign = m_gear == 0 ? -1.0f : 1.0f;
    const float front = m_frontWheelSpeed > 0.0f ? m_frontWheelSpeed * sign : 0.0f;
    const float rear = m_rearWheelSpeed > 0.0f ? m_rearWheelSpeed * sign : 0.0f;
    // Angle is distance over radius: 10 m/s for 16 ms on a radius of 0.3 turns the wheel by about
    // 0.53 radians. The radius cannot be zero in a usable record.
    m_frontSpin -= static_cast<float>(ms) * 0.001f * (front / radius);
    m_rearSpin -= static_cast<float>(ms) * 0.001f * (rear / radius);
    // The model is z-up with its axles along x: the front wheels steer about z and all spin
    // about x.
    vantry::core::quaternion frontSpin, rearSpin, steer;
    frontSpin.fromAngleAxis(m_frontSpin, vector3df(1.0f, 0.0f, 0.0f));
    rearSpin.fromAngleAxis(m_rearSpin, vector3df(1.0f, 0.0f, 0.0f));
    steer.fromAngleAxis(-m_steeringAngle, vector3df(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 4; ++i) {
        if (m_wheelNodes[i] != nullptr)
            m_wheelNodes[i]->setRotation(i < 2 ? steer * frontSpin : rearSpin);
    }
    // The body rides its springs: raised by the suspension's offset and leaned by the body's
    // pitch and roll beyond the ground's (the object already follows the ground).
    if (m_bodyNode != nullptr) {
        m_bodyNode->setPosition(vector3df(0.0f, 0.0f, m_bodyOffset + m_bodyHeightOffset));
        vantry::core::quaternion tilt;
        GetBankTiltRotation(tilt, true, true);
        m_bodyNode->setRotation(tilt);
    }
}

// --- Engine sounds ---

void CCarPhysicsComponent::InitCarSounds()
{
    const CGameObject* owner = GetOwner();
    const bool allowed = Platform::s_isOpenGLES2 || (owner != nullptr && owner->GetTemplateID() == 10031);
    // Existing sounds are kept, so running Init again does not open the layers twice.
    if (!s_engineSoundsAllowed || !allowed || AuvoSoundManager::Singleton == nullptr || m_sounds)
        return;
    m_soundEngine.reset(new CarSoundsAuvoEngine());
    // Three on-throttle and four off-throttle layers; these counts must match the tables and the
    // two loops below.
    CSInitParameters params(3, 4);
    params.m_emitterParams.maximumDistance = 5000.0f;  // word 1
    params.m_startupPriority = 2;
    params.m_priority = 1;
    params.m_minRpm = 1000;
    params.m_maxRpm = m_record->m_maxRpm;
    params.m_rpm = m_rpm;
    params.m_gear = m_gear;
    params.m_ignoredGearA = 0;
    params.m_ignoredGearB = -1;
    params.m_filterRpm = true;
    params.m_filterCutoff = 0.1f;
    for (int i = 0; i < 3; ++i) {
        params.m_onData[i] = m_soundEngine->OpenData(kCarOnLayers[i], 1);
        params.m_onNaturalRpm[i] = kCarOnNatural[i];
        params.m_onLowRpm[i] = kCarOnLow[i];
        params.m_onHighRpm[i] = kCarOnHigh[i];
    }
    for (int i = 0; i < 4; ++i) {
        params.m_offData[i] = m_soundEngine->OpenData(kCarOffLayers[i], 1);
        params.m_offNaturalRpm[i] = kCarOffNatural[i];
        params.m_offLowRpm[i] = kCarOffLow[i];
        params.m_offHighRpm[i] = kCarOffHigh[i];
    }
    // The sounds keep working through this engine, which is why both are members and the engine is
    // made first.
    m_sounds.reset(new CarSounds(m_soundEngine.get()));
    m_sounds->Init(&params);
    m_soundState = 2;
}

void CCarPhysicsComponent::UpdateCarSounds()
{
    // Cars that were refused sounds in InitCarSounds stop here.
    if (!m_sounds)
        return;
    m_soundParams.m_command = m_soundState;
    m_soundParams.m_rpm = m_rpm;
    m_soundParams.m_gear = m_gear;
    if (GetOwner() != nullptr)
        m_soundParams.m_position = GetOwner()->GetPosition();
    m_sounds->Update(&m_soundParams);
}

// --- Checkpoints ---

void CCarPhysicsComponent::SaveSave(CMemoryStream* stream)
{
    // The order of these writes is the save format. SaveLoad reads the same fields in the same
    // order, so a field added here must be added there at the same place.
    PhysicObject::SaveSave(stream);
    const CGameObject* owner = GetOwner();
    stream->Write(owner != nullptr ? owner->GetPosition() : VehicleFrame::ToWorld(m_physicPosition));
    stream->Write(owner != nullptr ? owner->GetRotation() : vector3df());
    stream->Write(m_localVelocity);
    stream->WriteFloat(m_frontWheelSpeed);
    stream->WriteFloat(m_rearWheelSpeed);
    stream->Write(m_Tf);
    stream->Write(m_Tr);
    stream->Write(m_Ff);
    stream->Write(m_Fr);
    stream->WriteFloat(m_CurrentSpeed);
    stream->WriteInt(m_rpm);
    stream->WriteInt(m_gear);
    stream->WriteFloat(m_throttle);
    stream->WriteFloat(m_brake);
    const CZone* zone = owner != nullptr ? owner->GetZone() : nullptr;
    // -1 marks a car without an owner or a zone.
    stream->WriteInt(zone != nullptr ? zone->m_id : -1);
}

// Everything is read first: a block that fails restores nothing.
void CCarPhysicsComponent::SaveLoad(CMemoryStream* stream)
{
    // These are the five vectors of the PhysicObject block: velocity, force, torque, step force
    // and rotation. They are read into locals so that nothing is changed before the error check.
    vector3df body[5];
    for (vector3df& v : body)
        stream->Read(v);
    vector3df position, rotation, local, tf, tr, ff, fr;
    stream->Read(position);
    stream->Read(rotation);
    stream->Read(local);
    const float wf = stream->ReadFloat();
    const float wr = stream->ReadFloat();
    stream->Read(tf);
    stream->Read(tr);
    stream->Read(ff);
    stream->Read(fr);
    const float speed = stream->ReadFloat();
    const int rpm = stream->ReadInt();
    const int gear = stream->ReadInt();
    const float throttle = stream->ReadFloat();
    const float brake = stream->ReadFloat();
    const int zoneId = stream->ReadInt();
    if (stream->HasError())
        return;
    m_velocity = body[0];
    m_force = body[1];
    m_torque = body[2];
    m_stepForce = body[3];
    SetPhysicRotation(body[4]);
    m_localVelocity = local;
    m_frontWheelSpeed = wf;
    m_rearWheelSpeed = wr;
    m_Tf = tf;
    m_Tr = tr;
    m_Ff = ff;
    m_Fr = fr;
    m_CurrentSpeed = speed;
    m_rpm = rpm;
    // A gear the car does not have would index past its tables.
    const int gears = static_cast<int>(m_rpmPerSpeed.size());
    m_gear = gears > 0 ? std::min(std::max(gear, 0), gears - 1) : 1;
    // The setters are used so that stored pedal values are held to their ranges again, the
    // throttle to the limit in force now.
    SetCurrentThrottle(throttle);
    SetCurrentBrake(brake);
    CGameObject* owner = GetOwner();
    if (owner != nullptr) {
        owner->SetPosition(position);
        owner->SetRotation(rotation);
        CLevel* level = CLevel::GetLevel();
        CZone* zone = level != nullptr && level->GetZonesManager() != nullptr ? level->GetZonesManager()->FindZone(zoneId)
                                                                             : nullptr;
        // An id that finds no zone leaves the car in the zone it is in.
        if (zone != nullptr)
            owner->ChangeZone(zone);
    }
    // The physics position is derived from the saved world position, so the object and its
    // simulation start from the same place even when there is no owner.
    SetPhysicPosition(VehicleFrame::FromWorld(position));
}
