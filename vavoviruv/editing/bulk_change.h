#pragma once

// Shared pieces of the editing operations that change many events at once.

#include <exception>

#include "data_model/file.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::editing_detail {

// Bulk changes rebuild the index once and leave AutoRefresh on, on every way out.
class BulkChange {
 public:
  explicit BulkChange(VelkinData3::File& file) : file_(file) { file_.AutoRefresh = false; }
  ~BulkChange() {
    file_.AutoRefresh = true;
    try {
      file_.Bookmark()->Refresh(*file_.Channels(), *file_.Events());
    } catch (...) {
    }
  }
  BulkChange(const BulkChange&) = delete;
  BulkChange& operator=(const BulkChange&) = delete;

 private:
  VelkinData3::File& file_;
};

// A caught error goes to the error reporter with its own number and source when it has them.
inline void Report(const std::exception& e, const char* source) {
  if (const auto* v = dynamic_cast<const velkin::VelkinError*>(&e)) {
    modErrorHandler::ReportError(v->number(), v->source(), v->description());
  } else {
    modErrorHandler::ReportError(5, source, e.what());
  }
}

}  // namespace vavoviruv::editing_detail
