#pragma once
// Round trips through cereal's binary archive for the archive tests.
#include <cereal/archives/binary.hpp>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace TAVO::Testing {

template <class... T>
std::string ToArchiveBytes(const T&... values)
{
    std::stringstream stream;
    {
        cereal::BinaryOutputArchive ar(stream);
        ar(values...);
    }
    return stream.str();
}

template <class... T>
void FromArchiveBytes(const std::string& bytes, T&... values)
{
    std::stringstream stream(bytes);
    cereal::BinaryInputArchive ar(stream);
    ar(values...);
}

template <class T>
T RoundTrip(const T& value)
{
    T out{};
    FromArchiveBytes(ToArchiveBytes(value), out);
    return out;
}

// The little-endian number of the given type at a byte offset.
template <class N>
N NumberAt(const std::string& bytes, std::size_t offset)
{
    N n{};
    std::memcpy(&n, bytes.data() + offset, sizeof(N));
    return n;
}

} // namespace TAVO::Testing
