#pragma once

#include <expected>
#include <string>

namespace tabrix {

// What a caller may need to tell apart; most errors are only a message.
enum class ErrorKind { other, notFound };

// An error's message is user-facing text, worded exactly as callers expect.
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::other;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::other) {
    return std::unexpected(Error{std::move(message), kind});
}

}  // namespace tabrix
