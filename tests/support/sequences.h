#pragma once

#include <initializer_list>
#include <string>

// Putting expected texts, bytes and lists together.
namespace support {

template <typename Sequence>
Sequence joined(std::initializer_list<Sequence> parts) {
    Sequence all;
    for (const Sequence& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

template <typename Sequence>
Sequence repeated(const Sequence& part, int times) {
    Sequence all;
    while (times-- > 0) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::string repeated(const char* text, int times) {
    return repeated(std::string{text}, times);
}

/// Bit strings are written with blanks for the eye.
inline std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

}  // namespace support
