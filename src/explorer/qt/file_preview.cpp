#include "explorer/qt/file_preview.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include "explorer/formats.h"
#include "explorer/qt/image_preview.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

bool opens_in_browser(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

namespace {

// The document's own loader would read local files and data: URLs when the view's gives
// nothing; this one never loads anything.
class InertDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The reading of a table leaves its header cells out of their column's alignment: each
// takes its column's, and the weight of a header, the first one included.
void align_table_headers(QTextDocument& document) {
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || table->rows() < 1) continue;
    for (int column = 0; column < table->columns(); ++column) {
      const QTextTableCell head = table->cellAt(0, column);
      QTextCursor cursor = head.firstCursorPosition();
      cursor.setPosition(head.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      QTextCharFormat weight;
      weight.setFontWeight(QFont::Bold);
      cursor.mergeCharFormat(weight);
      if (table->rows() < 2) continue;
      QTextBlockFormat place;
      place.setAlignment(table->cellAt(1, column).firstCursorPosition().blockFormat().alignment());
      cursor.mergeBlockFormat(place);
    }
  }
}

}  // namespace

MarkdownView::MarkdownView(const QString& markdown, QWidget* parent) : QTextBrowser(parent) {
  ui::set_element_id(this, "preview-markdown-text");
  setDocument(new InertDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // The text sits on its area's muted block, as other text blocks of the kit do.
  setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
  viewport()->setAutoFillBackground(false);
  document()->setMarkdown(
      markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
  align_table_headers(*document());
  opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow_link(url); });
}

QVariant MarkdownView::loadResource(int, const QUrl&) {
  return {};
}

void MarkdownView::follow_link(const QUrl& url) {
  if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) return scrollToAnchor(url.fragment());
  if (!opens_in_browser(url)) return;
  const QString shown = QString::fromUtf8(url.toEncoded());
  auto* ask = new shared::Dialog("preview-link", i18n::localize("explorer.preview.link_title"), window());
  ask->setAttribute(Qt::WA_DeleteOnClose);
  ask->set_description(shown);
  ask->set_footer(shared::build_dialog_footer("preview-link-open", i18n::localize("explorer.preview.link_open")));
  QPointer<MarkdownView> self(this);
  ask->on_confirm([self, url] {
    if (self) self->opener_(url);
    return true;
  });
  ask->open();
}

namespace {

// The window's viewport: the dialog takes 80 % of its width, the content 70 % of its height.
QSize window_size(QWidget* window) {
  return window ? window->window()->size() : QSize(1200, 800);
}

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
    button->on_click([guard, run = std::move(run)] {
      if (guard) guard->cancel();
      run();
    });
  };
  add("preview-download", "explorer.file.download", std::move(actions.download));
  add("preview-edit", "explorer.command.edit", std::move(actions.edit));
  dialog->set_footer(footer);
  const QSize area = window_size(window);
  dialog->resize(int(area.width() * 0.8), dialog->sizeHint().height());
  return dialog;
}

}  // namespace

shared::Dialog* open_image_preview(const std::string& name, std::uint64_t size, QByteArray bytes, QByteArray format,
                                   PreviewActions actions, QWidget* window) {
  auto* preview = new ImagePreview(name, size);
  preview->set_size_format(actions.size_format);
  preview->set_frame_height(int(window_size(window).height() * 0.7));
  preview->decode_preview_image(std::move(bytes), std::move(format));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(preview);
  auto* dialog = open_preview(name, content, std::move(actions), window);
  dialog->open();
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
  inside->addWidget(new MarkdownView(text));
  area->setFixedHeight(std::max(int(window_size(window).height() * 0.7), 160));
  column->addWidget(info);
  column->addWidget(area, 1);
  auto* dialog = open_preview(name, content, std::move(actions), window);
  dialog->open();
  return dialog;
}

}  // namespace korvane::explorer::qt
