// FileSystemStdio: the sound file system over the C library's FILE functions, installed into
// the input/output table when it is constructed.
#pragma once

#include "extern/AUVO/src/auvo_filesystem.h"

namespace auvo {

class FileSystemStdio : public FileSystemInterface
{
public:
    FileSystemStdio();
};

} // namespace auvo
