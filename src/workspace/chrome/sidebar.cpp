/*
 * Keeps one panel per page in a stacked layout, with the page's enum value as the index into the
 * stack, panels_ and makers_ alike. A slot starts with an empty state and gets its real panel
 * either straight from set_page_panel or from a stored maker, which page_panel runs once and hands
 * on to set_page_panel.
 */
#include "workspace/chrome/sidebar.h"

#include <QApplication>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

#include "i18n/i18n.h"
#include "shared/empty_state.h"
#include "ui/element_id.h"

namespace korvane::workspace {
namespace {

QWidget* placeholder(SidebarPage page, QWidget* parent) {
  switch (page) {
    case SidebarPage::Hosts:
      return new shared::EmptyState("sidebar-hosts-empty", "icons/server.svg",
                                    i18n::localize("workspace.title_bar.hosts"), QString(), parent);
    case SidebarPage::Forwards:
      return new shared::EmptyState("sidebar-forwards-empty", "icons/arrow-left-right.svg",
                                    i18n::localize("workspace.title_bar.forwards"), QString(), parent);
    case SidebarPage::Credentials:
      return new shared::EmptyState("sidebar-credentials-empty", "icons/key-round.svg",
                                    i18n::localize("workspace.title_bar.credentials"), QString(), parent);
  }
  return new QWidget(parent);
}

}  // namespace

Sidebar::Sidebar(SidebarPage page, QWidget* parent) : QWidget(parent), page_(page) {
  ui::set_element_id(this, "workspace-sidebar");
  setAttribute(Qt::WA_StyledBackground);
  setMinimumWidth(0);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  holder_ = new QWidget(this);
  stack_ = new QStackedLayout(holder_);
  column->addWidget(holder_, 1);
  for (int i = 0; i < 3; ++i) {
    panels_[i] = placeholder(SidebarPage(i), holder_);
    stack_->addWidget(panels_[i]);
  }
  stack_->setCurrentIndex(static_cast<int>(page_));
}

void Sidebar::set_page_panel(SidebarPage page, QWidget* panel) {
  const int i = static_cast<int>(page);
  // A maker still waiting is dropped, or a later page_panel would put its panel over this one.
  makers_[i] = nullptr;
  QWidget* old = panels_[i];
  stack_->insertWidget(i, panel);
  // With both in the stack the old panel sits at i + 1: for Forwards the order is hosts, new, old,
  // credentials. Taking it out puts the later pages back on their own index.
  stack_->removeWidget(old);
  delete old;
  panels_[i] = panel;
  stack_->setCurrentIndex(static_cast<int>(page_));
}

void Sidebar::set_page_maker(SidebarPage page, PanelMaker make) {
  makers_[static_cast<int>(page)] = std::move(make);
  if (page == page_) (void)page_panel(page);
}

QWidget* Sidebar::page_panel(SidebarPage page) {
  const int i = static_cast<int>(page);
  // The maker leaves its slot before it runs, so a call back into page_panel from inside it does
  // not run it again.
  if (PanelMaker make = std::exchange(makers_[i], nullptr)) set_page_panel(page, make(holder_));
  return panels_[i];
}

void Sidebar::show_page(SidebarPage page) {
  // Set before the panel is made, since set_page_panel ends by showing page_.
  page_ = page;
  QWidget* panel = page_panel(page);
  stack_->setCurrentIndex(static_cast<int>(page));
  if (panel->focusProxy() || panel->focusPolicy() != Qt::NoFocus)
    panel->setFocus();
  else if (QWidget* next = panel->nextInFocusChain(); next && panel->isAncestorOf(next))
    next->setFocus();
}

bool Sidebar::holds_focus() const {
  QWidget* focused = QApplication::focusWidget();
  return focused && (focused == this || isAncestorOf(focused));
}

}  // namespace korvane::workspace
