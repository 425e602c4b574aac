// Texts that must not compile: the build's test compiles this file once per
// case and expects the encoder's diagnostic.
#include "platform/windows_1252_literal.h"

namespace vanta {

#if defined(VANTA_REJECT_MISSING_CHARACTER)
const char* const kGreek = "Ω"_cp1252;  // Windows-1252 has no Greek letters
#elif defined(VANTA_REJECT_UNDEFINED_BYTE)
const char* const kControl = "\u0081"_cp1252;  // the C1 control of a byte Windows-1252 leaves undefined
#elif defined(VANTA_REJECT_MALFORMED_UTF8)
const char* const kTruncated = "\xC3"_cp1252;  // the first byte of a two-byte sequence alone
#endif

}  // namespace vanta
