// Cash shifts: one open shift per outlet, opened with a counted float and
// closed with a counted amount. Expected cash = the float + the cash moves
// booked to the shift; a close that differs from it needs a note.
#include "billing/cash.hpp"
#include "core/roles.hpp"
#include "billing/routes.hpp"

#include "core/app.hpp"
#include "core/body.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "storage/numbering.hpp"
#include "billing/shift_history.hpp"
#include "core/query.hpp"

namespace edge {
namespace {

// Holds an open shift only, so there is no status field: openShift fills it and shiftJson writes
// "open" as a constant. The cash figure is the net of all moves booked to the shift, with money
// given back counted as negative.
struct Shift {
    std::string id;
    std::int64_t version = 0;
    std::int64_t openingMinor = 0;
    std::int64_t cashSalesMinor = 0;
    // Derived on each call, so it can't drift from its two parts: a float of 50,000 with moves of
    // +15,000 and −2,700 gives 62,300.
    std::int64_t expectedMinor() const { return openingMinor + cashSalesMinor; }
};

// Runs one of two sums. With an empty date it adds up the moves of shiftId over any number of
// days; with a date it ignores shiftId and adds up that day's moves that belong to no shift.
std::int64_t movedCash(Db& db, const std::string& outletId, const std::string& shiftId,
                       const std::string& date) {
    auto s = date.empty() ? db.prepare(
                                  "SELECT COALESCE(SUM(amount_minor), 0) FROM cash_moves WHERE "
                                  "outlet_id = ? AND shift_id = ?")
                                .with(outletId, shiftId)
                          : db.prepare(
                                  "SELECT COALESCE(SUM(amount_minor), 0) FROM cash_moves WHERE "
                                  "outlet_id = ? AND shift_id = ''"
                                  " AND business_date = ?")
                                .with(outletId, date);
    // A SUM without GROUP BY yields exactly one row, and COALESCE turns the NULL of an empty sum
    // into 0, so the result of the step needs no check.
    s.step();
    return s.integer(0);
}

// Gives nothing when no shift is open. The cash is summed from cash_moves on each call and not
// kept on the shift's row, so a move booked a moment ago is already in it.
std::optional<Shift> openShift(Db& db, const std::string& outletId) {
    auto s = db.prepare(
                   "SELECT id, version, opening_minor FROM cash_shifts WHERE outlet_id = ? AND "
                   "status = 'open'")
                 .with(outletId);
    if (!s.step()) return std::nullopt;
    // The braces fill id, version and openingMinor by position, so the order of the struct's
    // fields has to match the order of the selected columns.
    Shift shift{s.text(0), s.integer(1), s.integer(2)};
    shift.cashSalesMinor = movedCash(db, outletId, shift.id, "");
    return shift;
}

json::object shiftJson(const Shift& s) {
    return {{"id", s.id},
            {"status", "open"},
            {"version", s.version},
            {"opening_minor", s.openingMinor},
            {"cash_sales_minor", s.cashSalesMinor},
            {"expected_minor", s.expectedMinor()}};
}

// Cash taken today while no shift was open is reported beside the shift, since it is in no shift's
// expected amount.
ApiResult<json::value> currentPosition(Context& c) {
    auto shift = openShift(c.db, c.staff.outletId);
    std::string today = outletDate(c.db, c.staff.outletId, nowMillis());
    return json::object{{"shift", shift ? json::value(shiftJson(*shift)) : json::value(nullptr)},
                        {"unassigned_cash_minor", movedCash(c.db, c.staff.outletId, "", today)}};
}

ApiResult<json::value> startShift(Context& c) {
    BodyReader r(c.body);
    std::int64_t opening = r.integer("opening_minor", 0, kMaxMoney);
    if (r.error()) return std::unexpected(*r.error());
    // This check before the insert keeps the outlet to one open shift. openShift and
    // recordCashMove both read just the first open row they find, so they depend on it.
    if (openShift(c.db, c.staff.outletId))
        return refuse(409, "shift_open",
                      "A cash shift is already open at this outlet. Refresh the cash position.");
    std::string id = "shf_" + randomHex(12);
    c.db.prepare(
            "INSERT INTO cash_shifts (id, outlet_id, status, opening_minor, opened_at, opened_by, "
            "version)"
            " VALUES (?, ?, 'open', ?, ?, ?, 1)")
        .with(id, c.staff.outletId, opening, nowIso(), c.staff.userId)
        .run();
    // Reads the new row back through openShift, so the answer has the same shape as the current
    // position. The row was inserted as open just above, which is why the optional is dereferenced
    // without a check.
    return json::object{{"status", "open"},
                        {"shift", shiftJson(*openShift(c.db, c.staff.outletId))}};
}

ApiResult<json::value> closeShift(Context& c) {
    BodyReader r(c.body);
    std::int64_t counted = r.integer("counted_minor", 0, kMaxMoney);
    std::int64_t version = r.integer("version", 1, kMaxMoney);
    std::string notes = trim(r.optionalText("notes", 500).value_or(""));
    if (r.error()) return std::unexpected(*r.error());
    auto shift = openShift(c.db, c.staff.outletId);
    // The id in the path has to be that of the open shift. If it isn't, a second lookup tells an
    // id unknown to this outlet (404) from a shift that was closed earlier (409).
    if (!shift || shift->id != c.params.at("id")) {
        auto known = c.db.prepare("SELECT 1 FROM cash_shifts WHERE outlet_id = ? AND id = ?")
                         .with(c.staff.outletId, c.params.at("id"));
        if (!known.step())
            return refuse(404, "not_found", "This cash shift does not exist at this outlet.");
        return refuse(409, "shift_closed",
                      "This cash shift is already closed. Refresh the cash position.");
    }
    // Booking a cash move doesn't raise the version, so a sale made since the screen was loaded is
    // no conflict; the expected amount below takes it in.
    if (shift->version != version)
        return refuse(409, "version_conflict",
                      "The cash shift changed on another device. Refresh the cash position.");
    std::int64_t expected = shift->expectedMinor();
    // Negative when cash is missing: 61,800 counted against 62,300 expected is −500, and the close
    // then needs a note. Notes were trimmed above, so blanks alone don't count as one.
    std::int64_t variance = counted - expected;
    if (variance != 0 && notes.empty())
        return refuse(422, "notes_required", "Add a reconciliation note for the cash difference");
    // Stores the expected amount and the variance as they stood at the close. Later moves can't
    // join this shift, because recordCashMove looks for an open one.
    c.db.prepare(
            "UPDATE cash_shifts SET status = 'closed', counted_minor = ?, expected_minor = ?, "
            "variance_minor = ?,"
            " notes = ?, closed_at = ?, closed_by = ?, version = version + 1 WHERE id = ?")
        .with(counted, expected, variance, notes, nowIso(), c.staff.userId, shift->id)
        .run();
    return json::object{{"status", "closed"},
                        {"id", shift->id},
                        {"expected_minor", expected},
                        {"counted_minor", counted},
                        {"variance_minor", variance}};
}

ApiResult<json::value> listShifts(Context& c) {
    auto query = parseQuery(c.req.query);
    // Only a missing date falls back to the outlet's current day; a date given in the query goes
    // to shiftsOfDay as it is.
    std::string date =
        query.contains("date") ? query["date"] : outletDate(c.db, c.staff.outletId, nowMillis());
    auto shifts = shiftsOfDay(c.db, c.staff.outletId, date);
    if (!shifts) return fieldError("date", "Give the date as YYYY-MM-DD.");
    return json::object{{"date", date}, {"shifts", std::move(*shifts)}};
}

}  // namespace

void recordCashMove(Db& db, const std::string& outletId, const std::string& kind,
                    const std::string& refId, std::int64_t amountMinor) {
    // One reading of the clock serves both the business date and created_at, so a move booked
    // around the change of day can't carry two different days.
    std::int64_t now = nowMillis();
    auto open = db.prepare("SELECT id FROM cash_shifts WHERE outlet_id = ? AND status = 'open'")
                    .with(outletId);
    // With no shift open the id stays empty, the same '' that movedCash looks for when it is given
    // a date.
    std::string shiftId = open.step() ? open.text(0) : std::string();
    db.prepare(
          "INSERT INTO cash_moves (id, outlet_id, shift_id, business_date, kind, ref_id, "
          "amount_minor, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .with("cmv_" + randomHex(12), outletId, shiftId, outletDate(db, outletId, now), kind, refId,
              amountMinor, isoFromMillis(now))
        .run();
}

void addCashShiftRoutes(Routes& routes) {
    routes.add({.method = "GET",
                .path = "/cash-shifts",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .handler = listShifts});
    routes.add({.method = "GET",
                .path = "/cash-shifts/current",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .handler = currentPosition});
    routes.add({.method = "POST",
                .path = "/cash-shifts",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .needsKey = true,
                .handler = startShift});
    // closeShift reads the id from the path under this placeholder's name, so the two change
    // together.
    routes.add({.method = "POST",
                .path = "/cash-shifts/{id}/close",
                .access = Access::Outlet,
                .roles = kCashRoles,
                .command = true,
                .needsKey = true,
                .handler = closeShift});
}

}  // namespace edge
