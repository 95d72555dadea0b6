// rss, channel, item: the feed model into which the client reads the web service's promotion and
// advert feeds; every value is the raw text of its XML element. trimHTMLstr turns such a text
// into plain text. Value types; main thread only.
#pragma once

#include "online/SlimXml.h"

#include <string>
#include <vector>

struct item
{
    std::string id, title, description, link, attachment_id, fileType, fileSize, width, height, times, button_left,
        button_right;

    void read(const slim::XmlNode* node);
    void write(slim::XmlNode*) const {}
};

struct channel
{
    std::string title, link, description;
    std::vector<item> items;

    void read(const slim::XmlNode* node);
    void write(slim::XmlNode*) const {}
};

struct rss
{
    std::vector<channel> channels;

    // Appends one channel per "channel" child; never empties the feed first.
    void read(const slim::XmlNode* node);
    void write(slim::XmlNode*) const {}
};

// Decodes &lt; &gt; &amp; &quot; &apos; (each entity in turn, from the start each time) and
// removes tags.
std::string trimHTMLstr(std::string text);
