// The LorTwoIntake plug-in library: registers LorTwoIntake.Import.
#include "importers/lor_two/import.h"
#include "importers/shared/importer_plugin.h"

VELKIN_IMPORTER_PLUGIN(LorTwoIntake::Import)
