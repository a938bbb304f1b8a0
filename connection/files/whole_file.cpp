/*
 * Moves whole files between disk and memory as raw bytes.
 */
#include "connection/files/whole_file.h"

#include <array>
#include <fstream>

#include "protocol/rv_exception.h"

namespace biss_lib {
namespace {

[[noreturn]] void throwCannotOpen(const std::string& path) {
    throw rivo::InvalidFile("Can't open file: " + path);
}

}  // namespace

std::optional<std::string> tryReadFile(const std::string& path) {
    std::ifstream file{path, std::ios::binary};
    std::string bytes;
    std::array<char, 4096> chunk{};
    while (file) {
        file.read(chunk.data(), chunk.size());
        // The last read comes up short and sets the fail bit, yet its bytes count: 5000 bytes
        // arrive as 4096 and then 904.
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    // A file that did not open never reaches eof, which tells it from an empty one.
    if (file.bad() || !file.eof()) return std::nullopt;
    return bytes;
}

std::string readFile(const std::string& path) {
    auto bytes = tryReadFile(path);
    if (!bytes) throwCannotOpen(path);
    return std::move(*bytes);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream file{path, std::ios::binary | std::ios::trunc};
    if (!file) throwCannotOpen(path);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failed write may show only after it.
    file.close();
    if (!file) throw rivo::InvalidFile("Can't write file: " + path);
}

}  // namespace biss_lib
