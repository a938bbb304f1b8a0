#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace legacy {

/// A line lacks a delimiter, or holds a value that cannot be used.
class MalformedLine : public std::exception {
public:
    const char* what() const noexcept override { return "Malformed line."; }
};

/// Walks through an XML file that has one element per line, and cuts values out of the current line.
///
/// It starts on the first line and moves on before it looks, so the XML declaration is never examined.
class LineReader {
public:
    /// Lines may end in LF, CR LF or CR.
    explicit LineReader(std::string_view text);

    void rewind();

    /// Moves to the next line that holds more than a comment and white space; empty only at the end.
    const std::string& ReadNextLine();

    /// Makes the next ReadNextLine give the current line again.
    void stepBack() { --number_; }

    /// Also true beyond the last line, and for a file without lines.
    bool IsLastLine() const { return number_ + 1 >= lines_.size(); }

    /// Reads at least one line, until one matches any of the patterns or the last is reached.
    template <typename... Patterns>
    void readUntil(Patterns... patterns) {
        forEachLineUntil([] {}, patterns...);
    }

    /// As readUntil, calling `visit` on every line read, the closing one included.
    template <typename Visit, typename... Patterns>
    void forEachLineUntil(Visit visit, Patterns... patterns) {
        do {
            ReadNextLine();
            visit();
        } while (!IsLastLine() && !(matches(patterns) || ...));
    }

    void skipToLastLine() { readUntil(); }

    const std::string& line() const { return line_; }
    bool matches(std::string_view pattern) const;
    bool contains(std::string_view token) const { return line_.find(token) != std::string::npos; }

    /// The position of the first occurrence in the line. Throws MalformedLine when there is none, as do
    /// the operations below.
    std::size_t FindToken(std::string_view token) const;

    /// Drops the line up to and including the token; later tests no longer see that part.
    void cutAfter(std::string_view token);

    /// Cuts the line to begin at the attribute's value; false when the line has no such attribute.
    bool cutToAttribute(std::string_view name);

    /// The value of an attribute, to which the line is cut.
    std::optional<std::string> attribute(std::string_view name);

    std::string before(std::string_view token) const { return line_.substr(0, FindToken(token)); }

    /// The text between the first occurrences of the two tokens; empty when they come in the wrong order.
    std::string between(std::string_view opening, std::string_view closing) const;

    /// The same text, read by ParseNumber.
    std::uint32_t numberBetween(std::string_view opening, std::string_view closing) const;

private:
    std::vector<std::string> lines_;
    std::size_t number_ = 0;
    std::string line_;
};

/// Reads hexadecimal after "0x", binary after "0b", else decimal. Gives true on failure, which only binary
/// digits can cause.
bool ParseNumber(std::string_view text, std::uint32_t& value);

/// Gives true on failure: a digit from 2 to 9. Any other character counts as 0.
bool ParseBinaryDigits(std::string_view text, std::uint32_t& value);

}  // namespace legacy
