/*
 * Turns the choices on the form into one SplitRequest and hands it to the editing tools. Loading
 * fills the lists and offers the remembered request again; after that the option and style
 * handlers keep split_type_ in step with the controls. Done pairs that type with the number of the
 * chosen option, refuses what cannot be split, and only then takes the undo snapshot and splits.
 * Option numbers and split types are two different numberings: options 2 and 3 stand for types 3
 * and 2, so loading and the option handler must agree on the mapping.
 */
#include "vavoviruv/event_dialogs/frm_split_cells.h"

#include <string>

#include "platform/forms/window_helpers.h"

namespace vavoviruv::events {

using namespace velkin::forms;

namespace {

// A value that is not in the list leaves the selection as it was: 101 in a list of 2 to 100 keeps
// the entry chosen before.
void SelectNumber(ComboBox& list, int32_t value) {
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    if (list.List(i) == std::to_string(value)) list.set_ListIndex(i);
  }
}

// Gives 0 when nothing is selected. The entry's text must start with a number, because std::stoi
// throws otherwise; the lists read here are filled from std::to_string.
int32_t ListNumber(const ComboBox& list) {
  const int32_t i = list.ListIndex();
  return i < 0 ? 0 : std::stoi(list.List(i));
}

}  // namespace

frmSplitCells::frmSplitCells(EventDialogContext context, SplitRequests& requests, modUndo& undo)
    : fraOptions(widget(), "Split Options"),
      lblEntire(fraOptions.widget(), "Divide the entire selection"),
      lblCell(fraOptions.widget(), "Divide each existing cell"),
      lblLog(fraOptions.widget(), "Divide Logarithmically"),
      cboDivisionOptions([this] { return std::make_unique<OptionButton>(fraOptions.widget()); }),
      cboEntireDivision(fraOptions.widget()),
      cboCellDivision(fraOptions.widget()),
      txtDivideInterval([this] { return std::make_unique<TextBox>(fraOptions.widget()); }),
      lblEntireParts(fraOptions.widget(), "new equally spaced events."),
      lblEntireInterval(fraOptions.widget(), "fixed time intervals (mS)"),
      lblCellParts(fraOptions.widget(), "new equally spaced events."),
      lblCellInterval(fraOptions.widget(), "fixed time intervals (mS)"),
      lblDivisions(fraOptions.widget(), "Divisions:"),
      lblBase(fraOptions.widget(), "Log Base:"),
      lblStyle(fraOptions.widget(), "Style:"),
      cboLogDivisions(fraOptions.widget()),
      cboLogBase(fraOptions.widget()),
      cboLogDirection(fraOptions.widget()),
      cmdDone(widget(), "Done"),
      x_(context),
      requests_(requests),
      undo_(undo) {
  set_Caption("Split Cells");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6960, 4020);
  fraOptions.Move(120, 60, 6720, 3240);

  lblEntire.Move(240, 270, 4000, 255);
  lblCell.Move(240, 1350, 4000, 255);
  lblLog.Move(240, 2430, 4000, 255);
  // Indexed by option number, so entry 0 is only a filler. Options 1 and 3 (570, 930) sit under
  // the entire selection and 2 and 4 (1650, 2010) under each cell, so the numbers do not run down
  // the form in order.
  const int32_t option_tops[] = {0, 570, 1650, 930, 2010, 2730};
  for (int32_t i = 1; i <= 5; ++i) {
    cboDivisionOptions.AddDesignElement(i).Move(360, option_tops[i], 300, 285);
    cboDivisionOptions(i).Click.Connect([this, i] { cboDivisionOptions_Click(i); });
  }
  cboEntireDivision.Move(720, 540, 900, 315);
  lblEntireParts.Move(1740, 570, 3000, 255);
  txtDivideInterval.AddDesignElement(0).Move(720, 900, 900, 315);
  lblEntireInterval.Move(1740, 930, 3000, 255);
  cboCellDivision.Move(720, 1620, 900, 315);
  lblCellParts.Move(1740, 1650, 3000, 255);
  txtDivideInterval.AddDesignElement(1).Move(720, 1980, 900, 315);
  lblCellInterval.Move(1740, 2010, 3000, 255);
  lblDivisions.Move(720, 2730, 900, 255);
  cboLogDivisions.Move(1620, 2700, 840, 315);
  lblBase.Move(2580, 2730, 900, 255);
  cboLogBase.Move(3480, 2700, 840, 315);
  lblStyle.Move(4440, 2730, 600, 255);
  cboLogDirection.Move(5040, 2700, 1560, 315);
  cmdDone.Move(5400, 3450, 1440, 420);

  for (int32_t i = 0; i <= 1; ++i) {
    txtDivideInterval(i).set_MaxLength(kIntervalDigits);
    txtDivideInterval(i).KeyPress.Connect([](int16_t& k) {
      // Lets through digits, backspace (8) and tab (9); setting the key to 0 drops it.
      if (!(k == 8 || k == 9 || (k >= '0' && k <= '9'))) k = 0;
    });
  }
  cboLogDirection.Click.Connect([this] { cboLogDirection_Click(); });
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
}

void frmSplitCells::Form_Load() {
  TakeMainIcon(*this, x_.main_window);
  PlaceFormAtCursor(*this, true, x_.main_window);
  for (ComboBox* list : {&cboEntireDivision, &cboCellDivision, &cboLogDivisions}) {
    list->Clear();
    for (int32_t n = 2; n <= 100; ++n) list->AddItem(std::to_string(n));
    list->set_ListIndex(0);
  }
  cboLogBase.Clear();
  for (int32_t n = 2; n <= 25; ++n) cboLogBase.AddItem(std::to_string(n));
  SelectNumber(cboLogBase, 10);
  cboLogDirection.Clear();
  const char* styles[] = {"Forward", "Reverse", "Convex", "Concave"};
  for (int32_t i = 0; i < 4; ++i) {
    cboLogDirection.AddItem(styles[i]);
    // The item data is the split type itself: Forward 5, Reverse 6, Convex 7, Concave 8. The
    // entries must keep this order, since a remembered type is turned back into a list index by
    // subtracting 5.
    cboLogDirection.set_ItemData(cboLogDirection.NewIndex(), 5 + i);
  }
  txtDivideInterval(0).set_Text("100");
  txtDivideInterval(1).set_Text("100");
  if (cboLogDirection.ListIndex() < 0) cboLogDirection.set_ListIndex(0);

  const SplitRequest& r = requests_.remembered;
  // Only the fields of the remembered type are put back; the other inputs keep the defaults set
  // above. A type outside 1 to 8 selects option 1.
  switch (r.SplitType) {
    case 1:
      cboDivisionOptions(1).set_Value(true);
      SelectNumber(cboEntireDivision, r.Amount);
      break;
    case 2:
      cboDivisionOptions(3).set_Value(true);
      txtDivideInterval(0).set_Text(std::to_string(r.Amount));
      break;
    case 3:
      cboDivisionOptions(2).set_Value(true);
      SelectNumber(cboCellDivision, r.Amount);
      break;
    case 4:
      cboDivisionOptions(4).set_Value(true);
      txtDivideInterval(1).set_Text(std::to_string(r.Amount));
      break;
    case 5:
    case 6:
    case 7:
    case 8:
      SelectNumber(cboLogDivisions, r.Amount);
      SelectNumber(cboLogBase, r.LogBase);
      // The style is set before option 5 is switched on, because that option's handler takes the
      // split type from the selected style. Type 7 gives index 2, Convex, whose item data is 7
      // again.
      cboLogDirection.set_ListIndex(r.SplitType - 5);
      cboDivisionOptions(5).set_Value(true);
      break;
    default:
      cboDivisionOptions(1).set_Value(true);
      break;
  }
}

void frmSplitCells::cboDivisionOptions_Click(int32_t Index) {
  Control* inputs[] = {&cboEntireDivision,  &lblEntireParts,       &txtDivideInterval(0),
                       &lblEntireInterval,  &cboCellDivision,      &lblCellParts,
                       &txtDivideInterval(1), &lblCellInterval,    &lblDivisions,
                       &cboLogDivisions,    &lblBase,              &cboLogBase,
                       &lblStyle,           &cboLogDirection};
  // Everything is switched off first, so the handler need not know which option was chosen before.
  for (Control* c : inputs) c->set_Enabled(false);
  switch (Index) {
    case 1:
      cboEntireDivision.set_Enabled(true);
      lblEntireParts.set_Enabled(true);
      split_type_ = 1;
      break;
    case 2:
      cboCellDivision.set_Enabled(true);
      lblCellParts.set_Enabled(true);
      split_type_ = 3;
      break;
    case 3:
      txtDivideInterval(0).set_Enabled(true);
      lblEntireInterval.set_Enabled(true);
      split_type_ = 2;
      break;
    case 4:
      txtDivideInterval(1).set_Enabled(true);
      lblCellInterval.set_Enabled(true);
      split_type_ = 4;
      break;
    case 5:
      for (Control* c : {static_cast<Control*>(&lblDivisions), static_cast<Control*>(&cboLogDivisions),
                         static_cast<Control*>(&lblBase), static_cast<Control*>(&cboLogBase),
                         static_cast<Control*>(&lblStyle),
                         static_cast<Control*>(&cboLogDirection)}) {
        c->set_Enabled(true);
      }
      // Option 5 has no type of its own: it comes from the style list, and is taken only if the
      // button already reads as selected.
      cboLogDirection_Click();
      break;
  }
}

// A style counts only while option 5 is selected. Without that test, filling or changing the style
// list would replace another option's type, such as 1, with 5 to 8.
void frmSplitCells::cboLogDirection_Click() {
  const int32_t i = cboLogDirection.ListIndex();
  if (i >= 0 && cboDivisionOptions.Exists(5) && cboDivisionOptions(5).Value()) {
    split_type_ = cboLogDirection.ItemData(i);
  }
}

// Falls back to option 1 when no button is on, which matches the initial split_type_ of 1.
int32_t frmSplitCells::ChosenOption() {
  for (int32_t i = 1; i <= 5; ++i) {
    if (cboDivisionOptions(i).Value()) return i;
  }
  return 1;
}

// Reads the leading digits: "12a" gives 12, and empty text or "abc" gives 0, which Done refuses as
// an interval. Reading stops once the value passes 999999, so "12345678" gives 1234567.
int32_t frmSplitCells::NumberIn(const std::string& text) {
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 999999) break;  // at most six digits are typed; a paste cannot overflow
  }
  return n;
}

void frmSplitCells::cmdDone_Click() {
  const int32_t option = ChosenOption();
  const int32_t interval0 = NumberIn(txtDivideInterval(0).Text());
  const int32_t interval1 = NumberIn(txtDivideInterval(1).Text());
  // Only the interval of the chosen option is checked; a zero in the other box does no harm. The
  // form stays open for another try.
  if ((option == 3 && interval0 == 0) || (option == 4 && interval1 == 0)) {
    x_.dialogs.MsgBox(kNoIntervalMessage, vbOKOnly, "");
    return;
  }
  const int32_t divisions = ListNumber(cboLogDivisions);
  if (option == 5 && (split_type_ == 7 || split_type_ == 8) && divisions == 2) {
    x_.dialogs.MsgBox(kLogStyleMessage, vbOKOnly, "");
    return;
  }
  SplitRequest r;
  r.SplitType = split_type_;
  switch (option) {
    case 1: r.Amount = ListNumber(cboEntireDivision); break;
    case 2: r.Amount = ListNumber(cboCellDivision); break;
    case 3: r.Amount = interval0; break;
    case 4: r.Amount = interval1; break;
    case 5:
      r.Amount = divisions;
      r.LogBase = ListNumber(cboLogBase);
      break;
  }
  const auto& sel = x_.state.GridSelection;
  // Without an active selection the form just closes: the remembered request, the undo store and
  // the edit counter stay untouched.
  if (!sel.Active) {
    Unload();
    return;
  }
  r.StartSample = sel.StartSample;
  r.EndSample = x_.tools.SnapX(sel.EndSample, true);
  // The remembered copy also carries this selection's samples, but loading reads only its type,
  // amount and log base, so the next split takes its range from the selection of that moment.
  requests_.current = r;
  requests_.remembered = r;
  // A split changes the document: it can be undone and closing asks to save it.
  undo_.SaveUndo(true);
  ++x_.state.EditCounter;
  x_.tools.SplitCells(requests_.current);
  x_.host.ArmRefreshGrid();
  Unload();
}

// The cancel argument is left alone, so this handler does not hold up closing. The grid is redrawn
// only after the wait for the keys.
void frmSplitCells::Form_Unload(int16_t&) {
  x_.host.WaitKeysReleased(true);
  x_.host.ArmRefreshGrid();
  x_.host.RefreshGrid(-1, false);
}

}  // namespace vavoviruv::events
