// Writer of the menu record file "menus.lvc": the magic "VK" and version 3, a record count, one
// record per menu object (a template id and that class's fields, big-endian, strings with a
// 16-bit length) and a negative end marker. One struct per record kind mirrors what its reader
// takes. Shared by the menufile tool, the tests, the fuzz seeds and the sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace menufile {

// Append-only byte buffer behind each record's Write. The numeric calls all end in u8, so the
// big-endian order is settled here alone. Fields carry no tag, name or padding: a reader can tell
// them apart only by position, so one extra, missing or reordered call shifts everything after it.
class Bytes
{
public:
    // Keeps the low eight bits only, which lets the wider writers pass shifted values without
    // masking them first.
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    // High byte first; bits above the sixteenth are dropped by u8. For example 3 becomes 00 03.
    void u16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void i32(int32_t v)
    {
        // Shifting the unsigned copy keeps negative values well defined: -1 becomes FF FF FF FF,
        // and 3003 becomes 00 00 0B BB.
        const uint32_t u = uint32_t(v);
        u8(u >> 24);
        u8(u >> 16);
        u8(u >> 8);
        u8(u);
    }
    // Writes the float's own bit pattern through i32, so it gets the same byte order as the
    // integers: 1.0f becomes 3F 80 00 00. The copy through memcpy avoids reading a float through
    // an integer pointer, which the aliasing rules forbid.
    void f32(float v)
    {
        uint32_t u = 0;
        static_assert(sizeof(u) == sizeof(v), "32-bit floats");
        __builtin_memcpy(&u, &v, sizeof(u));
        i32(int32_t(u));
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    // The prefix counts bytes, not characters, and no terminator follows. "STR_PLAY" becomes 00 08
    // and its eight bytes; an empty string is just 00 00. Since the prefix has 16 bits, a string
    // must not exceed 65535 bytes.
    void str(const std::string& s)
    {
        u16(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> data;
};

// Record 3003. The frame, animation and screen2dId fields start at -1, while the sprite fields
// start at 0, so a screen that sets only its id still names sprite 0. With both strings empty the
// record takes 47 bytes.
struct Screen
{
    int32_t layoutSprite = 0, animationSprite = 0;
    int32_t id = 0;
    std::string script;
    int32_t screen2dId = -1;
    bool startScreen = false, showsWheel = false, showsLine = false;
    int32_t layoutFrame = -1, layoutFrameModule = -1;
    int32_t enterAnim = -1, idleAnim = -1, exitAnim = -1;
    std::string dummySlotName;
    // The order of these calls is the record's layout; the order of the members above has no
    // effect on it. A new field therefore needs its call at exactly the place where the reader
    // takes it.
    void Write(Bytes& b) const
    {
        b.i32(3003);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(id);
        b.str(script);
        b.i32(screen2dId);
        b.flag(startScreen);
        b.flag(showsWheel);
        b.flag(showsLine);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.i32(enterAnim);
        b.i32(idleAnim);
        b.i32(exitAnim);
        b.str(dummySlotName);
    }
};

// Record 3004. It holds the same font, sprite and alignment values as TextBlocks but can't share
// WriteBlocks, because the list of alternatives stands between the sprites and the alignment. The
// alignment also starts at 1 here and at 0 there.
struct Button
{
    std::vector<int32_t> fonts = {0};
    int32_t layoutSprite = 0, animationSprite = 0;
    std::vector<std::string> alternatives;
    int32_t vertical = 1, horizontal = 1;
    std::string clickSound;
    std::string script;
    int32_t reserved = 0;
    bool reservedFlag = false;
    bool visible = true, enabled = true;
    std::string text;
    int32_t layoutFrame = 0, layoutFrameModule = 0;
    // Written without a count, unlike fonts and alternatives, so the length of five is part of the
    // record's layout. DemoButton fills all five, with 1, 0, 0, 1, 1 for a big button.
    int32_t animations[5] = {-1, -1, -1, -1, -1};
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(3004);
        // The count must come before the elements, as nothing else marks where the list ends. An
        // empty list is a lone zero.
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(int32_t(alternatives.size()));
        for (const std::string& a : alternatives)
            b.str(a);
        b.i32(vertical);
        b.i32(horizontal);
        b.str(clickSound);
        b.str(script);
        b.i32(reserved);
        b.flag(reservedFlag);
        b.flag(visible);
        b.flag(enabled);
        b.str(text);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        for (int32_t a : animations)
            b.i32(a);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 4109. The three module defaults 0, 1 and 2 are places in the one layoutFrame for the bar,
// the knob and the label, and the demo's volume slider uses the same three.
struct Slider
{
    std::vector<int32_t> fonts = {0};
    int32_t layoutSprite = 0, animationSprite = 0;
    std::string label;
    int32_t layoutFrame = 0, barFrameModule = 0, knobFrameModule = 1, labelFrameModule = 2;
    int32_t barAnim = -1, knobIdleAnim = -1, knobDragAnim = -1;
    std::string slideSound, script;
    // The range goes out as two floats, minimum first; the writer doesn't check that it is
    // ascending.
    float minimum = 0.0f, maximum = 1.0f;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(4109);
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.str(label);
        b.i32(layoutFrame);
        b.i32(barFrameModule);
        b.i32(knobFrameModule);
        b.i32(labelFrameModule);
        b.i32(barAnim);
        b.i32(knobIdleAnim);
        b.i32(knobDragAnim);
        b.str(slideSound);
        b.str(script);
        b.f32(minimum);
        b.f32(maximum);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 31007. Each state has its own text and its own pair of idle and pressed animations, the
// pair for on written before the pair for off.
struct Switch
{
    std::vector<int32_t> fonts = {0, 0, 0};
    int32_t layoutSprite = 0, animationSprite = 0;
    std::string sound, script;
    bool on = false;
    std::string label, onText, offText;
    int32_t layoutFrame = 0, layoutFrameModule = 0, labelFrameModule = 0;
    int32_t onIdle = -1, onPressed = -1, offIdle = -1, offPressed = -1;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(31007);
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.str(sound);
        b.str(script);
        b.flag(on);
        b.str(label);
        b.str(onText);
        b.str(offText);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.i32(labelFrameModule);
        b.i32(onIdle);
        b.i32(onPressed);
        b.i32(offIdle);
        b.i32(offPressed);
        b.i32(id);
        b.i32(parentId);
    }
};

// The base part of the 3D menu objects' records.
struct Object3dBase
{
    int32_t id = 0;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    bool visible = true;
    // Goes right after the template id in each derived record. It always takes 41 bytes: the id,
    // nine floats and one flag.
    void WriteBase(Bytes& b) const
    {
        b.i32(id);
        for (float v : position)
            b.f32(v);
        for (float v : rotation)
            b.f32(v);
        for (float v : scale)
            b.f32(v);
        b.flag(visible);
    }
    // Static because the model name belongs to the derived structs; Camera has none of this part
    // and writes a plain string instead.
    static void WriteMesh(Bytes& b, const std::string& model)
    {
        b.str(model);
        // Six flags that are always written as false. They can't be left out, since the fields
        // after them are found by position; an empty model thus still takes 8 bytes, two for the
        // length and six here.
        for (int i = 0; i < 6; ++i)
            b.flag(false);
    }
};

// Record 31005. The demo writes four of these, ids 80 to 83, with an empty model: position, scale
// and duration carry the slot.
struct ScreenDummy : Object3dBase
{
    std::string model;
    int32_t duration = 0;
    std::string slotName;
    void Write(Bytes& b) const
    {
        b.i32(31005);
        WriteBase(b);
        WriteMesh(b, model);
        b.i32(duration);
        b.str(slotName);
    }
};

// Record 3006. The base part is followed by the name alone, without the six mesh flags.
struct Camera : Object3dBase
{
    std::string cameraModel;
    void Write(Bytes& b) const
    {
        b.i32(3006);
        WriteBase(b);
        b.str(cameraModel);
    }
};

// Record 3005: the base and mesh parts with nothing after them.
struct Background3d : Object3dBase
{
    std::string model;
    void Write(Bytes& b) const
    {
        b.i32(3005);
        WriteBase(b);
        WriteMesh(b, model);
    }
};

struct Object3d : Object3dBase
{
    std::string model;
    std::string firstName, clip;
    bool usesMenuCamera = true;
    void Write(Bytes& b) const
    {
        b.i32(31008);
        WriteBase(b);
        WriteMesh(b, model);
        b.str(firstName);
        b.str(clip);
        // A fixed false that holds its place between clip and usesMenuCamera; without it the
        // reader would take usesMenuCamera for this flag.
        b.flag(false);
        b.flag(usesMenuCamera);
    }
};

// Record 31011, the shortest one: 8 bytes. Id 40 gives 00 00 79 23 00 00 00 28. Buttons join it by
// naming its id as their parentId, and screens by their screen2dId.
struct Screen2d
{
    int32_t id = 0;
    void Write(Bytes& b) const
    {
        b.i32(31011);
        b.i32(id);
    }
};

// The font, sprite and alignment blocks the text widgets start with.
struct TextBlocks
{
    std::vector<int32_t> fonts = {0};
    int32_t layoutSprite = 0, animationSprite = 0;
    int32_t vertical = 0, horizontal = 0;
    // Must be called straight after the template id. Vertical alignment is written before
    // horizontal.
    void WriteBlocks(Bytes& b) const
    {
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(vertical);
        b.i32(horizontal);
    }
};

// Record 31013. The default capacity is 0, so a caller sets its own; the demo title asks for 32.
struct Text : TextBlocks
{
    std::string text;
    int32_t layoutFrame = 0, frameModule = 0, capacity = 0, widthLimit = 0;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(31013);
        WriteBlocks(b);
        b.str(text);
        b.i32(layoutFrame);
        b.i32(frameModule);
        b.i32(capacity);
        b.i32(widthLimit);
        b.i32(id);
        b.i32(parentId);
    }
};

// A text box (31009), or with about set the credits box (31012), which has the same record.
struct TextBox : TextBlocks
{
    bool about = false;
    std::string text;
    int32_t layoutFrame = 0, topLeftModule = 0, bottomRightModule = 1;
    bool scrollX = false, scrollY = true;
    float speedX = 0.0f, speedY = 0.0f;
    bool reserved[2] = {false, false};
    int32_t wrapX = 0, wrapY = 0, capacity = 0;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        // Only the template id depends on about; from here on both kinds write the same fields.
        b.i32(about ? 31012 : 31009);
        WriteBlocks(b);
        b.str(text);
        b.i32(layoutFrame);
        b.i32(topLeftModule);
        b.i32(bottomRightModule);
        b.flag(scrollX);
        b.flag(scrollY);
        b.f32(speedX);
        b.f32(speedY);
        b.flag(reserved[0]);
        b.flag(reserved[1]);
        b.i32(wrapX);
        b.i32(wrapY);
        b.i32(capacity);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 31015. The size comes from a second module of the same frame, not from numbers in the
// record: the demo names PLACE_RECTANGLE for the place and PLACE_RECTANGLE_CORNER for the size.
struct Rectangle
{
    int32_t layoutSprite = 0, animationSprite = 0;
    uint8_t colour[4] = {0, 0, 0, 255}; // red, green, blue, alpha
    int32_t layoutFrame = 0, layoutFrameModule = 0, sizeFrameModule = 1;
    bool visible = true, enabled = true;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(31015);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        // One byte per channel, not a packed integer. The demo's 30, 190, 200 and the default
        // alpha 255 become 1E BE C8 FF.
        for (uint8_t c : colour)
            b.u8(c);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.i32(sizeFrameModule);
        b.flag(visible);
        b.flag(enabled);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 31014. It names a place but no texture, so the record alone doesn't say what is shown.
struct TexturePreview
{
    int32_t layoutSprite = 0, animationSprite = 0;
    int32_t layoutFrame = 0, layoutFrameModule = 0;
    bool visible = true, enabled = true;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(31014);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.flag(visible);
        b.flag(enabled);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 31010. No children are listed here; they point at the list through their own parentId, as
// the demo's button 57 does with list 56.
struct List
{
    int32_t layoutSprite = 0, animationSprite = 0, layoutFrame = 0;
    int32_t kept[2] = {0, 0};
    bool scrollX = false, scrollY = true;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(31010);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(layoutFrame);
        b.i32(kept[0]);
        b.i32(kept[1]);
        b.flag(scrollX);
        b.flag(scrollY);
        b.i32(id);
        b.i32(parentId);
    }
};

// Not a record of its own: it has no template id and is written inside its Table. The demo fills
// it in member order, so {"STR_NAME", 200, 0, 8} is title, width, alignment, margin, and
// reordering the members would change that meaning.
struct TableColumn
{
    std::string title;
    int32_t width = 100, alignment = 0, margin = 0;
};

// Record 4110. It describes columns and frames only and has no field for row contents.
struct Table
{
    std::vector<int32_t> fonts = {0, 0};
    int32_t layoutSprite = 0, animationSprite = 0;
    std::vector<TableColumn> columns;
    int32_t layoutFrame = 0, layoutFrameModule = 0, headerFrameModule = 0;
    // No separator unless one is named: separators are painted outside the rows' clip, so a
    // default real frame (frame 0 is usually a whole widget cell) would spill past the table.
    int32_t separatorFrame = -1;
    int32_t evenRowFrame = 0, selectedRowFrame = 0, animation = 0;
    std::string script;
    int32_t id = 0, parentId = 0;
    void Write(Bytes& b) const
    {
        b.i32(4110);
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(int32_t(columns.size()));
        for (const TableColumn& c : columns) {
            b.str(c.title);
            b.i32(c.width);
            b.i32(c.alignment);
            b.i32(c.margin);
        }
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.i32(headerFrameModule);
        b.i32(separatorFrame);
        b.i32(evenRowFrame);
        b.i32(selectedRowFrame);
        b.i32(animation);
        b.str(script);
        b.i32(id);
        b.i32(parentId);
    }
};

// Record 4111. Related fields lie apart in it, for example textFrameModule before the item texts
// and textFrame after the label, so follow the order in Write and not the names.
struct Sweep
{
    std::vector<int32_t> fonts = {0};
    int32_t layoutSprite = 0, animationSprite = 0;
    // Three entries by default while itemTexts starts empty. Each list is written with its own
    // count and the two aren't compared, so a caller that changes one must look after the other;
    // the demo gives three of both.
    std::vector<int32_t> itemFrames = {2, 2, 2};
    int32_t textFrameModule = 2;
    std::vector<std::string> itemTexts;
    int32_t id = 0, parentId = 0;
    std::string label;
    int32_t textFrame = 0, labelFrameModule = 0;
    std::string lockedText;
    int32_t reserved = 0;
    std::string sound;
    int32_t layoutFrame = 0, layoutFrameModule = 0, animation = -1;
    int32_t lockedSlotFrame = 0, lockedItemFrame = 0, category = 0, clipMargin = 0;
    float speed = 1.0f;
    int32_t initialItem = 0;
    std::string script;
    void Write(Bytes& b) const
    {
        b.i32(4111);
        b.i32(int32_t(fonts.size()));
        for (int32_t f : fonts)
            b.i32(f);
        b.i32(layoutSprite);
        b.i32(animationSprite);
        b.i32(int32_t(itemFrames.size()));
        for (int32_t f : itemFrames)
            b.i32(f);
        b.i32(textFrameModule);
        b.i32(int32_t(itemTexts.size()));
        for (const std::string& t : itemTexts)
            b.str(t);
        b.i32(id);
        b.i32(parentId);
        b.str(label);
        b.i32(textFrame);
        b.i32(labelFrameModule);
        b.str(lockedText);
        b.i32(reserved);
        b.str(sound);
        b.i32(layoutFrame);
        b.i32(layoutFrameModule);
        b.i32(animation);
        b.i32(lockedSlotFrame);
        b.i32(lockedItemFrame);
        b.i32(category);
        b.i32(clipMargin);
        b.f32(speed);
        b.i32(initialItem);
        b.str(script);
    }
};

// A whole file: the header, the count (of the records added, unless set), the records and the
// end marker (unless left out).
class MenuFile
{
public:
    // Takes any type with a const Write(Bytes&), so a new record kind needs no common base class
    // or registration. The record is serialised at once: changing the struct afterwards has no
    // effect here. Returns the object itself so that calls can be chained.
    template <class TRecord>
    MenuFile& Add(const TRecord& record)
    {
        record.Write(m_records);
        ++m_count;
        return *this;
    }
    // Appends the bytes as they are and leaves m_count alone. A caller that adds whole records
    // this way and wants them counted must pass the count to Bytes.
    MenuFile& AddRaw(const std::vector<uint8_t>& bytes)
    {
        m_records.data.insert(m_records.data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Builds a fresh copy on each call and changes nothing, so records can still be added
    // afterwards. With the defaults and no records the result is 12 bytes: magic, version, a zero
    // count and the end marker.
    std::vector<uint8_t> Bytes(int32_t count = -1, bool endMarker = true,
                               bool header = true) const
    {
        // The qualification is needed: inside this class the plain name Bytes means the member
        // function, which hides the buffer class.
        menufile::Bytes b;
        if (header) {
            // 0x564B is "VK" with the high byte first.
            b.u16(0x564B);
            b.u16(3);
        }
        // Any negative count means the number of Add calls: 17 for the demo menu, 23 with the
        // carousel. Zero is a real value and is written as 0 even when records follow.
        b.i32(count >= 0 ? count : m_count);
        b.data.insert(b.data.end(), m_records.data.begin(), m_records.data.end());
        // The marker stands where the next template id would be, and -1 can't be mistaken for one
        // because the ids are all positive.
        if (endMarker)
            b.i32(-1);
        return b.data;
    }

private:
    menufile::Bytes m_records;
    int32_t m_count = 0;
};

} // namespace menufile
