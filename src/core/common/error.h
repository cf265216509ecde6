#pragma once
// Errors of the core. A failure that the user sees as one of the program's own
// notices carries that notice's message code.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/message_codes.h"

namespace tavlo {

class TavloError : public std::runtime_error {
public:
    explicit TavloError(const std::string& what, MessageCode code = MessageCode::None)
        : std::runtime_error(what), m_code(code) {}
    // The notice the user gets, or MessageCode::None for a plain error text.
    MessageCode code() const { return m_code; }

private:
    MessageCode m_code;
};

// The input bytes are not what the format says (truncated, out of range, ...).
class FormatError : public TavloError {
public:
    using TavloError::TavloError;
};

// Reading or writing a file failed.
class IoError : public TavloError {
public:
    using TavloError::TavloError;
};

}  // namespace tavlo
