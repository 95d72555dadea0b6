// Seeds for the multiplayer waiting screens, written by the message encoder: for each screen
// (local, Bluetooth, online) the host's start, a patch with its checksum, a full server and a
// quit, from the host and from another device, whole and truncated (see fuzz_menu_screens.cpp).
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/CMemoryStream.h"
#include "game/multiplayer/MpMessages.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Encodes one message and drops the first 13 bytes of the result, so the encoding must be at least
// that long.
template <class M>
std::vector<unsigned char> MenuScreensAlone(const M& m)
{
    const std::vector<std::uint8_t> all = MpEncodeAlone(m);
    return std::vector<unsigned char>(all.begin() + 13, all.end());
}

// Appends a two-byte record header and the message, less cut bytes at its end. Device 1 with
// length 42 gives 10 (1 << 3 | 2) and 5, and 5 * 8 + 2 is 42 again. The header holds lengths up to
// 2047 and devices up to 31; cut must not exceed the message size, or the length wraps.
void MenuScreensRecord(std::vector<unsigned char>& out, int device, const std::vector<unsigned char>& m,
                       std::size_t cut = 0)
{
    const std::size_t length = m.size() - cut;
    out.push_back(static_cast<unsigned char>((device << 3) | (length & 7)));
    out.push_back(static_cast<unsigned char>(length / 8));
    out.insert(out.end(), m.begin(), m.begin() + std::ptrdiff_t(length));
}

// Fills two slots: player 0 on device 0, and the addressee's own player in slot 1 on device 255.
// Both arguments are narrowed to a byte.
std::vector<unsigned char> MenuScreensStart(int id, int level)
{
    MpStartLoading m;
    m.addressee = static_cast<std::uint8_t>(id);
    m.level = static_cast<std::uint8_t>(level);
    m.playerLimit = 4;
    m.slots[0].used = 1;
    m.slots[0].device = 0;
    m.slots[0].playerId = 0;
    m.slots[1].used = 1;
    m.slots[1].device = 255;
    m.slots[1].playerId = static_cast<std::uint8_t>(id);
    m.slots[1].skin = 3;
    return MenuScreensAlone(m);
}

std::vector<unsigned char> MenuScreensPatch()
{
    MpOnlinePatch m;
    m.present = 1;
    for (int i = 4; i < 64; ++i)
        m.patch[i] = static_cast<std::uint8_t>(i);
    CMemoryStream head(4);
    // The checksum has to be taken before the copy below, as it covers the whole array including
    // the four bytes that the copy overwrites. Writing it through a stream gives those bytes the
    // stream's own order.
    head.WriteInt(int(CMemoryStream::ComputeCRC(m.patch, int(sizeof(m.patch)))));
    std::memcpy(m.patch, head.m_buffer, 4);
    return MenuScreensAlone(m);
}

} // namespace

static const ov::fuzz::SSeedWriter MenuScreensSeeds("fuzz_menu_screens", [](ov::fuzz::SeedSink& sink) {
    const std::vector<unsigned char> full = MenuScreensAlone(MpServerFull());
    const std::vector<unsigned char> quit = MenuScreensAlone(MpQuit());
    for (unsigned char mode : {0, 1, 2}) {
        const std::string name = mode == 1 ? "online" : mode == 2 ? "bluetooth" : "local";
        std::vector<unsigned char> start = {mode};
        // Sent by device 1, where the later start messages come from device 0.
        MenuScreensRecord(start, 1, MenuScreensStart(1, 1));
        // The record header states the shortened length, so just this message is cut by 3 bytes
        // and the records after it still line up.
        MenuScreensRecord(start, 0, MenuScreensStart(1, 1), 3);
        MenuScreensRecord(start, 0, full);
        MenuScreensRecord(start, 0, full);
        MenuScreensRecord(start, 0, MenuScreensPatch());
        MenuScreensRecord(start, 0, MenuScreensStart(1, 1));
        // The start is repeated, as the full message is above, so that a second arrival is covered
        // too.
        MenuScreensRecord(start, 0, MenuScreensStart(1, 1));
        sink.add(name + "_start", start);
        std::vector<unsigned char> quits = {mode};
        MenuScreensRecord(quits, 1, quit);
        // Uses id 12 and level 0 where the other sequence has 1 and 1, and sits between a quit
        // from device 1 and one from device 0.
        MenuScreensRecord(quits, 0, MenuScreensStart(12, 0));
        MenuScreensRecord(quits, 0, quit);
        sink.add(name + "_quit", quits);
    }
});
