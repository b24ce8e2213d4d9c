#pragma once

// What a history button needs of the editor's main window: the current command it reads and
// replaces, and the painting of a command's picture.

#include <cstdint>

#include "data_model/event_record.h"
#include "platform/forms/picture_box.h"

namespace vavoviruv {

class HistoryButtonHost {
 public:
  virtual ~HistoryButtonHost() = default;
  virtual VelkinData3::EventRecord& CurrentCommand() = 0;
  // Paints the command's picture into `picture` (100 = full on); failures reach the caller.
  virtual void RenderHistoryPicture(velkin::forms::PictureBox& picture, double start_percent,
                                    double end_percent, int32_t command) = 0;
};

}  // namespace vavoviruv
