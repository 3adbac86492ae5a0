#include "workspace/chrome/start_page.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/promotion_items.h"

namespace korvane::workspace {

StartPage::StartPage(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "start-page");
  setAttribute(Qt::WA_StyledBackground);
  // It lies over the dock, whose empty group still carries the broadcast control.
  setAutoFillBackground(true);
  column_ = new QVBoxLayout(this);
  column_->addStretch(1);
  auto* heading = shared::plain_label(QStringLiteral("Korvane"), this);
  ui::set_element_id(heading, "start-page-title");
  shared::set_text_size(heading, "title");
  heading->setAlignment(Qt::AlignCenter);
  column_->addWidget(heading);
  auto* actions = new QWidget(this);
  auto* row = new QHBoxLayout(actions);
  row->addStretch(1);
  auto add = [&](std::string_view id, const char* key, const char* icon, app::ActionId action) {
    auto* button = new shared::Button(id, i18n::localize(key), shared::ButtonVariant::Outline, actions);
    button->set_icon(icon);
    button->on_click([button, action] { ui::dispatch_action(button, ui::ActionValue(app::make_action(action))); });
    row->addWidget(button);
  };
  add("start-local-terminal", "workspace.title_bar.local_terminal", "icons/terminal.svg",
      app::ActionId::NewLocalTerminal);
  add("start-quick-connect", "workspace.title_bar.quick_connect", "icons/search.svg", app::ActionId::QuickConnect);
  row->addStretch(1);
  column_->addWidget(actions);
  column_->addStretch(1);
}

void StartPage::set_recent_hosts(QWidget* view) {
  if (recent_) {
    column_->removeWidget(recent_);
    delete recent_;
  }
  recent_ = view;
  if (view) column_->insertWidget(column_->count() - 1, view);
}

void StartPage::set_promotions(const std::vector<BannerItem>& banners, const std::vector<LinkItem>& links) {
  delete promotions_;
  promotions_ = nullptr;
  if (banners.empty() && links.empty()) return;
  promotions_ = new QWidget(this);
  ui::set_element_id(promotions_, "start-page-promotions");
  auto* list = new QVBoxLayout(promotions_);
  for (std::size_t i = 0; i < banners.size(); ++i) {
    const auto& banner = banners[i];
    auto* image = new QLabel(promotions_);
    ui::set_element_id(image, "promotion-banner-" + std::to_string(i));
    image->setPixmap(
        QPixmap::fromImage(banner.image.scaledToWidth(std::min(480, banner.image.width()), Qt::SmoothTransformation)));
    image->setAccessibleName(banner.alt);
    image->setToolTip(banner.alt.toHtmlEscaped());
    image->setCursor(Qt::PointingHandCursor);
    image->setAlignment(Qt::AlignCenter);
    const QString url = banner.url;
    auto* open = new shared::Button("promotion-banner-open-" + std::to_string(i), banner.alt,
                                    shared::ButtonVariant::Ghost, promotions_);
    open->on_click([url] { open_promotion_url(url); });
    list->addWidget(image);
    list->addWidget(open, 0, Qt::AlignHCenter);
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    const auto& link = links[i];
    auto* button =
        new shared::Button("promotion-link-" + std::to_string(i), link.text, shared::ButtonVariant::Ghost, promotions_);
    if (!link.icon.empty()) button->set_icon(link.icon);
    const QString url = link.url;
    button->on_click([url] { open_promotion_url(url); });
    list->addWidget(button, 0, Qt::AlignHCenter);
  }
  column_->insertWidget(column_->count() - 1, promotions_);
}

}  // namespace korvane::workspace
