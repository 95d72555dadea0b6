/*
 * Resolves a name against a folder purely as text: both are cut into components, ".." pops from
 * the folder's list down to a floor, and the remainder is rejoined. The disk is never consulted,
 * so symbolic links are not followed.
 */
#include "engine/collada/ColladaPaths.h"

#include <unistd.h>
#include <vector>

namespace vantry {
namespace collada {

namespace {

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    // The added slash flushes the last component, so "a//./b" gives a, b.
    for (char c : path + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

std::string workingDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

} // namespace

std::string JoinInsideDataFolder(const std::string& folder, const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return std::string();
    const bool absolute = !folder.empty() && folder[0] == '/';
    std::vector<std::string> out = split(folder);
    // The lowest depth a ".." may reach: the working directory when the folder lies in it,
    // else the folder itself.
    size_t floor = out.size();
    if (absolute) {
        const std::vector<std::string> cwd = split(workingDirectory());
        // The size test keeps std::equal within out. Comparing whole components keeps "/data2"
        // from counting as inside "/data".
        if (cwd.size() <= out.size() && std::equal(cwd.begin(), cwd.end(), out.begin()))
            floor = cwd.size();
    } else {
        floor = 0;
    }
    for (const std::string& p : split(name)) {
        if (p == "..") {
            // With folder "/data/cars" and working directory "/data", floor is 1: "../x" gives
            // "/data/x", "../../x" is refused.
            if (out.size() <= floor)
                return std::string();
            out.pop_back();
            continue;
        }
        out.push_back(p);
    }
    std::string joined = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i)
        joined += (i ? "/" : "") + out[i];
    return joined;
}

} // namespace collada
} // namespace vantry
