/*
 * Builds the header and the host list once, then keeps their texts, sizes and notices in step with
 * the language, the theme and the font size. Change events and repaints meet in refresh_later,
 * which queues one check for the next turn of the event loop; the page is redone only if stale()
 * finds that the locale, the dark flag or the rem differs from the one recorded at the last build.
 * The notices are not updated in place: each refresh asks the source again and replaces the whole
 * section.
 */
#include "workspace/chrome/start_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/panes.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"
#include "workspace/chrome/promotion_items.h"
#include "workspace/chrome/promotion_link.h"
#include "workspace/chrome/recent_hosts.h"

namespace korvane::workspace {

namespace {

// The column takes the kit's sizes again when the interface font size changes: a page made
// before the change is as wide as one made after it.
class PageColumn : public QWidget {
 public:
  PageColumn(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    content->setParent(this);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    // The content alone has a stretch factor, so it takes the width up to its maximum, and what is
    // left over goes to the two sides. With a rem of 16 px and a page 1000 px wide, the margins
    // leave 936, the content takes 640 and each side gets 148.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    apply_kit_sizes();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) apply_kit_sizes();
  }

 private:
  void apply_kit_sizes() {
    const auto& kit = shared::kit_style();
    layout()->setContentsMargins(kit.px(2), 0, kit.px(2), 0);
    content_->setMaximumWidth(kit.px(40));
  }

  QWidget* content_;
};

}  // namespace

// The column becomes the content's parent, so deleting the column deletes the content too;
// show_promotions drops its old section that way.
QWidget* page_column(QWidget* content, QWidget* parent) {
  return new PageColumn(content, parent);
}

StartPage::StartPage(std::shared_ptr<host::HostStore> hosts, QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "recent-hosts");
  ui::set_key_context(this, "RecentHosts");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground);
  // It lies over the dock, whose empty group still carries the broadcast control.
  setAutoFillBackground(true);
  layout_ = new QVBoxLayout(this);
  build_header();
  auto* scroll = new shared::ScrollArea("recent-host-scroll", this);
  recent_ = new RecentHostList(std::move(hosts));
  scroll->setWidget(page_column(recent_));
  // The list takes the spare height. The notices are added after it without a stretch, so they
  // stay below it at their own height.
  layout_->addWidget(scroll, 1);
  app::on_action(this, app::ActionId::ConnectSelected, [this](const app::Action&) { recent_->connect_selected(); });
  // These two need the header's widgets and the list to exist. Together they record rem_, locale_
  // and dark_, so the page does not start out stale.
  apply_kit_sizes();
  retranslate();
}

// Labels and buttons are made without text here; retranslate fills them in, at the start and after
// each change.
void StartPage::build_header() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  texts_ = new QVBoxLayout;
  auto* texts = texts_;
  title_ = shared::plain_label({}, header);
  ui::set_element_id(title_, "recent-hosts-title");
  shared::set_text_size(title_, "title");
  hint_ = shared::wrapped_label({}, header);
  ui::set_element_id(hint_, "recent-hosts-hint");
  shared::set_text_size(hint_, "small");
  shared::set_tone(hint_, "muted");
  texts->addWidget(title_);
  texts->addWidget(hint_);
  row->addLayout(texts, 1);
  auto add = [&](std::string_view id, const char* icon, app::ActionId action) {
    auto* button = new shared::Button(id, {}, shared::ButtonVariant::Outline, header);
    button->set_icon(icon);
    button->set_size(shared::ButtonSize::Small);
    button->on_click([this, action] { ui::dispatch_action(this, app::action_value(action)); });
    row->addWidget(button, 0, Qt::AlignTop);
    return button;
  };
  quick_connect_ = add("recent-quick-connect", "icons/search.svg", app::ActionId::QuickConnect);
  new_host_ = add("recent-new-host", "icons/plus.svg", app::ActionId::NewHost);
  layout_->addWidget(page_column(header, this));
}

// The gaps follow the interface font size, as on a page made at the new size.
void StartPage::apply_kit_sizes() {
  const auto& kit = shared::kit_style();
  rem_ = kit.rem;
  layout_->setContentsMargins(0, kit.px(3), 0, kit.px(1.5));
  layout_->setSpacing(kit.px(1));
  texts_->setSpacing(kit.px(0.25));
}

// Runs at every paint, so it only compares. The rem can be compared exactly because rem_ is a
// plain copy of the kit's value.
bool StartPage::stale() const {
  const auto& kit = shared::kit_style();
  return locale_ != i18n::current_locale() || dark_ != kit.dark || rem_ != kit.rem;
}

// Records the locale and the theme it builds for; the rem is recorded by apply_kit_sizes, which
// has to run as well when the font size changed.
void StartPage::retranslate() {
  locale_ = std::string(i18n::current_locale());
  dark_ = shared::kit_style().dark;
  shared::set_plain_text(title_, i18n::localize("workspace.recent.title"));
  shared::set_plain_text(hint_, i18n::localize("workspace.recent.hint"));
  quick_connect_->set_label(i18n::localize("workspace.recent.find_host"));
  new_host_->set_label(i18n::localize("workspace.recent.new_host"));
  recent_->retranslate();
  refresh_promotions();
}

void StartPage::set_promotion_source(std::function<StartPagePromotions()> source) {
  source_ = std::move(source);
  refresh_promotions();
}

void StartPage::refresh_promotions() {
  // Without a source the two empty lists take away a section that is still shown.
  if (!source_) return show_promotions({}, {});
  const auto items = source_();
  show_promotions(items.banners, items.links);
}

void StartPage::show_promotions(const std::vector<BannerItem>& banners, const std::vector<LinkItem>& links) {
  // The focused notice is about to be deleted, so its object name is kept rather than its pointer.
  // The names go by kind and position, so the focus returns to the notice that now stands in the
  // same place, if there is one.
  QWidget* focused = promotions_ && promotions_->isAncestorOf(focusWidget()) ? focusWidget() : nullptr;
  const QString focused_id = focused ? focused->objectName() : QString();
  // A deleted widget leaves layout_ by itself. The pointer is cleared because the return below can
  // leave the page without a section.
  delete promotions_;
  promotions_ = nullptr;
  if (banners.empty() && links.empty()) return;
  const auto& kit = shared::kit_style();
  auto* section = new QWidget;
  ui::set_element_id(section, "start-promotions");
  auto* groups = new QVBoxLayout(section);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(kit.px(0.75));
  if (!banners.empty()) {
    auto* grid = new QGridLayout;
    grid->setSpacing(kit.px(0.75));
    for (std::size_t i = 0; i < banners.size(); ++i) {
      auto* banner = new PromotionLink("promotion-banner", i, banners[i].alt, banners[i].url, section);
      banner->set_banner(banners[i].image);
      // Two to a row: the fourth banner, i = 3, goes to row 1, column 1.
      grid->addWidget(banner, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, 1);
    groups->addLayout(grid);
  }
  if (!links.empty()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kit.px(1));
    grid->setVerticalSpacing(kit.px(0.5));
    for (std::size_t i = 0; i < links.size(); ++i) {
      const auto& link = links[i];
      auto* item = new PromotionLink("promotion-link", i, link.text, link.url, section);
      // The dark colour is used only in the dark theme and when the link has a valid one;
      // otherwise link.color stands. The choice is fixed in the item, so a change of theme needs
      // the section made again, which is why stale() looks at dark_.
      item->set_link(link.icon, kit.dark && link.color_dark.isValid() ? link.color_dark : link.color);
      grid->addWidget(item, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, 1);
    groups->addLayout(grid);
  }
  promotions_ = page_column(section, this);
  layout_->addWidget(promotions_);
  if (!focused_id.isEmpty())
    if (auto* again = promotions_->findChild<QWidget*>(focused_id)) again->setFocus(Qt::OtherFocusReason);
}

void StartPage::refresh_later() {
  if (refresh_queued_) return;
  refresh_queued_ = true;
  // The rebuild deletes child widgets, so it waits until the event that asked for it is done. With
  // the page as context, the call is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work, so that a change arriving during the rebuild can queue another
    // check.
    refresh_queued_ = false;
    // An event may have changed nothing the page depends on, or the change may have been undone by
    // now.
    if (!stale()) return;
    // The rows and the notices are made again, in the kit's sizes of now.
    if (rem_ != shared::kit_style().rem) apply_kit_sizes();
    retranslate();
  });
}

void StartPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
    refresh_later();
  QWidget::changeEvent(event);
}

// This paint still shows the old texts; the queued rebuild brings the new ones.
void StartPage::paintEvent(QPaintEvent* event) {
  // A change of language repaints the window without telling its widgets.
  if (stale()) refresh_later();
  QWidget::paintEvent(event);
}

}  // namespace korvane::workspace
