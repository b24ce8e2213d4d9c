/*
 * Loads a version 2 XML file, checks that it has what an import needs, and hands the elements to a
 * SequenceConversion that fills a new document. The checks share one `problem` text, and any text
 * in it ends the import before a document is filled. The conversion runs in two steps, Read while
 * the XML tree exists and Finish after it is freed.
 */
#include "importers/lor_two/import.h"

#include <exception>
#include <new>
#include <pugixml.hpp>

#include "data_model/file.h"
#include "importers/lor_two/sequence_conversion.h"
#include "importers/shared/xml_document.h"
#include "importers/shared/xml_walk.h"

namespace LorTwoIntake {
namespace imp = velkin::importers;

// Only raises the message; returning the empty File is left to Process.
void Import::Refuse(const std::string& file_name, const std::string& problem) const {
  RaiseImporterMessage("ImportError", "The file '" + file_name +
                                          "' was not a valid Light-O-Rama version 2 file.  "
                                          "The import has been cancelled.\r\n" +
                                          problem);
}

std::shared_ptr<VelkinData3::File> Import::Process(const std::string& file_name) {
  try {
    pugi::xml_document document;
    std::string problem;
    pugi::xml_node sequence, channels;
    SequenceConversion::ChannelElements elements;
    if (imp::LoadXmlDocument(document, file_name, problem)) {
      sequence = imp::FirstDescendant(document, "sequence");
      channels = imp::FirstChildElseDescendant(sequence, "channels");
      if (channels) elements = SequenceConversion::FindChannelElements(document, channels);
      // Tested before the channels, which cannot be found without a sequence either, so the
      // message names the real cause. Exactly 10000 definitions still pass.
      if (!sequence) {
        problem = "It has no sequence element.";
      } else if (!channels) {
        problem = "Its sequence has no channels element.";
      } else if (const size_t n = elements.definitions.size();
                 static_cast<int64_t>(n) > kMaxChannelDefinitions) {
        problem = "It defines " + std::to_string(n) + " channels; this import reads at most " +
                  std::to_string(kMaxChannelDefinitions) + ".";
      }
    }
    if (!problem.empty()) {
      Refuse(file_name, problem);
      return std::make_shared<VelkinData3::File>();
    }

    auto file = std::make_shared<VelkinData3::File>();
    file->AutoRefresh = false;
    SequenceConversion conversion(*file,
                                  [this](std::string_view method, const imp::ImporterValue& value) {
                                    RaiseImporterMessage(method, value);
                                  });
    conversion.Read(sequence, elements, imp::FirstChildElseDescendant(sequence, "tracks"));
    // The tree is twice the event table: gone before the table is written, its pages serve it.
    elements = {};
    document.reset();
    conversion.Finish();
    ReportUnplayable(*file);
    return file;
  } catch (const std::bad_alloc&) {
    Refuse(file_name, "There is not enough memory to import it.");
  } catch (const std::exception& e) {
    Refuse(file_name, std::string("The import failed: ") + e.what());
  }
  // Never a half-built document.
  return std::make_shared<VelkinData3::File>();
}

}  // namespace LorTwoIntake
