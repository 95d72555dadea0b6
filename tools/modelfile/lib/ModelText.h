// The modelfile tool's text forms: a short XML description of a model (read through the
// engine's XML reader) and a tree dump of any model file read through the engine's loader.
//
//   <model version="0,0,0,777" upAxis="1" start="0" end="2000" sample="walking-skeleton">
//     <node id="hip" name="Hip" position="0 2 0" rotation="0 0 0 1" scale="1 1 1">
//       <node id="knee"/>
//     </node>
//     <animation id="a" target="hip" type="1" timeType="4" times="0 1000" components="3"
//                values="0 0 0 1 0 0"/>
//     <clip name="walk" start="0" end="1000"/>
//     <event key="500" names="step dust"/>   (millisecond keys)
//     <image id="img" file="tex/a.tga"/>  <effect id="fx"/>  <material id="m" effect="0"/>
//     <camera id="cam" fov="60"/>  <light id="sun" type="3" color="255 255 255 255"/>
//   </model>
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>

namespace ov {
namespace modelfile {

// False with a reason when the text is not a model description.
bool ModelFromXml(const std::string& text, SModelDesc& out, std::string& error);

// The file as an indented tree (header, libraries, nodes, animations, clips, segments, events);
// a file the engine refuses gives one line saying so.
std::string DumpModel(const std::vector<uint8_t>& bytes);

} // namespace modelfile
} // namespace ov
