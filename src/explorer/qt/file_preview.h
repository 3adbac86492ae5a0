#pragma once

// The preview dialog of one file, shown over the explorer's window with what was read
// when it opened: a picture (ImagePreview) or a Markdown text under its summary line.
// The footer offers "Download…" and "Edit" when the caller gives them, and "Close".
// Markdown comes from another machine: raw HTML stays text, no resource (picture,
// style) is ever loaded, and a link opens only for http(s), after the user confirmed it.

#include <QByteArray>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

#include "explorer/formats.h"

namespace korvane::shared {
class Dialog;
}

namespace korvane::explorer::qt {

class ImagePreview;

// The footer's actions; an empty one shows no button. Each runs after the dialog closed.
struct PreviewActions {
  std::function<void()> download;
  std::function<void()> edit;
  // The size is written as the listing writes it.
  FileSizeFormat size_format = FileSizeFormat::Kilobytes;
};

// Formatted Markdown (GitHub's dialect) that loads nothing and asks before a link opens.
class MarkdownView : public QTextBrowser {
 public:
  using LinkOpener = std::function<void(const QUrl&)>;

  explicit MarkdownView(const QString& markdown, QWidget* parent = nullptr);
  // Where a confirmed link goes; the desktop's browser unless replaced.
  void set_link_opener(LinkOpener opener) { opener_ = std::move(opener); }
  QVariant loadResource(int type, const QUrl& name) override;
  // A click or Enter on a link: an anchor in the text scrolls there, an http(s) link is
  // offered in a confirmation naming it, anything else is left alone.
  void follow_link(const QUrl& url);

 private:
  LinkOpener opener_;
};

// Whether a link of a previewed text may be opened at all.
bool opens_in_browser(const QUrl& url);

// The dialogs open at once, modal over `window`, and delete themselves when closed.
shared::Dialog* open_image_preview(const std::string& name, std::uint64_t size, QByteArray bytes, QByteArray format,
                                   PreviewActions actions, QWidget* window);
shared::Dialog* open_markdown_preview(const std::string& name, std::uint64_t size, const QString& text,
                                      PreviewActions actions, QWidget* window);

}  // namespace korvane::explorer::qt
