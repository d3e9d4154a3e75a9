#pragma once
// Outgoing email of the edge (sign-up verification). With an SMTP URL the
// message goes to that server through libcurl; without one it is written as
// a complete .eml file under the data folder's mail/, readable only by the
// edge's own user, which is how the demo and the tests receive it.
#include "core/api.hpp"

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

// Delivers one message; the refusal names no secret from the message.
ApiResult<MailResult> deliverMail(const std::string& smtpUrl, const std::string& dataDir,
                                  const MailMessage& message);

// True for an address that can go into a mail header unchanged.
bool plainMailAddress(std::string_view address);

}  // namespace edge
