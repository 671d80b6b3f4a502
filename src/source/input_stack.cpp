#include "source/input_stack.h"

namespace zelk {

std::size_t InputStack::fillWindow(SourceFrame& frame) {
  char* window = fileBuffer.get();
  std::size_t count = frame.handle->read(window, windowSize);
  window[count] = endOfFileMark;
  return count;
}

void InputStack::resumeFrame() {
  SourceFrame& frame = top();
  if (frame.isMacro())
    return;
  frame.handle->seek(frame.position);
  fillWindow(frame);
}

} // namespace zelk
