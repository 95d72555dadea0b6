// The particle framework: the random source, the parameter registry, the order in which a
// system runs its models, and the removal of dead particles.
#include "engine/ps/PSManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::ps;

TEST(PSRandom, ParkMillerSequenceFromItsInitialState)
{
    // A fresh source starts from the fixed InitialState, so the sequence can be written down as
    // constants. These values change if the multiplier, the modulus or the start state does.
    PSRandom r;
    // 48271 * s mod (2^31 - 1), worked out by hand from 123456789.
    EXPECT_FLOAT_EQ(0.05380315f, r.Randf());
    // The float returned is the state after the step, divided by the modulus: 115541394 /
    // 2147483647 = 0.0538031. The third call fits the same way, as 1523151587 / 2147483647 =
    // 0.7092727.
    EXPECT_EQ(115541394, r.getState());
    EXPECT_FLOAT_EQ(0.13206085f, r.Randf());
    EXPECT_FLOAT_EQ(0.70927273f, r.Randf());
    EXPECT_EQ(1523151587, r.getState());
}

TEST(PSParameters, HashCombinesTheCharacters)
{
    EXPECT_EQ(0u, hashString(""));
    EXPECT_EQ(0x7d66d025u, hashString("BirthRate"));
    EXPECT_NE(hashString("Width"), hashString("Height"));
}

TEST(PSParameters, RegistryKeepsTypesAndFirstAddress)
{
    PParameterRegistry reg;
    f32 a = 1, b = 2;
    s32 i = 0x11223344;
    reg.registerPParameter(a, "A");
    reg.registerPParameter(b, "A"); // the first address stays
    reg.registerPParameter(i, "I");
    // The type of the argument selects the parameter type, so the literal has to be an f32 here.
    // The value lands in `a` through the stored address, while `b` keeps 2 because its
    // registration under the same name was not taken.
    EXPECT_TRUE(reg.setParameter("A", 5.0f));
    EXPECT_EQ(5.0f, a);
    EXPECT_EQ(2.0f, b);
    // A value of another type, or an unknown name, changes nothing.
    EXPECT_FALSE(reg.setParameter("A", s32(7)));
    EXPECT_FALSE(reg.setParameter("I", 7.0f));
    EXPECT_FALSE(reg.setParameter("Nope", 7.0f));
    EXPECT_EQ(5.0f, a);
    EXPECT_EQ(0x11223344, i);
    // A byte goes into the low byte only.
    EXPECT_TRUE(reg.setParameterLowByte("I", 0xAB));
    // Only 0x44, the lowest byte of 0x11223344, is replaced; the three upper bytes stay as they
    // were.
    EXPECT_EQ(0x112233AB, i);
    // The byte write is for integer entries: "A" is registered as f32 and is refused.
    EXPECT_FALSE(reg.setParameterLowByte("A", 1));
    // The lookup that adds an empty entry leaves one, typed None.
    const u32 before = reg.size();
    // Looking up an unknown name this way changes the registry, which is why the size is taken
    // before the call.
    EXPECT_EQ(nullptr, reg.lookupOrAdd("Missing").Address);
    EXPECT_EQ(before + 1, reg.size());
    EXPECT_EQ(EPType::None, reg.find("Missing").Type);
}

// A system whose models only log their calls.
class CSpySystem : public IParticleSystem<SParticle>
{
public:
    std::vector<std::string> Log;
    // Number of particles that generateParticles appends at each update; a test sets it before
    // calling update.
    u32 Births = 0;

    // Logs the length of the range, not its position. "initPLife:1" thus means that one particle
    // was handed over, which tells new particles from the whole array.
    void note(const char* what, iterator first, iterator last)
    {
        Log.push_back(std::string(what) + ":" + std::to_string(last - first));
    }
    PRenderData* getRenderData(int) override { return nullptr; }
    intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() override { return {}; }
    u32 getRenderBufferSizeNeeded() const override { return 0; }
    void setRenderBuffer(void*, u32) override {}
    bool hasColorAnimationTrack() const override { return false; }
    // Clearing here is what empties the system when a restart runs the init models again.
    void initGenerationModel() override { Log.push_back("initGeneration"); Particles.clear(); }
    // Appends Births particles and returns the first new one, so that the init calls can run on
    // the new tail alone. The position is kept as an index because resize may move the array and
    // invalidate iterators taken earlier.
    iterator generateParticles() override
    {
        const std::size_t n = Particles.size();
        Particles.resize(n + Births);
        for (std::size_t i = n; i < Particles.size(); ++i)
            Particles[i].Life = 10;
        return begin() + std::ptrdiff_t(n);
    }
    void initPSizeModel() override { Log.push_back("initSize"); }
    void initPSize(iterator f, iterator l) override { note("initPSize", f, l); }
    void applyPSize(iterator f, iterator l) override { note("applyPSize", f, l); }
    void initPColorModel() override { Log.push_back("initColor"); }
    void initPColor(iterator f, iterator l) override { note("initPColor", f, l); }
    void applyPColor(iterator f, iterator l) override { note("applyPColor", f, l); }
    void initPEmitterModel() override { Log.push_back("initEmitter"); }
    void initPPosition(iterator f, iterator l) override { note("initPPosition", f, l); }
    void initPMotionModel() override { Log.push_back("initMotion"); }
    void initPMotion(iterator f, iterator l) override { note("initPMotion", f, l); }
    void applyPMotion(iterator f, iterator l) override { note("applyPMotion", f, l); }
    int addPForce(PForce<SParticle>*) override { return 0; }
    void removePForce(PForce<SParticle>*) override {}
    void removePForce(int) override {}
    void removePForcesOf(const void*) override {}
    void initPForcesModel() override { Log.push_back("initForces"); }
    void initPForces(iterator f, iterator l) override { note("initPForces", f, l); }
    void applyPForces(iterator f, iterator l) override { note("applyPForces", f, l); }
    void initPSpinModel() override { Log.push_back("initSpin"); }
    void initPSpin(iterator f, iterator l) override { note("initPSpin", f, l); }
    void applyPSpin(iterator f, iterator l) override { note("applyPSpin", f, l); }
    void initPLifeModel() override { Log.push_back("initLife"); }
    void initPLife(iterator f, iterator l) override { note("initPLife", f, l); }
    // The one model of the spy that changes particles: it ages them by the current step. With a
    // life of 10 they outlast the 2 s that the tests let the clock reach.
    void applyPLife(iterator f, iterator l) override
    {
        note("applyPLife", f, l);
        for (iterator p = f; p != l; ++p)
            p->Age += TimeStep;
    }
    void initPRenderDataModel() override { Log.push_back("initRenderData"); }
    void initPRenderData(iterator f, iterator l) override { note("initPRenderData", f, l); }
    void applyPRenderData(iterator f, iterator l) override { note("applyPRenderData", f, l); }
};

TEST(PSSystem, InitAndUpdateRunTheModelsInContractOrder)
{
    CSpySystem s;
    s.init();
    EXPECT_EQ((std::vector<std::string>{"initGeneration", "initSize", "initColor", "initEmitter",
                                        "initMotion", "initForces", "initSpin", "initLife",
                                        "initRenderData"}),
              s.Log);
    // The first update only puts two older particles in place, and its log is thrown away. In the
    // second, one birth makes the init ranges 1 long and the apply ranges 2 + 1 = 3 long.
    s.Births = 2;
    s.update(0.5f);
    s.Log.clear();
    s.Births = 1;
    s.update(1.0f);
    // The order per particle is not that of the model setup above: life comes first, and forces
    // come before motion, where the setup runs motion before forces.
    EXPECT_EQ((std::vector<std::string>{"initPLife:1", "initPColor:1", "initPSize:1",
                                        "initPPosition:1", "initPForces:1", "initPMotion:1",
                                        "initPSpin:1", "initPRenderData:1", "applyPLife:3",
                                        "applyPColor:3", "applyPSize:3", "applyPForces:3",
                                        "applyPMotion:3", "applyPSpin:3", "applyPRenderData:3"}),
              s.Log);
    // The step is the difference of the two absolute times: 1.0 - 0.5.
    EXPECT_FLOAT_EQ(0.5f, s.getTimeStep());
    // The same time again: a step of 0.
    s.update(1.0f);
    EXPECT_EQ(0.0f, s.getTimeStep());
}

TEST(PSSystem, ClockGoingBackRestartsTheSystemAndTheRandomSequence)
{
    CSpySystem s;
    s.init();
    s.Births = 3;
    s.update(2.0f);
    // Moves the random state away from its start; otherwise the last check would hold even without
    // a restart.
    s.getPRand().Randf();
    // Without new births, a size of 0 afterwards shows that the three old particles are gone.
    s.Births = 0;
    s.Log.clear();
    s.update(1.0f);
    EXPECT_EQ("initGeneration", s.Log.front());
    EXPECT_EQ(0u, s.size());
    // After the restart the clock counts from 0 again, so the step is 1.0 - 0 and not 1.0 - 2.0.
    EXPECT_FLOAT_EQ(1.0f, s.getTimeStep());
    EXPECT_EQ(PSRandom::InitialState, s.getPRand().getState());
}

TEST(PSSystem, DeadParticlesAreSwappedOutFromTheBack)
{
    // A particle is dead when its age has reached its life (1.0 counts) or is negative. A dead
    // slot is filled from the back and the array shrinks, so survivors may change places.
    struct SCase
    {
        const char* name;
        std::vector<f32> ages;   // life is 1 for all
        std::vector<f32> kept;   // ages left, in array order
    };
    // In "mixed", 0.3 from the back fills slot 0. At slot 2 the last particle is dead too and is
    // dropped, then 0.2 fills the slot, which leaves 0.3, 0.1, 0.2.
    const SCase cases[] = {
        {"none dies: order kept", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"front dies: last fills", {1.0f, 0.2f, 0.3f}, {0.3f, 0.2f}},
        {"dead tail", {0.1f, 2.0f, 1.0f}, {0.1f}},
        {"negative age dies", {-0.1f, 0.5f}, {0.5f}},
        {"all dead", {1.0f, 3.0f}, {}},
        {"mixed", {5.0f, 0.1f, 5.0f, 0.2f, 5.0f, 0.3f}, {0.3f, 0.1f, 0.2f}},
    };
    for (const SCase& c : cases) {
        CSpySystem s;
        for (f32 age : c.ages) {
            SParticle p;
            p.Age = age;
            p.Life = 1.0f;
            s.Particles.push_back(p);
        }
        // The return value is the number of particles left, not the number removed.
        EXPECT_EQ(c.kept.size(), s.removeDead()) << c.name;
        std::vector<f32> ages;
        for (const SParticle& p : s.Particles)
            ages.push_back(p.Age);
        EXPECT_EQ(c.kept, ages) << c.name;
    }
}

TEST(PSSystem, LockAxisStoresHalfTheUnitDirection)
{
    std::unique_ptr<IParticleSystem<SParticle>> s(PSManager::getInstance().createClassicSystem(true));
    s->lockAxis(0, core::vector3df(0, 0, 0));
    // A zero direction cannot be normalised: the axis is still locked, but the stored vector stays
    // zero.
    EXPECT_TRUE(s->AxisLock[0]);
    EXPECT_EQ(core::vector3df(0, 0, 0), s->Axis[0]);
    s->lockAxis(1, core::vector3df(0, 4, 0));
    // (0, 4, 0) becomes the unit vector (0, 1, 0) and is then halved, so the length passed in has
    // no effect.
    EXPECT_EQ(core::vector3df(0, 0.5f, 0), s->Axis[1]);
    s->lockAxis(2, core::vector3df(1, 0, 0)); // ignored
}

TEST(PSSystem, TwoSystemsAlikeMakeTheSameParticles)
{
    PSManager& m = PSManager::getInstance();
    std::unique_ptr<IParticleSystem<SParticle>> a(m.createClassicSystem(true));
    std::unique_ptr<IParticleSystem<SParticle>> b(m.createClassicSystem(true));
    for (IParticleSystem<SParticle>* s : {a.get(), b.get()}) {
        // The parameters are set before init. Each value needs the registered type, hence u32(50)
        // for the particle limit.
        s->setParameter("BirthRate", 20.0f);
        s->setParameter("MaxParticles", u32(50));
        s->setParameter("Life", 2.0f);
        s->setParameter("Speed", 3.0f);
        s->init();
        // Ten steps reach 1 s, about 20 births at 20 per second. That is below the limit of 50,
        // and a life of 2 s lets none die.
        for (int i = 1; i <= 10; ++i)
            s->update(0.1f * f32(i));
    }
    // Equal sizes must be certain before the loop indexes both arrays with one counter.
    ASSERT_EQ(a->size(), b->size());
    ASSERT_GT(a->size(), 10u);
    // Positions are compared exactly: both systems draw from a random source of their own that
    // starts in the same state, so neither disturbs the other.
    for (u32 i = 0; i < a->size(); ++i)
        EXPECT_EQ(a->Particles[i].Position, b->Particles[i].Position);
}
