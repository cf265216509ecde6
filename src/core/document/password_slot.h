#pragma once
// The 20-byte scrambled password slots of the header (open password at H+130,
// modify password at H+150). A slot is bound to the header it was written
// into through the entry count and section sizes, so it must be recomputed
// whenever those change (every save).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/random.h"
#include "document/document_header.h"

namespace tavlo {

// What a damaged slot (or one from another header) decodes to.
inline constexpr std::string_view kDamagedPassword = "wvty";
// Password bytes a slot keeps; tdkmijj cuts longer passwords (GBK-safe), so
// a new password must be checked with checkPasswordFitsSlot first.
inline constexpr size_t kPasswordSlotMaxBytes = 12;

// The refusal of a password the slot cannot keep whole (UTF-8).
inline constexpr std::string_view kPasswordTooLongText =
    "密码太长：密码最多能保存12个字节（GBK编码，一个汉字占2个字节），即最多6个汉字。";

// A new password longer than a slot keeps; what() is kPasswordTooLongText.
class PasswordTooLong : public TavloError {
public:
    PasswordTooLong() : TavloError(std::string(kPasswordTooLongText)) {}
};

// Throws PasswordTooLong when the password (GBK bytes) is longer than
// kPasswordSlotMaxBytes: stored cut, it would no longer open the document.
void checkPasswordFitsSlot(std::string_view passwordGbk);

// Encodes a password (GBK bytes, empty = none) for the header's current
// entry count, page section size and entry records size.
std::array<uint8_t, 20> tdkmijj(const DocumentHeader& header, std::string_view passwordGbk, Random& random);

// Decodes slot 1 (open password, H+130) or 2 (modify password, H+150) of the
// header; "wvty" when the slot's check byte or header binding does not match.
std::string tdkmeji(const DocumentHeader& header, int which);

// The slot-binding byte: (count + pages + records) mod 233.
uint8_t passwordSlotBinding(const DocumentHeader& header);

}  // namespace tavlo
