#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/try.h"
#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// What a column does in its table's statements.
enum class ColumnRole : std::uint8_t {
  Key,      // names the row: the WHERE of an update, the conflict target of an upsert
  Written,  // set by the insert and by every update
  Kept,     // set by the insert only; an update leaves it as it is
};

// One stored column of the rows that hold records of type R: its name, its role, and how
// its value is bound from a record and read back into one. `read` gives false when the
// column holds a code this program does not know.
template <class R>
struct Column {
  std::string_view name;
  ColumnRole role = ColumnRole::Written;
  void (*bind)(Statement& statement, int index, const R& record) = nullptr;
  DbResult<bool> (*read)(const Statement& row, int column, R& record) = nullptr;
};

// A table whose rows are records of type R: its columns in statement order, the order the
// load reads the rows in, and whether an insert of a row whose keys are stored already
// takes its written columns instead of failing.
template <class R>
struct Table {
  std::string_view name;
  std::span<const Column<R>> columns;
  std::string_view load_order;
  bool upsert = false;
};

namespace columns_detail {

// Statement texts are put together from these names alone, so each must be a plain
// lower-case identifier (or, for an order, a list of them); the check runs at compile time.
consteval std::string_view sql_names(std::string_view text, bool list) {
  bool fits = !text.empty() && !(text.front() >= '0' && text.front() <= '9');
  for (char c : text)
    fits = fits && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (list && (c == ',' || c == ' ')));
  if (!fits) throw "not a plain SQL name";  // a compile error: consteval
  return text;
}

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class M>
struct Member;
template <class R, class T>
struct Member<T R::*> {
  using Record = R;
  using Value = T;
};

// Stored kinds: integers, truth values and ports bind as integers, texts as texts, and an
// empty optional as NULL.
template <class T>
void bind_value(Statement& s, int index, const T& value) {
  if constexpr (is_optional<T>) {
    if (value)
      bind_value(s, index, *value);
    else
      s.bind_null(index);
  } else if constexpr (std::is_same_v<T, std::string>) {
    s.bind(index, std::string_view(value));
  } else {
    static_assert(std::is_integral_v<T>, "no stored kind for this field type");
    s.bind(index, static_cast<std::int64_t>(value));
  }
}

// The read that refuses what does not fit T: a NULL where a value is needed, a value out of
// a port's or a count's range, a text that is not UTF-8.
template <class T>
DbResult<T> read_value(const Statement& row, int column) {
  if constexpr (std::is_same_v<T, std::int64_t>)
    return row.integer(column);
  else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
    return row.opt_integer(column);
  else if constexpr (std::is_same_v<T, bool>)
    return row.flag(column);
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return row.port(column);
  else if constexpr (std::is_same_v<T, std::optional<std::uint16_t>>)
    return row.opt_port(column);
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return row.count(column);
  else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>)
    return row.opt_count(column);
  else if constexpr (std::is_same_v<T, std::string>)
    return row.text(column);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return row.opt_text(column);
  else
    static_assert(sizeof(T) == 0, "no stored kind for this field type");
}

}  // namespace columns_detail

// A column that holds one field of the record as it is.
template <auto field>
consteval auto column(std::string_view name, ColumnRole role = ColumnRole::Written) {
  using R = typename columns_detail::Member<decltype(field)>::Record;
  using T = typename columns_detail::Member<decltype(field)>::Value;
  return Column<R>{columns_detail::sql_names(name, false), role,
                   [](Statement& s, int index, const R& r) { columns_detail::bind_value(s, index, r.*field); },
                   [](const Statement& row, int col, R& r) -> DbResult<bool> {
                     KORVANE_TRY(value, columns_detail::read_value<T>(row, col));
                     r.*field = std::move(value);
                     return true;
                   }};
}

// A column that holds a field of the record as its text code; an unknown code skips the row.
template <auto field, auto code, auto parse>
consteval auto coded_column(std::string_view name, ColumnRole role = ColumnRole::Written) {
  using R = typename columns_detail::Member<decltype(field)>::Record;
  return Column<R>{columns_detail::sql_names(name, false), role,
                   [](Statement& s, int index, const R& r) { s.bind(index, code(r.*field)); },
                   [](const Statement& row, int col, R& r) -> DbResult<bool> {
                     KORVANE_TRY(text, row.text(col));
                     auto value = parse(text);
                     if (!value) return false;
                     r.*field = *value;
                     return true;
                   }};
}

// A column with a binding and a reading of its own, for a field stored over two columns or
// in a form of its own.
template <class R>
consteval Column<R> column_of(std::string_view name, void (*bind)(Statement&, int, const R&),
                              DbResult<bool> (*read)(const Statement&, int, R&),
                              ColumnRole role = ColumnRole::Written) {
  return Column<R>{columns_detail::sql_names(name, false), role, bind, read};
}

template <class R, std::size_t N>
consteval Table<R> table(std::string_view name, const Column<R> (&columns)[N], std::string_view load_order,
                         bool upsert = false) {
  return Table<R>{columns_detail::sql_names(name, false), columns, columns_detail::sql_names(load_order, true), upsert};
}

// The columns of an insert in parameter order: every column, as listed.
template <class R, class F>
void for_insert(const Table<R>& t, F&& each) {
  int index = 0;
  for (const auto& c : t.columns) each(c, ++index);
}

// The columns of an update in parameter order: the keys, then the written columns.
template <class R, class F>
void for_update(const Table<R>& t, F&& each) {
  int index = 0;
  for (ColumnRole role : {ColumnRole::Key, ColumnRole::Written})
    for (const auto& c : t.columns)
      if (c.role == role) each(c, ++index);
}

template <class R>
std::string insert_sql(const Table<R>& t) {
  std::string names, values;
  for_insert(t, [&](const Column<R>& c, int index) {
    names += index > 1 ? ", " : "";
    names += c.name;
    values += index > 1 ? ", ?" : "?";
    values += std::to_string(index);
  });
  std::string sql = "INSERT INTO " + std::string(t.name) + " (" + names + ") VALUES (" + values + ")";
  if (!t.upsert) return sql;
  std::string keys, updates;
  for (const auto& c : t.columns) {
    if (c.role == ColumnRole::Key) {
      keys += keys.empty() ? "" : ", ";
      keys += c.name;
    } else if (c.role == ColumnRole::Written) {
      updates += updates.empty() ? "" : ", ";
      updates += std::string(c.name) + " = excluded." + std::string(c.name);
    }
  }
  return sql + " ON CONFLICT (" + keys + ") DO UPDATE SET " + updates;
}

template <class R>
std::string update_sql(const Table<R>& t) {
  std::string sets, keys;
  for_update(t, [&](const Column<R>& c, int index) {
    std::string& part = c.role == ColumnRole::Key ? keys : sets;
    if (!part.empty()) part += c.role == ColumnRole::Key ? " AND " : ", ";
    part += std::string(c.name) + " = ?" + std::to_string(index);
  });
  return "UPDATE " + std::string(t.name) + " SET " + sets + " WHERE " + keys;
}

template <class R>
std::string select_sql(const Table<R>& t) {
  std::string names;
  for (const auto& c : t.columns) {
    names += names.empty() ? "" : ", ";
    names += c.name;
  }
  return "SELECT " + names + " FROM " + std::string(t.name) + " ORDER BY " + std::string(t.load_order);
}

template <class R>
DbResult<void> insert_row(Db& db, const Table<R>& t, const R& record) {
  KORVANE_TRY(s, db.prepare_cached(insert_sql(t)));
  for_insert(t, [&](const Column<R>& c, int index) { c.bind(s, index, record); });
  return s.run();
}

template <class R>
DbResult<void> update_row(Db& db, const Table<R>& t, const R& record) {
  KORVANE_TRY(s, db.prepare_cached(update_sql(t)));
  for_update(t, [&](const Column<R>& c, int index) { c.bind(s, index, record); });
  return s.run();
}

// Reads every column of the current row of `select_sql(t)` into `record`, in column order;
// false when a column held an unknown code. A column that cannot be read fails the row
// even after an unknown code.
template <class R>
DbResult<bool> read_row(const Statement& row, const Table<R>& t, R& record) {
  bool known = true;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    KORVANE_TRY(fits, t.columns[i].read(row, static_cast<int>(i), record));
    known = known && fits;
  }
  return known;
}

// The record of the current row, or none when the row holds a code this program does not know.
template <class R>
DbResult<std::optional<R>> decode_row(const Statement& row, const Table<R>& t) {
  R record;
  KORVANE_TRY(known, read_row(row, t, record));
  if (!known) return std::optional<R>{};
  return std::optional<R>(std::move(record));
}

}  // namespace korvane::hosts
