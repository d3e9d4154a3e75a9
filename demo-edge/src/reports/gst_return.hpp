#pragma once
// The month's outward supplies in the layout the GST portal's offline tool
// reads, built from plain documents so the figures can be checked without a
// database. Every sum is taken in paise; rupees appear only on the way out.
#include "core/api.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace edge {

struct ReturnRow {
    std::int64_t rateBp = 0;
    std::string hsnSac;
    std::int64_t taxableMinor = 0, cgstMinor = 0, sgstMinor = 0;
};

struct ReturnInvoice {
    std::string number, date;  // date "YYYY-MM-DD"
    std::string ctin;          // the customer's GSTIN; empty for a consumer
    std::int64_t valueMinor = 0;
    bool cancelled = false;
    std::vector<ReturnRow> rows;
};

struct ReturnCreditNote {
    std::string number, date, ctin;
    std::int64_t valueMinor = 0;
    std::vector<ReturnRow> rows;
};

// An order through a delivery platform, which pays its GST.
struct ReturnPlatformSupply {
    std::string gstin;  // the platform's
    std::int64_t valueMinor = 0;
};

struct MonthDocuments {
    std::string gstin, month;  // month "YYYY-MM"
    std::vector<ReturnInvoice> invoices;
    std::vector<ReturnCreditNote> creditNotes;
    std::vector<ReturnPlatformSupply> platformSupplies;
};

// Paise as a rupee number: exact to the paisa, as near as a JSON number gets.
double rupees(std::int64_t minor);

json::object gstReturn(const MonthDocuments& docs);

}  // namespace edge
