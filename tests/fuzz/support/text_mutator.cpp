// Changes a text by whole lines and numbers as well as by bytes: most changes of single bytes only break its
// syntax, and never get as far as the code that uses the values.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using Random = std::minstd_rand;

// Hexadecimal entries without a prefix can follow a `0x` that `replaceNumber` leaves standing.
constexpr std::array edgeNumbers{
    "0",          "1",        "2",          "7",          "8",           "9",
    "16",         "31",       "32",         "33",         "47",          "48",
    "63",         "64",       "65",         "255",        "256",         "65535",
    "65536",      "-1",       "2147483647", "2147483648", "-2147483648", "4294967295",
    "4294967296", "7FFFFFFF", "80000000",   "FFFFFFFF",   "0b1-0",       "0xFFFFFFFFFFFFFFFF"};

struct Piece {
    std::size_t start;
    std::size_t size;
};

// The text must not be empty. Without a line break before the random position, `rfind` gives npos
// and the start wraps to 0. In "a=1\nb=2\n", position 5 gives start 4 and size 4; position 7 hits
// the last line break and gives an empty piece at the end, which copies or drops nothing.
Piece someLine(const std::string& text, Random& random) {
    const std::size_t start = text.rfind('\n', random() % text.size()) + 1;
    return {start, std::min(text.find('\n', start), text.size() - 1) + 1 - start};
}

void replaceNumber(std::string& text, Random& random) {
    // The search does not wrap around, so a text without a digit from there on stays as it is.
    // "0x1F," can become "0x65536,".
    std::size_t start = text.find_first_of("0123456789", random() % text.size());
    if (start == std::string::npos) return;
    if (text.compare(start, 2, "0x") == 0) start += 2;
    const std::size_t end = text.find_first_not_of("0123456789ABCDEF", start);
    text.replace(start, end - start, edgeNumbers[random() % edgeNumbers.size()]);
}

void copyLine(std::string& text, Random& random) {
    const Piece line = someLine(text, random);
    text.insert(someLine(text, random).start, text.substr(line.start, line.size));
}

void dropLine(std::string& text, Random& random) {
    const Piece line = someLine(text, random);
    text.erase(line.start, line.size);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
    // `replaceNumber` stands twice to be drawn half the time.
    constexpr std::array mutations{replaceNumber, replaceNumber, copyLine, dropLine};
    Random random{seed};
    // An empty text must go this way, since the mutations take a remainder by its size.
    if (size == 0 || random() % 3 == 0) return LLVMFuzzerMutate(data, size, maxSize);

    std::string text(data, data + size);
    mutations[random() % mutations.size()](text, random);
    // A text that has outgrown the buffer is cut at `maxSize`.
    return text.copy(reinterpret_cast<char*>(data), maxSize);
}
