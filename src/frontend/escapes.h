#pragma once

#include <string>

namespace zelk {

/// Decodes the backslash escapes of text in place; the result may hold NUL bytes.
void decodeEscapes(std::string& text);

} // namespace zelk
