// auvoplay: plays one sound file through the sound engine.
//   auvoplay <sound file> [--record output.wav] [--stepped] [--seconds N] [--loop]
// By default the engine's own threads run and the sound plays through the ALSA device that
// OV_PCM_DEVICE names ("default" when unset), paced by it; without a device it goes to the
// null output (the log says so). --record also writes what the output received to a WAV file
// (48000 Hz stereo 16-bit). With --stepped nothing plays: the update and output passes are
// driven here as fast as the machine allows, the engine clock advanced by one output fragment
// per pass, and only the recording is made. The decoder follows the extension: "wav" WAVE,
// "ogg" Vorbis, "qmf" interactive music, anything else raw.
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "platform/PcmOutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

double s_clock = 1.0;
double SteppedClock()
{
    return s_clock;
}

int DecoderFor(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "wav") == 0)
        return 1;
    if (strcasecmp(ext.c_str(), "ogg") == 0)
        return 2;
    if (strcasecmp(ext.c_str(), "qmf") == 0)
        return 3;
    return 0;
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

int Usage()
{
    std::fprintf(stderr, "usage: auvoplay <sound file> [--record output.wav] [--stepped] "
                         "[--seconds N] [--loop]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string input = argv[1];
    std::string output;
    bool realTime = true, loop = false;
    double seconds = 60.0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stepped") == 0)
            realTime = false;
        else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc)
            output = Absolute(argv[++i]);
        else if (std::strcmp(argv[i], "--loop") == 0)
            loop = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            return Usage();
    }

    // The sound file system opens names relative to the working folder only.
    const size_t slash = input.rfind('/');
    std::string name = input;
    if (slash != std::string::npos) {
        if (chdir(input.substr(0, slash + 1).c_str()) != 0) {
            std::fprintf(stderr, "auvoplay: cannot enter the folder of %s\n", input.c_str());
            return 1;
        }
        name = input.substr(slash + 1);
    }

    if (!realTime && output.empty()) {
        std::fprintf(stderr, "auvoplay: --stepped plays nothing; give --record\n");
        return Usage();
    }
    platform::PcmSetMode(realTime ? platform::PcmMode::RealTime : platform::PcmMode::Stepped);
    if (!output.empty() && !platform::PcmStartRecording(output.c_str()))
        return 1;
    if (!realTime)
        auvo::SetEngineTimeSource(&SteppedClock);
    auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine();
    if (!engine)
        return 1;
    engine->Initialize();

    std::string mutableName = name;
    auvo::DataHandle data =
        engine->LoadDataSource(1, &mutableName[0], DecoderFor(name), nullptr, 0);
    auvo::EmitterHandle emitter = engine->CreateEmitter(data, 0, nullptr);
    if (!engine->IsValid(emitter)) {
        std::fprintf(stderr, "auvoplay: cannot play %s\n", input.c_str());
        auvo::AuvoEngine::DestroyAuvoEngine();
        return 1;
    }
    engine->Play(emitter, loop, 0.0f);

    auvo::DriverQSA* driver =
        static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
    const double fragmentSeconds = (driver->GetFragmentSize() / 4) / 48000.0;
    double played = 0.0;
    bool started = false;
    while (played < seconds) {
        if (realTime) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            played += 0.02;
        } else {
            s_clock += fragmentSeconds;
            auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
            played += fragmentSeconds;
        }
        started = started || engine->IsPlaying(emitter);
        if (started && engine->IsDone(emitter))
            break;
    }
    emitter = auvo::EmitterHandle();
    data = auvo::DataHandle();
    auvo::AuvoEngine::DestroyAuvoEngine();  // closes the device, which completes the WAV file
    // The audio time the device took, not the loop's time: a device that does not block (the
    // null output of a machine without sound) would otherwise be reported as playing.
    const double written = double(platform::PcmGetCounters().bytesWritten) / (4 * 48000.0);
    if (output.empty())
        std::printf("auvoplay: %.2f s of sound written\n", written);
    else
        std::printf("auvoplay: %.2f s of sound written, recorded to %s\n", written,
                    output.c_str());
    return 0;
}
