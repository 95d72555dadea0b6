// The component record dispatcher: creates the configuration record of a type id and reads it
// from a big-endian object stream, or reads a stream into an existing record again. The
// object manager calls both for every component entry of the game-objects library.
//
// Records carry no tag and no length: the caller knows the type id from context. Streams are
// outside input; both functions return null when the stream ends inside the record or a count
// in it exceeds the data left (the stream's error flag is then set). The flag is sticky: once a
// read from a stream failed, every later record read from it fails too, so a loader that reads
// many records checks the result of each. Main thread only.
#pragma once

#include <vector>

class CMemoryStream;
class IComponentBase;

// A new record of the type id (0 to 117) read from the stream, owned by the caller; null
// without reading anything for any other id, and null when the read fails (the partly read
// record is destroyed).
IComponentBase* GenerateComponentTemplate(int type, CMemoryStream* stream);

// The same, and when the record reads, marks in `numeric` (one entry per byte of the stream's
// buffer) the bytes that hold its numbers (see CRecordReader).
IComponentBase* GenerateComponentTemplate(int type, CMemoryStream* stream, std::vector<unsigned char>* numeric);

// Reads the fields of the type id into `record` in place (scalars overwritten, strings and
// vectors emptied and refilled) and returns it. Null without reading anything when the id is
// outside 0 to 117 or `record` is not a record of that type; null after reading when the read
// fails (the record then holds what was read, every string and vector in a valid state).
IComponentBase* ReloadComponentTemplate(IComponentBase* record, int type, CMemoryStream* stream);
