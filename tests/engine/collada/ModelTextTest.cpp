// The modelfile tool's XML description and tree dump, through the engine's XML reader and
// model loader.
#include "tools/modelfile/lib/ModelText.h"

#include <gtest/gtest.h>

namespace mf = ov::modelfile;

namespace {

// Parses an XML description with ModelFromXml, writes the result as a model file and looks for
// known lines in the text DumpModel makes of those bytes, so parser, writer and loader are checked
// in one pass. The second test feeds input that one of the steps refuses.
TEST(ModelText, AnXmlDescriptionWritesAFileThatDumpsAsItsTree)
{
    const std::string xml =
        "<model end=\"2000\">"
        "<node id=\"hip\" position=\"1 2 3\"><node id=\"knee\" visible=\"0\"/></node>"
        "<node id=\"tail\"/>"
        "<animation id=\"move\" target=\"hip\" type=\"1\" times=\"0 1000\" "
        "values=\"0 0 0 1 0 0\"/>"
        "<clip name=\"walk\" start=\"0\" end=\"1000\"/>"
        "<event key=\"500\" names=\"step dust\"/>"
        "<light id=\"sun\" type=\"3\"/>"
        "</model>";
    mf::SModelDesc d;
    std::string error;
    ASSERT_TRUE(mf::ModelFromXml(xml, d, error)) << error;
    const std::string dump = mf::DumpModel(mf::WriteModelFile(d));
    const char* expected[] = {
        "model version \"0,0,0,777\"",
        "  node \"hip\" position (1, 2, 3)",
        "    node \"knee\" position (0, 0, 0) rotation (0, 0, 0, 1) scale (1, 1, 1) hidden",
        "  node \"tail\"",
        "  \"move\" target \"hip\" type 1 time type 4 vectors 0/1",
        "  \"walk\" 0..1000",
        "  0..2000 in image",
        "events 1",
        "lights 1\n  \"sun\"",
    };
    // Each line is searched for anywhere in the dump, so neither their order nor other output is
    // checked.
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, dump.find(line)) << line << "\nin:\n" << dump;
}

TEST(ModelText, RefusedInputsSayWhy)
{
    mf::SModelDesc d;
    std::string error;
    EXPECT_FALSE(mf::ModelFromXml("<scene/>", d, error));
    EXPECT_EQ("unknown element <scene>", error);
    EXPECT_FALSE(mf::ModelFromXml("", d, error));
    // DumpModel has no separate error result: bytes that are no model come back as a message in
    // the returned text.
    EXPECT_EQ("not a loadable model file\n", mf::DumpModel({1, 2, 3}));
}

} // namespace
