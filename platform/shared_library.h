#pragma once

#include <memory>
#include <span>
#include <string>

namespace platform {

/// Owns one library that was loaded at run time, or none.
class SharedLibrary {
public:
    SharedLibrary() = default;

    /// Loads a bare file name through the system's library search, or a UTF-8 path from where it points.
    /// The result is empty when that fails.
    static SharedLibrary load(const std::string& path);

    /// The first of `paths` that loads; empty when none does.
    static SharedLibrary loadFirst(std::span<const std::string> paths);

    explicit operator bool() const { return handle_ != nullptr; }

    /// The address of an exported function; null when there is none of that name, or no library.
    void* symbol(const char* name) const;

    template <typename FunctionPointer>
    FunctionPointer function(const char* name) const {
        return reinterpret_cast<FunctionPointer>(symbol(name));
    }

    /// Gives up ownership: the library stays loaded for the rest of the process.
    void keepLoaded() { static_cast<void>(handle_.release()); }

private:
    struct Unload {
        void operator()(void* handle) const;
    };

    std::unique_ptr<void, Unload> handle_;
};

/// The UTF-8 path of the library or program that holds this code; empty when the system gives none.
std::string modulePath();

/// The character between the folders of a path.
char pathSeparator();

}  // namespace platform
