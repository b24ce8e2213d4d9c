// frmMain: places where other subsystems mount. Each definition here stands in until the owning
// subsystem adds its own file; it then deletes the stand-in.

#include "vavoviruv/document/frm_main.h"

// Until the grid view mounts: nothing to draw.
void frmMain::RefreshGrid(int32_t generate_x, bool no_refresh_wav) {
  (void)generate_x;
  (void)no_refresh_wav;
}

// Until the tool palette mounts: the button in its place with its picture and tip, no commands.
void frmMain::AddTool(const std::string& caption, int32_t tool_id,
                      velkin::gdi::PicturePtr picture, bool in_tool_cycle,
                      const std::string& key) {
  (void)tool_id;
  (void)in_tool_cycle;
  const int32_t n = cmdTool.Count() + 1;
  velkin::forms::PictureBox& b = cmdTool.Load(n);
  b.set_Left((n % 2) * 525 + 100);
  b.set_Top(static_cast<int32_t>(540 * 0.5 * ((n - 1) % 2) + n * 540 / 2.0 + ToolTop));
  if (picture) b.set_Picture(picture);
  b.set_Visible(true);
  b.set_ToolTipText(caption + " (Keyboard \"" + key + "\")");
}

// Until the plug-in host mounts: no importer runs.
void frmMain::mnuImporterPlugins_Click(int32_t index) { (void)index; }
