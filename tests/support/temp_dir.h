#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace support {

/// The bytes of a file, with no translation of line ends; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

/// A fresh folder that is removed with all it holds.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        do {
            root_ = std::filesystem::temp_directory_path() / ("tpz-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(root_));
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string path() const { return root_.string(); }
    std::string path(std::string_view name) const { return path() + '/' + std::string{name}; }

    /// Creates a file with exactly these bytes and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        std::ofstream{path(name), std::ios::binary} << bytes;
        return path(name);
    }

private:
    std::filesystem::path root_;
};

}  // namespace support
