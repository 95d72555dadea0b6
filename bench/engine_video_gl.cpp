// Draw submission through the OpenGL ES 2.0 driver on a headless context: the same small draws,
// each preceded by the render states a material pass sets, issued through the driver's state
// shadow (redundant changes skipped) and issued straight to GL (every state call made, as a
// driver without the shadow would), and a bare GL loop that makes only the draw call (the
// reference: every state already set). Reports draws per second and GL calls per draw.
// count_draw_instructions.sh counts the engine's instructions per draw with callgrind on the
// fixed-count run (OV_DRAWS draws).
#include "engine/core/InitSteps.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "platform/GLSurface.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <memory>

using namespace vantry;
using namespace vantry::video;

namespace {

// A GL table that counts every call and forwards it.
unsigned long long CallCount = 0;
#define BENCH_GL_COUNTING(R, Name, Params, Args)                                                 \
    R GL_APIENTRY counting##Name Params                                                          \
    {                                                                                            \
        ++CallCount;                                                                             \
        return gl##Name Args;                                                                    \
    }
VANTRY_GL_FUNCTIONS(BENCH_GL_COUNTING)
#undef BENCH_GL_COUNTING

const detail::SGLFunctionTable& countingTable()
{
    static const detail::SGLFunctionTable table = [] {
        detail::SGLFunctionTable t;
#define BENCH_GL_ENTRY(R, Name, Params, Args) t.Name = &counting##Name;
        VANTRY_GL_FUNCTIONS(BENCH_GL_ENTRY)
#undef BENCH_GL_ENTRY
        return t;
    }();
    return table;
}

struct SGlScene
{
    SGlScene()
    {
        vantry::init();
        platform::SGLSurfaceParameters p;
        p.AllowWindow = false;
        Surface = platform::GLSurface::Create(p);
        if (!Surface)
            return;
        Driver.reset(new COpenGLES2Driver(nullptr, &countingTable()), false);
        if (!Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false))
            return;
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        Shader = m->createShader(
            "bench",
            m->createShaderCodeFromText("v", "attribute vec4 position;\n"
                                             "void main() { gl_Position = position; }\n",
                                        EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", "precision mediump float;\n"
                                             "void main() { gl_FragColor = vec4(1.0); }\n",
                                        EGSCT_FRAGMENT, nullptr));
        float* data = new float[9]{-0.01f, -0.01f, 0, 0.01f, -0.01f, 0, 0, 0.01f, 0};
        Streams = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = Streams->getStream(EVA_POSITION);
        s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 36, data, true);
        s->ValueType = EVAVT_FLOAT;
        s->Count = 3;
        s->Stride = 12;
        Streams->setVertexCount(3);
        Primitives.IndexCount = 3;
        Primitives.VertexEnd = 3;
        Driver->commitShader(Shader.get());
    }
    ~SGlScene()
    {
        Streams.reset();
        Shader.reset();
        Driver.reset();
        Surface.reset();
    }
    bool ok() const { return Driver && Shader; }

    std::unique_ptr<platform::GLSurface> Surface;
    intrusive_ptr<COpenGLES2Driver> Driver;
    intrusive_ptr<CGLSLShader> Shader;
    intrusive_ptr<CVertexStreams> Streams;
    CPrimitiveStream Primitives;
};

// The scene, made once and drawn once untimed: the GL implementation finishes the program's
// build at its first draw, which would otherwise fall into the first timed one.
SGlScene& glScene()
{
    static SGlScene s;
    static const bool warmed = [] {
        if (s.ok()) {
            s.Driver->drawImpl(s.Streams, s.Primitives, nullptr);
            glFinish();
        }
        return true;
    }();
    (void)warmed;
    return s;
}

// The states of one opaque pass, set before every draw (as each object's material does).
void setPassStatesCached(COpenGLES2Driver* d)
{
    d->setBlendEnable(false);
    d->setDepthTestEnable(true);
    d->setDepthFunc(ECF_LEQUAL);
    d->setDepthMask(true);
    d->setCullFaceEnable(true);
    d->setCullFace(EFS_BACK);
    d->setFrontFace(EFW_CCW);
    d->setBlendFunc(EBF_ONE, EBF_ZERO);
}

void setPassStatesDirect(const detail::SGLFunctionTable& gl)
{
    gl.Disable(GL_BLEND);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    gl.BlendFunc(GL_ONE, GL_ZERO);
}

void BM_DrawWithStateCache(benchmark::State& state)
{
    SGlScene& s = glScene();
    if (!s.ok()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    CallCount = 0;
    for (auto _ : state) {
        setPassStatesCached(s.Driver.get());
        s.Driver->drawImpl(s.Streams, s.Primitives, nullptr);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
    state.counters["gl_calls_per_draw"] = double(CallCount) / double(state.iterations());
}
BENCHMARK(BM_DrawWithStateCache);

void BM_DrawWithoutStateCache(benchmark::State& state)
{
    SGlScene& s = glScene();
    if (!s.ok()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const detail::SGLFunctionTable& gl = countingTable();
    CallCount = 0;
    for (auto _ : state) {
        setPassStatesDirect(gl);
        // Without a shadow the program, the buffer and the attribute array are bound again
        // for every draw: forget what the shadow knows, then draw through the same path.
        SGLShadowState& shadow = s.Driver->getStateCache().getShadowForUpdate();
        shadow.Common.BoundBuffers[EBT_VERTEX] = 0;
        shadow.Common.EnabledVertexAttribArrays = 0;
        s.Driver->commitShader(s.Shader.get());
        s.Driver->drawImpl(s.Streams, s.Primitives, nullptr);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
    state.counters["gl_calls_per_draw"] = double(CallCount) / double(state.iterations());
}
BENCHMARK(BM_DrawWithoutStateCache);

// The reference: the same draw straight to GL with everything already bound.
void BM_BareGLDrawLoop(benchmark::State& state)
{
    SGlScene& s = glScene();
    if (!s.ok()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    setPassStatesCached(s.Driver.get());
    s.Driver->drawImpl(s.Streams, s.Primitives, nullptr); // binds program, buffer and array
    for (auto _ : state)
        glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareGLDrawLoop);

// A fixed number of cached draws for the instruction count.
int fixedDraws()
{
    const char* v = std::getenv("OV_DRAWS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1000;
}
BENCHMARK(BM_DrawWithStateCache)->Iterations(fixedDraws());

} // namespace
