#include "online/OConfLines.h"

#include "online/IOnlineGame.h"
#include "online/QXApi.h"

#include <fstream>

namespace OConfLines {

namespace {
const std::streamoff MaxFileBytes = 64 * 1024;

// The portability layer's trim (leading spaces only), on a terminated copy: a line is read as
// the text it holds up to a zero byte, like the file buffer it came from.
std::string OConfTrimLeft(std::string text)
{
    text.push_back('\0');
    return std::string(QX_API_STRTRIM(&text[0]));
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
