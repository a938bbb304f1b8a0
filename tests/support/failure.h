#pragma once

#include <gmock/gmock.h>

#include <exception>
#include <string>
#include <typeinfo>

/// Matches a callable that throws exactly this class, not one derived from it, with exactly this text.
template <typename Failure>
auto failsWith(const std::string& text) {
    return testing::Throws<Failure>(testing::AllOf(
        testing::Property(&std::exception::what, testing::StrEq(text)),
        testing::Truly([](const std::exception& failure) { return typeid(failure) == typeid(Failure); })));
}
