/*
 * Macros that pass an error up by an early return, in plain functions and in coroutines. The
 * expression is evaluated once. The forms with a variable expand to several statements, so they
 * need a braced block and a name not yet used in that scope.
 */
#pragma once

// Unwraps an expected value into `var`, or returns its error from the enclosing function.
#define KORVANE_TRY(var, expr)                                     \
  auto var##_result = (expr);                                      \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

// The loop that runs once makes this a single statement with its own scope, so it can be repeated
// in one block.
#define KORVANE_TRY_VOID(expr)                                   \
  do {                                                           \
    auto korvane_r_ = (expr);                                    \
    if (!korvane_r_) return std::unexpected(korvane_r_.error()); \
  } while (0)

// The same inside a coroutine.
#define KORVANE_CO_TRY(var, expr)                                     \
  auto var##_result = (expr);                                         \
  if (!var##_result) co_return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)

#define KORVANE_CO_TRY_VOID(expr)                                   \
  do {                                                              \
    auto korvane_r_ = (expr);                                       \
    if (!korvane_r_) co_return std::unexpected(korvane_r_.error()); \
  } while (0)
