#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/BISS/result.h"

namespace legacy {

/// The classes into which the result codes are sorted.
enum class ErrorClass : std::int32_t { success = 0, usage = 3, environment = 4, communication = 5 };

struct ErrorDescription {
    ErrorClass errorClass;
    std::string_view text;
};

ErrorDescription describe(Result code);

/// A failure to be recorded; its class and text count only with `ownText`.
struct ErrorRecordClass {
    Result code = Result::Ok;
    bool ownText = false;
    ErrorClass errorClass = ErrorClass::success;
    std::string text;
};

/// A ring of the last recorded failures.
class FailureLog {
public:
    struct Entry {
        std::string text;
        Result code = Result::Ok;
        ErrorClass errorClass = ErrorClass::success;
    };

    void record(const ErrorRecordClass& record);
    const Entry& latest() const { return entries_[(failureCount_ - 1) % entries_.size()]; }

private:
    static constexpr std::size_t capacity = 256;

    std::array<Entry, capacity> entries_{Entry{"OK"}};
    std::uint32_t failureCount_ = 1;
};

}  // namespace legacy
