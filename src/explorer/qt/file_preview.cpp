/*
 * Builds the preview dialogs for pictures and Markdown. Each open function assembles its content
 * widget, hands it with the footer actions to the shared open_preview helper, then opens the
 * dialog it gets back. Heights and widths are taken from the explorer window's size at that
 * moment, so a later resize of that window does not change them. Links clicked in Markdown take a
 * separate path through a confirmation dialog before an opener runs.
 */
#include "explorer/qt/file_preview.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "explorer/formats.h"
#include "explorer/qt/image_preview.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/markdown_view.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

shared::MarkdownView* new_preview_markdown(const QString& text, std::function<void(const QUrl&)> opener,
                                           QWidget* parent) {
  auto* view = new shared::MarkdownView(text, parent);
  ui::set_element_id(view, "preview-markdown-text");
  // Filled in before the move into the handler below, so the handler never holds an empty
  // function.
  if (!opener) opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  QPointer<shared::MarkdownView> self(view);
  view->set_link_handler([self, opener = std::move(opener)](const QUrl& url) {
    // The click is dropped without a message when the view is gone or the scheme is refused.
    if (!self || !shared::opens_in_browser(url)) return;
    // window() is looked up at click time: the view may be created without a parent and placed in
    // a dialog later, and the question must belong to that dialog.
    auto* ask = new shared::Dialog("preview-link", i18n::localize("explorer.preview.link_title"), self->window());
    ask->setAttribute(Qt::WA_DeleteOnClose);
    // The encoded form shows what is really addressed: an international host appears in Punycode
    // and other non-ASCII characters as percent escapes.
    ask->set_description(QString::fromUtf8(url.toEncoded()));
    ask->set_footer(shared::build_dialog_footer("preview-link-open", i18n::localize("explorer.preview.link_open")));
    // Copies of both are captured, since `url` is only a reference during the click while the
    // answer comes later.
    ask->on_confirm([opener, url] {
      opener(url);
      return true;
    });
    ask->open();
  });
  return view;
}

namespace {

// The window's viewport: the dialog takes 80 % of its width, the content 70 % of its height.
QSize window_size(QWidget* window) {
  // Without a window the fallback gives a dialog 960 wide and content 560 high.
  return window ? window->window()->size() : QSize(1200, 800);
}

// Returns the dialog still unopened; the caller opens it.
shared::Dialog* open_preview(const std::string& name, QWidget* content, PreviewActions actions, QWidget* window) {
  auto* dialog = new shared::Dialog("file-preview-dialog", QString::fromStdString(name), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  ui::set_element_id(content, "file-preview");
  dialog->set_content(content);
  auto* footer = shared::build_dialog_footer("preview-close", i18n::localize("common.close"));
  footer->cancel_button()->hide();
  const auto add = [&](std::string_view id, const char* key, std::function<void()> run) {
    if (!run) return;
    auto* button = new shared::Button(id, i18n::localize(key), shared::ButtonVariant::Outline, footer);
    footer->add_button(button);
    QPointer<shared::Dialog> guard(dialog);
    // The dialog is closed before the action starts, so a window the action opens does not end up
    // beneath a modal preview. The action still runs if the dialog is already gone.
    button->on_click([guard, run = std::move(run)] {
      if (guard) guard->cancel();
      run();
    });
  };
  add("preview-download", "explorer.file.download", std::move(actions.download));
  add("preview-edit", "explorer.command.edit", std::move(actions.edit));
  dialog->set_footer(footer);
  const QSize area = window_size(window);
  // Comes after content and footer are set, because the height is taken from the size hint that
  // they determine.
  dialog->resize(int(area.width() * 0.8), dialog->sizeHint().height());
  return dialog;
}

}  // namespace

shared::Dialog* open_image_preview(const std::string& name, std::uint64_t size, QByteArray bytes, QByteArray format,
                                   PreviewActions actions, QWidget* window) {
  auto* preview = new ImagePreview(name, size);
  // Read here because `actions` is moved into open_preview further down.
  preview->set_size_format(actions.size_format);
  preview->set_frame_height(int(window_size(window).height() * 0.7));
  preview->decode_preview_image(std::move(bytes), std::move(format));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(preview);
  auto* dialog = open_preview(name, content, std::move(actions), window);
  dialog->open();
  // Follows open(), so the picture ends up with the keyboard focus whatever the dialog focused
  // when it was shown.
  preview->setFocus(Qt::OtherFocusReason);
  return dialog;
}

shared::Dialog* open_markdown_preview(const std::string& name, std::uint64_t size, const QString& text,
                                      PreviewActions actions, QWidget* window) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  auto* info =
      new QLabel(QStringLiteral("Markdown · ") + QString::fromStdString(format_size_detail(actions.size_format, size)));
  ui::set_element_id(info, "preview-info");
  info->setTextFormat(Qt::PlainText);
  shared::set_text_size(info, "small");
  shared::set_tone(info, "muted");
  auto* area = new QFrame;
  ui::set_element_id(area, "preview-markdown");
  shared::set_block(area, "text-block");
  auto* inside = new QVBoxLayout(area);
  inside->setContentsMargins(shared::kit_style().px(0.75), shared::kit_style().px(0.5), shared::kit_style().px(0.25),
                             shared::kit_style().px(0.5));
  inside->addWidget(new_preview_markdown(text));
  // The floor of 160 keeps text readable over a small window: a height of 800 gives 560, a height
  // of 200 would give 140 and is raised to 160.
  area->setFixedHeight(std::max(int(window_size(window).height() * 0.7), 160));
  column->addWidget(info);
  column->addWidget(area, 1);
  auto* dialog = open_preview(name, content, std::move(actions), window);
  dialog->open();
  return dialog;
}

}  // namespace korvane::explorer::qt
