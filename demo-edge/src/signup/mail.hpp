#pragma once
// Outgoing email of the edge (sign-up verification). With an SMTP URL the
// message goes to that server through libcurl; without one it is written as
// a complete .eml file under the data folder's mail/, readable only by the
// edge's own user, which is how the demo and the tests receive it.
#include "core/api.hpp"

#include <expected>
#include <string>

namespace edge {

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string text;  // plain text, UTF-8, lines separated by "\n"
};

// The message as sent: RFC 5322 headers, CRLF line ends, UTF-8 body.
std::string composeMail(const MailMessage& message);

struct MailResult {
    std::string where;  // the file name under mail/, or the SMTP server
};

struct MailFailure {
    bool refused = false;  // the server turned the message down for good (5xx)
    std::string reason;    // for the log: names no secret from the message
};

// Delivers one message, waiting up to a minute for a slow server (never
// inside a database transaction).
std::expected<MailResult, MailFailure> deliverMail(const std::string& smtpUrl,
                                                   const std::string& dataDir,
                                                   const MailMessage& message);

// True for an address that can go into a mail header unchanged.
bool plainMailAddress(std::string_view address);

}  // namespace edge
