/*
 * Message boxes and file dialogs run through one replaceable service object, with Qt windows as
 * the default. The free MsgBox reaches it through Dialogs(), so SetDialogService redirects later
 * calls. The Qt service translates VB conventions both ways: button numbers become Qt buttons and
 * the pressed one is mapped back, while VB filter text becomes Qt name filters. The current
 * service and the program title are function-local statics shared by the whole process.
 */
#include "platform/forms/dialog_service.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <vector>

#include "platform/forms/type_ahead_guard.h"
#include "platform/forms/window_helpers.h"

namespace velkin::forms {

namespace {
// Returns a reference so that SetDialogService can assign through it. The static is built on first
// use, so even a call made during static initialisation finds a service.
std::shared_ptr<DialogService>& Current() {
  static std::shared_ptr<DialogService> service = std::make_shared<QtDialogService>();
  return service;
}

QString& ProgramTitle() {
  static QString title;
  return title;
}

// Falls back in order: the title passed in, the one from SetProgramTitle, the application name.
// The length is passed along because a string_view need not end in a null byte.
QString Title(std::string_view title) {
  if (!title.empty()) return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  return ProgramTitle().isEmpty() ? QCoreApplication::applicationName() : ProgramTitle();
}

std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// The start folder and name of a file dialog: a preset folder is where to start; a preset file
// name starts in its folder with the name filled in.
QString StartPath(const FileDialogRequest& r) {
  if (!r.file_name.empty()) return QString::fromStdString(r.file_name);
  return QString::fromStdString(r.initial_dir);
}

// Room for a title bar's icon and its three buttons, as common window managers draw them.
constexpr int kTitleBarButtonsPx = 160;

// A short prompt makes a narrow box, whose title the window manager then cuts ("Q… ra"): the
// box is made wide enough for its title beside the frame's buttons.
void WidenForTitle(QMessageBox& box) {
  // Call this after the window title and the buttons are set: the width is measured from the
  // title, and the spacer spans the columns the grid has by then. A layout that is not a grid is
  // left alone.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont bold = box.font();
  bold.setBold(true);  // title bars mostly use a bold face
  const int title = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
  grid->addItem(new QSpacerItem(title + kTitleBarButtonsPx, 0, QSizePolicy::Minimum,
                                QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// A box that Esc and the window manager's close leave standing when it may not be dismissed;
// the program can still end it (reject()).
class QuestionBox : public QMessageBox {
 public:
  // The frame keeps its close button: a window manager given none offers every function.
  QuestionBox(QWidget* parent, bool dismissable) : QMessageBox(parent), dismissable_(dismissable) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!dismissable_ && e->matches(QKeySequence::Cancel)) {
      e->accept();
      return;
    }
    QMessageBox::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (!dismissable_) {
      e->ignore();
      return;
    }
    QMessageBox::closeEvent(e);
  }

 private:
  bool dismissable_;
};

// The index counts from 1, so 2 picks list.at(1). An index out of range gives an empty string,
// which names no entry to preselect.
QString SelectedFilter(const QString& filters, int32_t index) {
  const QStringList list = filters.split(";;");
  if (index >= 1 && index <= list.size()) return list.at(index - 1);
  return {};
}
}  // namespace

// Splits at each bar, then joins the parts in pairs of description and patterns. "Text
// (*.txt)|*.txt|All|*.*" gives four parts and becomes "Text (*.txt);;All (*.*)".
std::string QtNameFilters(std::string_view vb_filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= vb_filter.size()) {
    const size_t bar = vb_filter.find('|', start);
    const size_t end = bar == std::string_view::npos ? vb_filter.size() : bar;
    parts.push_back(Trim(vb_filter.substr(start, end - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::string out;
  // The bound i + 1 drops a last part that has no partner, such as the empty one after a trailing
  // bar. An empty filter yields one part and so no entry at all.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    if (!out.empty()) out += ";;";
    // Descriptions often show their patterns already ("Text (*.txt)"); say them once.
    const std::string shown = "(" + patterns + ")";
    const std::string& text = parts[i];
    const bool already_shown = text.size() >= shown.size() &&
                               text.compare(text.size() - shown.size(), shown.size(), shown) == 0;
    out += already_shown ? text : text + " " + shown;
  }
  return out;
}

void SetProgramTitle(const std::string& title) { ProgramTitle() = QString::fromStdString(title); }

// The low four bits hold the button set, so the icon and default-button flags are masked off: 36
// is 32 + 4, and 36 & 0x0F is 4, a Yes/No question.
bool Dismissable(int32_t buttons) { return (buttons & 0x0F) != vbYesNo; }

MsgBoxResult CloseBoxAnswer(int32_t buttons) {
  switch (buttons & 0x0F) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel:
      return vbCancel;
    case vbYesNo:
      return vbNo;
    case vbAbortRetryIgnore:
      return vbIgnore;
    default:
      return vbOK;
  }
}

// Reads three things out of buttons: the set from 0x0F, the icon from 0x70 and the default from
// 256. For 292 (256 + 32 + 4) that is Yes/No with a question icon and No as the default.
MsgBoxResult QtDialogService::MsgBox(std::string_view prompt, int32_t buttons,
                                     std::string_view title) {
  QuestionBox box(DialogParent(), Dismissable(buttons));
  box.setWindowTitle(Title(title));
  box.setText(QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())));
  switch (buttons & 0x70) {
    case vbCritical:
      box.setIcon(QMessageBox::Critical);
      break;
    case vbQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case vbExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case vbInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    MsgBoxResult result;
  };
  std::vector<Choice> choices;
  // Order matters in these lists: default_index counts along them, so the second entry is the one
  // vbDefaultButton2 selects.
  switch (buttons & 0x0F) {
    case vbOKCancel:
      choices = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
      break;
    case vbAbortRetryIgnore:
      choices = {{QMessageBox::Abort, vbAbort},
                 {QMessageBox::Retry, vbRetry},
                 {QMessageBox::Ignore, vbIgnore}};
      break;
    case vbYesNoCancel:
      choices = {
          {QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
      break;
    case vbYesNo:
      choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
      break;
    case vbRetryCancel:
      choices = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
      break;
    default:
      choices = {{QMessageBox::Ok, vbOK}};
      break;
  }
  QMessageBox::StandardButtons set;
  for (const auto& c : choices) set |= c.button;
  box.setStandardButtons(set);
  // A lone OK has no second button, so the flag is ignored there and the index stays in range.
  const size_t default_index = (buttons & vbDefaultButton2) && choices.size() > 1 ? 1 : 0;
  box.setDefaultButton(choices[default_index].button);
  WidenForTitle(box);
  TypeAheadGuard typed_ahead;
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& c : choices) {
    if (c.button == pressed) return c.result;
  }
  // Reached when exec() returns none of the offered buttons, as after reject() on a Yes/No box,
  // which then answers vbNo.
  return CloseBoxAnswer(buttons);
}

std::optional<std::string> QtDialogService::ShowOpen(const FileDialogRequest& r) {
  const QString filters = QString::fromStdString(QtNameFilters(r.filter));
  QString selected = SelectedFilter(filters, r.filter_index);
  TypeAheadGuard typed_ahead;
  const QString path =
      QFileDialog::getOpenFileName(DialogParent(), QString::fromStdString(r.title),
                                   StartPath(r), filters, &selected);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtDialogService::ShowSave(const FileDialogRequest& r) {
  const QString filters = QString::fromStdString(QtNameFilters(r.filter));
  QString selected = SelectedFilter(filters, r.filter_index);
  TypeAheadGuard typed_ahead;  // and the dialog's own overwrite question
  const QString path =
      QFileDialog::getSaveFileName(DialogParent(), QString::fromStdString(r.title),
                                   StartPath(r), filters, &selected,
                                   r.confirm_overwrite ? QFileDialog::Options()
                                                       : QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

DialogService& Dialogs() { return *Current(); }

// The old service is copied out before the slot is overwritten, so a test can hand it back later.
// A reference got earlier from Dialogs() is valid only as long as something still holds that
// service.
std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service) {
  auto old = Current();
  Current() = service ? std::move(service) : std::make_shared<QtDialogService>();
  return old;
}

MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) {
  return Dialogs().MsgBox(prompt, buttons, title);
}

}  // namespace velkin::forms
