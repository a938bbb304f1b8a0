#include "src/BISS/line_reader.h"

#include <algorithm>

#include "src/BISS/text.h"

namespace legacy {

LineReader::LineReader(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = std::min(text.find_first_of("\r\n"), text.size());
        lines_.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
        text.remove_prefix(text.starts_with("\r\n") ? 2 : std::min<std::size_t>(text.size(), 1));
    }
}

void LineReader::rewind() {
    number_ = 0;
    line_.clear();
}

const std::string& LineReader::ReadNextLine() {
    do {
        ++number_;
        const std::string_view raw = number_ < lines_.size() ? lines_[number_] : std::string_view{};
        line_ = withoutTrailingSpace(raw.substr(0, raw.find("<!--")));
    } while (line_.empty() && !IsLastLine());
    return line_;
}

bool LineReader::matches(std::string_view pattern) const {
    return legacy::matches(line_, pattern);
}

std::size_t LineReader::FindToken(std::string_view token) const {
    const std::size_t position = line_.find(token);
    if (position == std::string::npos) throw MalformedLine{};
    return position;
}

void LineReader::cutAfter(std::string_view token) {
    line_.erase(0, FindToken(token) + token.size());
}

bool LineReader::cutToAttribute(std::string_view name) {
    const std::string opening = std::string{name} + "=\"";
    if (!contains(opening)) return false;
    cutAfter(opening);
    return true;
}

std::optional<std::string> LineReader::attribute(std::string_view name) {
    if (!cutToAttribute(name)) return std::nullopt;
    return before("\"");
}

std::string LineReader::between(std::string_view opening, std::string_view closing) const {
    const std::size_t start = FindToken(opening) + opening.size();
    return line_.substr(start, std::max(FindToken(closing), start) - start);
}

std::uint32_t LineReader::numberBetween(std::string_view opening, std::string_view closing) const {
    std::uint32_t value = 0;
    if (ParseNumber(between(opening, closing), value)) throw MalformedLine{};
    return value;
}

bool ParseNumber(std::string_view text, std::uint32_t& value) {
    if (text.starts_with("0b")) return ParseBinaryDigits(text.substr(2), value);
    value = text.starts_with("0x") ? toUnsigned(text.substr(2), 16) : toUnsigned(text);
    return false;
}

bool ParseBinaryDigits(std::string_view text, std::uint32_t& value) {
    value = 0;
    for (const char digit : text) {
        if (digit >= '2' && digit <= '9') return true;
        value = value << 1 | (digit == '1' ? 1 : 0);
    }
    return false;
}

}  // namespace legacy
