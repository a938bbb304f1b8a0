#pragma once

#include <exception>
#include <span>
#include <string>

namespace biss_7lx {

/// One row of a table that turns the failures of lower layers into those of the connection layer.
struct Translation {
    /// Throws the row's own failure if `caught` is of the row's class.
    void (*raiseIfMatching)(const std::exception& caught, const char* detail);
    const char* detail;
};

/// As the detail of a row: the text of the failure that was caught.
inline constexpr const char* caughtText = nullptr;

template <typename Caught, typename Raised>
constexpr Translation translate(const char* detail = "") {
    const auto raiseIfMatching = [](const std::exception& caught, const char* text) {
        if (dynamic_cast<const Caught*>(&caught)) throw Raised(text == caughtText ? caught.what() : text);
    };
    return {raiseIfMatching, detail};
}

/// Runs `work`. The first matching row translates its failure; a failure without a row passes on.
template <typename Work>
decltype(auto) translating(std::span<const Translation> table, Work work) {
    try {
        return work();
    } catch (const std::exception& caught) {
        for (const auto& row : table) row.raiseIfMatching(caught, row.detail);
        throw;
    }
}

}  // namespace biss_7lx
