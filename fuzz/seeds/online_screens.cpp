// Seeds of the online screens' lobby-text target: room lists written with the screens' own
// parameter writer (open and closed rooms, every mode, a level and mode out of range, a long
// name with bars), and avatar texts of a small PNG and JPEG start.
#include "fuzz/seeds/SeedRegistry.h"
#include "game/menus/OnlineLobbyTexts.h"

#include <string>

namespace {

std::string OnlineScreensBase64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = unsigned(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= unsigned(uint8_t(bytes[i + 2]));
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

const ov::fuzz::SSeedWriter OnlineScreensSeeds("fuzz_online_screens_lobby", [](ov::fuzz::SeedSink& sink) {
    std::string list;
    for (int mode = 0; mode < 6; ++mode) {
        OnlineLobbyTexts::SRoomParameters p;
        p.level = mode == 5 ? 999 : mode + 1;
        p.gameMode = mode == 5 ? 7 : mode;
        p.timeLimit = 15, p.fragLimit = 30, p.maxPlayers = 10, p.rageMode = mode == 4;
        list += std::string(1, char('0' + (mode & 1))) + OnlineLobbyTexts::FormatRoomParameters(p) + "\n";
    }
    sink.add("rooms", list);
    sink.add("one_open", "0999|7|15|30|10|0|0|0|0");
    sink.add("names", "0host|second|" + std::string(300, 'n') + "\n1a|b|c");
    sink.add("avatar_png", "x" + OnlineScreensBase64(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    sink.add("avatar_jpeg", "x" + OnlineScreensBase64(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)));
});

} // namespace
