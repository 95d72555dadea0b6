// The one fuzz program's libFuzzer entries: LLVMFuzzerInitialize chooses the target to run and
// runs its initialiser, LLVMFuzzerTestOneInput hands every input to that target.
// The target is named by OV_FUZZER in the environment when set, else by the file name the
// program was started under (build/<preset>/fuzz/fuzz_<name> links to the program). A name that
// holds no target ends the program with a list of the targets and exit code 1: a wrong name
// never fuzzes some other target. So does a table that two files registered one name in, or
// that holds an initialiser without its target (a name mistyped in one of the two macros).
#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

struct SFuzzTargetEntry
{
    fuzztarget::TestOneInputFn Run = nullptr;
    fuzztarget::InitializeFn Init = nullptr;
    bool RegisteredTwice = false;
};

// Function-local, so that it exists before the first target file's static registers into it.
std::map<std::string, SFuzzTargetEntry>& FuzzTargetTable()
{
    static std::map<std::string, SFuzzTargetEntry> table;
    return table;
}

fuzztarget::TestOneInputFn ChosenFuzzTarget = nullptr;

std::string FuzzTargetNameOf(const char* argv0)
{
    if (const char* name = std::getenv("OV_FUZZER"); name && *name)
        return name;
    if (!argv0)
        return "";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

} // namespace

int fuzztarget::RegisterEntry(const char* name, TestOneInputFn run)
{
    SFuzzTargetEntry& entry = FuzzTargetTable()[name];
    entry.RegisteredTwice |= entry.Run != nullptr;
    entry.Run = run;
    return 0;
}

int fuzztarget::RegisterInit(const char* name, InitializeFn init)
{
    SFuzzTargetEntry& entry = FuzzTargetTable()[name];
    entry.RegisteredTwice |= entry.Init != nullptr;
    entry.Init = init;
    return 0;
}

namespace {

// False, after naming each fault, when a name was registered twice or an initialiser has no
// target: which of the two files' functions would run could not be told.
bool FuzzTargetTableIsSound()
{
    bool sound = true;
    for (const auto& [name, entry] : FuzzTargetTable()) {
        if (entry.RegisteredTwice)
            std::fprintf(stderr, "fuzz: two files register the fuzz target \"%s\"\n", name.c_str());
        if (!entry.Run)
            std::fprintf(stderr, "fuzz: an initialiser is registered for \"%s\", which has no target\n",
                         name.c_str());
        sound = sound && !entry.RegisteredTwice && entry.Run != nullptr;
    }
    return sound;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!FuzzTargetTableIsSound())
        std::exit(1);
    const std::string name = FuzzTargetNameOf(argc && *argc > 0 ? (*argv)[0] : nullptr);
    const auto found = FuzzTargetTable().find(name);
    if (found == FuzzTargetTable().end()) {
        std::fprintf(stderr,
                     "fuzz: no fuzz target named \"%s\"; run the program as fuzz_<name> (a link to "
                     "it) or set OV_FUZZER=fuzz_<name>. The targets:\n",
                     name.c_str());
        for (const auto& [known, entry] : FuzzTargetTable())
            std::fprintf(stderr, "  %s\n", known.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "fuzz: target %s\n", name.c_str());
    ChosenFuzzTarget = found->second.Run;
    return found->second.Init ? found->second.Init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return ChosenFuzzTarget(data, size);
}
