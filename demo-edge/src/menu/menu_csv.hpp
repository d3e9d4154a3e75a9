#pragma once
// The menu's CSV form: reading records with their line numbers, writing
// fields, and the text forms of prices, tax rates and flags in the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace edge {

struct CsvRecord {
    std::size_t line = 0;  // the file line the record starts on
    std::vector<std::string> fields;
    std::string error;  // set when the record is malformed
};

// RFC 4180 with the usual leniencies: LF or CRLF, a leading byte-order mark,
// blank lines skipped. A malformed record is returned with its error so the
// caller can report it by line and go on. The apostrophe csvField puts before
// formula-like text is taken off again, and no other.
std::vector<CsvRecord> parseCsv(std::string_view text);

// One field, quoted when it needs to be. Text a spreadsheet would run as a
// formula (starting with =, +, -, @, a tab or a carriage return, possibly
// after apostrophes) gets a leading apostrophe; plain numbers stay numbers.
std::string csvField(std::string_view value);

// "240", "240.5", "₹240.50" → paise; nullopt when not a plain amount.
std::optional<std::int64_t> parseRupees(std::string_view text);
// Paise as rupees: whole amounts without decimals, else two.
std::string formatRupees(std::int64_t minor);
// "5", "12.5", "18%" → basis points (0–10000); nullopt when not a rate.
std::optional<std::int64_t> parsePercent(std::string_view text);
std::string formatPercent(std::int64_t bp);

}  // namespace edge
