// Seeds for fuzz_memory_stream: messages written by the stream itself, each followed by a read
// script that walks its fields, and its length byte.
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/CMemoryStream.h"

#include "engine/core/vector3d.h"

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Read kinds of the fuzz target's script (op % 21).
enum : unsigned char
{
    OpBool = 0, OpChar = 1, OpShort = 3, OpInt = 5, OpFloat = 6, OpTerminated = 7,
    OpSmallCopy = 8, OpText = 10, OpBlockStart = 13, OpBlockEnd = 14, OpSkip = 15, OpVector = 19,
};

// Lays out a seed as stream bytes, then script, then script length. With the length last, a reader
// can find the script from the end: seven operations end in the byte 7. One byte limits a script
// to 255 operations.
Bytes WithScript(const CMemoryStream& s, const Bytes& script)
{
    Bytes out(s.m_buffer, s.m_buffer + s.m_size);
    out.insert(out.end(), script.begin(), script.end());
    out.push_back(static_cast<unsigned char>(script.size()));
    return out;
}

const ov::fuzz::SSeedWriter Seeds("fuzz_memory_stream", [](ov::fuzz::SeedSink& sink) {
    CMemoryStream fields(64);
    fields.Write(true);
    fields.Write('c');
    // The cast picks the short overload; a plain -2 would be written as an int and no longer match
    // OpShort in the script.
    fields.Write((short)-2);
    fields.Write(0x01020304);
    fields.Write(1.0f);
    // A literal and a std::string go through different overloads, hence OpTerminated for this one
    // and OpText for the next.
    fields.Write("name");
    fields.Write(std::string("text"));
    fields.Write(vantry::core::vector3d<float>(1.0f, 2.0f, 3.0f));
    sink.add("fields", WithScript(fields, {OpBool, OpChar, OpShort, OpInt, OpFloat,
                                           OpTerminated, OpText, OpVector}));

    CMemoryStream blocks(64);
    blocks.WriteBlockStart();
    blocks.Write(7);
    blocks.WriteBlockStart();
    blocks.Write("ab");
    blocks.WriteBlockEnd();
    blocks.WriteBlockEnd();
    // This empty block is the one that OpSkip meets after the nested blocks are closed.
    blocks.WriteBlockStart();
    blocks.WriteBlockEnd();
    sink.add("blocks", WithScript(blocks, {OpBlockStart, OpInt, OpBlockStart, OpSmallCopy,
                                           OpBlockEnd, OpBlockEnd, OpSkip}));

    CMemoryStream unterminated(8);
    // Six raw bytes leave out the literal's closing zero. The script and length bytes that follow
    // are not zero either, so the terminated read finds no end.
    unterminated.WriteData("abcdef", 6);
    sink.add("unterminated", WithScript(unterminated, {OpTerminated, OpSmallCopy}));
});

} // namespace
