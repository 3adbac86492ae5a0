/*
 * Builds the dialog for adding or editing an AI provider. ProviderForm owns the inputs, the form
 * state, the store and the running job; ProviderDialogView lays those inputs out and redraws from
 * the state. An edit goes into the state first, then changed() copies the state back to the inputs
 * and calls the view's render(). Keychain reads and service answers arrive later through posts to
 * the UI thread, which check that the form still exists. Saving writes the record to the store,
 * and a typed key is queued separately as a secret job.
 */
#include "assistant/qt/provider_dialog.h"

#include <QLineEdit>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/executor.h"
#include "base/unicode.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "keychain/secret_id.h"
#include "shared/busy_focus.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/form_scroll.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "shared/progress.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::assistant {
namespace {

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string text_of(const QLineEdit* input) {
  return input->text().toStdString();
}

// The input's text in wiped memory, trimmed; the UTF-8 copy Qt made is wiped too.
base::SecretString trimmed_secret(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  base::SecretString out(base::trim_unicode_white(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
  base::secure_zero(utf8.data(), std::size_t(utf8.size()));
  return out;
}

// The position in this list doubles as the preset's number: callers pass
// static_cast<int>(state_.preset) as the selected item, and preset_at() turns a chosen item back
// into a preset. The order of all_presets() therefore has to match the enum's values.
std::vector<QString> preset_items() {
  std::vector<QString> out;
  for (auto preset : all_presets()) out.push_back(q(preset_label(preset)));
  return out;
}

// Like the presets, a label's position must equal the protocol's enum value, as the selected index
// is cast straight from state_.protocol.
std::vector<QString> protocol_items() {
  std::vector<QString> out;
  for (const auto& label : protocol_labels()) out.push_back(q(label));
  return out;
}

// QLineEdit::setText moves the cursor to the end and clears the undo history, even for equal text.
// Without the comparison, each keystroke that comes back through sync_inputs() would throw the
// cursor out of the middle of a word.
void set_text_if_changed(QLineEdit* input, const std::string& text) {
  if (text_of(input) != text) input->setText(q(text));
}

void set_loading(shared::Button* button, bool loading, std::string_view icon) {
  // An unset property reads as false, so the null test lets the first call through. A first call
  // with loading false stores false and sets the icon; a second one finds the stored false and
  // returns, so repeated renders do not set the icon again.
  if (button->property("loading").toBool() == loading && !button->property("loading").isNull()) return;
  button->setProperty("loading", loading);
  button->set_icon(loading ? "icons/loader-circle.svg" : icon);
}

}  // namespace

// state_ reads the providers through the store parameter, which the next initialiser moves from.
// Members are initialised in the order the class declares them, so state_ has to be declared ahead
// of store_.
ProviderForm::ProviderForm(std::optional<hosts::Id> editing, std::shared_ptr<host::HostStore> store,
                           std::weak_ptr<AssistantService> service, QObject* parent)
    : QObject(parent),
      state_(new_provider_form_state(store->data().ai_providers, editing)),
      store_(std::move(store)),
      service_(std::move(service)),
      self_(std::make_shared<ProviderForm*>(this)) {
  name_ = new shared::TextInput("provider-name", i18n::localize("assistant.dialog.name_placeholder"));
  preset_ = new shared::SearchSelect("provider-preset", {}, {});
  preset_->set_items(preset_items(), static_cast<int>(state_.preset));
  protocol_ = new shared::Select("provider-protocol", protocol_items(), static_cast<int>(state_.protocol));
  base_url_ = new shared::TextInput("provider-base-url", QStringLiteral("https://"));
  key_ = new shared::TextInput(
      "provider-key", i18n::localize(state_.editing ? "assistant.dialog.key_keep" : "assistant.dialog.key_optional"));
  key_->set_masked(true);
  context_ = new shared::TextInput("provider-context", i18n::localize("assistant.dialog.context_automatic"));
  // Fills the inputs before any handler is attached, so loading an existing provider does not
  // count as an edit.
  sync_inputs();

  // The state takes the text in either case, but during a sync changed() is held back, since it
  // would start another sync from inside the first.
  name_->on_change([this](const QString& text) {
    state_.name = text.toStdString();
    if (!syncing_) changed();
  });
  base_url_->on_change([this](const QString& text) {
    state_.base_url = text.toStdString();
    // Only typing may choose a preset by address. When the user picks a preset, apply_preset()
    // edits the state and the sync then writes to this input; without this return that write would
    // run the preset choice again.
    if (syncing_) return;
    select_preset_for_url(state_);
    changed();
  });
  context_->on_change([this](const QString& text) { state_.context = text.toStdString(); });
  preset_->on_change([this](int item) {
    apply_preset(state_, preset_at(item));
    changed();
  });
  protocol_->on_change([this](int index) {
    apply_protocol_choice(state_, index);
    changed();
  });
  look_for_stored_key();
}

// Settles stored_key_, which save() needs to judge a blank key field. A new provider, or one no
// longer in the store, gets false at once; otherwise the answer comes from the keychain.
void ProviderForm::look_for_stored_key() {
  const auto& providers = store_->data().ai_providers;
  const auto found =
      state_.editing ? std::ranges::find(providers, *state_.editing, &hosts::AiProvider::id) : providers.end();
  if (found == providers.end()) {
    stored_key_ = false;
    return;
  }
  // The keychain blocks: whether there is a key is found off the window's thread; until
  // then a save counts it as there.
  std::weak_ptr<ProviderForm*> self = self_;
  base::Executor::shared().post(
      [secrets = store_->secret_store(), id = keychain::SecretId::ai_key(found->public_id), self] {
        // Stays true when the read fails, so a keychain error does not count as a missing key. It
        // becomes false with no secret store or when the read succeeds and finds nothing.
        bool kept = true;
        if (!secrets) {
          kept = false;
        } else if (auto read = secrets->get(id)) {
          kept = read->has_value();
        }
        ui::post_to_ui([self, kept] {
          if (auto held = self.lock(); held && *held) (*held)->stored_key_ = kept;
        });
      });
}

// Posted callbacks hold a weak pointer to this small holder. Nulling the pointer inside it covers
// a callback that has already locked the holder: it still sees that the form is gone. That is why
// callers test both held and *held.
ProviderForm::~ProviderForm() {
  *self_ = nullptr;
}

// Makes the input for a row on first request and hands out the same one afterwards, so a redraw
// keeps the text cursor and focus. An id that matches no row gives null.
shared::TextInput* ProviderForm::model_input(std::uint64_t id) {
  if (auto it = model_inputs_.find(id); it != model_inputs_.end() && it->second) return it->second;
  const auto row = std::ranges::find(state_.model_rows, id, &ModelRow::id);
  if (row == state_.model_rows.end()) return nullptr;
  auto* input = new shared::TextInput("provider-model-" + std::to_string(id),
                                      i18n::localize("assistant.dialog.model_placeholder"));
  input->setText(q(row->text));
  // Looks the row up by id on every edit instead of keeping a reference, because adding or
  // removing rows can move the elements of model_rows. An edit for a row that is gone is dropped.
  input->on_change([this, id](const QString& text) {
    const auto found = std::ranges::find(state_.model_rows, id, &ModelRow::id);
    if (found != state_.model_rows.end()) found->text = text.toStdString();
  });
  model_inputs_[id] = input;
  return input;
}

// Copies state to widgets, touching only those that differ. syncing_ is up for the whole pass, so
// handlers that fire because of it do not treat the new values as the user's.
void ProviderForm::sync_inputs() {
  syncing_ = true;
  set_text_if_changed(name_, state_.name);
  set_text_if_changed(base_url_, state_.base_url);
  set_text_if_changed(context_, state_.context);
  if (preset_->selected() != static_cast<int>(state_.preset))
    preset_->set_items(preset_items(), static_cast<int>(state_.preset));
  if (protocol_->selected() != static_cast<int>(state_.protocol))
    protocol_->set_options(protocol_items(), static_cast<int>(state_.protocol));
  syncing_ = false;
}

// Every state change that should show ends here. The inputs are brought in line first, so the
// view's redraw works with inputs that already match the state.
void ProviderForm::changed() {
  sync_inputs();
  if (redraw_) redraw_();
}

void ProviderForm::add_empty_model_row() {
  add_model_row(state_, "");
  changed();
}

// The cached input is forgotten before changed(), because the redraw then deletes the row's widget
// together with the input inside it.
void ProviderForm::remove_row(std::uint64_t id) {
  remove_model_row(state_, id);
  model_inputs_.erase(id);
  changed();
}

void ProviderForm::toggle_advanced() {
  state_.advanced_open = !state_.advanced_open;
  changed();
}

base::SecretString ProviderForm::typed_key() const {
  return trimmed_secret(key_->text());
}

void ProviderForm::test_connection() {
  start_job(ProviderJob::TestConnection);
}

void ProviderForm::refresh_models() {
  start_job(ProviderJob::RefreshModels);
}

// Plans the job, then runs it with the typed key or, where the plan names a provider in
// stored_key_of, with that provider's key from the keychain. changed() comes before the check on
// the plan so that the view shows the state as planning left it, whether or not a job follows.
void ProviderForm::start_job(ProviderJob job) {
  base::SecretString key = typed_key();
  const auto plan = plan_provider_job(state_, store_->data().ai_providers, job, !key.empty());
  changed();
  if (!plan) return;
  // Each job gets a new number. Answers carry the number they were started with, so one from an
  // earlier job no longer matches and is ignored; clearing task_ drops that job's receiver as
  // well.
  const std::uint64_t token = ++task_token_;
  task_ = std::monostate{};
  if (!plan->stored_key_of) return send_job(*plan, std::move(key));
  // The keychain blocks: read off the window's thread, then go on here.
  std::weak_ptr<ProviderForm*> self = self_;
  base::Executor::shared().post([secrets = store_->secret_store(),
                                 id = keychain::SecretId::ai_key(*plan->stored_key_of), self, token, plan = *plan] {
    // A default std::expected holds a value, here an empty optional. Having no secret store thus
    // reads as "no key stored" rather than as an error, and the job goes on with an empty key.
    auto read = secrets ? secrets->get(id) : std::expected<std::optional<base::SecretString>, std::string>();
    ui::post_to_ui([self, token, plan, read = std::move(read)]() mutable {
      auto held = self.lock();
      ProviderForm* form = held ? *held : nullptr;
      // The form may have closed, or a newer job may have started, while the keychain was being
      // read. Past this point task_token_ equals token, which send_job() relies on when it takes
      // the number from the member.
      if (!form || form->task_token_ != token) return;
      if (!read) {
        apply_key_failure(form->state_, plan.job, read.error());
        return form->changed();
      }
      form->send_job(plan, read->value_or(base::SecretString()));
    });
  });
}

// Second half of start_job(), run on the window's thread once the key is known. allow_key_for()
// gets the last word before the key goes into the endpoint; on a refusal task_ is still empty and
// only a redraw follows.
void ProviderForm::send_job(const JobPlan& plan, base::SecretString key) {
  if (!allow_key_for(state_, plan, !key.empty())) return changed();
  ProviderEndpoint endpoint;
  endpoint.base_url = plan.base_url;
  endpoint.model = plan.model;
  endpoint.api_key = std::move(key);
  endpoint.protocol = state_.protocol;
  const std::uint64_t token = task_token_;
  std::weak_ptr<ProviderForm*> self = self_;
  // From the assistant's thread: only a wake-up crosses.
  auto wake = [self, token] {
    ui::post_to_ui([self, token] {
      if (auto held = self.lock(); held && *held) (*held)->take_result(token);
    });
  };
  auto service = service_.lock();
  const bool test = plan.job == ProviderJob::TestConnection;
  if (service && test) {
    if (auto rx = request_connection_test(*service, std::move(endpoint), wake)) task_ = std::move(*rx);
  } else if (service) {
    if (auto rx = request_model_list(*service, std::move(endpoint), wake)) task_ = std::move(*rx);
  }
  // task_ is still empty if the service is gone or the request gave no receiver. The state is then
  // told "no answer", since no wake-up would come to end the job.
  if (!std::holds_alternative<std::monostate>(task_)) return;
  // Nothing could run it: no answer.
  if (test)
    apply_connection_check(state_, std::nullopt);
  else
    apply_fetched_models(state_, std::nullopt);
  changed();
}

// Runs on each wake-up and collects the result from whichever receiver task_ holds.
void ProviderForm::take_result(std::uint64_t token) {
  if (token != task_token_) return;
  bool taken = false;
  if (auto* rx = std::get_if<base::Receiver<CheckResult>>(&task_)) {
    auto got = rx->try_recv();
    // Empty means the result is not there yet, so the receiver is kept for a later wake-up. Any
    // other error means none will come, and it is passed on as std::nullopt, just as when the job
    // could not be started.
    if (!got && got.error() == base::RecvError::Empty) return;
    apply_connection_check(state_, got ? std::optional<CheckResult>(std::move(*got)) : std::nullopt);
    taken = true;
  } else if (auto* list = std::get_if<base::Receiver<ModelListResult>>(&task_)) {
    auto got = list->try_recv();
    if (!got && got.error() == base::RecvError::Empty) return;
    apply_fetched_models(state_, got ? std::optional<ModelListResult>(std::move(*got)) : std::nullopt);
    taken = true;
  }
  if (!taken) return;
  // got has already been moved into the state, so the receiver can go; a further wake-up with the
  // same number then finds nothing to take.
  task_ = std::monostate{};
  changed();
}

// Gives the input the error notification should point at. A complaint about the models goes to the
// first row's input, or to null when there are no rows.
shared::TextInput* ProviderForm::refused_input(const SaveRefusal& refusal) {
  switch (refusal.input) {
    case RefusedInput::Name: return name_;
    case RefusedInput::Address: return base_url_;
    case RefusedInput::Context: return context_;
    case RefusedInput::Models: return state_.model_rows.empty() ? nullptr : model_input(state_.model_rows.front().id);
    case RefusedInput::None: break;
  }
  return nullptr;
}

// Returns false only when the plan is refused, after showing the reason. A true result means the
// form is finished with, including the case where the provider was deleted in the meantime and
// nothing was written.
bool ProviderForm::save(QWidget* window) {
  base::SecretString key = typed_key();
  auto plan = plan_provider_save(state_, !key.empty(), stored_key_.value_or(true));
  if (!plan) {
    changed();
    shared::push_notification(window,
                              shared::form_error_notification(q(plan.error().text), refused_input(plan.error())));
    return false;
  }
  auto& store = *store_;
  // The id that comes out decides whether a key may be stored: the new record's id when adding,
  // the edited id when the update succeeded, and none otherwise.
  const std::optional<hosts::Id> id = store.update([&](hosts::HostData& d) -> std::optional<hosts::Id> {
    if (!plan->editing) return hosts::add_ai_provider(d, std::move(plan->record));
    if (hosts::update_ai_provider(d, *plan->editing, std::move(plan->record))) return plan->editing;
    return std::nullopt;  // deleted meanwhile: nothing to write, no key to keep
  });
  if (!key.empty() && id) {
    // Keys are filed under the record's public_id, not its id, so the record is looked up again
    // after the update. For a new provider this is the first point where it can be found. A blank
    // key field skips this and queues no secret job.
    const auto& providers = store.data().ai_providers;
    const auto found = std::ranges::find(providers, *id, &hosts::AiProvider::id);
    if (found != providers.end()) {
      store.queue_secret_job(hosts::SecretJob{keychain::SecretId::ai_key(found->public_id), std::move(key)});
      store.flush_store_effects();
    }
  }
  return true;
}

// --- the view ---

class ProviderDialogView : public QWidget {
 public:
  // The check button belongs to the dialog's footer and is passed in, because its state follows
  // the same job as the fetch button. render() uses widgets made by build_models() and
  // build_advanced() as well as both result lines, so the handler and the first render come last.
  ProviderDialogView(ProviderForm* form, shared::Button* check) : form_(form), check_(check) {
    ui::set_element_id(this, "provider-form");
    const auto& style = shared::kit_style();
    setMinimumWidth(style.px(32));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.px(0.75));

    auto* grid = new shared::FormGrid(1, this);
    column->addWidget(grid);
    grid->add_field(i18n::localize("assistant.dialog.name"), form->name_input(), 1)->set_required(true);
    grid->add_field(i18n::localize("assistant.dialog.preset"), form->preset_select(), 1);
    grid->add_field(i18n::localize("assistant.dialog.protocol"), form->protocol_select(), 1);
    url_field_ = grid->add_field(i18n::localize("assistant.dialog.base_url"), form->base_url_input(), 1);
    url_field_->set_required(true);
    grid->add_field(i18n::localize("assistant.dialog.key"), form->key_input(), 1);
    grid->add_field({}, build_models(), 1);
    grid->add_field({}, build_advanced(), 1);

    check_line_ = new ResultRow("provider-check-result", this);
    column->addWidget(check_line_);
    check_->on_click([form] { form->test_connection(); });
    form->on_changed([this] { render(); });
    render();
  }

 private:
  // A result line: a turning loader while its job runs, then its text in the status's tone.
  class ResultRow : public QWidget {
   public:
    ResultRow(std::string_view id, QWidget* parent) : QWidget(parent) {
      ui::set_element_id(this, id);
      auto* row = new QHBoxLayout(this);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(shared::kit_style().px(0.5));
      spinner_ = new shared::Spinner(std::string(id) + "-loader", 0.875, this);
      row->addWidget(spinner_);
      text_ = shared::plain_label({}, this);
      text_->setWordWrap(true);
      shared::set_text_size(text_, "small");
      row->addWidget(text_, 1);
    }
    // With no line the whole row is hidden and takes no room in the layout. The spinner is shown
    // only while the job runs, while the text shows in both cases.
    void show_line(const std::optional<ResultLine>& line) {
      setVisible(line.has_value());
      if (!line) return;
      spinner_->setVisible(line->running);
      text_->setText(q(line->text));
      text_->setAccessibleName(text_->text());
      shared::set_tone(text_, line->tone);
    }
    QLabel* text() const { return text_; }

   private:
    shared::Spinner* spinner_;
    QLabel* text_;
  };

  // Asks for its rows' whole height, up to its most: the toolkit's own hint is read once and
  // kept, and the dialog would not grow as rows come.
  class ModelList : public QScrollArea {
   public:
    using QScrollArea::QScrollArea;
    // The hint depends on maximumHeight(), which fit_list() sets. With a maximum of 190 pixels and
    // no frame, rows of 100 ask for 100 and rows of 300 ask for 190.
    QSize sizeHint() const override {
      QSize hint = QScrollArea::sizeHint();
      if (widget()) hint.setHeight(std::min(widget()->sizeHint().height() + 2 * frameWidth(), maximumHeight()));
      return hint;
    }
  };

  QWidget* build_models() {
    const auto& style = shared::kit_style();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.px(0.5));
    auto* header = new QHBoxLayout;
    header->setSpacing(style.px(0.25));
    // Marked as required the way the form's own labels are.
    auto* title = shared::plain_label(i18n::localize("assistant.dialog.models"), box);
    shared::set_text_size(title, "small");
    title->setProperty("kitStrong", true);
    header->addWidget(title);
    header->addWidget(shared::required_mark(box));
    header->addStretch(1);
    fetch_ = new shared::Button("provider-fetch-models", i18n::localize("assistant.dialog.fetch"),
                                shared::ButtonVariant::Outline, box);
    fetch_->set_size(shared::ButtonSize::Small);
    fetch_->set_icon("icons/refresh-cw.svg");
    fetch_->on_click([form = form_] { form->refresh_models(); });
    add_ = new shared::Button("provider-add-model", i18n::localize("assistant.dialog.add_model"),
                              shared::ButtonVariant::Outline, box);
    add_->set_size(shared::ButtonSize::Small);
    add_->set_icon("icons/plus.svg");
    // Goes through the view's add_row() rather than straight to the form, so that the new row also
    // gets the focus and is scrolled into view.
    add_->on_click([this] { add_row(); });
    header->addWidget(fetch_);
    header->addWidget(add_);
    column->addLayout(header);

    list_ = new ModelList(box);
    ui::set_element_id(list_, "provider-models");
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFocusPolicy(Qt::NoFocus);  // the keys go to its rows
    auto* rows = new QWidget(list_);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(style.px(0.25));
    // The stretch stays last because render_rows() inserts each row at its own index in front of
    // it. It takes up spare height and keeps the rows at the top.
    rows_->addStretch(1);
    list_->setWidget(rows);
    column->addWidget(list_);
    empty_ = shared::plain_label(i18n::localize("assistant.dialog.no_models"), box);
    ui::set_element_id(empty_, "provider-models-empty");
    empty_->setWordWrap(true);
    shared::set_text_size(empty_, "small");
    shared::set_tone(empty_, "muted");
    column->addWidget(empty_);
    fetch_line_ = new ResultRow("provider-fetch-result", box);
    column->addWidget(fetch_line_);
    return box;
  }

  // The context input is placed here even while the section is closed; render() only shows or
  // hides the box around it, so a typed value survives folding.
  QWidget* build_advanced() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(shared::kit_style().px(0.5));
    advanced_ = new shared::Button("provider-advanced", i18n::localize("assistant.dialog.advanced"),
                                   shared::ButtonVariant::Ghost, box);
    advanced_->on_click([form = form_] { form->toggle_advanced(); });
    auto* line = new QHBoxLayout;
    line->addWidget(advanced_);
    line->addStretch(1);
    column->addLayout(line);
    advanced_box_ = new QWidget(box);
    ui::set_element_id(advanced_box_, "provider-advanced-box");
    auto* grid = new shared::FormGrid(1, advanced_box_);
    auto* inner = new QVBoxLayout(advanced_box_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(grid);
    context_field_ = grid->add_field(i18n::localize("assistant.dialog.context"), form_->context_input(), 1);
    column->addWidget(advanced_box_);
    return box;
  }

  QWidget* make_row(std::uint64_t id) {
    auto* row = new QWidget;
    ui::set_element_id(row, "provider-model-row-" + std::to_string(id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(shared::kit_style().px(0.25));
    line->addWidget(form_->model_input(id), 1);
    auto* remove = new shared::IconButton("provider-model-remove-" + std::to_string(id), "icons/trash.svg",
                                          i18n::localize("assistant.dialog.remove_model"), row);
    remove->on_click([form = form_, id] { form->remove_row(id); });
    line->addWidget(remove);
    return row;
  }

  void add_row() {
    form_->add_empty_model_row();
    // The call above has already redrawn, so the row's widget exists by now. This takes the new
    // row to be the last one in the state.
    const std::uint64_t id = form_->state().model_rows.back().id;
    QPointer<shared::TextInput> input(form_->model_input(id));
    if (input) input->setFocus(Qt::OtherFocusReason);
    // Scrolling waits for the event loop, since the new row has no position and the scroll bar no
    // new maximum until the layout has run. The row may be removed before then, hence the guarded
    // pointer.
    QTimer::singleShot(0, this, [this, input] {
      if (!input) return;
      list_->ensureWidgetVisible(input);
      list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->maximum());
      // And the form around the list, where it scrolls: the row took the keys before it was laid out.
      if (QScrollArea* form = enclosing_scroll()) form->ensureWidgetVisible(input);
    });
  }

  // The scroll area the form stands in, if any.
  QScrollArea* enclosing_scroll() const {
    // The walk starts at the parent, so it finds the area around the form and not the view's own
    // model list.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
  }

  // Brings the row widgets in line with the state: drops those whose id is gone, makes missing
  // ones and puts each at its index. Rows that stay keep their widget, so typing in one is not
  // interrupted by a redraw.
  void render_rows() {
    const auto& model_rows = form_->state().model_rows;
    std::optional<int> lost_focus;  // where the row that had the keys stood
    for (auto it = rows_by_id_.begin(); it != rows_by_id_.end();) {
      if (std::ranges::find(model_rows, it->first, &ModelRow::id) == model_rows.end()) {
        // Has to be asked before the delete, while the focused widget and the row's place in the
        // layout can still be found.
        if (it->second->isAncestorOf(QApplication::focusWidget())) lost_focus = rows_->indexOf(it->second);
        delete it->second;
        it = rows_by_id_.erase(it);
      } else {
        ++it;
      }
    }
    // The keys walk the rows in their order, between "Add model" and "Advanced".
    QWidget* before = add_;
    for (std::size_t i = 0; i < model_rows.size(); ++i) {
      auto& row = rows_by_id_[model_rows[i].id];
      if (!row) row = make_row(model_rows[i].id);
      if (rows_->indexOf(row) != int(i)) rows_->insertWidget(int(i), row);
      for (auto* part : {static_cast<QWidget*>(form_->model_input(model_rows[i].id)),
                         ui::find_element(row, "provider-model-remove-" + std::to_string(model_rows[i].id))}) {
        QWidget::setTabOrder(before, part);
        before = part;
      }
    }
    QWidget::setTabOrder(before, advanced_);
    // A deleted row's keys go to the delete button now in its place, else to "Add model".
    if (lost_focus) {
      QWidget* next = add_;
      if (!model_rows.empty()) {
        // With rows A, B and C, deleting B leaves index 1, which is now C. Deleting C leaves index
        // 2, which is cut to 1, the new last row B.
        const auto& row = model_rows[std::min<std::size_t>(std::size_t(*lost_focus), model_rows.size() - 1)];
        next = ui::find_element(rows_by_id_[row.id], "provider-model-remove-" + std::to_string(row.id));
      }
      if (next) next->setFocus(Qt::OtherFocusReason);
    }
    const bool any = !model_rows.empty();
    list_->setVisible(any);
    empty_->setVisible(!any);
    if (any) fit_list();
  }

  // As tall as its rows, at most 12 rem, past which it scrolls; where the screen is short the
  // whole form scrolls around it. Rows only know their height once polished.
  void fit_list() {
    list_->widget()->ensurePolished();
    for (auto& [id, row] : rows_by_id_) row->ensurePolished();
    const int content = list_->widget()->sizeHint().height();
    // Both bounds are cut to the content, so the minimum cannot pass the maximum. Content of 3 rem
    // gives 3 and 3, a fixed height; 8 rem gives 5 to 8; 20 rem gives 5 to 12.
    list_->setMaximumHeight(std::min(content, shared::kit_style().px(12)));
    list_->setMinimumHeight(std::min(content, shared::kit_style().px(5)));
    // The list's size hint is worked out from these bounds, so the layouts around it must be told
    // to ask for it again.
    list_->updateGeometry();
  }

  // Redraws everything that depends on the state. It runs after each change the form reports, so
  // each step has to cope with being repeated for a state that has not changed.
  void render() {
    const ProviderFormState& s = form_->state();
    url_field_->set_description(q(endpoint_hint(s)), "provider-endpoint");
    render_rows();
    fetch_line_->show_line(result_line(s.status, ProviderJob::RefreshModels));
    check_line_->show_line(result_line(s.status, ProviderJob::TestConnection));
    show_busy(job_running(s.status));
    set_loading(fetch_, job_running(s.status, ProviderJob::RefreshModels), "icons/refresh-cw.svg");
    set_loading(check_, job_running(s.status, ProviderJob::TestConnection), {});
    advanced_->set_icon(s.advanced_open ? "icons/chevron-down.svg" : "icons/chevron-right.svg");
    advanced_box_->setVisible(s.advanced_open);
    context_field_->set_description(q(context_note(s)), "provider-context-note");
    // Sizes are final only after the pending layout work. The first render also happens in the
    // constructor, before the view is inside the dialog, so window() is asked here, later, when it
    // finds the dialog. If the view is its own window, it is left at its size.
    QTimer::singleShot(0, this, [this] {
      if (list_->isVisibleTo(this)) fit_list();
      QWidget* top = window();
      if (auto* dialog = dynamic_cast<shared::Dialog*>(top))
        dialog->fit_to_content();
      else if (top != this)
        top->adjustSize();
    });
  }

  // The buttons that start a job are disabled while one runs; the keys that were on one of
  // them come back once it ends, unless the user went elsewhere.
  void show_busy(bool running) {
    // render() calls this on every change, so only a real switch may pass; otherwise the focus
    // would be held or given back again in the middle of a job.
    if (running == busy_) return;
    // Set before enable runs, because that lambda reads busy_ to decide which way to switch the
    // buttons.
    busy_ = running;
    const auto enable = [this] {
      fetch_->setEnabled(!busy_);
      check_->setEnabled(!busy_);
    };
    if (!running) {
      // The buttons are enabled first, as a disabled widget cannot take the focus back.
      enable();
      return busy_focus_.give_back();
    }
    busy_focus_.hold(window(), enable);
  }

  ProviderForm* form_;
  shared::Button* check_;
  shared::BusyFocus busy_focus_;
  bool busy_ = false;
  shared::FormField* url_field_ = nullptr;
  shared::FormField* context_field_ = nullptr;
  shared::Button* fetch_ = nullptr;
  shared::Button* add_ = nullptr;
  shared::Button* advanced_ = nullptr;
  QWidget* advanced_box_ = nullptr;
  ModelList* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLabel* empty_ = nullptr;
  ResultRow* fetch_line_ = nullptr;
  ResultRow* check_line_ = nullptr;
  // Row widgets by model row id. An entry lives from the first render that shows the row to the
  // first one that no longer finds its id in the state.
  std::map<std::uint64_t, QWidget*> rows_by_id_;
};

// Puts form, view and footer together and shows the dialog without waiting for it; the caller gets
// the pointer while the dialog is open.
shared::Dialog* open_provider_dialog(std::optional<hosts::Id> editing, std::shared_ptr<host::HostStore> store,
                                     std::weak_ptr<AssistantService> service, QWidget* window) {
  const bool edit = editing.has_value();
  auto* dialog = new shared::Dialog(
      "provider-dialog", i18n::localize(edit ? "assistant.dialog.title_edit" : "assistant.dialog.title_new"), window);
  // Closing deletes the dialog and with it the form, its child, so the returned pointer must not
  // be used after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The form lives as long as the dialog; what its jobs answer later drops.
  auto* form = new ProviderForm(editing, std::move(store), std::move(service), dialog);
  auto* footer =
      shared::build_dialog_footer("commit", i18n::localize(edit ? "common.save" : "assistant.dialog.create"));
  auto* check =
      new shared::Button("provider-check", i18n::localize("assistant.dialog.check"), shared::ButtonVariant::Outline);
  footer->add_leading_button(check);
  // Its form scrolls as a whole where the screen is shorter than it, the footer below it.
  auto* area = new shared::FormScroll(dialog);
  ui::set_element_id(area, "provider-form-scroll");
  auto* view = new ProviderDialogView(form, check);
  area->setWidget(view);
  // Its scroll bar takes its width beside the form, not out of the form's least width.
  area->ensurePolished();
  area->setMinimumWidth(view->minimumWidth() + area->verticalScrollBar()->sizeHint().width());
  dialog->set_content(area);
  dialog->set_footer(footer);
  // The window may be destroyed before the user confirms; the guarded pointer then turns to null,
  // and save() is given null instead of a dangling pointer.
  QPointer<QWidget> owner(window);
  dialog->on_confirm([form, owner] { return form->save(owner ? owner.data() : nullptr); });
  dialog->setModal(true);
  dialog->show();
  // Only a new provider starts in the name field. The focus is set from the event loop, after
  // show() has returned, and is skipped if the input is gone by then.
  if (!edit) {
    QPointer<shared::TextInput> name(form->name_input());
    QTimer::singleShot(0, dialog, [name] {
      if (name) name->setFocus(Qt::OtherFocusReason);
    });
  }
  return dialog;
}

}  // namespace korvane::assistant
