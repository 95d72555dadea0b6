// Seeds of the headless-run script reader: the run command's tour and scripts of every command.
#include "fuzz/seeds/SeedRegistry.h"

#include <string>
#include <vector>

namespace {

// Stores headless-run scripts as plain bytes, one command per line: a number, a command word, then
// its arguments. Text copies the characters without a terminating zero.
std::vector<unsigned char> Text(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

const ov::fuzz::SSeedWriter RunScriptSeeds("fuzz_run_script", [](ov::fuzz::SeedSink& sink) {
    sink.add("tour", Text("# tour\n1 frametime 33\n46 shot shots/splash.png\n70 tap 512 300\n100 shot shots/menu.png\n"
                          "105 tap 512 355\n140 shot shots/options.png\n185 exit\n"));
    sink.add("every_command", Text("1 touch 1 2\n2 move 3 4\n3 release 5 6\n4 key 7\n5 minimise\n"
                                   "6 restore\n7 shot a.png\n8 exit\n"));
    sink.add("bad_line", Text("1 tap 1\n"));
    // The tour puts frametime first; here it follows another command.
    sink.add("late_frame_time", Text("1 tap 1 2\n2 frametime 33\n"));
    // Line numbers go 9, 3, 3, so they are both out of order and repeated.
    sink.add("unsorted", Text("9 exit\n3 key 1023\n3 tap 65535 0\n"));
});

} // namespace
