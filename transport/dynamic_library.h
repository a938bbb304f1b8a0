#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/shared_library.h"

namespace dynamic_library {

/// The base of all failures of loading a driver library at run time.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// A library could not be found.
class LibraryNotFoundException : public Exception {
public:
    using Exception::Exception;
};

/// None of a library's file names could be loaded.
class LibraryFileNotFoundException : public LibraryNotFoundException {
public:
    using LibraryNotFoundException::LibraryNotFoundException;
};

/// A loaded library lacks a function.
class UnableToLoadSymbolException : public Exception {
public:
    using Exception::Exception;
};

/// Throws the LibraryFileNotFoundException for a file name, or for the description of a search.
[[noreturn]] void throwFileNotFound(const std::string& searched);

/// The address of an exported function; fails with UnableToLoadSymbolException when there is none.
void* loadSymbol(const platform::SharedLibrary& module, const std::string& name);

/// Runs a clean-up call for a destructor: what a library has no function to release stays unreleased.
template <typename Call>
void ignoringMissingSymbol(Call call) noexcept {
    try {
        call();
    } catch (const UnableToLoadSymbolException&) {  // NOLINT(bugprone-empty-catch)
    }
}

}  // namespace dynamic_library
