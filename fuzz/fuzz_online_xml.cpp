// The online client's XML reader and RSS model over arbitrary feeds: parsing, writing the tree
// back, reading it as a feed and trimming its texts never crash, however deep or broken.
#include "fuzz/FuzzTarget.h"
#include "online/RssFeed.h"

#include <cstdint>
#include <string>

OV_FUZZ_TARGET(fuzz_online_xml)
{
    slim::XmlDocument doc;
    doc.loadFromMemory(reinterpret_cast<const char*>(data), unsigned(size));
    std::string out;
    doc.writeNode(out, -1);
    rss feed;
    for (const auto& child : doc.getChildren())
        feed.read(child.get());
    for (const channel& c : feed.channels)
        for (const item& i : c.items)
            trimHTMLstr(i.description);
    trimHTMLstr(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
