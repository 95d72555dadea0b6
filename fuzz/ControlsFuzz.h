// The input formats of the controls fuzz targets, with the writer the seeds use.
//
// fuzz_touch_controls reads a stream of operations, one opcode byte and its argument bytes:
// states pushed and popped, controls and control layouts built, switched, moved and destroyed,
// raw touches written to the touch ring and drained, controls updated and drawn, layout
// records saved and loaded. It runs until the bytes end (an operation cut short is dropped).
//
// fuzz_control_texts reads texts separated by zero bytes; they become a string table whose
// texts go through the dialog box, the selectors and the buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovfuzz {

enum E_TouchOp : uint8_t
{
    OP_PUSH_STATE = 0,   // kind: 0 menu, 1 in game
    OP_POP_STATE,        // -
    OP_NEW_CONTROL,      // type (CONTROL_TYPES of them), x hi, x lo, y hi, y lo
    OP_DELETE_CONTROL,   // index
    OP_ENABLE_CONTROL,   // index, on
    OP_TOUCH,            // kind, x hi, x lo, y hi, y lo, id
    OP_DRAIN,            // -
    OP_UPDATE,           // -
    OP_NEW_LAYOUT,       // layout 0 .. 7
    OP_DELETE_LAYOUT,    // index
    OP_LAYOUT,           // index, what (enable, disable, left, right, customize, reset,
                         // switches, record), argument
    OP_CLEAR_STATES,     // -
    OP_ORIENTATION,      // value
    OP_COUNT
};

const int CONTROL_TYPES = 13;

class CTouchOps
{
public:
    CTouchOps& Push(bool inGame) { return Op(OP_PUSH_STATE, {uint8_t(inGame ? 1 : 0)}); }
    CTouchOps& Pop() { return Op(OP_POP_STATE, {}); }
    CTouchOps& Control(int type, int x, int y)
    {
        return Op(OP_NEW_CONTROL, {uint8_t(type), Hi(x), Lo(x), Hi(y), Lo(y)});
    }
    CTouchOps& Delete(int index) { return Op(OP_DELETE_CONTROL, {uint8_t(index)}); }
    CTouchOps& Enable(int index, bool on)
    {
        return Op(OP_ENABLE_CONTROL, {uint8_t(index), uint8_t(on)});
    }
    CTouchOps& Touch(int kind, int x, int y, int id)
    {
        return Op(OP_TOUCH, {uint8_t(kind), Hi(x), Lo(x), Hi(y), Lo(y), uint8_t(id)});
    }
    CTouchOps& Drain() { return Op(OP_DRAIN, {}); }
    CTouchOps& Update() { return Op(OP_UPDATE, {}); }
    CTouchOps& Layout(int which) { return Op(OP_NEW_LAYOUT, {uint8_t(which)}); }
    CTouchOps& DeleteLayout(int index) { return Op(OP_DELETE_LAYOUT, {uint8_t(index)}); }
    CTouchOps& LayoutDo(int index, int what, int argument)
    {
        return Op(OP_LAYOUT, {uint8_t(index), uint8_t(what), uint8_t(argument)});
    }
    CTouchOps& ClearStates() { return Op(OP_CLEAR_STATES, {}); }
    CTouchOps& Orientation(int value) { return Op(OP_ORIENTATION, {uint8_t(value)}); }

    std::vector<uint8_t> Bytes;

private:
    static uint8_t Hi(int v) { return uint8_t((v >> 8) & 0xFF); }
    static uint8_t Lo(int v) { return uint8_t(v & 0xFF); }
    CTouchOps& Op(E_TouchOp op, std::vector<uint8_t> args)
    {
        Bytes.push_back(op);
        Bytes.insert(Bytes.end(), args.begin(), args.end());
        return *this;
    }
};

// Texts for fuzz_control_texts: each followed by a zero byte.
inline std::vector<uint8_t> TextsInput(const std::vector<std::string>& texts)
{
    std::vector<uint8_t> out;
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

} // namespace ovfuzz
