// Seed corpora for the fuzz targets. Each seeds/<target>.cpp registers a writer that fills the
// folder of its fuzz target with inputs made by our own writers:
//
//   static const ov::fuzz::SSeedWriter Seeds("fuzz_pak", [](ov::fuzz::SeedSink& sink) {
//       sink.add("two_entries", bytes);
//   });
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ov {
namespace fuzz {

class SeedSink
{
public:
    explicit SeedSink(std::string folder) : m_folder(std::move(folder)) {}
    // Writes one seed file; returns false (after printing why) when it cannot.
    bool add(const std::string& name, const std::vector<unsigned char>& bytes);
    bool add(const std::string& name, const std::string& bytes);

private:
    std::string m_folder;
};

struct SSeedWriter
{
    SSeedWriter(const char* target, std::function<void(SeedSink&)> write);
};

} // namespace fuzz
} // namespace ov
