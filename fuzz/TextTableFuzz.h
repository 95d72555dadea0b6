// String tables for the fuzz targets whose input is texts separated by zero bytes: the input
// split into texts, a table written from them with the string table writer and loaded back,
// and a scope that makes the table the application's strings for the length of a run.
#pragma once

#include "engine/io/CMemoryReadFile.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/states/vqGameState.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovfuzz {

// How much of an input becomes texts: a few texts of a few kilobytes say all there is to say,
// and keep runs fast.
const size_t FUZZ_TEXT_BYTES = 4096;

// The first size bytes as texts split at zero bytes, at most maxTexts of them. Never empty.
inline std::vector<std::string> SplitFuzzTexts(const uint8_t* data, size_t size, size_t maxTexts)
{
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size && texts.size() < maxTexts; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    return texts;
}

// A table of the texts, text i under the name "STR_T<i>", but every nameEvery-th one (the
// first too) under the first 40 bytes of its own text, so that names of any bytes are read.
// Null when the writer refuses the entries or the table does not load back.
inline std::unique_ptr<CStrings> FuzzStringTable(const std::vector<std::string>& texts,
                                                 size_t nameEvery)
{
    std::vector<ov::tools::SStringTableEntry> entries;
    for (size_t i = 0; i < texts.size(); ++i)
        entries.push_back(
            {i % nameEvery ? "STR_T" + std::to_string(i) : texts[i].substr(0, 40), texts[i]});
    ov::tools::SStringTableFiles files;
    if (!ov::tools::writeStringTable(entries, files))
        return nullptr;
    auto open = [](std::vector<unsigned char>& b) {
        b.reserve(1);
        return vantry::io::createMemoryReadFile(b.data(), long(b.size()), "t", false);
    };
    vantry::io::IReadFile* t = open(files.texts);
    vantry::io::IReadFile* o = open(files.offsets);
    vantry::io::IReadFile* n = open(files.names);
    std::unique_ptr<CStrings> table(new CStrings());
    const bool ok = table->Load(t, o, n) == 0;
    t->drop();
    o->drop();
    n->drop();
    return ok ? std::move(table) : nullptr;
}

// While it lives, the table stands for the main, level and current strings, a state that does
// nothing is on the stack and frames step 50 ms; on leaving, the stack is cleared and the
// strings the application had come back.
class CFuzzStringsScope
{
public:
    explicit CFuzzStringsScope(CStrings* table)
        : m_app(Application::GetInstance()), m_savedMain(m_app->m_mainStrings),
          m_savedLevel(m_app->m_levelStrings), m_savedCurrent(m_app->m_currentStrings)
    {
        m_app->m_mainStrings = m_app->m_levelStrings = m_app->m_currentStrings = table;
        m_app->PushState(new CIdleState());
        m_app->m_frameStep = 50;
    }
    ~CFuzzStringsScope()
    {
        m_app->ClearStateStack();
        m_app->m_mainStrings = m_savedMain;
        m_app->m_levelStrings = m_savedLevel;
        m_app->m_currentStrings = m_savedCurrent;
    }
    CFuzzStringsScope(const CFuzzStringsScope&) = delete;
    CFuzzStringsScope& operator=(const CFuzzStringsScope&) = delete;

private:
    class CIdleState : public vqGameState
    {
    public:
        void Update() override {}
        void Render() override {}
    };

    Application* m_app;
    CStrings* m_savedMain;
    CStrings* m_savedLevel;
    CStrings* m_savedCurrent;
};

} // namespace ovfuzz
