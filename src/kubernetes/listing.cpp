#include "kubernetes/listing.h"

#include <set>

#include "base/executor.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

using PageParse = std::expected<ListPage, QueryError>;

class Listing : public std::enable_shared_from_this<Listing> {
 public:
  // A callback that runs only while the listing is alive and not stopped.
  template <class F>
  auto guarded(F f) {
    return [weak = weak_from_this(), f = std::move(f)](auto value) {
      if (auto self = weak.lock(); self && !self->stopped_) f(*self, std::move(value));
    };
  }

  Listing(ListingHooks hooks, ListScope scope, std::optional<RawOutput> first, PageStep step,
          std::function<void(ListingResult)> done)
      : hooks_(std::move(hooks)),
        scope_(std::move(scope)),
        first_(std::move(first)),
        step_(std::move(step)),
        done_(std::move(done)) {}

  void next_pass() {
    if (first_) {
      RawOutput output = std::move(*first_);
      first_.reset();
      return on_output(std::move(output));
    }
    hooks_.run(list_command(scope_, token_, page_size_), guarded([](Listing& self, QueryRun run) {
                 if (!run) return self.finish(std::unexpected(std::move(run.error())));
                 self.on_output(std::move(*run));
               }));
  }

  void stop() { stopped_ = true; }

 private:
  void on_output(RawOutput output) {
    const bool halvable = !lists_metadata_only(scope_.kind) && page_size_ >= 2;
    const bool big = halvable && (output.cut || output.text.size() >= kTransportCap);
    auto text = std::make_shared<std::string>(std::move(output.text));
    const ResourceKind kind = scope_.kind;
    auto back = guarded([big](Listing& self, std::shared_ptr<PageParse> page) { self.on_page(std::move(*page), big); });
    hooks_.in_background([text, kind, back, on_caller = hooks_.on_caller]() mutable {
      auto page = std::make_shared<PageParse>(parse_list_page(*text, kind));
      on_caller([back = std::move(back), page] { back(page); });
    });
  }

  void on_page(PageParse parsed, bool big) {
    if (!parsed) {
      const bool too_large = std::holds_alternative<query_error::TooLarge>(parsed.error());
      if ((too_large && !lists_metadata_only(scope_.kind) && page_size_ >= 2) || big) {
        page_size_ /= 2;
        return next_pass();
      }
      return finish(std::unexpected(query_result_text(parsed.error())));
    }
    ListPage& page = *parsed;
    if (version_.empty()) {
      version_ = page.resource_version;
    } else if (!page.resource_version.empty() && page.resource_version != version_) {
      return finish(std::unexpected(incomplete_text()));
    }
    total_size_ += page.size;
    if (total_size_ > kMaxListingBytes || items_.size() + page.items.size() > kMaxListingItems)
      return finish(std::unexpected(terminal::tr("k8s.query_too_large")));
    if (!page.continue_token.empty() &&
        (lists_metadata_only(scope_.kind) || !seen_tokens_.insert(page.continue_token).second))
      return finish(std::unexpected(incomplete_text()));
    if (!step_(page.items)) return finish(std::unexpected(terminal::tr("tools.not_connected")));
    if (stopped_) return;
    items_.insert(items_.end(), std::make_move_iterator(page.items.begin()), std::make_move_iterator(page.items.end()));
    if (page.continue_token.empty()) return finish(std::move(items_));
    token_ = std::move(page.continue_token);
    next_pass();
  }

  void finish(ListingResult result) {
    stopped_ = true;
    if (auto done = std::move(done_)) done(std::move(result));
  }

  ListingHooks hooks_;
  ListScope scope_;
  std::optional<RawOutput> first_;
  PageStep step_;
  std::function<void(ListingResult)> done_;
  std::uint64_t page_size_ = kFirstPageSize;
  std::string token_;
  std::set<std::string> seen_tokens_;
  std::string version_;
  std::size_t total_size_ = 0;
  std::vector<Json> items_;
  bool stopped_ = false;
};

}  // namespace

ListingHooks engine_listing_hooks(SendExec send, std::function<void(std::function<void()>)> on_caller) {
  ListingHooks hooks;
  hooks.run = [send = std::move(send), on_caller](std::string command, std::function<void(QueryRun)> done) {
    run_kubectl_query(send, on_caller, std::move(command), std::move(done));
  };
  hooks.in_background = [](std::function<void()> job) { base::Executor::shared().post(std::move(job)); };
  hooks.on_caller = std::move(on_caller);
  return hooks;
}

ListingHandle fetch_resource_list(ListingHooks hooks, ListScope scope, std::optional<RawOutput> first_output,
                                  PageStep step, std::function<void(ListingResult)> done) {
  auto listing = std::make_shared<Listing>(std::move(hooks), std::move(scope), std::move(first_output), std::move(step),
                                           std::move(done));
  listing->next_pass();
  // The handle's last owner stops the listing, so callbacks already queued find it stopped.
  return std::shared_ptr<void>(listing.get(), [listing](void*) mutable {
    listing->stop();
    listing.reset();
  });
}

}  // namespace korvane::kubernetes
