#pragma once

// A single-line text box: Text, MaxLength, selection, Change (also when code sets Text, as in
// VB), KeyPress with a changeable or cancellable key code, and LostFocus.

#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/forms/control.h"

namespace velkin::forms {

class TextBox : public Control {
 public:
  explicit TextBox(QWidget* parent);
  ~TextBox() override;

  std::string Text() const;
  void set_Text(const std::string& text);
  int32_t MaxLength() const;
  // 0 means no limit.
  void set_MaxLength(int32_t length);
  bool Locked() const;
  void set_Locked(bool locked);

  int32_t SelStart() const;
  void set_SelStart(int32_t start);
  int32_t SelLength() const;
  void set_SelLength(int32_t length);
  void SelectAll();

  object::Event<> Change;
  // KeyAscii by reference: set it to 0 to drop the key, or to another code to type that instead.
  // Control codes (Tab 9, Return 13, Escape 27, Ctrl+C 3, Ctrl+V 22...) arrive too.
  object::Event<int16_t&> KeyPress;
  object::Event<> LostFocus;
  object::Event<> GotFocus;

 private:
  QObject* key_filter_ = nullptr;
};

}  // namespace velkin::forms
