#include "online/RssFeed.h"

namespace {

// The value of the first child element of that name. A comment keeps its text as its name, so
// a comment that happens to read like the field is passed over rather than taken for it.
void Take(const slim::XmlNode* node, const char* name, std::string& into)
{
    for (const auto& child : node->getChildren())
        if (child->getType() == slim::ELEMENT && child->getName() == name) {
            into = child->getValue();
            return;
        }
}

template <class T> void ReadEach(const slim::XmlNode* node, const char* name, std::vector<T>& into)
{
    for (const auto& child : node->getChildren()) {
        if (child->getType() != slim::ELEMENT || child->getName() != name)
            continue;
        into.emplace_back();
        into.back().read(child.get());
    }
}

} // namespace

void item::read(const slim::XmlNode* node)
{
    if (!node)
        return;
    Take(node, "id", id);
    Take(node, "title", title);
    Take(node, "description", description);
    Take(node, "link", link);
    Take(node, "attachment_id", attachment_id);
    Take(node, "fileType", fileType);
    Take(node, "fileSize", fileSize);
    Take(node, "width", width);
    Take(node, "height", height);
    Take(node, "times", times);
    Take(node, "button_left", button_left);
    Take(node, "button_right", button_right);
}

void channel::read(const slim::XmlNode* node)
{
    if (!node)
        return;
    Take(node, "title", title);
    Take(node, "link", link);
    Take(node, "description", description);
    ReadEach(node, "item", items);
}

void rss::read(const slim::XmlNode* node)
{
    if (node)
        ReadEach(node, "channel", channels);
}

std::string trimHTMLstr(std::string text)
{
    static const char* const Entities[][2] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& e : Entities) {
        // Replacing the first occurrence and searching again from the start finds nothing new
        // before the replaced place, so the search goes on from there.
        const std::string entity = e[0];
        size_t at = 0;
        while ((at = text.find(entity, at)) != std::string::npos)
            text.replace(at, entity.size(), e[1]);
    }
    size_t open = 0;
    while ((open = text.find('<', open)) != std::string::npos) {
        const size_t close = text.find('>', open);
        text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    return text;
}
