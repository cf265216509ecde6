/*
 * Encodes a password into a 20-byte header slot and decodes it back. tdkmijj scatters shifted
 * password bytes among random filler from a random start, then writes the binding byte, the start,
 * the key and a check byte. tdkmeji checks these and undoes the shifts. Both call
 * passwordSlotBinding, so a slot decodes only against a header with the counts it was encoded for.
 */
#include "document/password_slot.h"

#include "common/gbk.h"

namespace tavlo {

namespace {

constexpr int kBindingModulus = 233;
constexpr int kCheckModulus = 254;
constexpr int kCharacterPositions = 13;
constexpr int kLaterCharacterShift = 7;  // characters after the first sit k - 7 above their value
constexpr size_t kKeyByte = 18;
constexpr size_t kCheckByte = 19;
constexpr size_t kMirroredByte = 14;  // copied into byte 2
constexpr int kMinStart = 4, kMaxStart = 6;

// Sum of bytes 0 to 18 modulo 254; at most 19 × 255 = 4845, so the unsigned sum cannot overflow.
uint8_t checkByte(const DocumentHeader::PasswordSlot& slot) {
    unsigned sum = 0;
    for (size_t i = 0; i < kCheckByte; ++i) sum += slot[i];
    return static_cast<uint8_t>(sum % kCheckModulus);
}

}  // namespace

void checkPasswordFitsSlot(std::string_view passwordGbk) {
    if (passwordGbk.size() > kPasswordSlotMaxBytes) throw PasswordTooLong();
}

uint8_t passwordSlotBinding(const DocumentHeader& header) {
    // Wrapping 32-bit sum: only a damaged header makes it overflow, and then
    // encoding and decoding still agree.
    const uint32_t sum = static_cast<uint32_t>(header.entryCount()) +
                         static_cast<uint32_t>(header.pageSectionSize()) +
                         static_cast<uint32_t>(header.entryRecordsSize());
    // Example: count 10, pages 500 and records 560 give 1070 % 233 = 138.
    return static_cast<uint8_t>(sum % kBindingModulus);
}

std::array<uint8_t, 20> tdkmijj(const DocumentHeader& header, std::string_view passwordGbk, Random& random) {
    // r must stay within kMinStart to kMaxStart, because tdkmeji rejects any other start as
    // damaged.
    const int r = kMinStart + random.between(0, kMaxStart - kMinStart);
    const int k = 20 + random.between(0, 89);
    const std::string password = gbkTruncate(passwordGbk, kPasswordSlotMaxBytes);

    DocumentHeader::PasswordSlot slot;
    for (auto& b : slot) b = static_cast<uint8_t>(random.between(0, 255));
    // Thirteen positions hold at most 12 bytes plus a zero terminator. Example: r = 5, k = 50 and
    // "ab" store 97+50 = 147 at byte 4, 98+43 = 141 at byte 5 and 0+43 = 43 at byte 6.
    for (int i = 0; i < kCharacterPositions; ++i) {
        const int shift = i == 0 ? k : k - kLaterCharacterShift;
        const int ch = i < static_cast<int>(password.size()) ? static_cast<uint8_t>(password[i]) : 0;
        slot[r - 1 + i] = static_cast<uint8_t>(ch + shift);
    }
    const uint8_t c = passwordSlotBinding(header);
    slot[0] = c;
    slot[1] = static_cast<uint8_t>(c + r);
    // This runs after the character loop, so byte 2 copies the already encoded byte 14.
    slot[2] = slot[kMirroredByte];
    slot[kKeyByte] = static_cast<uint8_t>(k);
    // Computed last, over every byte set above.
    slot[kCheckByte] = checkByte(slot);
    return slot;
}

std::string tdkmeji(const DocumentHeader& header, int which) {
    const DocumentHeader::PasswordSlot slot = header.passwordSlot(which);
    if (checkByte(slot) != slot[kCheckByte]) return std::string(kDamagedPassword);
    const uint8_t c = passwordSlotBinding(header);
    if (slot[0] != c) return std::string(kDamagedPassword);
    // Encoding only uses starts 4 to 6; anything else would read outside the
    // character positions, so the slot is damaged.
    const int r = static_cast<int>(slot[1]) - c;
    if (r < kMinStart || r > kMaxStart) return std::string(kDamagedPassword);
    const uint8_t k = slot[kKeyByte];
    std::string password;
    for (int i = 0; i < kCharacterPositions && password.size() < kPasswordSlotMaxBytes; ++i) {
        // Reverses the shifts modulo 256: 147-50 = 97, 141-50+7 = 98, and 43-50+7 = 0 stops the
        // loop.
        int ch = slot[r - 1 + i] - k;
        if (i > 0) ch += kLaterCharacterShift;
        const auto byte = static_cast<uint8_t>(ch);
        if (byte == 0) break;
        password.push_back(static_cast<char>(byte));
    }
    return password;
}

}  // namespace tavlo
