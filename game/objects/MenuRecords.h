// Records shared by the menu widgets' templates: fonts (82), sprites (83), alignment (89),
// colour (88), multi-option texts (87), table columns (84), sweep frames and strings (85, 86)
// and the animations of a 3D menu object (7). Field lists are in stream order
// (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

struct CContainerFont
{
    int32_t m_font = 0; // index in the menu manager's font list

    template <class V>
    void Fields(V& v)
    {
        v(m_font);
    }
};

// Type 82. Widgets that show text take the first font; a list may arrive empty.
class CComponentMenuFonts : public IComponentBase
{
public:
    std::vector<CContainerFont> m_fonts;

    template <class V>
    void Fields(V& v)
    {
        v(m_fonts);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 83.
class CComponentMenuSprites : public IComponentBase
{
public:
    int32_t m_sprite1 = 0;
    int32_t m_sprite2 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_sprite1); v(m_sprite2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 89: 0 top/left, 1 middle/centre, 2 bottom/right.
class CComponentAlign : public IComponentBase
{
public:
    int32_t m_vertical = 0;
    int32_t m_horizontal = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_vertical); v(m_horizontal);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 88.
class CComponentMenuColor : public IComponentBase
{
public:
    uint8_t m_color[4] = {0, 0, 0, 0}; // red, green, blue, alpha

    template <class V>
    void Fields(V& v)
    {
        v(m_color);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerText
{
    std::string m_name; // name of a string id

    template <class V>
    void Fields(V& v)
    {
        v(m_name);
    }
};

// Type 87.
class CComponentMenuMultiOptionTexts : public IComponentBase
{
public:
    std::vector<CContainerText> m_texts;

    template <class V>
    void Fields(V& v)
    {
        v(m_texts);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerColumn
{
    std::string m_name;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_value1); v(m_value2); v(m_value3);
    }
};

// Type 84.
class CComponentMenuTableProps : public IComponentBase
{
public:
    std::vector<CContainerColumn> m_columns;

    template <class V>
    void Fields(V& v)
    {
        v(m_columns);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 85.
class CComponentMenuSweepFrames : public IComponentBase
{
public:
    std::vector<int32_t> m_frames;

    template <class V>
    void Fields(V& v)
    {
        v(m_frames);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerString
{
    std::string m_name;

    template <class V>
    void Fields(V& v)
    {
        v(m_name);
    }
};

// Type 86.
class CComponentMenuSweepStrings : public IComponentBase
{
public:
    int32_t m_module = 0;
    std::vector<CContainerString> m_strings;

    template <class V>
    void Fields(V& v)
    {
        v(m_module); v(m_strings);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 7.
class CComponentMenuAnimation : public IComponentBase
{
public:
    std::string m_animation1;
    std::string m_animation2; // the animation the 3D menu object's model plays
    bool m_flag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_animation1); v(m_animation2); v(m_flag);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
