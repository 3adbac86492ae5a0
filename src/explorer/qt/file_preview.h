#pragma once

// The preview dialog of one file, shown over the explorer's window with what was read
// when it opened: a picture (ImagePreview) or a Markdown text under its summary line.
// The footer offers "Download…" and "Edit" when the caller gives them, and "Close".
// Markdown comes from another machine: raw HTML stays text, no resource (picture,
// style) is ever loaded, and a link opens only for http(s), after the user confirmed it.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

#include "explorer/formats.h"

class QWidget;

namespace korvane::shared {
class Dialog;
class MarkdownView;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class ImagePreview;

// The footer's actions; an empty one shows no button. Each runs after the dialog closed.
struct PreviewActions {
  std::function<void()> download;
  std::function<void()> edit;
  // The size is written as the listing writes it.
  FileSizeFormat size_format = FileSizeFormat::Kilobytes;
};

// The previewed Markdown: a link opens through `opener` (the desktop's browser when
// empty), only for http(s) and after the user confirmed it in a dialog naming it.
shared::MarkdownView* new_preview_markdown(const QString& text, std::function<void(const QUrl&)> opener = {},
                                           QWidget* parent = nullptr);

// The dialogs open at once, modal over `window`, and delete themselves when closed.
shared::Dialog* open_image_preview(const std::string& name, std::uint64_t size, QByteArray bytes, QByteArray format,
                                   PreviewActions actions, QWidget* window);
shared::Dialog* open_markdown_preview(const std::string& name, std::uint64_t size, const QString& text,
                                      PreviewActions actions, QWidget* window);

}  // namespace korvane::explorer::qt
