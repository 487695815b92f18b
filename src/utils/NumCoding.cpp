/*
 * Gives the two exception types their constructors, which only pass the message on.
 */
#include "utils/include/base/NumCoding.h"

namespace base {

CParseError::CParseError(const std::string& what) : std::runtime_error(what) {}

CUnexpectedEndOfBuffer::CUnexpectedEndOfBuffer(const std::string& what) : CParseError(what) {}

} // namespace base
