#include "src/BISS/text_file.h"

#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <array>
#include <cstdio>

namespace legacy {
namespace {

std::string narrow(const wxString& text) {
    std::string bytes;
    for (const wxUniChar character : text) {
        bytes += character.GetValue() <= 0xFF ? static_cast<char>(character.GetValue()) : '?';
    }
    return bytes;
}

std::string decode(const std::string& bytes) {
    const wxBOM mark = wxConvAuto::DetectBOM(bytes.data(), bytes.size());
    if (mark == wxBOM_None || mark == wxBOM_Unknown || mark == wxBOM_UTF8) return bytes;
    return narrow(wxString{bytes.data(), wxConvAuto{}, bytes.size()});
}

}  // namespace

// The C library opens the files: wxWidgets would pass their paths through the host's locale.
std::optional<std::string> readTextFile(const std::string& path) {
    const wxLogNull silence;
    wxFFile file{std::fopen(path.c_str(), "rb")};
    if (!file.IsOpened()) return std::nullopt;

    std::string bytes;
    std::array<char, 4096> buffer{};
    while (!file.Eof()) {
        bytes.append(buffer.data(), file.Read(buffer.data(), buffer.size()));
        if (file.Error()) return std::nullopt;
    }
    return decode(bytes);
}

bool writeTextFile(const std::string& path, std::string_view text) {
    const wxLogNull silence;
    wxFFile file{std::fopen(path.c_str(), "wb")};
    if (!file.IsOpened()) return false;

    // A wxFFile whose closing has failed would close again, so the stream is taken back for that.
    const bool written = file.Write(text.data(), text.size()) == text.size();
    return std::fclose(file.Detach()) == 0 && written;
}

std::string fileNameOf(const std::string& path) {
    return narrow(wxFileName{wxString::From8BitData(path.c_str())}.GetFullName());
}

}  // namespace legacy
