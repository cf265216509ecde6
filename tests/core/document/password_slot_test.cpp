/*
 * Tests the password slot encoder tdkmijj and decoder tdkmeji over the 20-byte slots in the
 * document header. The slot's first byte binds it to the header through the entry count, page
 * section size and entry records size. Its last byte is a check over the first nineteen. The
 * decoder returns "wvty" when either of these disagrees or the slot is otherwise unusable.
 * Passwords are limited to 12 bytes and cut only on GBK character boundaries.
 */
#include "document/password_slot.h"

#include <gtest/gtest.h>

#include "common/gbk.h"

namespace tavlo {

namespace {

DocumentHeader headerWith(int32_t count, int32_t pages) {
    DocumentHeader h;
    h.setEntryCount(count);
    h.setPageSectionSize(pages);
    // Each entry record takes 56 bytes, so the records size follows from the count.
    h.setEntryRecordsSize(count * 56);
    return h;
}

std::string roundTrip(DocumentHeader& h, std::string_view password, Random& random, int which = 1) {
    // Encoding reads the header for the binding, so the slot is written into the same header it is
    // then decoded from.
    h.setPasswordSlot(which, tdkmijj(h, password, random));
    return tdkmeji(h, which);
}

}  // namespace

TEST(PasswordSlot, EmptyPasswordWithStartFourAndKeyTwenty) {
    DocumentHeader h = headerWith(3, 1000);  // c = (3 + 1000 + 168) mod 233 = 6
    ScriptedRandom random{0, 0};             // r = 4, k = 20; fillers 0
    const auto slot = tdkmijj(h, "", random);
    // Byte 0 holds the binding and byte 3 the key; byte 18 repeats the key.
    EXPECT_EQ(slot[0], 6);
    EXPECT_EQ(slot[1], 10);
    EXPECT_EQ(slot[3], 20);
    for (size_t i = 4; i <= 15; ++i) EXPECT_EQ(slot[i], 13) << i;
    EXPECT_EQ(slot[2], slot[14]);
    EXPECT_EQ(slot[18], 20);
    unsigned sum = 0;
    for (size_t i = 0; i < 19; ++i) sum += slot[i];
    EXPECT_EQ(slot[19], sum % 254);
    h.setPasswordSlot(1, slot);
    EXPECT_EQ(tdkmeji(h, 1), "");
}

TEST(PasswordSlot, CharacterPositionsFollowTheStart) {
    DocumentHeader h = headerWith(0, 0);
    for (int offset = 0; offset <= 2; ++offset) {
        ScriptedRandom random{offset, 89};  // r = 4 + offset, k = 109
        const auto slot = tdkmijj(h, "AB", random);
        const int r = 4 + offset;
        EXPECT_EQ(slot[1], r);
        // The first character sits just before the start r, shifted by the key. The second, at r,
        // is shifted by the key less 7, and filler bytes of 102 follow.
        EXPECT_EQ(slot[r - 1], static_cast<uint8_t>('A' + 109));
        EXPECT_EQ(slot[r], static_cast<uint8_t>('B' + 109 - 7));
        EXPECT_EQ(slot[r + 1], 102);
        EXPECT_EQ(slot[r + 11], 102);
    }
}

TEST(PasswordSlot, PasswordsSurviveEncoding) {
    SeededRandom random(42);
    DocumentHeader h = headerWith(120, 987654);
    const std::string passwords[] = {"a", "0123456789", "~!@#$%^&*()", utf8ToGbk("密码"),
                                     utf8ToGbk("六个汉字密码")};
    for (const std::string& p : passwords) {
        for (int round = 0; round < 20; ++round) {
            // Rounds alternate between slots 1 and 2 and draw fresh random bytes each time.
            ASSERT_EQ(roundTrip(h, p, random, 1 + round % 2), p);
        }
    }
}

TEST(PasswordSlot, LongPasswordIsCutToTwelveBytesWithoutSplittingACharacter) {
    SeededRandom random(1);
    DocumentHeader h = headerWith(1, 1);
    EXPECT_EQ(roundTrip(h, "abcdefghijklmnop", random), "abcdefghijkl");
    // One ASCII byte plus six two-byte characters makes 13 bytes. The sixth character would cross
    // 12, so 11 bytes are kept.
    EXPECT_EQ(roundTrip(h, "a" + utf8ToGbk("六个汉字密码"), random), "a" + utf8ToGbk("六个汉字密"));
}

TEST(PasswordSlot, SlotFromAnotherHeaderOrDamagedSlotGivesWvty) {
    SeededRandom random(8);
    DocumentHeader h = headerWith(10, 5000);
    h.setPasswordSlot(1, tdkmijj(h, "secret", random));
    ASSERT_EQ(tdkmeji(h, 1), "secret");

    DocumentHeader grown = h;  // one more entry since the slot was written
    // The extra entry moves the binding from (10 + 5000 + 560) mod 233 = 211 to (11 + 5000 + 616)
    // mod 233 = 35, so the old slot no longer matches.
    grown.setEntryCount(11);
    grown.setEntryRecordsSize(11 * 56);
    EXPECT_EQ(tdkmeji(grown, 1), "wvty");

    for (size_t at : {size_t{0}, size_t{5}, size_t{18}, size_t{19}}) {
        DocumentHeader damaged = h;
        // Slot 1 starts at 130. Damage to the binding, a middle byte, the repeated key or the
        // check byte is caught.
        damaged.image()[130 + at] ^= 0x10;
        EXPECT_EQ(tdkmeji(damaged, 1), "wvty") << "byte " << at;
    }
}

TEST(PasswordSlot, StartOutsideTheEncodedRangeIsDamage) {
    DocumentHeader h = headerWith(0, 0);
    // With an all-zero header the binding is (0 + 0 + 0) mod 233 = 0, which matches slot[0], and
    // the check byte is made right. Only the start value is left to cause the rejection.
    DocumentHeader::PasswordSlot slot{};
    slot[1] = 200;  // r = 200: would read far past the slot
    unsigned sum = 0;
    for (size_t i = 0; i < 19; ++i) sum += slot[i];
    slot[19] = static_cast<uint8_t>(sum % 254);
    h.setPasswordSlot(2, slot);
    EXPECT_EQ(tdkmeji(h, 2), "wvty");
}

}  // namespace tavlo

namespace tavlo {

TEST(PasswordSlot, ArbitraryHeaderBytesDecodeSafely) {
    SeededRandom random(2024);
    for (int round = 0; round < 3000; ++round) {
        DocumentHeader h;
        // Every header byte is random, which yields bindings, check bytes and starts the encoder
        // would never write.
        for (auto& b : h.image()) b = static_cast<uint8_t>(random.between(0, 255));
        if (round % 2) {  // give half of them a matching check byte so decoding goes deeper
            auto slot = h.passwordSlot(1);
            slot[0] = passwordSlotBinding(h);
            unsigned sum = 0;
            for (size_t i = 0; i < 19; ++i) sum += slot[i];
            slot[19] = static_cast<uint8_t>(sum % 254);
            h.setPasswordSlot(1, slot);
        }
        for (int which : {1, 2}) {
            const std::string p = tdkmeji(h, which);
            // Whatever the bytes, the decoder returns either "wvty" or a password of at most the
            // slot limit with no NUL bytes.
            ASSERT_TRUE(p == "wvty" || p.size() <= kPasswordSlotMaxBytes);
            ASSERT_EQ(p.find('\0'), std::string::npos);
        }
    }
}

}  // namespace tavlo
