/*
 * Reads the objects around the resource in view, builds a relation graph from them and draws it as
 * columns of clickable cards. A read takes the cached objects if it can; otherwise it runs the
 * listings one after another, builds the graph on a worker and hands it back to the UI thread,
 * where it replaces the old one. Each new read, move or re-read of the resource raises a
 * generation number, and results carrying an older number are dropped. Clicks become dispatched
 * commands that come back through apply, and render rebuilds the whole page from the current
 * state.
 */
#include "kubernetes/relation_view.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/relation_scope.h"
#include "kubernetes/relations_match.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;
// Cards shown at once in one column; longer lists get a pager.
constexpr std::size_t kPageSize = 3;
// The index here is also the index into kColumnTitles and pages_, and the number SetRelationPage
// carries, so the order must stay the same in all of them.
constexpr std::array<std::string_view, 3> kColumnWords{"upstream", "downstream", "dependencies"};
constexpr std::array<std::string_view, 3> kColumnTitles{"k8s.graph.upstream", "k8s.graph.downstream",
                                                        "k8s.graph.dependencies"};

// A node's card: the kind above the name, which is cut to the card's width so that it stays
// on one line; the card is as tall as its two lines.
class RelationCard : public shared::Button {
 public:
  // The base is initialised first, while `kind` and `name` are still whole; they are moved into
  // the members only afterwards.
  RelationCard(const std::string& element_id, QString kind, QString name, QWidget* parent)
      : shared::Button(element_id, kind + QStringLiteral("\n") + name, shared::ButtonVariant::Outline, parent),
        kind_(std::move(kind)),
        name_(std::move(name)) {
    setProperty("kitCard", true);
    // The column decides the width; a long name is cut rather than widening it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    shared::Button::resizeEvent(event);
    fit_name();
  }
  // A new font changes the text's width without a resize, so the cut has to be worked out again.
  void changeEvent(QEvent* event) override {
    shared::Button::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit_name();
  }

 private:
  // Cuts from the stored full strings, not from the label shown, so a card that grows wider gets
  // its letters back. With 120 px of contents and an 8 px icon, 108 px are left for the text.
  void fit_name() {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The icon stands before the text block, 4 px from it, as the style lays a button out.
    const int width = room.width() - (icon().isNull() ? 0 : iconSize().width() + 4);
    const QFontMetrics metrics(font());
    // A card narrower than its icon would give a negative width, hence the floor of 0.
    const QString name = metrics.elidedText(name_, Qt::ElideRight, std::max(0, width));
    const QString kind = metrics.elidedText(kind_, Qt::ElideRight, std::max(0, width));
    set_label(kind + QStringLiteral("\n") + name);
  }

  QString kind_;
  QString name_;
};

QLabel* text_label(const QString& text, std::string_view tone, QWidget* parent) {
  auto* label = tool_panel::wrapped_text_label("", "small", tone, parent);
  label->setText(text);
  return label;
}

// One colour per group of kinds, so that a card's kind reads at a glance.
std::string_view accent_of(const RelationNode& node) {
  if (node.ref.container) return "base.magenta";
  switch (node.ref.kind) {
    case ResourceKind::Pod: return "base.green";
    case ResourceKind::Service:
    case ResourceKind::Ingress:
    case ResourceKind::EndpointSlice: return "base.blue";
    case ResourceKind::PersistentVolumeClaim:
    case ResourceKind::PersistentVolume:
    case ResourceKind::StorageClass: return "base.yellow";
    case ResourceKind::ConfigMap:
    case ResourceKind::Secret:
    case ResourceKind::ServiceAccount: return "base.cyan";
    default: return "muted.foreground";
  }
}

QIcon accent_dot(std::string_view key) {
  const int side = shared::kit_style().px(0.5);
  QPixmap dot(side, side);
  // A new QPixmap holds undefined pixels; clearing it keeps the corners around the circle
  // see-through.
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shared::kit_style().color(key));
  painter.drawEllipse(dot.rect());
  return QIcon(dot);
}

QString kind_text(const RelationNode& node) {
  return node.ref.container ? i18n::localize("k8s.container") : QString::fromUtf8(kind_short_label(node.ref.kind));
}

// Tooltip and accessible name of a card, where nothing is cut. A pod web-1 in shop gives its kind
// label, web-1 and shop, with dots between; an empty namespace is replaced by the cluster-scope
// text, and a node that was not itself read gets a closing remark.
QString summary(const RelationNode& node) {
  const QString dot = QStringLiteral(" \u00B7 ");
  const QString name = QString::fromUtf8(node.ref.container.value_or(node.ref.name));
  const QString place =
      node.ref.namespace_.empty() ? i18n::localize("k8s.cluster_scope") : QString::fromUtf8(node.ref.namespace_);
  QString out = kind_text(node) + dot + name + dot + place;
  if (!node.read) out += dot + i18n::localize("k8s.reference_only");
  return out;
}

}  // namespace

// The view is the parent of the scroll area and so owns it; its content is set later by render.
RelationsTab::RelationsTab(KubernetesDetails* view) : view_(view) {
  page_ = new QScrollArea(view);
  page_->setWidgetResizable(true);
  page_->setFrameShape(QFrame::NoFrame);
  page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ui::set_element_id(page_, "k8s-relations");
}

// Returns true when the command ends here and false when the caller should go on with it. Commands
// with missing or out-of-range arguments are swallowed without effect.
bool RelationsTab::apply(const app::KubernetesCommand& command) {
  switch (command.kind) {
    case Kind::RefreshDetails:
      cache_.forget(view_->resource_);
      loaded_ = false;
      return false;  // the view reads the resource again
    case Kind::RefreshRelations:
      // The cache entry must go before read(), which would otherwise find it and answer the
      // refresh with the old objects.
      cache_.forget(view_->resource_);
      loaded_ = false;
      read();
      return true;
    case Kind::SetRelationPage:
      // The column must be 0 to 2. The page has no upper limit here, because column() lowers it to
      // the last page when drawing.
      if (command.number && command.second && *command.number >= 0 && *command.number < 3 && *command.second >= 0)
        pages_[std::size_t(*command.number)] = std::size_t(*command.second);
      return true;
    case Kind::OpenRelationNode: {
      if (command.texts.empty()) return true;
      const auto found = graph_.nodes.find(command.texts.front());
      if (found == graph_.nodes.end()) return true;
      // A copy, because `found` points into graph_, which set_graph replaces.
      const RelationNode node = found->second;
      // Pushed before navigating, while resource_ still names the resource being left.
      view_->back_stack_.push_back(view_->resource_);
      if (node.ref.container) view_->active_tab_ = DetailsTab::Details;
      view_->navigate(node.ref, node.uid);
      return true;
    }
    default: return false;
  }
}

// Listings are put off until the tab is open, and do not start while the view reads the resource
// or another relation read is running.
void RelationsTab::read_when_wanted() {
  if (view_->active_tab_ == DetailsTab::Relationships && !loaded_ && !loading_ && !view_->loading_) read();
}

// Called as the view starts to read the resource again: a running relation read is given up, and
// of the objects only the resource's own is kept, so that the graph has its centre until the new
// one arrives. loaded_ is left as it is.
void RelationsTab::resource_reading() {
  listing_.reset();
  ++read_generation_;
  loading_ = false;
  std::vector<TaggedObject> kept;
  // `own` points into objects_, so its object is copied out before objects_ is replaced.
  if (const Json* own = own_object(objects_, view_->resource_)) kept.emplace_back(view_->resource_.kind, *own);
  objects_ = std::move(kept);
}

void RelationsTab::resource_read(const Json& object) {
  const ResourceRef& ref = view_->resource_;
  // The earlier copy of the resource's object goes first, or the graph would be built from two
  // versions of it. Passing a list of one lets own_object decide whether this single entry is the
  // resource.
  std::erase_if(objects_,
                [&](const TaggedObject& o) { return o.first == ref.kind && own_object({o}, ref) != nullptr; });
  objects_.emplace_back(ref.kind, object);
  // Drawn from what is at hand, before the listings add the neighbours.
  set_graph(build_relation_graph(view_->resource_, objects_));
  read_when_wanted();
}

// For a change to another resource: unlike resource_reading it keeps no object, clears the notices
// and resets loaded_, so that the new resource gets a read of its own.
void RelationsTab::moved() {
  listing_.reset();
  ++read_generation_;
  loading_ = false;
  loaded_ = false;
  objects_.clear();
  notices_.clear();
  set_graph(build_relation_graph(view_->resource_, objects_));
}

// Drops the cached objects of all resources. The graph in view stays until a later read replaces
// it.
void RelationsTab::forget_all() {
  cache_.clear();
  loaded_ = false;
}

void RelationsTab::set_graph(RelationGraph graph) {
  graph_ = std::move(graph);
  // Page numbers belong to the old lists, so all three columns start again at the first page.
  pages_ = {};
}

// The old graph_ and objects_ stay in place while the listings gather into reading_, so the tab
// keeps something to show until built() swaps them.
void RelationsTab::read() {
  if (view_->loading_) return;
  listing_.reset();
  // Raised before the cache is tried, so that even a cache hit makes the results of an earlier
  // read stale.
  const std::uint64_t generation = ++read_generation_;
  loaded_ = false;
  notices_.clear();
  const Json* own = own_object(objects_, view_->resource_);
  // The cache is asked with the resource's object as well as its reference, so without that object
  // the listings are always run.
  if (own)
    if (auto hit = cache_.find(view_->resource_, *own, RelationCache::Clock::now())) {
      // This leaves `own` dangling, as it pointed into the old objects_; it is not used again on
      // this path.
      objects_ = std::move(*hit);
      set_graph(build_relation_graph(view_->resource_, objects_));
      loaded_ = true;
      loading_ = false;
      return;
    }
  loading_ = true;
  reading_.clear();
  if (own) reading_.emplace_back(view_->resource_.kind, *own);
  // Shared, because the list has to outlive this call and is passed along from one listing's
  // callback to the next.
  auto scopes = std::make_shared<std::vector<ListScope>>(relation_listings(view_->resource_, view_->context_, own));
  read_next(std::move(scopes), 0, generation);
}

// Handles the listing at `at` and calls itself with at + 1 from its callback. With three scopes it
// runs for 0, 1 and 2, and the call with 3 builds the graph.
void RelationsTab::read_next(std::shared_ptr<std::vector<ListScope>> scopes, std::size_t at, std::uint64_t generation) {
  QPointer<KubernetesDetails> weak(view_);
  if (at == scopes->size()) {
    // The worker gets its own copies and touches neither the tab nor the view; `weak` is looked
    // into only back on the UI thread. reading_ is copied, not moved, because built() still needs
    // it.
    base::Executor::shared().post([weak, generation, ref = view_->resource_, objects = reading_] {
      RelationGraph graph = build_relation_graph(ref, objects);
      const bool cacheable = relation_objects_in_bounds(objects);
      ui::post_to_ui([weak, generation, graph = std::move(graph), cacheable]() mutable {
        if (auto* const live = weak.data()) live->relations_->built(std::move(graph), cacheable, generation);
      });
    });
    return;
  }
  auto hooks = engine_listing_hooks(view_->send_, [](std::function<void()> task) { ui::post_to_ui(task); });
  const ListScope scope = (*scopes)[at];
  listing_ = fetch_resource_list(
      std::move(hooks), scope, std::nullopt, [](const std::vector<Json>&) { return true; },
      [weak, scopes, at, generation, kind = scope.kind](ListingResult result) {
        KubernetesDetails* const self = weak.data();
        // A result from an abandoned read ends its chain here. If a refresh raises the number from
        // 4 to 5, the listing started under 4 adds nothing to reading_ and starts no further
        // listing.
        if (!self || generation != self->relations_->read_generation_) return;
        RelationsTab& tab = *self->relations_;
        // A failed listing is noted and the rest still run, so one kind that cannot be listed
        // leaves a partial graph instead of none.
        if (result)
          for (Json& item : *result) tab.reading_.emplace_back(kind, std::move(item));
        else
          tab.notices_.push_back(std::string(kind_short_label(kind)) + ": " + result.error());
        tab.read_next(scopes, at + 1, generation);
      });
}

// The number is checked once more, because the resource may have changed while the worker was
// building.
void RelationsTab::built(RelationGraph graph, bool cacheable, std::uint64_t generation) {
  if (generation != read_generation_) return;
  listing_.reset();
  // A partial result is not cached, or its gaps would come back on later visits without the notice
  // explaining them. Storing must come before the move below, which empties reading_.
  if (cacheable && notices_.empty()) cache_.store(view_->resource_, reading_, RelationCache::Clock::now());
  objects_ = std::move(reading_);
  reading_.clear();
  set_graph(std::move(graph));
  loaded_ = true;
  // Must be set before render(), which draws the loading state from it.
  loading_ = false;
  view_->render();
}

// Waits for the next turn of the event loop, because handling the command can rebuild the page and
// delete the very button whose click handler is still running. The timer is tied to the view, so
// it does not fire once the view is gone.
void RelationsTab::dispatch(app::KubernetesCommand command) const {
  QPointer<KubernetesDetails> self(view_);
  QTimer::singleShot(0, view_, [self, command = std::move(command)] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::KubernetesAction, command));
  });
}

QWidget* RelationsTab::card(const std::string& id, const RelationNode& node, bool current, QWidget* parent) const {
  const QString name = QString::fromUtf8(node.ref.container.value_or(node.ref.name));
  auto* button = new RelationCard("k8s-graph-node:" + id, kind_text(node), name, parent);
  // The dot before the kind, in its group's colour.
  button->setIcon(accent_dot(accent_of(node)));
  button->setIconSize(QSize(shared::kit_style().px(0.5), shared::kit_style().px(0.5)));
  button->setProperty("kitAccent", QString::fromUtf8(accent_of(node)));
  // Highlighted among the cards, not a call to action.
  button->setProperty("kitCurrent", current);
  button->setToolTip(summary(node));
  button->setAccessibleName(summary(node));
  button->setMinimumWidth(shared::kit_style().px(11));
  // The id is captured by value, since the lists built by render() are gone by the time of the
  // click.
  button->on_click([this, id] { dispatch({Kind::OpenRelationNode, {id}, std::nullopt}); });
  return button;
}

// Draws one page of `ids`. The header counts the whole list, not the cards shown, and every id
// must have a node in graph_, as at() throws otherwise.
QWidget* RelationsTab::column(const std::vector<std::string>& ids, std::size_t index, QWidget* parent) const {
  const auto& s = shared::kit_style();
  auto* box = new QWidget(parent);
  ui::set_element_id(box, "k8s-graph-" + std::string(kColumnWords[index]));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(s.px(0.375));
  auto* header = new QHBoxLayout;
  header->addWidget(text_label(i18n::localize(kColumnTitles[index]), "muted", box), 1);
  header->addWidget(text_label(QString::number(ids.size()), "muted", box));
  layout->addLayout(header);
  if (ids.empty()) {
    layout->addWidget(text_label(i18n::localize("k8s.graph.empty"), "muted", box));
    layout->addStretch(1);
    return box;
  }
  // Rounds up: 7 ids give (7 + 2) / 3 = 3 pages.
  const std::size_t pages = std::max<std::size_t>(1, (ids.size() + kPageSize - 1) / kPageSize);
  // A stored page beyond the end falls back to the last one: page 5 of 3 shows index 2.
  const std::size_t shown = std::min(pages_[index], pages - 1);
  // On the last page of 7 ids this runs from 6 to min(7, 9) = 7, giving one card.
  for (std::size_t i = shown * kPageSize; i < std::min(ids.size(), shown * kPageSize + kPageSize); ++i)
    layout->addWidget(card(ids[i], graph_.nodes.at(ids[i]), false, box));
  if (pages > 1) {
    auto* pager = new QHBoxLayout;
    const std::string word(kColumnWords[index]);
    auto* previous = new shared::IconButton("k8s-graph-" + word + "-previous", "icons/chevron-left.svg",
                                            i18n::localize("k8s.graph.previous"), box);
    previous->setAccessibleName(i18n::localize("k8s.graph.previous"));
    previous->setEnabled(shown > 0);
    // Counts from the page actually shown, not from pages_, which may hold a number past the end.
    previous->on_click([this, index, shown] {
      dispatch({Kind::SetRelationPage, {}, std::int64_t(index), std::int64_t(shown == 0 ? 0 : shown - 1)});
    });
    auto* next = new shared::IconButton("k8s-graph-" + word + "-next", "icons/chevron-right.svg",
                                        i18n::localize("k8s.graph.next"), box);
    next->setAccessibleName(i18n::localize("k8s.graph.next"));
    next->setEnabled(shown + 1 < pages);
    next->on_click([this, index, shown] {
      dispatch({Kind::SetRelationPage, {}, std::int64_t(index), std::int64_t(shown + 1)});
    });
    pager->addWidget(previous);
    pager->addWidget(
        text_label(QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(pages), "muted", box), 0,
        Qt::AlignCenter);
    pager->addWidget(next);
    pager->addStretch(1);
    layout->addLayout(pager);
  }
  layout->addStretch(1);
  return box;
}

// Builds new content each time instead of updating the old, so it depends only on the current
// state and can be called at any point of a read.
void RelationsTab::render() {
  const auto& s = shared::kit_style();
  // Has no parent until setWidget takes it over at the end.
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, s.px(0.5), s.px(0.25), s.px(0.5));
  layout->setSpacing(s.px(0.75));
  auto* header = new QHBoxLayout;
  header->addWidget(text_label(i18n::localize("k8s.relations"), "", content), 1);
  auto* refresh = new shared::Button("k8s-relation-refresh", i18n::localize("tools.refresh"),
                                     shared::ButtonVariant::Ghost, content);
  refresh->set_size(shared::ButtonSize::Small);
  refresh->set_icon("icons/refresh-cw.svg");
  refresh->set_loading(loading_);
  refresh->on_click([this] { dispatch({Kind::RefreshRelations, {}, std::nullopt}); });
  header->addWidget(refresh);
  layout->addLayout(header);
  // Shown above the columns, which go on displaying the earlier graph while the read runs.
  if (loading_ || view_->loading_) layout->addWidget(new shared::ReadingRow("k8s-relations-reading", 0.75, content));
  if (!notices_.empty()) {
    auto* partial = text_label(i18n::localize("k8s.relations_partial"), "danger", content);
    ui::set_element_id(partial, "k8s-relations-error");
    QString all;
    // The label says only that something is missing; the reasons, one per line, go into the
    // tooltip and the accessible name.
    for (const auto& n : notices_) all += (all.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromUtf8(n);
    partial->setToolTip(all);
    partial->setAccessibleName(all);
    layout->addWidget(partial);
  }
  if (graph_.limited) layout->addWidget(text_label(i18n::localize("k8s.relations_limit"), "muted", content));

  // The graph keys its nodes by this row id, so it links the resource in view to its node and
  // edges.
  const std::string focus = k8s_resource_row_id(view_->resource_);
  const auto up = scoped_neighbours(graph_, focus, ScopeDirection::Upstream);
  const auto down = scoped_neighbours(graph_, focus, ScopeDirection::Downstream);
  const auto refs = reference_targets(graph_, focus);
  auto* row_box = new QWidget(content);
  ui::set_element_id(row_box, "k8s-relation-graph");
  auto* row = new QHBoxLayout(row_box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(s.px(0.75));
  const auto arrow = [&] {
    auto* label = new QLabel(row_box);
    label->setPixmap(shared::kit_icon("icons/arrow-right.svg").pixmap(s.px(1), s.px(1)));
    return label;
  };
  row->addWidget(column(up, 0, row_box), 1);
  row->addWidget(arrow(), 0, Qt::AlignCenter);
  auto* current = new QWidget(row_box);
  auto* current_column = new QVBoxLayout(current);
  current_column->setContentsMargins(0, 0, 0, 0);
  current_column->addWidget(text_label(i18n::localize("k8s.graph.current"), "muted", current));
  // The centre is left without a card if the graph holds no node for the resource.
  if (const auto found = graph_.nodes.find(focus); found != graph_.nodes.end())
    current_column->addWidget(card(focus, found->second, true, current));
  current_column->addStretch(1);
  row->addWidget(current, 1);
  row->addWidget(arrow(), 0, Qt::AlignCenter);
  row->addWidget(column(down, 1, row_box), 1);
  // The drawn row put into words for a screen reader, one relation per line and whole lists rather
  // than the page shown. For a Service web above a pod web-1, with the Service in view, the line
  // reads web → web-1.
  QString lines;
  const auto name_of = [&](const std::string& id) {
    return QString::fromUtf8(graph_.nodes.at(id).ref.container.value_or(graph_.nodes.at(id).ref.name));
  };
  const QString self_name = QString::fromUtf8(view_->resource_.container.value_or(view_->resource_.name));
  for (const auto& id : up) lines += name_of(id) + QStringLiteral(" \u2192 ") + self_name + QStringLiteral("\n");
  for (const auto& id : down) lines += self_name + QStringLiteral(" \u2192 ") + name_of(id) + QStringLiteral("\n");
  for (const auto& id : refs) lines += self_name + QStringLiteral(" \u2192 ") + name_of(id) + QStringLiteral("\n");
  // Then what each edge between the resource and a listed node means, in the edges' order.
  const auto listed = [&](const std::string& id, const std::vector<std::string>& in) {
    return std::ranges::find(in, id) != in.end();
  };
  // An edge counts when one end is the resource and the other is in the matching list, so edges
  // the scope rules left out are not described.
  for (const RelationEdge& edge : graph_.edges)
    if ((edge.to == focus && listed(edge.from, up)) ||
        (edge.from == focus && (listed(edge.to, down) || listed(edge.to, refs))))
      lines += i18n::localize(relation_text_key(edge.kind)) + QStringLiteral("\n");
  row_box->setAccessibleName(lines.trimmed());
  layout->addWidget(row_box);
  if (!refs.empty()) {
    // As wide as one column of the row above, not the whole tab.
    auto* refs_row = new QHBoxLayout;
    refs_row->addWidget(column(refs, 2, content), 1);
    refs_row->addStretch(2);
    layout->addLayout(refs_row);
  }
  layout->addWidget(text_label(i18n::localize("k8s.relations_tree_note"), "muted", content));
  layout->addStretch(1);
  // takeWidget hands the old content back to the caller, so it has to be deleted here. On the
  // first render it returns null, which delete accepts.
  delete page_->takeWidget();
  page_->setWidget(content);
}

}  // namespace korvane::kubernetes
