#include "online/OConfLines.h"

#include "online/IOnlineGame.h"

#include <fstream>

namespace OConfLines {

namespace {
const std::streamoff MaxFileBytes = 64 * 1024;

std::string OConfTrimLeft(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}
} // namespace

bool Read(std::string& text)
{
    std::ifstream in(OnlineGame::DataFolder() + "/" + FileName, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > MaxFileBytes)
        return false;
    in.seekg(0);
    text.assign(size_t(size), '\0');
    in.read(&text[0], size);
    return in.gcount() == size;
}

void ForEach(const std::string& text, const std::function<void(const std::string&, const std::string&)>& apply)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Only a truly empty line ends the scan; one holding just a carriage return does not.
        if (line.empty())
            return;
        if (line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        apply(OConfTrimLeft(line.substr(0, colon)), OConfTrimLeft(line.substr(colon + 1)));
    }
}

} // namespace OConfLines
