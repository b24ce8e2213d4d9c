// The LorOneIntake plug-in library: registers LorOneIntake.Import.
#include "importers/lor_one/import.h"
#include "importers/shared/importer_plugin.h"

VELKIN_IMPORTER_PLUGIN(LorOneIntake::Import)
