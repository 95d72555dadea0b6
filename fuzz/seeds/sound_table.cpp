// Seeds of the sound table fuzz target, from our own table writer.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/soundfile/lib/SoundTableWriter.h"

namespace {

using ov::test::SoundTableRow;
using ov::test::WriteSoundTable;

// Writes sound tables from rows of a name and settings, going from an empty and an ordinary table
// to ones with clashing names, wrong counts and a very long name. Rows given only a name keep the
// defaults for the rest.
const ov::fuzz::SSeedWriter SoundTableSeeds("fuzz_sound_table", [](ov::fuzz::SeedSink& sink) {
    sink.add("empty", WriteSoundTable({}));
    sink.add("game_sounds", WriteSoundTable({SoundTableRow{"sfx_menu_confirm.wav", 1, 1, 1, 0, 1},
                                             SoundTableRow{"m_title.wav", 2, 0, 1, 0, 0},
                                             SoundTableRow{"m_level01.qmf", 2, 0, 3, 1, 0},
                                             SoundTableRow{"vfx_mp_rampage.wav", 3, 0, 1, 0, 0},
                                             SoundTableRow{"amb_wind.ogg", 1, 0, 2, 0, 0}}));
    // The two names differ only in letter case.
    sink.add("duplicates", WriteSoundTable({SoundTableRow{"Shot.wav"}, SoundTableRow{"SHOT.WAV"}}));
    // Two rows, but a count of 1.
    sink.add("short_count", WriteSoundTable({SoundTableRow{"a.wav"}, SoundTableRow{"b.wav"}}, 1));
    // One row with a count of 300, which doesn't fit in a single byte.
    sink.add("long_count", WriteSoundTable({SoundTableRow{"a.wav"}}, 300));
    sink.add("long_name", WriteSoundTable({SoundTableRow{std::string(255, 'n')}}));
});

} // namespace
