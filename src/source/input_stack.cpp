#include "source/input_stack.h"

namespace zelk {

std::size_t InputStack::fillWindow(SourceFrame& frame) {
  char* window = fileBuffer.get();
  std::size_t count = frame.handle->read(window, windowSize);
  window[count] = endOfFileMark;
  windowFile = frame.fileNumber;
  windowPosition = frame.position;
  return count;
}

bool InputStack::sameAsInPassOne(int pass, const std::optional<FileIdentity>& identity) {
  const std::size_t index = filesOpened++;
  if (pass == 1) {
    passOneFiles.resize(index);
    passOneFiles.push_back(identity);
    return true;
  }
  // A file pass 1 did not open has nothing to be compared with; its opening in pass 2 follows
  // from a change to a file before it, found there.
  return pass != 2 || index >= passOneFiles.size() || passOneFiles[index] == identity;
}

void InputStack::resumeFrame() {
  SourceFrame& frame = top();
  if (frame.isMacro() || (windowFile == frame.fileNumber && windowPosition == frame.position))
    return;
  frame.handle->seek(frame.position);
  fillWindow(frame);
}

} // namespace zelk
