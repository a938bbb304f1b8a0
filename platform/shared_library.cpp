#include "platform/shared_library.h"

namespace platform {

SharedLibrary SharedLibrary::loadFirst(std::span<const std::string> paths) {
    for (const auto& path : paths) {
        if (auto library = load(path)) return library;
    }
    return {};
}

}  // namespace platform
