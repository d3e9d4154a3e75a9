/*
 * Builds one month's return as a JSON object from plain documents held in memory. Invoices and
 * credit notes are each walked once, feeding the document series, the HSN totals and either a
 * per-customer group, when a GSTIN is present, or the per-rate consumer totals. Credit notes enter
 * the shared totals with a minus sign, while their own entries keep the sign their rows came with.
 * Sums stay in integer paise inside ordered maps, so rows come out sorted by key, and turn into
 * rupees as each row is written.
 */
#include "reports/gst_return.hpp"

#include <map>

namespace edge {
namespace {

// A running total in paise. The sign is 1 to add a row and -1 to take it back, so a total goes
// negative when credit notes outweigh invoices.
struct Sum {
    std::int64_t taxable = 0, cgst = 0, sgst = 0;
    void add(const ReturnRow& r, int sign) {
        taxable += sign * r.taxableMinor;
        cgst += sign * r.cgstMinor;
        sgst += sign * r.sgstMinor;
    }
};

// Basis points to per cent: 500 gives 5.0 and 250 gives 2.5.
double percent(std::int64_t rateBp) { return static_cast<double>(rateBp) / 100.0; }

// "YYYY-MM-DD" to the portal's "DD-MM-YYYY".
std::string portalDate(const std::string& date) {
    // Any other length passes through unchanged, which also keeps substr from throwing on a short
    // string. "2026-04-09" becomes "09-04-2026".
    if (date.size() != 10) return date;
    return date.substr(8, 2) + "-" + date.substr(5, 2) + "-" + date.substr(0, 4);
}

// Folds rows of one rate into a single line, even where their HSN codes differ: two rows at 500
// basis points with 10000 and 5000 taxable paise give one entry with rt 5 and txval 150. Lines are
// numbered from 1 in ascending rate order.
json::array items(const std::vector<ReturnRow>& rows) {
    std::map<std::int64_t, Sum> byRate;
    for (const auto& r : rows) byRate[r.rateBp].add(r, 1);
    json::array out;
    std::int64_t num = 0;
    for (const auto& [rate, s] : byRate)
        out.push_back(json::object{{"num", ++num},
                                   {"itm_det", json::object{{"rt", percent(rate)},
                                                            {"txval", rupees(s.taxable)},
                                                            {"camt", rupees(s.cgst)},
                                                            {"samt", rupees(s.sgst)},
                                                            {"csamt", 0}}}});
    return out;
}

// Groups per customer GSTIN, in order of first appearance.
void addTo(json::array& groups, const std::string& ctin, const char* listName, json::object entry) {
    // Searches the array itself because a map would lose the order of first appearance. One groups
    // array must keep to one listName, since a group holds just the list it was created with.
    for (auto& g : groups)
        if (g.as_object().at("ctin").as_string() == ctin) {
            g.as_object()[listName].as_array().push_back(std::move(entry));
            return;
        }
    groups.push_back(json::object{{"ctin", ctin}, {listName, json::array{std::move(entry)}}});
}

// A series is the number without its running part ("INV/2627/").
std::string seriesOf(const std::string& number) {
    // The slash stays in the key: "INV/2627/0042" gives "INV/2627/". Numbers without a slash share
    // the empty key.
    auto cut = number.find_last_of('/');
    return cut == std::string::npos ? std::string() : number.substr(0, cut + 1);
}

struct Series {
    std::string from, to;
    std::int64_t total = 0, cancelled = 0;
};

// One row per series, in key order. With 12 numbers of which 2 are cancelled, net_issue is 10.
json::object docKind(int docNum, const std::map<std::string, Series>& series) {
    json::array docs;
    std::int64_t num = 0;
    for (const auto& [key, s] : series)
        docs.push_back(json::object{{"num", ++num},
                                    {"from", s.from},
                                    {"to", s.to},
                                    {"totnum", s.total},
                                    {"cancel", s.cancelled},
                                    {"net_issue", s.total - s.cancelled}});
    return json::object{{"doc_num", docNum}, {"docs", std::move(docs)}};
}

void count(std::map<std::string, Series>& series, const std::string& number, bool cancelled) {
    // A series is created on first use with a total of zero. That zero marks the first number,
    // which must set both ends, because an empty `from` would sort below any number. The total is
    // therefore raised after the two checks.
    Series& s = series[seriesOf(number)];
    if (s.total == 0 || number < s.from) s.from = number;
    if (s.total == 0 || number > s.to) s.to = number;
    ++s.total;
    if (cancelled) ++s.cancelled;
}

}  // namespace

double rupees(std::int64_t minor) { return static_cast<double>(minor) / 100.0; }

json::object gstReturn(const MonthDocuments& docs) {
    // The first two characters of a GSTIN are its state code, so each supply is placed in the
    // outlet's own state.
    std::string pos = docs.gstin.substr(0, 2);
    // "2026-04" becomes "042026"; a month of another length is passed on as it is.
    std::string fp =
        docs.month.size() == 7 ? docs.month.substr(5, 2) + docs.month.substr(0, 4) : docs.month;
    json::array b2b, cdnr;
    std::map<std::int64_t, Sum> b2cs;
    std::map<std::pair<std::string, std::int64_t>, Sum> hsn;
    std::map<std::string, Series> invoiceSeries, noteSeries;

    for (const auto& inv : docs.invoices) {
        // Counted before the cancelled check: a cancelled invoice still occupies its number in the
        // series but adds no value, tax or customer entry.
        count(invoiceSeries, inv.number, inv.cancelled);
        if (inv.cancelled) continue;
        for (const auto& r : inv.rows) {
            // The HSN totals take rows of both kinds of customer, the per-rate totals just those
            // without a GSTIN.
            hsn[{r.hsnSac, r.rateBp}].add(r, 1);
            if (inv.ctin.empty()) b2cs[r.rateBp].add(r, 1);
        }
        if (!inv.ctin.empty())
            addTo(b2b, inv.ctin, "inv",
                  json::object{{"inum", inv.number},
                               {"idt", portalDate(inv.date)},
                               {"val", rupees(inv.valueMinor)},
                               {"pos", pos},
                               {"rchrg", "N"},
                               {"inv_typ", "R"},
                               {"itms", items(inv.rows)}});
    }
    for (const auto& note : docs.creditNotes) {
        count(noteSeries, note.number, false);
        for (const auto& r : note.rows) {
            // Taken off the same key the invoices used: 100000 paise invoiced and 20000 credited
            // at one code and rate leave 80000, shown as 800 rupees.
            hsn[{r.hsnSac, r.rateBp}].add(r, -1);
            if (note.ctin.empty()) b2cs[r.rateBp].add(r, -1);
        }
        if (!note.ctin.empty())
            addTo(cdnr, note.ctin, "nt",
                  json::object{{"ntty", "C"},
                               {"nt_num", note.number},
                               {"nt_dt", portalDate(note.date)},
                               {"val", rupees(note.valueMinor)},
                               {"pos", pos},
                               {"rchrg", "N"},
                               {"inv_typ", "R"},
                               {"itms", items(note.rows)}});
    }

    json::array b2csRows;
    for (const auto& [rate, s] : b2cs)
        b2csRows.push_back(json::object{{"sply_ty", "INTRA"},
                                        {"pos", pos},
                                        {"typ", "OE"},
                                        {"rt", percent(rate)},
                                        {"txval", rupees(s.taxable)},
                                        {"camt", rupees(s.cgst)},
                                        {"samt", rupees(s.sgst)},
                                        {"csamt", 0}});
    json::array hsnRows;
    std::int64_t num = 0;
    // The pair key sorts by code first and then by rate, and the numbering follows that order.
    for (const auto& [key, s] : hsn)
        hsnRows.push_back(json::object{{"num", ++num},
                                       {"hsn_sc", key.first},
                                       {"desc", key.first == "9963" ? "Restaurant service" : ""},
                                       {"uqc", "NA"},
                                       {"qty", 0},
                                       {"rt", percent(key.second)},
                                       {"txval", rupees(s.taxable)},
                                       {"iamt", 0},
                                       {"camt", rupees(s.cgst)},
                                       {"samt", rupees(s.sgst)},
                                       {"csamt", 0}});
    // Supplies are merged by the platform's GSTIN, so several orders through one platform give one
    // row.
    std::map<std::string, std::int64_t> byPlatform;
    for (const auto& supply : docs.platformSupplies) byPlatform[supply.gstin] += supply.valueMinor;
    json::array paytx;
    for (const auto& [etin, value] : byPlatform)
        paytx.push_back(json::object{{"etin", etin},
                                     {"suppval", rupees(value)},
                                     {"igst", 0},
                                     {"cgst", 0},
                                     {"sgst", 0},
                                     {"cess", 0}});
    json::array docDet;
    // A kind with no documents is left out instead of being sent with an empty list.
    if (!invoiceSeries.empty()) docDet.push_back(docKind(1, invoiceSeries));
    if (!noteSeries.empty()) docDet.push_back(docKind(5, noteSeries));
    return json::object{{"gstin", docs.gstin},
                        {"fp", fp},
                        {"b2b", std::move(b2b)},
                        {"b2cs", std::move(b2csRows)},
                        {"cdnr", std::move(cdnr)},
                        {"hsn", json::object{{"data", std::move(hsnRows)}}},
                        {"doc_issue", json::object{{"doc_det", std::move(docDet)}}},
                        {"supeco", json::object{{"paytx", std::move(paytx)}}}};
}

}  // namespace edge
