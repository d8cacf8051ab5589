// Filling a localizable message: the user texts of the intents are keys that
// carry "%lld" where a whole number goes and "%@" where a text goes, in the
// printf style of the platform's string formatting.
//
// formatMessage(key, arguments) replaces, left to right, each "%lld" and "%@"
// with the next argument, and "%%" with "%". A positional form "%N$lld" or
// "%N$@" (N from 1) takes the N-th argument instead. Numbers print in plain
// decimal with a leading "-" when negative; texts are inserted unchanged.
//
// Never fails and never reads outside the arguments: a specifier whose
// argument is missing, or any other "%" sequence, is copied as it stands. An
// argument of the other kind than its specifier is printed as what it is (a
// number as decimal, a text as the text).
#ifndef OVRA_PLATFORM_MESSAGE_FORMAT_H_
#define OVRA_PLATFORM_MESSAGE_FORMAT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace ovra {

using MessageArgument = std::variant<std::int64_t, std::string>;

std::string formatMessage(std::string_view key, std::initializer_list<MessageArgument> arguments);

}  // namespace ovra

#endif  // OVRA_PLATFORM_MESSAGE_FORMAT_H_
