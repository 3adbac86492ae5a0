#include "kubernetes/load.h"

#include <algorithm>

#include "base/unicode.h"
#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

void sort_unique(std::vector<std::string>& names) {
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

class PanelLoad : public std::enable_shared_from_this<PanelLoad> {
 public:
  PanelLoad(LoadHooks hooks, LoadSnapshot snapshot, LoadSink sink)
      : hooks_(std::move(hooks)), snap_(std::move(snapshot)), sink_(std::move(sink)) {}

  // Callbacks of this load run only while it is alive.
  template <class F>
  auto guarded(F f) {
    return [weak = weak_from_this(), f = std::move(f)](auto... values) {
      if (auto self = weak.lock()) f(*self, std::move(values)...);
    };
  }

  void send_first() {
    with_contexts_ = snap_.reload_contexts || !snap_.context;
    std::string command =
        with_contexts_ ? wrap_kubectl_script(contexts_script()) : list_command(scope(), "", kFirstPageSize);
    auto receiver = hooks_.send ? hooks_.send(std::move(command)) : std::nullopt;
    if (!receiver) {
      sink_.not_connected();
      hooks_.later(kConnectRetry, guarded([](PanelLoad& self) { self.send_first(); }));
      return;
    }
    sink_.command_sent(snap_.generation);
    read_kubectl_reply(std::move(*receiver), hooks_.on_caller, guarded([](PanelLoad& self, QueryRun run) {
                         if (!run) return self.finish(std::unexpected(std::move(run.error())));
                         if (self.with_contexts_) return self.on_contexts(run->text);
                         self.list_resources(std::move(*run));
                       }));
  }

 private:
  ListScope scope(std::optional<std::string> ns, ResourceKind kind) const {
    return ListScope{context_, std::move(ns), std::nullopt, std::nullopt, kind};
  }
  ListScope scope() const { return scope(namespace_, snap_.kind); }

  void on_contexts(const std::string& raw) {
    auto decoded = decode_query_output(raw);
    if (!decoded) return finish(std::unexpected(query_result_text(decoded.error())));
    auto host = parse_contexts(*decoded);
    if (!host) return finish(std::unexpected(std::move(host.error())));
    auto chosen = choose_context(*host, snap_.context);
    if (!chosen) return finish(std::unexpected(std::move(chosen.error())));
    context_ = *chosen;
    sink_.contexts(host->names, *chosen, snap_.generation);
    run(list_command(scope(std::nullopt, ResourceKind::Namespace), "", kFirstPageSize),
        [](PanelLoad& self, RawOutput page) { self.list_namespaces(std::move(page)); });
  }

  void list_namespaces(RawOutput first) {
    listing_ = fetch_resource_list(
        listing_hooks(), scope(std::nullopt, ResourceKind::Namespace), std::move(first),
        [](const std::vector<Json>&) { return true; }, guarded([](PanelLoad& self, ListingResult items) {
          if (!items) return self.finish(std::unexpected(std::move(items.error())));
          auto names = namespace_names(*items);
          if (!names) return self.finish(std::unexpected(std::move(names.error())));
          sort_unique(*names);
          const auto& wanted = self.snap_.namespace_;
          const bool listed = wanted && std::ranges::binary_search(*names, *wanted);
          self.namespace_ = listed ? wanted : std::nullopt;
          self.sink_.namespaces(self.namespace_, std::move(*names), self.snap_.generation);
          self.run(list_command(self.scope(), "", kFirstPageSize),
                   [](PanelLoad& me, RawOutput page) { me.list_resources(std::move(page)); });
        }));
  }

  void list_resources(RawOutput first) {
    auto step = [weak = weak_from_this()](const std::vector<Json>& items) {
      auto self = weak.lock();
      if (!self) return false;
      auto rows = rows_from_items(items, self->snap_.kind);
      if (!rows) {
        self->row_error_ = std::move(rows.error());
        return false;
      }
      merge_rows(self->rows_, std::move(*rows));
      return self->sink_.rows_page(self->rows_, self->snap_.generation, self->snap_.had_rows);
    };
    listing_ = fetch_resource_list(listing_hooks(), scope(), std::move(first), std::move(step),
                                   guarded([](PanelLoad& self, ListingResult items) {
                                     if (items) return self.finish(std::move(self.rows_));
                                     if (self.row_error_) return self.finish(std::unexpected(*self.row_error_));
                                     self.finish(std::unexpected(std::move(items.error())));
                                   }));
  }

  template <class Next>
  void run(std::string command, Next next) {
    run_kubectl_query(hooks_.send, hooks_.on_caller, std::move(command),
                      guarded([next](PanelLoad& self, QueryRun result) {
                        if (!result) return self.finish(std::unexpected(std::move(result.error())));
                        next(self, std::move(*result));
                      }));
  }

  ListingHooks listing_hooks() const {
    return ListingHooks{
        [send = hooks_.send, post = hooks_.on_caller](std::string command, std::function<void(QueryRun)> done) {
          run_kubectl_query(send, post, std::move(command), std::move(done));
        },
        hooks_.in_background, hooks_.on_caller};
  }

  void finish(RowsResult result) {
    listing_.reset();
    if (sink_.finished) sink_.finished(std::move(result), snap_.generation);
  }

  LoadHooks hooks_;
  LoadSnapshot snap_;
  LoadSink sink_;
  bool with_contexts_ = true;
  std::string context_ = snap_.context.value_or("");
  std::optional<std::string> namespace_ = snap_.namespace_;
  std::vector<ResourceRow> rows_;
  std::optional<std::string> row_error_;
  ListingHandle listing_;
};

}  // namespace

std::string contexts_script() {
  return "kubectl config current-context && printf '\\n__KORVANE_CONTEXTS__\\n' && kubectl config get-contexts -o name";
}

std::expected<HostContexts, std::string> parse_contexts(std::string_view decoded) {
  const auto at = decoded.find(kContextsMarker);
  if (at == std::string_view::npos) return std::unexpected(incomplete_text());
  HostContexts host;
  host.current = std::string(base::trim_unicode_white(decoded.substr(0, at)));
  std::string_view rest = decoded.substr(at + kContextsMarker.size());
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto name = base::trim_unicode_white(line); !name.empty()) host.names.emplace_back(name);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  sort_unique(host.names);
  return host;
}

std::expected<std::string, std::string> choose_context(const HostContexts& host,
                                                       const std::optional<std::string>& wanted) {
  const auto listed = [&](const std::string& name) { return std::ranges::binary_search(host.names, name); };
  if (host.current.empty() || !listed(host.current)) return std::unexpected(terminal::tr("k8s.no_context"));
  if (wanted && listed(*wanted)) return *wanted;
  return host.current;
}

LoadHandle start_panel_load(LoadHooks hooks, LoadSnapshot snapshot, LoadSink sink) {
  auto load = std::make_shared<PanelLoad>(std::move(hooks), std::move(snapshot), std::move(sink));
  load->send_first();
  return load;
}

}  // namespace korvane::kubernetes
