// CLobbyParameterAndQuery: a room's typed game parameters, or the conditions of a room search on
// them, indexed by parameter number and packed into the parameter block that lobby requests
// carry. How many parameters there are (at most 10) and each one's type byte come from
// "oconf.bar" in the data folder ("GAME_PARAM_COUNT" on an earlier line than "GAME_PARAM_TYPE";
// the first empty line ends the scan). Without the file, or without a count line, the object has
// no parameters and packs to nothing. Main thread only.
//
// Entry: u8 index, u8 type byte (a value) or comparison code (a condition), u16 big-endian text
// length L, then the L bytes. Block: u8 number of entries, then the entries in index order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef unsigned char compareOptT;

class CLobbyParameterAndQuery
{
public:
    static constexpr int MaxParameters = 10;
    // The comparison code the lobby server reads as "equal".
    static constexpr compareOptT CompareEqual = 2;

    // Reads "oconf.bar" of the data folder.
    CLobbyParameterAndQuery();
    // Reads the configuration from text instead (tests, fuzzing).
    explicit CLobbyParameterAndQuery(const std::string& configText);
    virtual ~CLobbyParameterAndQuery() = default;

    // Both ignore an index outside 0 .. count-1 and a null text; either replaces what the index
    // held. A text longer than 65535 bytes is cut to that.
    virtual void SetParameterValue(int index, const char* text);
    virtual void AddQueryCondition(int index, compareOptT op, const char* text);
    // A new block (delete[]; one zero byte past its end) and its length, or null with length 0
    // when there is nothing to pack.
    virtual char* PackParameter(int& length);

    int GetCount() const { return m_count; }
    unsigned char GetType(int index) const { return index >= 0 && index < 12 ? m_types[index] : 0; }

private:
    void ReadConfig(const std::string& text);
    void Store(int index, unsigned char second, const char* text);

    int32_t m_count = 0;
    unsigned char m_types[12] = {};
    std::vector<std::string> m_entries;  // the wire form of each index's entry, empty for none
};
