#pragma once

#include "platform/linux/x11_display.h"

namespace caretaker::platform::linux_desktop {

// Watches for key and button presses of every input device (XInput 2 raw
// events on the root window, which every client may select and which come
// whatever window has the focus or a grab). A read of the front client's
// focus after a sync reflects the presses delivered before the sync; a press
// that comes while it reads may move the focus after it: the read is then
// repeated.
class X11InputWatch {
 public:
  explicit X11InputWatch(X11Display& display) : display_(display) {}
  X11InputWatch(const X11InputWatch&) = delete;
  X11InputWatch& operator=(const X11InputWatch&) = delete;

  // Starts a quiet period: forgets the presses the server has processed so
  // far. False when the server has no XInput 2 (nothing can be watched).
  bool mark();
  // Whether no key or button was pressed on any device since the mark, up
  // to the requests the server has processed now. A quiet answer keeps the
  // watch going for stillQuiet.
  bool quietSinceMark();
  // Whether no press came since the last quiet answer of quietSinceMark;
  // true when there was none since the last mark (nothing is watched then).
  bool stillQuiet();

 private:
  bool select();
  int pressesPending();

  X11Display& display_;
  bool tried_ = false;
  bool selected_ = false;
  bool watching_ = false;
  int opcode_ = 0;
};

}  // namespace caretaker::platform::linux_desktop
