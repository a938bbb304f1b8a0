#include "src/BISS/text.h"

#include <wx/string.h>

namespace legacy {
namespace {

wxString widen(std::string_view text) {
    return text.empty() ? wxString{} : wxString::From8BitData(text.data(), text.size());
}

}  // namespace

bool matches(std::string_view text, std::string_view pattern) {
    return widen(text).Matches(widen(pattern));
}

std::string withoutTrailingSpace(std::string_view text) {
    return std::string{text.substr(0, widen(text).Trim().length())};
}

// wxString::Upper follows the locale, which can turn a byte into a character that is none.
std::string upperCase(std::string_view text) {
    std::string upper{text};
    for (char& character : upper) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return upper;
}

}  // namespace legacy
