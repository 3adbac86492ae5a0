#pragma once

// The app's modal dialog: a title with a close control, a content element and a footer.
// Enter confirms (the footer's primary button is the default) unless it declines, Escape and the close
// control cancel. The confirm handler answers whether the dialog may close; the cancel
// handler runs before it closes. On every close the window's form-error notice goes, and
// also once the user changes a field or a commit raises none anew (the form passed its checks).

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QVBoxLayout;
class QLabel;
class QScrollArea;

namespace korvane::shared {

class Button;
class ElidedLabel;

// The footer row: "Cancel" (element id "close", "common.cancel") and the primary button
// with the given id and label. Inside a Dialog the buttons cancel and confirm it.
class DialogFooter : public QWidget {
 public:
  DialogFooter(std::string_view confirm_id, const QString& confirm_label, QWidget* parent = nullptr);
  Button* cancel_button() const { return cancel_; }
  // Between Cancel and the confirm button, in the order added (Cancel, Skip, Restart, Confirm).
  void add_button(Button* button);
  // Before Cancel: a button that tests the form rather than answers the dialog.
  void add_leading_button(Button* button);
  Button* confirm_button() const { return confirm_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void order_keys();

  Button* cancel_;
  Button* confirm_;
};

DialogFooter* build_dialog_footer(std::string_view confirm_id, const QString& confirm_label);

class Dialog : public QDialog {
 public:
  enum class Outcome { Open, Confirmed, Cancelled };

  Dialog(std::string_view element_id, const QString& title, QWidget* parent);

  // Its title, in the window system's list and on its title line.
  void set_title(const QString& title);
  // Under the title, in the muted colour (plain text).
  void set_description(const QString& text);
  // In place of the title line, beside the close control: a title that carries more than its
  // text (a name with its state's badge, a line under it).
  void set_title_block(QWidget* block);
  void set_content(QWidget* content);
  // Takes the footer (usually build_dialog_footer) and wires its two buttons.
  void set_footer(DialogFooter* footer);
  DialogFooter* footer() const { return footer_; }
  // For a question whose yes must be chosen, never typed (trusting a host key): Enter and
  // Space decline, from Cancel, which has the focus; as Enter must not confirm, no button
  // is drawn as the default. After set_footer.
  void make_enter_decline();

  // True closes the dialog, false keeps it open (a form that failed its checks).
  void on_confirm(std::function<bool()> handler);
  void on_cancel(std::function<void()> handler);
  // Asked before every dismissal (the close button, Escape, the window's close); false
  // keeps the dialog open, for a guard that asks the user first.
  void set_close_guard(std::function<bool()> may_close);

  // What the user did; Open until the dialog closed.
  Outcome outcome() const { return outcome_; }
  void confirm();
  void cancel();
  // Closes as cancelled without asking the guard: the user has already answered.
  void cancel_unguarded();

  // QDialog's Escape and window close come here.
  void reject() override;
  void accept() override { confirm(); }
  // A dialog of its own window is fitted to what it holds and placed over its window before
  // it is shown.
  void setVisible(bool visible) override;
  // After what it holds grew (a line shown, a section opened): as tall as that wants, within
  // the screen less the room its notices keep below it.
  void fit_to_content();
  // After a line above the footer grew (a longer reason under a form's fields): as tall as
  // its content wants at its width, growing upwards, so that the footer's buttons stay under
  // the pointer; what the screen's top leaves no room for grows downwards. Never shorter.
  // `was`: its height before the line grew, where showing the line may have resized it.
  void grow_keeping_footer(int was = -1);
  // Its height without the room its notices take below the footer.
  int own_height() const;
  // Once shown: the height it may grow to where it stands, leaving below it on the screen the
  // room its newest notice takes, so that a notice coming moves nothing. Unbounded before.
  int tallest_in_place() const;
  // A change the form made itself that answers its error (a generated password filled into
  // both fields) drops the error as the user's own change would.
  void drop_form_error();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Ctrl+Enter confirms as Enter does, also from a text of many lines, whose Enter is its own.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* host_window() const;
  // The fields not yet watched: a change the user makes to one answers the form's error.
  void watch_fields();
  // Its width and height for what it holds, within the screen.
  QSize fitted_size();
  void fit_now();
  void follow_resize(bool spontaneous);
  void make_room_for_newest_notice();
  void take_back_lent_heights();
  void finish(Outcome outcome);

  QVBoxLayout* body_ = nullptr;
  ElidedLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QWidget* content_ = nullptr;
  DialogFooter* footer_ = nullptr;
  QWidget* notices_ = nullptr;  // the room for its notices, at its bottom edge
  std::function<bool()> on_confirm_;
  std::function<void()> on_cancel_;
  std::function<bool()> may_close_;
  Outcome outcome_ = Outcome::Open;
  bool enter_declines_ = false;
  bool fit_wanted_ = false;  // fitted again when the dialog's layout is next redone
  int own_height_ = -1;      // none until it is shown
  int room_seen_ = 0;        // the notices' room its height last followed
  // What its scrolling forms gave up of their height to a notice taller than the room below.
  struct LentHeight {
    QPointer<QScrollArea> area;
    int least;  // the least height asked of it
    int given;
  };
  std::vector<LentHeight> lent_;
  int given_to_notices_ = 0;
  bool room_fit_queued_ = false;
  QPointer<QWidget> scrim_;  // over the window while the dialog is up
};

// A confirmation prompt with a danger-style confirm button; `on_confirm` runs only when the
// user confirms. The dialog deletes itself when closed.
Dialog* open_confirm_dialog(const QString& title, const std::optional<QString>& description,
                            const QString& confirm_label, std::function<void()> on_confirm, QWidget* parent);
// "Delete “name”?" with the effect text under it and a "Delete" button.
Dialog* confirm_delete(const QString& name, const std::optional<QString>& effect, std::function<void()> on_confirm,
                       QWidget* parent);
// The rename-tab dialog: a name field (empty: the tab's own title) and Save; `on_rename`
// gets the trimmed text.
Dialog* open_rename_tab_dialog(const QString& current_name, const QString& default_title,
                               std::function<void(const QString&)> on_rename, QWidget* parent);

}  // namespace korvane::shared
