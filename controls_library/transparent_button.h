#pragma once

// A borderless button that is nothing but a picture, in which every pixel of the key colour
// ChromaKey is see-through: the window behind shows there, and mouse actions there go to it.
// The mask is built when a picture is shown; a new ChromaKey applies from the next ShowPicture.

#include <QWidget>
#include <cstdint>

#include "platform/forms/control.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"

namespace VelkinControls {

class TransparentButton : public velkin::forms::Control {
 public:
  static constexpr int32_t kDefaultChromaKey = 0xFF00FF;

  explicit TransparentButton(QWidget* parent);
  ~TransparentButton() override;

  int32_t ChromaKey() const { return chroma_key_; }
  void set_ChromaKey(int32_t colour) { chroma_key_ = colour; }

  // Shows the picture with its key-colour pixels see-through. A null picture is error 91, and
  // the previous picture and mask stay.
  void ShowPicture(const velkin::gdi::PicturePtr& picture);

  // The mask surface: white where see-through, black where the button shows.
  const velkin::gdi::Surface& TransparencyMask() const { return mask_; }
  // True when the control shows (and takes the mouse) at this pixel of its own.
  bool IsOpaqueAt(int x_px, int y_px) const;

 private:
  friend class PictureView;
  void Resized();
  void ApplyShape();

  int32_t chroma_key_ = kDefaultChromaKey;
  velkin::gdi::Surface mask_;
  velkin::gdi::PicturePtr picture_;
  QImage shape_;  // 1 where opaque; the applied mask
};

}  // namespace VelkinControls
