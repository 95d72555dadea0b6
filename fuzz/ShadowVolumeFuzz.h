// The input layout of the shadow-volume fuzz target, shared with its seed writer: the volume
// type (1 byte), the light position (three f32), the vertex count (u16, at most MaxVertices
// used), the positions (three f32 each), then u16 indices to the end. Little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzing {

struct SShadowInput
{
    static const std::uint16_t MaxVertices = 2048;
    std::uint8_t Type = 0x10;
    float Light[3] = {0, 10, 0};
    std::vector<float> Positions; // x, y, z per vertex
    std::vector<std::uint16_t> Indices;
};

inline std::vector<std::uint8_t> encodeShadowInput(const SShadowInput& in)
{
    std::vector<std::uint8_t> out;
    const auto put = [&out](const void* p, std::size_t n) {
        const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(&in.Type, 1);
    put(in.Light, 12);
    const std::uint16_t count = std::uint16_t(in.Positions.size() / 3);
    put(&count, 2);
    put(in.Positions.data(), in.Positions.size() * 4);
    put(in.Indices.data(), in.Indices.size() * 2);
    return out;
}

// False when the bytes end before the vertices.
inline bool decodeShadowInput(const std::uint8_t* data, std::size_t size, SShadowInput& in)
{
    if (size < 15)
        return false;
    in.Type = data[0];
    std::memcpy(in.Light, data + 1, 12);
    std::uint16_t count;
    std::memcpy(&count, data + 13, 2);
    if (count > SShadowInput::MaxVertices)
        count = SShadowInput::MaxVertices;
    std::size_t at = 15;
    if (size - at < std::size_t(count) * 12)
        return false;
    in.Positions.resize(std::size_t(count) * 3);
    if (count != 0)
        std::memcpy(in.Positions.data(), data + at, std::size_t(count) * 12);
    at += std::size_t(count) * 12;
    in.Indices.resize((size - at) / 2);
    if (!in.Indices.empty())
        std::memcpy(in.Indices.data(), data + at, in.Indices.size() * 2);
    return true;
}

} // namespace fuzzing
