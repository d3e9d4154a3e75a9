// The CSV reader, the photo byte checks and the amount forms, without an edge.
#include "menu/menu_csv.hpp"
#include "menu/workspace.hpp"

#include <gtest/gtest.h>

namespace edge {
namespace {

TEST(MenuCsv, ReadsRecordsWithTheirStartingLines) {
    // The byte order mark is a literal of its own because a hex escape would otherwise take in the
    // "ca" of "category".
    auto records = parseCsv(
        "\xEF\xBB\xBF"
        "category,name\r\n"
        "Mains,\"Dal, Makhani\"\r\n"
        "\r\n"
        "Mains,\"Chef's \"\"Special\"\"\nwith rice\"\n"
        "Desserts,Kulfi");
    // The blank third line gives no record, and the last record counts although no line break ends
    // it.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"category", "name"}));
    EXPECT_EQ(records[1].line, 2u);
    EXPECT_EQ(records[1].fields[1], "Dal, Makhani");
    EXPECT_EQ(records[2].line, 4u);
    EXPECT_EQ(records[2].fields[1], "Chef's \"Special\"\nwith rice");
    EXPECT_EQ(records[3].line, 6u);
    for (const auto& r : records) EXPECT_EQ(r.error, "") << r.line;
}

TEST(MenuCsv, MalformedRecordsCarryTheirError) {
    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"Mains,\"Dal\"x,1", "Text follows a closing quote"},
             {"Mains,Da\"l,1", "A quote inside an unquoted field"},
             {"Mains,\"Dal,1\nMains,Naan,2", "A quoted field is never closed."},
         }) {
        auto records = parseCsv(c.text);
        ASSERT_FALSE(records.empty()) << c.text;
        // Only the start of the message is compared, so it may go on with further detail.
        EXPECT_TRUE(records[0].error.starts_with(c.error)) << c.text << " → " << records[0].error;
    }
}

// A spreadsheet runs a cell starting with =, +, -, @, a tab or a carriage
// return as a formula; such text is written after an apostrophe, which the
// reader takes off again, and only that one.
TEST(MenuCsv, FormulaLikeTextIsWrittenAsText) {
    struct Case {
        std::string value;
        std::string written;
    };
    // Signed plain numbers such as -5 stay bare, while -2+3 is guarded. Text that already has an
    // apostrophe before a formula sign gets a second one, so that reading removes one and restores
    // the original. Outer quotes are a separate step: the carriage return needs them, the tab does
    // not.
    for (const Case& c : std::vector<Case>{
             {"=HYPERLINK(\"http://x.example\",\"Click\")",
              "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Click\"\")\""},
             {"+91 fries", "'+91 fries"},
             {"-2+3", "'-2+3"},
             {"@SUM(A1)", "'@SUM(A1)"},
             {"\tcmd", "'\tcmd"},
             {"\rcmd", "\"'\rcmd\""},
             {"'=already guarded", "''=already guarded"},
             {"-5", "-5"},
             {"+12.50", "+12.50"},
             {"'quoted", "'quoted"},
             {"a=b", "a=b"},
         })
        EXPECT_EQ(csvField(c.value), c.written) << c.value;
    // An apostrophe comes off only where the writer would have put it: '=1+1 loses it and ''@x
    // loses one of two, but 'plain and '-5 keep theirs, since neither plain nor -5 is ever
    // guarded.
    EXPECT_EQ(parseCsv("'=1+1,'plain,''@x,'-5\n")[0].fields,
              (std::vector<std::string>{"=1+1", "'plain", "'@x", "'-5"}));
}

TEST(MenuCsv, FieldsRoundTripThroughQuoting) {
    for (std::string value : {"plain", "a,b", "say \"hi\"", "two\nlines", " padded ", "", "=1+1",
                              "'=1+1", "''@x", "'", "-5", "-5-", "\t=tab"}) {
        // The value sits between two plain fields, so a comma, quote or line break that escaped
        // its quoting would change the count of fields or records.
        auto records = parseCsv("x," + csvField(value) + ",y\n");
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].fields.size(), 3u) << value;
        EXPECT_EQ(records[0].fields[1], value);
    }
}

TEST(MenuCsv, AmountsAndRates) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> minor;
    };
    // Amounts are held in hundredths, so 240.5 becomes 24050. A third decimal is refused, not
    // rounded, and twenty digits are refused because they do not fit in 64 bits. The currency sign
    // is split from 99.99 because its hex escape would take in the digits.
    for (const Case& c : std::vector<Case>{{"240", 24000},
                                           {" 240.5 ", 24050},
                                           {"0.01", 1},
                                           {"\xE2\x82\xB9"
                                            "99.99",
                                            9999},
                                           {"1.234", std::nullopt},
                                           {"-5", std::nullopt},
                                           {"1,200", std::nullopt},
                                           {"", std::nullopt},
                                           {".", std::nullopt},
                                           {"99999999999999999999", std::nullopt}})
        EXPECT_EQ(parseRupees(c.text), c.minor) << c.text;
    EXPECT_EQ(formatRupees(24000), "240");
    // The remainder of 5 is padded to two digits; whole amounts drop the decimals altogether.
    EXPECT_EQ(formatRupees(24005), "240.05");
    // Rates are hundredths of a percent, so 18% is 1800, and a rate of 101 is refused.
    EXPECT_EQ(parsePercent("18%"), 1800);
    EXPECT_EQ(parsePercent("12.5"), 1250);
    EXPECT_EQ(parsePercent("101"), std::nullopt);
    EXPECT_EQ(formatPercent(1250), "12.50");
}

TEST(PhotoBytes, Base64AndJpegFrames) {
    // Five bytes leave two in the last group and need one padding sign; four bytes leave one and
    // need two.
    EXPECT_EQ(decodeBase64("aGVsbG8="), "hello");
    EXPECT_EQ(decodeBase64("aGVsbA=="), "hell");
    EXPECT_EQ(decodeBase64("aGVs\r\nbG8h"), "hello!");
    // In turn: empty input, missing padding, padding in the middle, a character outside the
    // alphabet, and padding alone.
    for (std::string bad : {"", "aGVsbG8", "aGV=bG8=", "aGVsbG8*", "===="})
        EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;

    // SOI, an APP0 segment, then a baseline frame of 640×480, then EOI.
    std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string("\x00\x04\x00\x00", 4) +
                       std::string("\xFF\xC0\x00\x0B\x08\x01\xE0\x02\x80\x01\x01\x11\x00", 13) +
                       "\xFF\xD9";
    // The segments were built with explicit lengths because they hold zero bytes, at which a plain
    // literal would end. The frame stores height before width, high byte first: 01 E0 is 480 and
    // 02 80 is 640.
    auto size = jpegSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->height, 480);
    EXPECT_FALSE(jpegSize("\x89PNG\r\n\x1a\n"));
    // Twelve bytes end just after the frame's marker and length, before its dimensions.
    EXPECT_FALSE(jpegSize(jpeg.substr(0, 12)));  // cut inside the frame header
    EXPECT_FALSE(
        jpegSize(std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6)));  // a segment longer than the file
}

}  // namespace
}  // namespace edge
