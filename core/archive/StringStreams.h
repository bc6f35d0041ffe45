#pragma once
// Stream buffers that let a binary archive write straight into a std::string and read straight
// from one, without the extra copy (and fresh pages) that a std::stringstream costs for large values.
#include <streambuf>
#include <string>

namespace TAVO::Persist {

// Appends everything written to the given string.
class StringSink : public std::streambuf {
public:
    explicit StringSink(std::string& out) : Out(out) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        Out.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            Out.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string& Out;
};

// Reads the given string, which must outlive the buffer and stay unchanged.
class StringSource : public std::streambuf {
public:
    explicit StringSource(const std::string& in)
    {
        char* begin = const_cast<char*>(in.data()); // read-only: no put area is ever set
        setg(begin, begin, begin + in.size());
    }
};

} // namespace TAVO::Persist
