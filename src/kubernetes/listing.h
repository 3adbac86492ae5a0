#pragma once

// All objects of one kind in one scope, page by page: the page size that halves after a
// page too big to read, the continue token and its loop guard, one resource version per
// listing, and the caps on the whole listing. Pages parse off the caller's thread.
//
//   auto listing = fetch_resource_list(hooks, scope, first_output, [](std::vector<Json>&) { return true; },
//                                      [](ListingResult result) { ... });
//   listing.reset();  // stops it: nothing more is run or handed over

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kubernetes/commands.h"
#include "kubernetes/model.h"

namespace korvane::kubernetes {

inline constexpr std::uint64_t kFirstPageSize = 100;
inline constexpr std::size_t kMaxListingBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxListingItems = 100'000;

// What a listing runs on: sending one wrapped command, parsing a page away from the
// caller's thread, and coming back to it. Every callback is answered on the caller's loop.
struct ListingHooks {
  std::function<void(std::string command, std::function<void(QueryRun)> done)> run;
  std::function<void(std::function<void()> job)> in_background;
  std::function<void(std::function<void()> task)> on_caller;
};

// The hooks over a terminal's engine: base::Executor::shared() parses, `on_caller` (which
// may only post) returns and hands the replies back.
ListingHooks engine_listing_hooks(SendExec send, std::function<void(std::function<void()>)> on_caller);

// Given one page's cleaned items on the caller's loop; false stops the listing.
using PageStep = std::function<bool(const std::vector<Json>& items)>;
using ListingResult = std::expected<std::vector<Json>, std::string>;

// Dropping the handle stops the listing: a parse under way is discarded, `done` is not called.
using ListingHandle = std::shared_ptr<void>;
ListingHandle fetch_resource_list(ListingHooks hooks, ListScope scope, std::optional<RawOutput> first_output,
                                  PageStep step, std::function<void(ListingResult)> done);

}  // namespace korvane::kubernetes
