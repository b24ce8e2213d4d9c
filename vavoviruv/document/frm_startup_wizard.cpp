/*
 * Builds the startup dialog and hands the user's choice to frmMain. The constructor lays out two
 * pages at the same spot, the file list and the import buttons, and wires the clicks; Form_Load
 * then fills in what depends on the main window and may start a timer for a file named on the
 * command line. Whatever opens, creates or imports a sequence goes through RunAndClose, which ends
 * the dialog. Form_Load switches the main window's input off and Form_Unload switches it back on,
 * so the two must stay paired.
 */
#include "vavoviruv/document/frm_startup_wizard.h"

#include <QCoreApplication>

#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;

namespace {

// A folder name no user installation contains: the picture's click ends a developer's run.
constexpr char kDeveloperFolder[] = "velkin-devtree";

// Colours carry red in the lowest byte and blue in the highest: 0x7F3F00 is blue 7F, green 3F, red
// 00.
constexpr int32_t kBannerColour = 0x7F3F00;  // dark blue
constexpr int32_t kYellow = 0x00FFFF;

}  // namespace

// The cmdImporter factory reads frmImport when it runs, not when it is stored, so frmImport has to
// exist before the first element is added.
frmStartupWizard::frmStartupWizard(frmMain& main)
    : cmdImporter([this] { return std::make_unique<forms::CommandButton>(frmImport->widget()); }),
      main_(main) {
  set_Caption("Startup Options");
  Move(3420, 2640, 7455, 6555);
  QWidget* w = widget();

  Picture1 = std::make_unique<forms::PictureBox>(w, 0);
  Picture1->Move(0, 0, 7455, 975);
  Picture1->set_BackColor(kBannerColour);
  Label2 = std::make_unique<forms::Label>(Picture1->widget(), "Welcome...");
  Label2->Move(1200, 240, 5500, 600);
  Label2->set_Font("Sans Serif", 24, true);
  Label2->set_BackStyle(0);
  Label2->set_ForeColor(kYellow);

  frmOpen = std::make_unique<forms::Frame>(w, "Open File");
  frmOpen->Move(0, 960, 7455, 4095);
  lstFiles = std::make_unique<forms::FileListBox>(frmOpen->widget());
  // Below the frame's caption, which takes more room than the design allowed for.
  lstFiles->Move(120, 330, 7215, 3120);
  lstFiles->set_Pattern("*.qvs");
  Command1 = std::make_unique<forms::CommandButton>(frmOpen->widget(), "Open");
  Command1->Move(4080, 3600, 1455, 375);
  Command1->set_Enabled(false);
  cmdExisting = std::make_unique<forms::CommandButton>(frmOpen->widget(), "Other Locations");
  cmdExisting->Move(5580, 3600, 1755, 375);

  cmdNew = std::make_unique<forms::CommandButton>(w, "Create New File");
  cmdNew->Move(1440, 5160, 4455, 375);
  Command2 = std::make_unique<forms::CommandButton>(w, "Import File");
  Command2->Move(1440, 5640, 4455, 375);
  cmdUseLastState = std::make_unique<forms::CommandButton>(w, "Use Backup Workspace");
  cmdUseLastState->Move(1440, 6120, 4455, 375);

  frmImport = std::make_unique<forms::Frame>(w, "Import Options");
  frmImport->Move(0, 960, 7455, 5535);
  // Element 0 stays hidden and serves as the pattern from which Form_Load takes the place and size
  // of the real buttons.
  forms::CommandButton& importer0 = cmdImporter.AddDesignElement(0);
  importer0.set_Caption("Importer Plugins");
  importer0.Move(1200, 480, 4935, 375);
  importer0.set_Visible(false);
  cmdReturnToMain = std::make_unique<forms::CommandButton>(frmImport->widget(),
                                                           "Return to Main Menu");
  cmdReturnToMain->Move(1200, 4800, 4935, 375);
  pbxStartupWizard = std::make_unique<forms::PictureBox>(frmImport->widget(), 0);
  pbxStartupWizard->Move(120, 4680, 855, 735);
  pbxStartupWizard->set_BackColor(kBannerColour);
  frmImport->set_Visible(false);
  // The import page spans 960 to 6495, down to the lower edge of the last main menu button (6120 +
  // 375), so it must lie in front to cover those buttons.
  frmImport->widget()->raise();

  set_BorderStyle(forms::vbFixedDialog);
  set_ShowInTaskbar(false);

  lstFiles->Click.Connect([this] { Command1->set_Enabled(true); });
  lstFiles->DblClick.Connect([this] { Command1_Click(); });
  Command1->Click.Connect([this] { Command1_Click(); });
  cmdExisting->Click.Connect([this] { cmdExisting_Click(); });
  cmdNew->Click.Connect([this] { cmdNew_Click(); });
  Command2->Click.Connect([this] { Command2_Click(); });
  cmdUseLastState->Click.Connect([this] { cmdUseLastState_Click(); });
  cmdReturnToMain->Click.Connect([this] { cmdReturnToMain_Click(); });
  cmdImporter.Loaded.Connect([this](int32_t index, forms::CommandButton& b) {
    b.Click.Connect([this, index] { cmdImporter_Click(index); });
  });
  tmrAutoLoad.Tick.Connect([this] { tmrAutoLoad_Timer(); });
  pbxStartupWizard->Click.Connect([this] {
    if (main_.ProgramFolder().string().find(kDeveloperFolder) != std::string::npos) {
      QCoreApplication::exit(0);
    }
  });
}

frmStartupWizard::~frmStartupWizard() = default;

void frmStartupWizard::Form_Load() {
  forms::RemoveSystemMenuItems(*this);
  main_.State.InputEnabled = false;
  lstFiles->set_Path(main_.OpenFolder());
  cmdUseLastState->set_Enabled(modTypes::FileExists(main_.ProgramFolder() / "workspace.bak"));

  file_name_ = vavoviruv::document::WizardFileFromCommandLine(main_.startup().command_line);
  // The command line is read once per program run, not again after a reset.
  if (!file_name_.empty() && !main_.CommandLineFileTaken()) {
    main_.TakeCommandLineFile();
    // The load waits for a timer tick because RunAndClose unloads this form, which must not happen
    // while Form_Load is still running.
    tmrAutoLoad.set_Enabled(true);
  } else {
    // Cleared so that AutoLoadFile() does not report a name that was already used up.
    file_name_.clear();
  }

  const forms::CommandButton& model = cmdImporter(0);
  int32_t upper = 0;
  // Buttons carry the numbers of the menu items, so the loop runs to the highest number, not to
  // the item count; a number without a menu item gets an empty caption.
  for (const auto& [index, item] : main_.mnuImporterPlugins) upper = std::max(upper, index);
  for (int32_t i = 1; i <= upper; ++i) {
    auto it = main_.mnuImporterPlugins.find(i);
    const std::string caption = it != main_.mnuImporterPlugins.end() ? it->second->Caption() : "";
    if (!cmdImporter.Exists(i)) {
      forms::CommandButton& b = cmdImporter.Load(i);
      // Button 1 covers the hidden pattern and each further one sits 1.3 heights lower: button 3
      // is at 480 + 2 * 1.3 * 375 = 1455.
      b.Move(model.Left(), static_cast<int32_t>(model.Top() + (i - 1) * 1.3 * model.Height()),
             model.Width(), model.Height());
      b.set_Visible(true);
      b.set_Enabled(true);
    }
    // Set outside the branch, so buttons kept from an earlier load also follow the current menu.
    cmdImporter(i).set_Caption(caption);
  }
  CentreOnScreen();
}

void frmStartupWizard::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  // Left only through its buttons: the close box does nothing.
  if (unload_mode == forms::vbFormControlMenu && !closing_) cancel = 1;
}

void frmStartupWizard::Form_Unload(int16_t&) {
  tmrAutoLoad.set_Enabled(false);
  main_.State.InputEnabled = true;
}

// The timer stops first, so a pending automatic load cannot start a second operation while this
// one runs. The form unloads only after the operation has returned, which lets callers pass
// lambdas that capture their locals by reference. closing_ is set just around Unload to get past
// Form_QueryUnload.
template <typename F>
void frmStartupWizard::RunAndClose(F&& operation) {
  tmrAutoLoad.set_Enabled(false);
  Hide();
  operation();
  closing_ = true;
  Unload();
  closing_ = false;
}

void frmStartupWizard::Command1_Click() {
  const std::string file = lstFiles->FileName();
  if (file.empty()) return;
  std::string folder = lstFiles->Path();
  // A path such as "/" already ends in a slash and gets no second one.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  RunAndClose([&] { main_.LoadFile(folder + file, false, 0); });
}

void frmStartupWizard::cmdExisting_Click() { RunAndClose([&] { main_.mnuOpen_Click(); }); }

void frmStartupWizard::cmdNew_Click() { RunAndClose([&] { main_.mnuNew_Click(); }); }

void frmStartupWizard::cmdUseLastState_Click() {
  RunAndClose([&] { main_.LoadFile((main_.ProgramFolder() / "workspace.bak").string(), true, 2); });
}

void frmStartupWizard::Command2_Click() {
  frmOpen->set_Visible(false);
  frmImport->set_Visible(true);
  frmImport->Move(0, 960, frmImport->Width(), frmImport->Height());
}

void frmStartupWizard::cmdReturnToMain_Click() {
  frmImport->set_Visible(false);
  frmOpen->set_Visible(true);
}

void frmStartupWizard::cmdImporter_Click(int32_t index) {
  frmImport->set_Visible(false);
  frmOpen->set_Visible(true);
  RunAndClose([&] { main_.mnuImporterPlugins_Click(index); });
}

// Stops itself so that it fires once, and loads from a copy of the name, since another Form_Load
// would overwrite file_name_.
void frmStartupWizard::tmrAutoLoad_Timer() {
  tmrAutoLoad.set_Enabled(false);
  const std::string file = file_name_;
  RunAndClose([&] { main_.LoadFile(file, false, 0); });
}
