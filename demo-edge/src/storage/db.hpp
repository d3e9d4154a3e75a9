#pragma once
// Thin RAII layer over SQLite: every statement is prepared and every value
// bound, so no outside text ever becomes part of SQL.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace edge {

// Thrown for storage faults; the server turns it into a 500 answer and the
// transaction that was open is rolled back by its guard.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
    bool busy = false;
};

class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql);
    Stmt(Stmt&&) noexcept = default;
    Stmt& operator=(Stmt&&) noexcept = default;

    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt& bind(int index, bool value) {
        return bind(index, static_cast<std::int64_t>(value ? 1 : 0));
    }
    Stmt& bindNull(int index);

    // Binds every argument in order, starting at index 1.
    template <typename... Args>
    Stmt& with(const Args&... args) & {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }
    template <typename... Args>
    Stmt&& with(const Args&... args) && {
        return std::move(with(args...));
    }

    // True while a row is available.
    bool step();
    void run();  // steps to completion
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
    sqlite3* db_;
};

class Db {
public:
    explicit Db(const std::string& path);
    Db(Db&&) noexcept = default;
    Db& operator=(Db&&) noexcept = default;

    Stmt prepare(std::string_view sql) { return Stmt(db_.get(), sql); }
    void exec(std::string_view sql);  // trusted, constant SQL only (schema)
    std::int64_t changes() const;
    sqlite3* handle() const { return db_.get(); }

private:
    struct Close {
        void operator()(sqlite3* d) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// A write transaction (BEGIN IMMEDIATE) takes the write lock at once, so two
// processes sharing the file never both read-then-write on stale data; a read
// transaction gives one consistent snapshot. Rolled back unless committed.
class Transaction {
public:
    enum class Mode { Read, Write };
    explicit Transaction(Db& db, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

// Ends the read transaction a handler runs in and takes the write lock in
// its place, for a handler that does slow work before it writes; what it
// read must be checked again. The guard still commits or rolls back.
void startWriting(Db& db);

}  // namespace edge
