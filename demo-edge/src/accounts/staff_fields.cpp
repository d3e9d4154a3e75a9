/*
 * Validates the JSON fields of a new staff account and returns them normalised, or the error of
 * the first field that fails. Names and emails are decoded to code points, trimmed and checked,
 * then encoded again for storage. The password skips that path and is kept byte for byte, because
 * trimming would change what the person has to type. The white-space and control tests work on
 * code points, so they also catch characters outside ASCII.
 */
#include "accounts/staff_fields.hpp"

#include "core/app.hpp"
#include "core/body.hpp"

#include <algorithm>

namespace edge {
namespace {

// Trims what a browser's String.prototype.trim removes.
std::u32string trimmed(std::u32string_view text) {
    auto isTrim = [](char32_t c) { return hasSpace(std::u32string_view(&c, 1)); };
    auto first = std::find_if_not(text.begin(), text.end(), isTrim);
    // Searching backwards and calling base() gives the position just past the last character to
    // keep. In text made only of white space, first reaches the end and last the beginning, so the
    // comparison below yields an empty string.
    auto last = std::find_if_not(text.rbegin(), text.rend(), isTrim).base();
    return first < last ? std::u32string(first, last) : std::u32string();
}

// Picks the length by the size of the code point and puts six bits in each following byte. The
// euro sign U+20AC takes three: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, giving E2 82 AC.
std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Gives null both for a missing field and for one that is not a string, so callers treat them
// alike. The pointer refers into body and lasts only as long as body does.
const json::string* textField(const json::object& body, std::string_view name) {
    auto it = body.find(name);
    return it != body.end() && it->value().is_string() ? &it->value().as_string() : nullptr;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    // The JSON parser has already refused invalid UTF-8.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // The bound on i + k keeps the loop from reading past the end of the text.
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += cp;
        i += 1 + extra;
    }
    return out;
}

bool hasControl(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

bool hasSpace(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000 || c == 0xFEFF;
    });
}

ApiResult<NewStaff> readNewStaff(const json::object& body) {
    NewStaff s;
    const json::string* name = textField(body, "name");
    // The limit of 80 counts code points, not bytes, so an accented letter stored in two bytes
    // counts once. A missing name becomes empty text and gets the same error.
    std::u32string nameText = name ? trimmed(decodeUtf8(*name)) : std::u32string();
    if (nameText.empty() || nameText.size() > 80 || hasControl(nameText))
        return fieldError("name", "Enter a name of 1–80 characters without control characters.");
    s.name = encodeUtf8(nameText);

    const json::string* email = textField(body, "email");
    std::u32string emailText = email ? trimmed(decodeUtf8(*email)) : std::u32string();
    s.email = lowerAscii(encodeUtf8(emailText));
    auto at = s.email.find('@');
    // Requires exactly one @ with something on both sides: "a@b" passes, while "@b", "a@" and
    // "a@b@c" do not. Refusing angle brackets and inner spaces rules out forms such as "Ann
    // <a@b>". The 254 limit counts bytes and matches what login reads.
    bool bare = !s.email.empty() && s.email.size() <= 254 && !hasSpace(emailText) &&
                !hasControl(emailText) && s.email.find_first_of("<>") == std::string::npos &&
                at != std::string::npos && at > 0 && at + 1 < s.email.size() &&
                s.email.find('@', at + 1) == std::string::npos;
    if (!bare) return fieldError("email", "Enter a bare email address.");

    const json::string* role = textField(body, "role");
    if (!role ||
        std::find(kAllRoles.begin(), kAllRoles.end(), std::string_view(*role)) == kAllRoles.end())
        return fieldError("role", "Choose a supported staff role.");
    s.role = std::string(*role);

    // Sign-in refuses control characters other than tab and line breaks, so an
    // account that could never sign in is not created.
    const json::string* password = textField(body, "password");
    // Tests bytes, so the parts of multi-byte UTF-8 characters, which are 0x80 and above, pass.
    bool signable =
        password && std::none_of(password->begin(), password->end(), [](unsigned char c) {
            return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
        });
    // A missing password also leaves signable false, so testing for it first gives the length
    // message. The upper bound equals the one login reads, so an accepted password fits at
    // sign-in.
    if (!password || password->size() < 14 || password->size() > 1024)
        return fieldError("password",
                          "The initial password must be 14–1024 bytes. It is not trimmed.");
    if (!signable)
        return fieldError("password", "The initial password may not contain control characters.");
    s.password = std::string(*password);
    return s;
}

}  // namespace edge
