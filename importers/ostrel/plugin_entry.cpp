// The OstrelIntake plug-in library: registers OstrelIntake.Import.
#include "importers/ostrel/import.h"
#include "importers/shared/importer_plugin.h"

VELKIN_IMPORTER_PLUGIN(OstrelIntake::Import)
