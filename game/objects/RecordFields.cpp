#include "game/objects/RecordFields.h"

bool CRecordReader::Failed() const
{
    return m_countRefused || m_stream->HasError();
}

bool CRecordReader::CountFits(int32_t count, std::size_t elementBytes)
{
    const std::size_t size = m_stream->m_size > 0 ? static_cast<std::size_t>(m_stream->m_size) : 0;
    const std::size_t position = m_stream->m_position;
    const std::size_t left = size > position ? size - position : 0;
    // Every element takes at least one byte in the stream.
    const std::size_t each = elementBytes > 0 ? elementBytes : 1;
    if (static_cast<std::size_t>(count) <= left / each)
        return true;
    m_countRefused = true;
    // The stream's error flag is what callers check: a count larger than the data left is a
    // truncated or corrupt stream.
    m_stream->SetError();
    return false;
}

void CRecordReader::MarkNumeric(std::size_t bytes)
{
    if (m_numeric == nullptr || Failed())
        return;
    const std::size_t position = m_stream->m_position;
    for (std::size_t i = position; i < position + bytes && i < m_numeric->size(); ++i)
        (*m_numeric)[i] = 1;
}
