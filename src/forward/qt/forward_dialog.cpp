/*
 * Builds the dialog that creates or edits a forward. ForwardForm holds the inputs, the chosen kind
 * and the saving; ForwardFormView lays those inputs out and, on each change the form reports,
 * refreshes the labels, the explanation, the diagram and the notes from it. On confirming, save
 * turns the inputs into a draft, has it validated and hands it to the store, and a refusal becomes
 * a notification. open_forward_dialog joins the two, keeps the form alive through the confirm
 * callback and grows the dialog to fit its wrapped text.
 */
#include "forward/qt/forward_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/unicode.h"
#include "forward/form_texts.h"
#include "forward/qt/diagram.h"
#include "forward/rows.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "i18n/lookup.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "shared/radio_cards.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::forward {
namespace {

using hosts::ForwardKind;

// The order of the cards. A card's index is turned into a kind through this array, but a kind into
// an index by a cast of the enum, so the array must list the kinds in the order of their enum
// values.
constexpr ForwardKind kKinds[] = {ForwardKind::Local, ForwardKind::Remote, ForwardKind::Dynamic};

std::string trimmed(const QString& text) {
  // Copied into a string within this statement, because the text from toStdString is a temporary
  // that ends with it.
  return std::string(base::trim_unicode_white(text.toStdString()));
}

// Some members are shown as they stand (the flag and the port placeholders), while the purpose,
// the labels and target_placeholder are translation keys that must go through localize.
struct KindTexts {
  const char* element_id;
  const char* flag;
  const char* icon;
  const char* purpose;
  const char* bind_label;
  const char* target_label;  // none for a dynamic forward
  const char* bind_port_placeholder;
  const char* target_port_placeholder;
  const char* target_placeholder;
};

// The returned reference stays valid for the whole run, since the texts are static.
const KindTexts& texts_of(ForwardKind kind) {
  static const KindTexts local{"local",
                               "-L",
                               "icons/arrow-right-to-line.svg",
                               "forward.purpose.local",
                               "forward.dialog.bind_local",
                               "forward.dialog.target_from_server",
                               "8080",
                               "3306",
                               "forward.dialog.target_placeholder"};
  static const KindTexts remote{"remote",
                                "-R",
                                "icons/arrow-left-to-line.svg",
                                "forward.purpose.remote",
                                "forward.dialog.bind_server",
                                "forward.dialog.target_from_local",
                                "9000",
                                "3000",
                                "forward.dialog.target_placeholder_remote"};
  // target_label is null here, so callers must test it before use. The target placeholders are
  // still filled in, because place_placeholders sets them for every kind, even while the fields
  // are hidden.
  static const KindTexts dynamic{"dynamic",
                                 "-D",
                                 "icons/globe.svg",
                                 "forward.purpose.dynamic",
                                 "forward.dialog.bind_socks",
                                 nullptr,
                                 "1080",
                                 "3306",
                                 "forward.dialog.target_placeholder"};
  switch (kind) {
    case ForwardKind::Remote: return remote;
    case ForwardKind::Dynamic: return dynamic;
    case ForwardKind::Local: break;
  }
  return local;
}

// The explanation's box: the muted background with the theme's corners.
class MutedBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& style = shared::kit_style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.color("muted.background", palette().color(QPalette::AlternateBase)));
    painter.drawRoundedRect(QRectF(rect()), style.radius, style.radius);
  }
};

// Runs `fit` after each pass of the watched widget's layout.
class FitAfterLayout : public QObject {
 public:
  // The dialog is the parent, so the filter lives as long as the dialog.
  FitAfterLayout(std::function<void()> fit, QWidget* dialog) : QObject(dialog), fit_(std::move(fit)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter sees the event before the widget does, so the fit waits for the event loop, by
    // which time the layout has handled the request. With `this` as context the call is dropped if
    // the filter is gone by then.
    if (event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, fit_);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> fit_;
};

QLabel* small_label(const QString& text, std::string_view size, bool muted, QWidget* parent) {
  auto* label = shared::plain_label(text, parent);
  // Wrapping makes the height depend on the width, which is why the dialog has to be fitted after
  // each layout.
  label->setWordWrap(true);
  shared::set_text_size(label, size);
  if (muted) shared::set_tone(label, "muted");
  return label;
}

class ForwardFormView : public QWidget {
 public:
  // The view does not own `form` and keeps a bare pointer to it, also in its callbacks, so the
  // form must live as long as they can run.
  ForwardFormView(ForwardForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    ui::set_element_id(this, "forward-form");
    const auto& style = shared::kit_style();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.px(1));

    cards_ = new shared::RadioCardGroup("forward-kind", this);
    for (int i = 0; i < 3; ++i) {
      const KindTexts& t = texts_of(kKinds[i]);
      const QString label = i18n::localize(
          "forward.dialog.kind_card", {{"kind", forward_kind_label(kKinds[i])}, {"flag", std::string_view(t.flag)}});
      auto* card = cards_->add_card(t.element_id, label);
      auto* content = new QWidget;
      auto* row = new QHBoxLayout(content);
      row->setContentsMargins(-style.px(1.375), 0, 0, 0);
      row->setSpacing(style.px(0.25));
      // Aligned to the top, so that the icon stays beside the first line when the purpose wraps.
      row->addWidget(new shared::IconView(t.icon, "muted.foreground"), 0, Qt::AlignTop);
      auto* purpose = small_label(i18n::localize(t.purpose), "xsmall", true, content);
      ui::set_element_id(purpose, "forward-purpose-" + std::to_string(i));
      row->addWidget(purpose, 1);
      card->set_content(content);
    }
    // Selected before the callback is set, so this first choice does not come back to the form as
    // a change.
    cards_->set_selected(static_cast<int>(form->kind()));
    cards_->on_change([form](int index) { form->select_kind(index); });
    column->addWidget(cards_);

    auto* explain = new MutedBox(this);
    auto* explain_column = new QVBoxLayout(explain);
    const int pad = style.px(0.75);
    explain_column->setContentsMargins(pad, pad, pad, pad);
    explain_column->setSpacing(style.px(0.75));
    diagram_ = new ForwardDiagram(explain);
    explain_column->addWidget(diagram_);
    auto* sentences = new QVBoxLayout;
    sentences->setSpacing(style.px(0.25));
    explanation_ = small_label({}, "small", false, explain);
    ui::set_element_id(explanation_, "forward-explanation");
    sentences->addWidget(explanation_);
    typical_use_ = small_label({}, "xsmall", true, explain);
    ui::set_element_id(typical_use_, "forward-typical-use");
    sentences->addWidget(typical_use_);
    explain_column->addLayout(sentences);
    column->addWidget(explain);

    // Four columns: the name and the host each fill a row, and an address of 3 shares its row with
    // a port of 1.
    auto* grid = new shared::FormGrid(4, this);
    grid_ = grid;
    grid->add_field(i18n::localize("forward.dialog.name"), form->name_input(), 4);
    grid->add_field(i18n::localize("forward.dialog.host"), form->host_select(), 4)->set_required(true);
    // Has no label yet, because the wording depends on the kind; refresh fills it in, as it does
    // for the target field.
    bind_field_ = grid->add_field({}, form->bind_host_input(), 3);
    bind_field_->set_required(true);
    grid->add_field(i18n::localize("forward.dialog.port"), form->bind_port_input(), 1)->set_required(true);
    target_field_ = grid->add_field({}, form->target_host_input(), 3);
    target_field_->set_required(true);
    target_port_field_ = grid->add_field(i18n::localize("forward.dialog.port"), form->target_port_input(), 1);
    target_port_field_->set_required(true);
    column->addWidget(grid);

    auto_start_ = new shared::Checkbox("forward-auto-start", i18n::localize("forward.dialog.auto_start"), this);
    auto_start_->setChecked(form->auto_start());
    auto_start_->on_toggle([form](bool on) { form->set_auto_start(on); });
    column->addWidget(auto_start_);

    notes_ = new QWidget(this);
    ui::set_element_id(notes_, "forward-notes");
    notes_column_ = new QVBoxLayout(notes_);
    notes_column_->setContentsMargins(0, 0, 0, 0);
    notes_column_->setSpacing(style.px(0.25));
    column->addWidget(notes_);
    // Takes up spare height at the bottom, so that the fields above are not spread apart.
    column->addStretch(1);

    // The form made its inputs before the cards: the keys go top to bottom all the same.
    QWidget* order[] = {cards_->card(0),           cards_->card(1),
                        cards_->card(2),           form->name_input(),
                        form->host_select(),       form->bind_host_input(),
                        form->bind_port_input(),   form->target_host_input(),
                        form->target_port_input(), auto_start_};
    // Each call places one widget after another, so the pairs must be chained from first to last:
    // 0 and 1, then 1 and 2, and so on.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    form->on_changed([this] { refresh(); });
    // The first call fills in the labels and texts left empty above and hides what the starting
    // kind does not use.
    refresh();
  }

 private:
  // Derives everything shown from the form's present state, so it can run after any change without
  // knowing which one it was. Setting the card again causes no loop, because select_kind ignores
  // the kind it already has.
  void refresh() {
    const ForwardForm& f = *form_;
    const KindTexts& t = texts_of(f.kind());
    cards_->set_selected(static_cast<int>(f.kind()));
    const bool dynamic = f.kind() == ForwardKind::Dynamic;
    bind_field_->set_label(i18n::localize(t.bind_label));
    // A dynamic forward leaves the old label in place; its field is hidden below.
    if (t.target_label) target_field_->set_label(i18n::localize(t.target_label));
    // True when the field's state is the opposite of the wanted one: for a dynamic forward with
    // the field still showing, both sides are true and it gets hidden. isVisibleTo is used because
    // isVisible is false for everything until the dialog shows. shown_once_ forces the first pass,
    // so that the grid is laid out at least once.
    if (target_field_->isVisibleTo(this) == dynamic || !shown_once_) {
      target_field_->setVisible(!dynamic);
      target_port_field_->setVisible(!dynamic);
      grid_->relayout();
      shown_once_ = true;
    }
    const std::string bind =
        input_endpoint_text(f.bind_host_input()->text().toStdString(), f.bind_port_input()->text().toStdString());
    const std::string target =
        input_endpoint_text(f.target_host_input()->text().toStdString(), f.target_port_input()->text().toStdString());
    explanation_->setText(QString::fromUtf8(explanation_text(f.kind(), bind, target)));
    explanation_->setAccessibleName(explanation_->text());
    typical_use_->setText(QString::fromUtf8(typical_use_text(f.kind())));
    diagram_->set_values(QString::fromUtf8(bind), QString::fromUtf8(target), f.kind_changes(), f.kind());
    show_notes(forward_notes(f.kind(), f.bind_host_input()->text().toStdString(),
                             shared::parse_port(f.bind_port_input()->text().toStdString()), f.running()));
  }

  void show_notes(const std::vector<std::string>& notes) {
    // Rebuilding the labels on each keystroke would be needless work, so equal notes return early.
    // The visibility test matters on the first call: no notes equal the empty shown_notes_, but
    // the widget is not hidden yet, so the call must go on to hide it.
    if (notes == shown_notes_ && notes_->isVisibleTo(this) == !notes.empty()) return;
    shown_notes_ = notes;
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    // It returns null once the column is empty, which ends the loop.
    while (auto* item = notes_column_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const auto& note : notes)
      notes_column_->addWidget(small_label(QString::fromUtf8(note), "small", true, notes_));
    notes_->setAccessibleName(QString::fromUtf8(i18n::join_with_spaces(notes).value_or("")));
    notes_->setVisible(!notes.empty());
  }

  ForwardForm* form_;
  shared::RadioCardGroup* cards_;
  ForwardDiagram* diagram_;
  QLabel* explanation_;
  QLabel* typical_use_;
  shared::FormGrid* grid_;
  shared::FormField* bind_field_;
  shared::FormField* target_field_;
  shared::FormField* target_port_field_;
  shared::Checkbox* auto_start_;
  QWidget* notes_;
  QVBoxLayout* notes_column_;
  std::vector<std::string> shown_notes_;
  bool shown_once_ = false;
};

}  // namespace

// The inputs are children of `owner`, while `window` is where refusals are shown. For an edit the
// stored forward is first turned into a draft; if the id is not found, the fields start as they do
// for a new forward.
ForwardForm::ForwardForm(std::optional<hosts::Id> editing, bool running, std::shared_ptr<host::HostStore> store,
                         QWidget* window, QWidget* owner)
    : editing_(editing), store_(std::move(store)), window_(window), running_(running) {
  const auto& data = store_->data();
  std::optional<hosts::ForwardDraft> draft;
  if (editing_)
    for (const auto& f : data.forwards)
      if (f.id == *editing_) draft = hosts::forward_input(f);
  std::vector<QString> options;
  std::optional<int> chosen;
  for (const auto& host : data.hosts) {
    if (!host.is_ssh()) continue;
    // The index is taken before the push, so it is the place this host is about to get. host_ids_
    // and `options` grow together and skip hosts that are not SSH: of an SSH host, another kind
    // and a second SSH host, the last has index 1 in both.
    if (draft && draft->host_id == host.id) chosen = static_cast<int>(host_ids_.size());
    host_ids_.push_back(host.id);
    options.push_back(i18n::localize("forward.dialog.host_option",
                                     {{"name", host.name}, {"endpoint", hosts::format_host_endpoint(host)}}));
  }
  // A new forward through the only SSH host there is goes through it.
  if (!draft && host_ids_.size() == 1) chosen = 0;
  name_ = new shared::TextInput("forward-name", i18n::localize("forward.dialog.name_placeholder"), owner);
  host_ = new shared::Select("forward-host", std::move(options), chosen, i18n::localize("forward.dialog.choose_host"),
                             owner);
  host_->set_width_from_options(false);
  bind_host_ = new shared::TextInput("forward-bind-host", QStringLiteral("127.0.0.1"), owner);
  bind_port_ = new shared::TextInput("forward-bind-port", {}, owner);
  target_host_ = new shared::TextInput("forward-target-host", {}, owner);
  target_port_ = new shared::TextInput("forward-target-port", {}, owner);
  // Real text and not just a placeholder, so that a new forward listens on the loopback address
  // unless the user changes it.
  bind_host_->setText(draft ? QString::fromUtf8(draft->bind_host) : QStringLiteral("127.0.0.1"));
  if (draft) {
    name_->setText(QString::fromUtf8(draft->name));
    bind_port_->setText(QString::number(draft->bind_port));
    if (draft->target) {
      target_host_->setText(QString::fromUtf8(draft->target->host));
      target_port_->setText(QString::number(draft->target->port));
    }
    kind_ = draft->kind;
    auto_start_ = draft->auto_start;
  }
  // Comes after the draft has set kind_, or an edited remote or dynamic forward would show the
  // placeholders of a local one.
  place_placeholders();
  // Connected after the texts are set, so that loading a forward does not count as a change. The
  // name and the host are left out, because nothing the view derives depends on them.
  for (auto* input : {bind_host_, bind_port_, target_host_, target_port_})
    input->on_change([this](const QString&) { changed(); });
}

void ForwardForm::place_placeholders() {
  const KindTexts& t = texts_of(kind_);
  bind_port_->setPlaceholderText(QString::fromLatin1(t.bind_port_placeholder));
  target_host_->setPlaceholderText(i18n::localize(t.target_placeholder));
  target_port_->setPlaceholderText(QString::fromLatin1(t.target_port_placeholder));
}

// An index outside the cards, or the kind already chosen, changes nothing. The typed target stays
// in its inputs, so going to dynamic and back brings it back.
void ForwardForm::select_kind(int index) {
  if (index < 0 || index > 2 || kKinds[index] == kind_) return;
  kind_ = kKinds[index];
  // The diagram compares this count with the last one it saw and starts its dot again when they
  // differ.
  ++kind_changes_;
  place_placeholders();
  // Last, because the view reads the new kind and count as soon as it is told.
  changed();
}

void ForwardForm::set_auto_start(bool on) {
  auto_start_ = on;
  changed();
}

void ForwardForm::fail(const QString& message, shared::TextInput* field) {
  // Without a window nothing is shown, but save still returns false.
  if (window_) shared::push_notification(window_, shared::form_error_notification(message, field));
}

void ForwardForm::fail(const QString& message, shared::Select* field) {
  if (window_) shared::push_notification(window_, shared::form_error_notification(message, field));
}

// Maps a validation error to the input it concerns, so that the notification can refer to that
// field.
shared::TextInput* ForwardForm::input_of(hosts::ForwardDraftError error) const {
  switch (error) {
    case hosts::ForwardDraftError::BindHost: return bind_host_;
    case hosts::ForwardDraftError::BindPort: return bind_port_;
    case hosts::ForwardDraftError::TargetHost: return target_host_;
    case hosts::ForwardDraftError::TargetPort: return target_port_;
  }
  return nullptr;
}

// Returns true only when the store has taken the forward; each refusal before that is reported and
// leaves the store as it was.
bool ForwardForm::save() {
  const auto chosen = host_->selected();
  // The selection is an index into host_ids_, so it is checked against that list before it is
  // used.
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(host_ids_.size())) {
    fail(i18n::localize("forward.dialog.choose_host_error"), host_);
    return false;
  }
  hosts::ForwardDraft draft;
  draft.host_id = host_ids_[static_cast<std::size_t>(*chosen)];
  // For a dynamic forward the target is left out even if its hidden inputs still hold text from
  // another kind. Text that is not a port becomes 0 here and in bind_port, and the decision is
  // left to validate_forward_draft.
  if (kind_ != ForwardKind::Dynamic)
    draft.target = hosts::ForwardTarget{trimmed(target_host_->text()),
                                        shared::parse_port(target_port_->text().toStdString()).value_or(0)};
  draft.bind_host = trimmed(bind_host_->text());
  draft.bind_port = shared::parse_port(bind_port_->text().toStdString()).value_or(0);
  draft.name = trimmed(name_->text());
  draft.kind = kind_;
  draft.auto_start = auto_start_;
  // The draft is moved away here, so from this point only *valid may be used.
  auto valid = hosts::validate_forward_draft(std::move(draft));
  if (!valid) {
    fail(QString::fromUtf8(forward_draft_error_text(valid.error())), input_of(valid.error()));
    return false;
  }
  // The lambda works on the data that update passes in, not on what the form read when it opened,
  // so the host may have been removed in the meantime.
  const bool taken = store_->update([&](hosts::HostData& d) {
    return editing_ ? hosts::update_forward(d, *editing_, *valid) : hosts::add_forward(d, *valid).has_value();
  });
  if (!taken) fail(i18n::localize("forward.dialog.host_gone"), host_);
  return taken;
}

shared::Dialog* open_forward_dialog(std::optional<hosts::Id> editing, bool running,
                                    std::shared_ptr<host::HostStore> store, QWidget* window) {
  const bool edit = editing.has_value();
  auto* dialog = new shared::Dialog(
      "forward-dialog", i18n::localize(edit ? "forward.dialog.title_edit" : "forward.dialog.title_new"), window);
  // The dialog deletes itself when closed, so a caller that keeps the returned pointer must guard
  // it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shared, because the form has to outlive this function: the confirm callback below holds the
  // copy that keeps it.
  auto form = std::make_shared<ForwardForm>(editing, running, std::move(store), window, dialog);
  // Made inside the dialog, because a scroll area styles its scroll bars as it is made.
  auto* area = new QScrollArea(dialog);
  ui::set_element_id(area, "forward-form-scroll");
  // The view follows the width of the scroll area, so long text wraps. Otherwise it would run past
  // the edge, with no horizontal bar to reach it.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own for Tab: it scrolls to whichever field takes the focus.
  area->setFocusPolicy(Qt::NoFocus);
  auto* view = new ForwardFormView(form.get(), area);
  area->setWidget(view);
  // With `area` as context the connection ends with it, though the signal covers the whole
  // application. `now` is null when the focus leaves the application, and a widget outside this
  // form is ignored.
  QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now);
  });
  dialog->set_content(area);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(edit ? "common.save" : "forward.dialog.create")));
  // Captured by value: this is the reference that keeps the form alive while the view uses its
  // bare pointer.
  dialog->on_confirm([form] { return form->save(); });
  const auto& style = shared::kit_style();
  // With the width fixed, the fit below has only the height to change.
  dialog->setFixedWidth(style.px(42));
  dialog->setModal(true);
  // Wrapped lines and the picture's height count only once the width is known: after each
  // pass of the form's layout the dialog grows to show it whole, up to 9/10 of its window and
  // no lower on the screen than leaves a notice's room below it, past which the form scrolls
  // rather than pressing its fields together, or moving up when a refusal comes. That bounds
  // only what stands above its notices' room: a most height of the dialog's own would keep
  // the room from growing it downwards, and the notices would squeeze the form instead.
  QPointer<shared::Dialog> guard(dialog);
  // Worked out once, at opening: a window 900 high allows 810.
  const int tallest = window ? window->height() * 9 / 10 : QWIDGETSIZE_MAX;
  auto fit = [guard, area, view, tallest] {
    shared::Dialog* const shown = guard.data();
    if (!shown) return;
    // With an own height of 500, a viewport of 300 and a form that needs 420, the dialog wants 500
    // - 300 + 420 = 620, unless one of the two limits is lower.
    const int whole = view->heightForWidth(area->viewport()->width());
    const int own = shown->own_height();
    const int wanted = std::min({own - area->viewport()->height() + whole, tallest, shown->tallest_in_place()});
    // Only ever grows, so the layout pass that a resize causes finds nothing more to do and the
    // fitting settles. Height beyond own_height is kept: at 560 high with 500 of its own, growing
    // to 620 gives 680.
    if (wanted > own) shown->resize(shown->width(), shown->height() - own + wanted);
  };
  view->installEventFilter(new FitAfterLayout(fit, dialog));
  dialog->show();
  // Queued after show, so that the first fit measures a viewport that already has its real width.
  QTimer::singleShot(0, dialog, fit);
  if (!edit) {
    // A new forward already has its listening address, so typing starts at the port. The guard
    // covers an input that is gone before the queued call runs.
    QPointer<shared::TextInput> port(form->bind_port_input());
    QTimer::singleShot(0, dialog, [port] {
      if (port) port->setFocus(Qt::OtherFocusReason);
    });
  }
  return dialog;
}

}  // namespace korvane::forward
