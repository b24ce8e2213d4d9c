#pragma once

// Makes a plug-in library of one importer class: the library's only export registers the class
// under its ProgID (`Class::kProgID`) as an Importer. Use once, in the plug-in's entry file.

#include <memory>

#include "importers/shared/importer.h"
#include "platform/object/plugin_abi.h"

#define VELKIN_IMPORTER_PLUGIN(Class)                                                        \
  namespace {                                                                                \
  void RegisterImporterClasses(velkin::object::ClassRegistrar& registrar) {                  \
    registrar.RegisterClass(Class::kProgID, velkin::importers::Importer::kInterfaceId, [] {  \
      /* Through the interface pointer: the host casts the void pointer back to Importer. */ \
      std::shared_ptr<velkin::importers::Importer> object = std::make_shared<Class>();       \
      return std::static_pointer_cast<void>(object);                                         \
    });                                                                                      \
  }                                                                                          \
  const velkin::object::PluginEntry kImporterPluginEntry{velkin::object::kPluginAbiVersion,  \
                                                         &RegisterImporterClasses};          \
  }                                                                                          \
  VELKIN_PLUGIN_EXPORT const velkin::object::PluginEntry* VelkinPluginEntry() {              \
    return &kImporterPluginEntry;                                                            \
  }
