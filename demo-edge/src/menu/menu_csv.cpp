/*
 * Turns CSV text into records and single values into cells, and converts amounts and percentages
 * between text and whole hundredths. Parsing walks the text once and takes a formula guard off
 * each finished cell; writing puts the guard on, and both sides rely on the same test, so text
 * survives a round trip. The two number readers share one fixed-point scanner without floating
 * point, and the two number writers share one formatter.
 */
#include "menu/menu_csv.hpp"

#include "core/body.hpp"

#include <algorithm>
#include <cctype>

namespace edge {

namespace {

// An optional sign, then digits, with digits on both sides of a point if there is one: -5 and
// +2.50 pass, while .5, 5. and 1e3 do not.
bool plainNumber(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    auto point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view("0") : s.substr(point + 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(whole) && digits(fraction);
}

// Apostrophes first, so that text already starting with the guard keeps its
// own apostrophe through a round trip.
bool formulaLike(std::string_view s) {
    auto first = s.find_first_not_of('\'');
    if (first == std::string_view::npos) return false;
    // plainNumber sees the whole text, apostrophes included: -5 is left bare, but '-5 counts as a
    // formula and is written as ''-5, which unguarded turns back into '-5.
    return std::string_view("=+-@\t\r").find(s[first]) != std::string_view::npos && !plainNumber(s);
}

// Tests what follows the first apostrophe, so 'tis keeps its apostrophe and '=A1 loses it.
std::string unguarded(std::string field) {
    if (field.starts_with('\'') && formulaLike(std::string_view(field).substr(1)))
        field.erase(0, 1);
    return field;
}

}  // namespace

std::vector<CsvRecord> parseCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        CsvRecord record;
        record.line = line;
        std::string field;
        bool quoted = false;     // inside quotes
        bool wasQuoted = false;  // the field began with a quote
        bool atStart = true;     // nothing read yet for this field
        bool recordEnd = false;
        while (i < n && !recordEnd) {
            char c = text[i];
            if (quoted) {
                if (c == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                    } else {
                        quoted = false;
                        ++i;
                    }
                } else {
                    if (c == '\n') ++line;
                    field += c;
                    ++i;
                }
                continue;
            }
            if (c == ',') {
                record.fields.push_back(unguarded(std::move(field)));
                field.clear();
                wasQuoted = false;
                atStart = true;
                ++i;
            } else if (c == '\r' || c == '\n') {
                i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                ++line;
                recordEnd = true;
            } else if (c == '"' && atStart) {
                quoted = wasQuoted = true;
                atStart = false;
                ++i;
            } else {
                // The first error stays and the character is still kept, so reading goes on to the
                // end of the record and the next record is read normally.
                if (wasQuoted && record.error.empty())
                    record.error =
                        "Text follows a closing quote; put the whole field in quotes and double "
                        "any quote inside it.";
                else if (c == '"' && record.error.empty())
                    record.error =
                        "A quote inside an unquoted field; put the whole field in quotes and "
                        "double the quote.";
                field += c;
                atStart = false;
                ++i;
            }
        }
        // Inside quotes a line end does not close the record, so an open quote has taken in the
        // rest of the text and this is the last record.
        if (quoted) record.error = "A quoted field is never closed.";
        record.fields.push_back(unguarded(std::move(field)));
        // A line holding just "" is a record with one empty cell, not a blank line; wasQuoted
        // tells them apart.
        bool blank = record.fields.size() == 1 && record.fields[0].empty() && !wasQuoted;
        if (!blank || !record.error.empty()) records.push_back(std::move(record));
    }
    return records;
}

std::string csvField(std::string_view value) {
    std::string text = formulaLike(value) ? "'" + std::string(value) : std::string(value);
    if (text.find_first_of(",\"\r\n") == std::string::npos && !text.starts_with(' ') &&
        !text.ends_with(' '))
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits with at most `decimals` places after one optional point, scaled by
// 10^decimals; nullopt for anything else or above `limit`.
std::optional<std::int64_t> scaled(std::string_view s, int decimals, std::int64_t limit) {
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    int places = -1;
    bool digits = false;
    for (char c : s) {
        if (c == '.') {
            if (places >= 0) return std::nullopt;
            places = 0;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (places >= 0 && ++places > decimals) return std::nullopt;
        digits = true;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value within limit before the next multiplication, so a
        // long run of digits is refused before it can overflow.
        if (value > limit) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    // Adds the missing places: with two decimals, 240.5 has been read as 2405 with one place, so
    // one more zero gives 24050; 240 gets two zeros.
    for (int p = std::max(places, 0); p < decimals; ++p) {
        value *= 10;
        if (value > limit) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> parseRupees(std::string_view text) {
    std::string_view s = strip(text);
    if (s.starts_with("\xE2\x82\xB9")) s = strip(s.substr(3));  // ₹
    constexpr std::int64_t kLimit = 1'000'000'000'000;
    return scaled(s, 2, kLimit);
}

// 24000 gives 240, 24050 gives 240.50 and 24005 gives 240.05; the added zero keeps five paise from
// reading as fifty.
std::string formatRupees(std::int64_t minor) {
    std::string whole = std::to_string(minor / 100);
    std::int64_t paise = minor % 100;
    if (paise == 0) return whole;
    return whole + "." + (paise < 10 ? "0" : "") + std::to_string(paise);
}

std::optional<std::int64_t> parsePercent(std::string_view text) {
    std::string_view s = strip(text);
    if (s.ends_with('%')) s = strip(s.substr(0, s.size() - 1));
    auto bp = scaled(s, 2, 10'000);
    return bp;
}

// Basis points are hundredths of a percent as paise are of a rupee, so 1250 gives 12.50, which
// parsePercent reads back as 1250.
std::string formatPercent(std::int64_t bp) { return formatRupees(bp); }

}  // namespace edge
