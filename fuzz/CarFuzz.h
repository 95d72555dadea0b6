// The input of fuzz_car_records and its seed writer: a car-physics record (type 69), a car-AI
// record (type 70) and the car AI's per-instance settings (type 71), each in its stream
// encoding, then one byte per frame for the driver (bits 0-4: accelerator, brake, left, right,
// reverse; bits 5-7: the frame's length in steps of 10 ms, plus 10 ms).
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "tests/support/CarRecord.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <vector>

namespace carfuzz {

// A rear-driven 1200 kg car with reverse and five gears.
inline CComponentCarPhysics SampleCar()
{
    return MakeCarRecord();
}

template <class R>
void AppendRecord(CMemoryStream& stream, R record)
{
    CRecordWriter writer(stream);
    record.Fields(writer);
}

inline std::vector<unsigned char> WriteInput(const CComponentCarPhysics& car, const CComponentCarAI& ai,
                                             const CComponentCarAI_Config& config,
                                             const std::vector<unsigned char>& frames)
{
    CMemoryStream stream(512);
    AppendRecord(stream, car);
    AppendRecord(stream, ai);
    AppendRecord(stream, config);
    stream.WriteData(frames.data(), static_cast<int>(frames.size()));
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

} // namespace carfuzz
