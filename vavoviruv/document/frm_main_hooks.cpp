// frmMain: places where other subsystems mount. Each definition here stands in until the owning
// subsystem adds its own file; that subsystem then deletes the stand-in.

#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

// ---- Editor loop, editing tools and undo --------------------------------------------------------

