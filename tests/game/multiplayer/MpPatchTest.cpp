// The online patch: written by the manager to the save folder, then read by the game-objects
// library's loader, which must apply it; read back by the manager; and taken from the network
// only from the host of an online match while the client waits for it.
#include "CommsTestSupport.h"

#include "game/app/AppGlobals.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/app/SaveFile.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace lantest;

namespace {

// Redirects the global save path to a fresh temporary directory for as long as the object lives.
// Declare it first in a test, before anything reads or writes a save file; the destructor restores
// the old path even when an ASSERT leaves the test early.
struct SPatchFolder
{
    SPatchFolder()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char templ[] = "/tmp/mp_patch_XXXXXX";
        folder = mkdtemp(templ);
        saved = strSavePath;
        strSavePath = folder + "/";
    }
    ~SPatchFolder()
    {
        // rmdir removes only an empty directory, so the file goes first. A test that saves under
        // another name must delete that file too, or the folder stays behind.
        unlink((folder + "/data.dat").c_str());
        rmdir(folder.c_str());
        strSavePath = saved;
    }
    std::string folder;
    std::string saved;
};

// A library of one template (id 20) holding an XP-gain record whose first value is 0x11223344,
// where that value lies from the start of the template's entry, and in which byte order.
std::vector<unsigned char> XpLibrary(int& valueOffset, bool& bigEndian)
{
    std::shared_ptr<CComponentMPXPGain> record(new CComponentMPXPGain());
    record->m_xp[0] = 0x11223344;
    golfile::STemplate t;
    t.id = 20;
    t.name = "xp";
    t.components.push_back({93, true, record});
    golfile::SLibraryLayout layout;
    const std::vector<unsigned char> library = golfile::WriteLibrary({t}, &layout);
    // Stays -1 when the value is not found, and bigEndian is then left untouched, so callers check
    // the offset first.
    valueOffset = -1;
    for (std::size_t i = layout.offsets[0]; i + 4 <= library.size(); ++i) {
        // The four bytes all differ, so a match also settles the byte order: 44 33 22 11 is
        // little-endian, 11 22 33 44 big-endian.
        const bool little = library[i] == 0x44 && library[i + 1] == 0x33 && library[i + 2] == 0x22 && library[i + 3] == 0x11;
        const bool big = library[i] == 0x11 && library[i + 1] == 0x22 && library[i + 2] == 0x33 && library[i + 3] == 0x44;
        if (little || big) {
            valueOffset = int(i - layout.offsets[0]);
            bigEndian = big;
        }
    }
    return library;
}

// The plain 1024-byte patch buffer as it travels: one write of 4 bytes, the check value over
// all 1024 bytes in front.
void PlainPatch(std::uint8_t* out, int offset, const std::vector<unsigned char>& bytes)
{
    // The offset is narrowed to 16 bits, so it must lie in 0 to 65535, and the finished patch must
    // fit in PATCH_SIZE because the copy below has no bound of its own.
    std::vector<unsigned char> plain = golfile::WritePatch({{20, {{std::uint16_t(offset), bytes, false}}}}, {}, false);
    std::memset(out, 0, MpManager::PATCH_SIZE);
    std::copy(plain.begin(), plain.end(), out);
    // The check value covers its own field, which has to be zero while the sum is taken; the real
    // value replaces the zeros afterwards.
    out[0] = out[1] = out[2] = out[3] = 0;
    const unsigned int crc = CMemoryStream::ComputeCRC(out, MpManager::PATCH_SIZE);
    CMemoryStream head(4);
    head.WriteInt(int(crc));
    std::memcpy(out, head.m_buffer, 4);
}

} // namespace

TEST(MpPatch, WrittenPatchIsAppliedByTheLibraryLoader)
{
    SPatchFolder folder;
    int offset = -1;
    bool bigEndian = false;
    const std::vector<unsigned char> library = XpLibrary(offset, bigEndian);
    // Must hold before PlainPatch, where -1 would turn into offset 65535.
    ASSERT_GE(offset, 0);
    MpManager mp;
    // Both byte lists spell 0x55667788, in the order the library was found to use, so the expected
    // value below is the same either way.
    PlainPatch(mp.GetOnlinePatch(), offset,
               bigEndian ? std::vector<unsigned char>{0x55, 0x66, 0x77, 0x88} : std::vector<unsigned char>{0x88, 0x77, 0x66, 0x55});
    ASSERT_TRUE(mp.MP_WritePatchToFile());

    std::vector<unsigned char> stored;
    ASSERT_TRUE(ReadSaveFile(SavePathOf("data.dat"), stored));
    ASSERT_EQ(std::size_t(MpManager::PATCH_SIZE), stored.size());
    EXPECT_NE(0, std::memcmp(stored.data(), mp.GetOnlinePatch(), 16)) << "stored scrambled";
    // The loader is given the bytes exactly as stored, still scrambled, so this also covers its
    // own decoding.
    CGameObjectManager loaded(library.data(), unsigned(library.size()), &stored);
    EXPECT_EQ(CGameObjectManager::PATCH_APPLIED, loaded.GetPatchResult());
    const auto* xp = dynamic_cast<const CComponentMPXPGain*>(loaded.GetComponentTemplateFromObject(20, 93));
    ASSERT_NE(nullptr, xp);
    EXPECT_EQ(0x55667788, xp->m_xp[0]);

    // Read back by the manager as it was before writing.
    MpManager other;
    // A second manager starts without the first one's buffer, so a match can only come from the
    // file.
    other.MP_ReadOnlinePatch();
    EXPECT_TRUE(other.HasOnlinePatch());
    EXPECT_EQ(0, std::memcmp(other.GetOnlinePatch(), mp.GetOnlinePatch(), MpManager::PATCH_SIZE));
}

TEST(MpPatch, ShortFileIsCopiedButNotPresent)
{
    SPatchFolder folder;
    const std::vector<unsigned char> bytes(1000, 0x5A);
    ASSERT_TRUE(WriteSaveFile(SavePathOf("data.dat"), bytes.data(), bytes.size()));
    MpManager mp;
    mp.MP_ReadOnlinePatch();
    EXPECT_FALSE(mp.HasOnlinePatch());
    std::vector<unsigned char> plain(bytes);
    // Decodes in place, with the same buffer as source and target. The comparison shows that the
    // manager unscrambles the 1000 bytes it got even though it reports no patch.
    DECODE_XOR32(reinterpret_cast<char*>(plain.data()), 1000u, reinterpret_cast<char*>(plain.data()),
                 BuiltInKeys::PatchDataSeed);
    EXPECT_EQ(0, std::memcmp(plain.data(), mp.GetOnlinePatch(), 1000));
}

TEST(MpPatch, TakenOnlyFromTheOnlineHostWhileWaiting)
{
    SPatchFolder folder;
    MpManager mp;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    // Ownership moves to the manager in AdoptComms, so this raw pointer is the test's only handle
    // on the comms afterwards.
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    comms->Connected(0);
    mp.AdoptComms(std::move(c));
    std::vector<std::uint8_t> message = Message(MP_MESSAGE_ONLINE_PATCH, {1, 0xAB});

    comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    // Each refusal breaks one condition: no request made, a local connection, device 1 as sender,
    // a length of 100. They have to come before the accepted message, and none of them may end the
    // wait, since a single request serves them all.
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "not asked for";
    mp.MP_SendPatchRequest(1234);
    comms->SetConnectionType(Comms::CONNECTION_LOCAL);
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "local match";
    comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 1)) << "not the host";
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), 100, 0)) << "truncated";
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("data.dat")));
    EXPECT_TRUE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0));
    // The payload was 1, 0xAB, so the leading 1 is not part of the patch data.
    EXPECT_EQ(0xAB, mp.GetOnlinePatch()[0]);
    EXPECT_TRUE(ExistsSaveFile(SavePathOf("data.dat")));
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "once";
}

TEST(MpPatch, HostAnswersRequestsOnlyOnline)
{
    for (bool online : {false, true}) {
        MpManager mp;
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        CCapturingComms* comms = c.get();
        comms->StartServer_BT();
        comms->SetConnectionType(online ? Comms::CONNECTION_ONLINE : Comms::CONNECTION_LOCAL);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        std::vector<std::uint8_t> request = Message(MP_MESSAGE_PATCH_REQUEST, {0, 0, 0, 1, 0, 0, 0, 2});
        ASSERT_TRUE(comms->QueuePut(request.data(), std::uint32_t(request.size()), 1));
        mp.MP_HandleIncomingMessages();
        int answers = 0;
        // Other packets may be sent as well, so only those to device 1 with the patch type at byte
        // 13 count. The size test keeps that read in bounds.
        for (const auto& s : comms->sent)
            answers += (s.device == 1 && s.bytes.size() > 13 && s.bytes[13] == MP_MESSAGE_ONLINE_PATCH) ? 1 : 0;
        EXPECT_EQ(online ? 1 : 0, answers) << online;
    }
}
