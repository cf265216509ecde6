#pragma once
// The 20-byte scrambled password slots of the header (open password at H+130,
// modify password at H+150). A slot is bound to the header it was written
// into through the entry count and section sizes, so it must be recomputed
// whenever those change (every save).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/random.h"
#include "document/document_header.h"

namespace tavlo {

// What a damaged slot (or one from another header) decodes to.
inline constexpr std::string_view kDamagedPassword = "wvty";
// Password bytes a slot keeps; longer passwords are cut (GBK-safe).
inline constexpr size_t kPasswordSlotMaxBytes = 12;

// Encodes a password (GBK bytes, empty = none) for the header's current
// entry count, page section size and entry records size.
std::array<uint8_t, 20> tdkmijj(const DocumentHeader& header, std::string_view passwordGbk, Random& random);

// Decodes slot 1 (open password, H+130) or 2 (modify password, H+150) of the
// header; "wvty" when the slot's check byte or header binding does not match.
std::string tdkmeji(const DocumentHeader& header, int which);

// The slot-binding byte: (count + pages + records) mod 233.
uint8_t passwordSlotBinding(const DocumentHeader& header);

}  // namespace tavlo
