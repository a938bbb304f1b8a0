#include "transport/dynamic_library.h"

namespace dynamic_library {

void throwFileNotFound(const std::string& searched) {
    throw LibraryFileNotFoundException("Unable to open dynamic library file: " + searched);
}

void* loadSymbol(const platform::SharedLibrary& module, const std::string& name) {
    void* address = module.symbol(name.c_str());
    if (!address) throw UnableToLoadSymbolException("Unable to load dynamic library symbol: " + name);
    return address;
}

}  // namespace dynamic_library
