#pragma once

// The program's settings and their file "config.dat" in the program folder.

#include "vavoviruv/common/app_parameters.h"
#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/common/settings_store.h"

namespace modParameters {

// The settings every module reads.
vavoviruv::AppParameters& Params();

// The program's store. Its hooks (ports, licence dialog) are set by the main window's load; an
// unreadable file is logged and, when a dialog service is given, shown once.
SettingsStore& Store();
void SetDialogs(vavoviruv::DialogService* dialogs);

LoadResult LoadParameters();
// Throws VelkinError when the file cannot be written; the settings then go back to the values
// last read or written.
void SaveParameters();

}  // namespace modParameters
