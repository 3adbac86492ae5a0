/*
 * Brings app-wide settings values to the explorer's views. follow_app_values applies what is
 * already published to a pane, then observes later changes until the pane is destroyed. The
 * published_ functions read the present value on request and fall back to a default when there is
 * no context or no value.
 */
#include "explorer/qt/pane_settings.h"

#include <QObject>
#include <QPointer>

#include "explorer/qt/file_pane.h"
#include "settings/app_values.h"

namespace korvane::explorer::qt {

namespace {

app::FileSizeFormat size_format(settings::FileSizeFormat format) {
  switch (format) {
    case settings::FileSizeFormat::Bytes: return app::FileSizeFormat::Bytes;
    case settings::FileSizeFormat::Kilobytes: return app::FileSizeFormat::Kilobytes;
    case settings::FileSizeFormat::Short: break;
  }
  return app::FileSizeFormat::Short;
}

FileIconStyle icon_style(settings::FileIconStyle style) {
  return style == settings::FileIconStyle::Monochrome ? FileIconStyle::Monochrome : FileIconStyle::Color;
}

}  // namespace

FileSizeFormat published_size_format(const settings::AppContext* context) {
  // The conditional yields a temporary optional, which the reference keeps alive to the end of the
  // function.
  const auto& published = context ? context->file_size_format.get() : std::nullopt;
  if (!published) return FileSizeFormat::Kilobytes;
  switch (*published) {
    case settings::FileSizeFormat::Bytes: return FileSizeFormat::Bytes;
    case settings::FileSizeFormat::Kilobytes: return FileSizeFormat::Kilobytes;
    case settings::FileSizeFormat::Short: break;
  }
  return FileSizeFormat::Short;
}

FileIconStyle published_icon_style(const settings::AppContext* context) {
  const auto& published = context ? context->file_icon_style.get() : std::nullopt;
  return published ? icon_style(*published) : FileIconStyle::Color;
}

void follow_app_values(FilePane& pane, settings::AppContext& context) {
  const bool remote = pane.remote();
  // The side is captured by value, so the observer below can use this without asking the pane.
  const auto hidden = [remote](const settings::ShowHiddenFiles& s) { return remote ? s.remote : s.local; };
  if (const auto& v = context.show_hidden_files.get()) pane.set_show_hidden(hidden(*v));
  if (const auto& v = context.file_size_format.get()) pane.set_size_format(size_format(*v));
  if (const auto& v = context.file_icon_style.get()) pane.set_icon_style(icon_style(*v));
  // An editor with an empty command counts as not set.
  const auto editor_set = [](const settings::ExternalEditor& e) { return e.command && !e.command->empty(); };
  if (const auto& v = context.external_editor.get()) pane.set_external_editor_set(editor_set(*v));

  // The observers hold a guarded pointer, so a change that arrives after the pane is gone does
  // nothing.
  QPointer<FilePane> guard(&pane);
  const auto a = context.show_hidden_files.observe([guard, hidden](const settings::ShowHiddenFiles& s) {
    if (guard) guard->set_show_hidden(hidden(s));
  });
  const auto b = context.file_size_format.observe([guard](settings::FileSizeFormat f) {
    if (guard) guard->set_size_format(size_format(f));
  });
  const auto c = context.file_icon_style.observe([guard](settings::FileIconStyle s) {
    if (guard) guard->set_icon_style(icon_style(s));
  });
  const auto d = context.external_editor.observe([guard, editor_set](const settings::ExternalEditor& e) {
    if (guard) guard->set_external_editor_set(editor_set(e));
  });
  // The signal comes from the QObject destructor, when the FilePane part no longer exists, so this
  // uses only the context and the ids. The context is held by reference and must outlive the pane.
  QObject::connect(&pane, &QObject::destroyed, [&context, a, b, c, d] {
    context.show_hidden_files.unobserve(a);
    context.file_size_format.unobserve(b);
    context.file_icon_style.unobserve(c);
    context.external_editor.unobserve(d);
  });
}

}  // namespace korvane::explorer::qt
