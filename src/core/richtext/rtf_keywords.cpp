/*
 * Maps RTF control-word names to the Kw values the interpreter switches on. kWords pairs each name
 * with its Kw, and several names share one value: every underline style gives Kw::Ul, \qd gives
 * Kw::Qj and \v gives Kw::Hidden. buildTable runs at compile time and stores each entry's index in
 * an open-addressing slot array keyed by hashName. lookupKeyword follows the same probe steps at
 * run time and confirms the name with a full comparison, so a name missing from kWords gives
 * Kw::Unknown.
 */
#include "richtext/rtf_keywords.h"

#include <array>
#include <cstdint>
#include <utility>

namespace tavlo::rtf {
namespace {

using Entry = std::pair<std::string_view, Kw>;

// The slot table stores positions in this array as int16_t, so it must stay under 32768 entries,
// and the static_assert below holds it under a third of kSlots. If a name were listed twice, both
// copies would hash to the same start slot. The earlier copy would sit earlier on that probe
// chain, so it would be the one found.
constexpr Entry kWords[] = {
    // destinations without text
    {"aftncn", Kw::SkipDestination},
    {"aftnsep", Kw::SkipDestination},
    {"aftnsepc", Kw::SkipDestination},
    {"annotation", Kw::SkipDestination},
    {"atnauthor", Kw::SkipDestination},
    {"atnid", Kw::SkipDestination},
    {"author", Kw::SkipDestination},
    {"buptim", Kw::SkipDestination},
    {"comment", Kw::SkipDestination},
    {"creatim", Kw::SkipDestination},
    {"datafield", Kw::SkipDestination},
    {"doccomm", Kw::SkipDestination},
    {"docvar", Kw::SkipDestination},
    {"fldinst", Kw::SkipDestination},
    {"footer", Kw::SkipDestination},
    {"footerf", Kw::SkipDestination},
    {"footerl", Kw::SkipDestination},
    {"footerr", Kw::SkipDestination},
    {"footnote", Kw::SkipDestination},
    {"ftncn", Kw::SkipDestination},
    {"ftnsep", Kw::SkipDestination},
    {"ftnsepc", Kw::SkipDestination},
    {"header", Kw::SkipDestination},
    {"headerf", Kw::SkipDestination},
    {"headerl", Kw::SkipDestination},
    {"headerr", Kw::SkipDestination},
    {"info", Kw::SkipDestination},
    {"keywords", Kw::SkipDestination},
    {"listoverridetable", Kw::SkipDestination},
    {"listtable", Kw::SkipDestination},
    {"objclass", Kw::SkipDestination},
    {"objdata", Kw::SkipDestination},
    {"objname", Kw::SkipDestination},
    {"operator", Kw::SkipDestination},
    {"printim", Kw::SkipDestination},
    {"private", Kw::SkipDestination},
    {"revtbl", Kw::SkipDestination},
    {"revtim", Kw::SkipDestination},
    {"rxe", Kw::SkipDestination},
    {"shpinst", Kw::SkipDestination},
    {"stylesheet", Kw::SkipDestination},
    {"subject", Kw::SkipDestination},
    {"tc", Kw::SkipDestination},
    {"template", Kw::SkipDestination},
    {"title", Kw::SkipDestination},
    {"txe", Kw::SkipDestination},
    {"upr", Kw::SkipDestination},
    {"xe", Kw::SkipDestination},
    {"fonttbl", Kw::Fonttbl},
    {"colortbl", Kw::Colortbl},
    {"pict", Kw::Pict},
    {"shppict", Kw::Shppict},
    {"nonshppict", Kw::Nonshppict},
    // document
    {"ansi", Kw::Ansi},
    {"ansicpg", Kw::Ansicpg},
    {"deff", Kw::Deff},
    {"fcharset", Kw::Fcharset},
    {"cpg", Kw::Cpg},
    {"red", Kw::Red},
    {"green", Kw::Green},
    {"blue", Kw::Blue},
    {"uc", Kw::Uc},
    {"u", Kw::U},
    // characters and breaks
    {"par", Kw::Par},
    {"line", Kw::Line},
    {"tab", Kw::Tab},
    {"page", Kw::Page},
    {"sect", Kw::Sect},
    {"cell", Kw::Cell},
    {"row", Kw::Row},
    {"nestcell", Kw::NestCell},
    {"nestrow", Kw::NestRow},
    {"emdash", Kw::Emdash},
    {"endash", Kw::Endash},
    {"emspace", Kw::Emspace},
    {"enspace", Kw::Enspace},
    {"qmspace", Kw::Qmspace},
    {"bullet", Kw::Bullet},
    {"lquote", Kw::Lquote},
    {"rquote", Kw::Rquote},
    {"ldblquote", Kw::Ldblquote},
    {"rdblquote", Kw::Rdblquote},
    // character format
    {"plain", Kw::Plain},
    {"f", Kw::F},
    {"fs", Kw::Fs},
    {"cf", Kw::Cf},
    {"b", Kw::B},
    {"i", Kw::I},
    {"ul", Kw::Ul},
    {"uld", Kw::Ul},
    {"uldash", Kw::Ul},
    {"uldashd", Kw::Ul},
    {"uldashdd", Kw::Ul},
    {"uldb", Kw::Ul},
    {"ulth", Kw::Ul},
    {"ulw", Kw::Ul},
    {"ulwave", Kw::Ul},
    {"ulhwave", Kw::Ul},
    {"ululdbwave", Kw::Ul},
    {"ulnone", Kw::UlNone},
    {"strike", Kw::Strike},
    {"striked", Kw::Strike},
    {"v", Kw::Hidden},
    // paragraph format
    {"pard", Kw::Pard},
    {"ql", Kw::Ql},
    {"qr", Kw::Qr},
    {"qc", Kw::Qc},
    {"qj", Kw::Qj},
    {"qd", Kw::Qj},
    {"li", Kw::Li},
    {"ri", Kw::Ri},
    {"fi", Kw::Fi},
    {"sb", Kw::Sb},
    {"sa", Kw::Sa},
    {"sl", Kw::Sl},
    {"slmult", Kw::Slmult},
    {"intbl", Kw::Intbl},
    {"trowd", Kw::Trowd},
    {"trgaph", Kw::Trgaph},
    {"trleft", Kw::Trleft},
    {"cellx", Kw::Cellx},
    // pictures
    {"pngblip", Kw::Pngblip},
    {"jpegblip", Kw::Jpegblip},
    {"emfblip", Kw::Emfblip},
    {"wmetafile", Kw::Wmetafile},
    {"dibitmap", Kw::Dibitmap},
    {"wbitmap", Kw::Wbitmap},
    {"macpict", Kw::OtherPictureFormat},
    {"pmmetafile", Kw::OtherPictureFormat},
    {"picw", Kw::Picw},
    {"pich", Kw::Pich},
    {"picwgoal", Kw::Picwgoal},
    {"pichgoal", Kw::Pichgoal},
    {"picscalex", Kw::Picscalex},
    {"picscaley", Kw::Picscaley},
    {"wbmbitspixel", Kw::WbmBitsPixel},
    {"wbmplanes", Kw::WbmPlanes},
    {"wbmwidthbytes", Kw::WbmWidthBytes},
};

// Open addressing over a power-of-two table, built at compile time: looking a
// word up costs one hash and usually one comparison, which matters because
// every control word of a page is looked up.
constexpr uint32_t hashName(std::string_view name) {
    // The byte is cast to uint8_t before the xor so that bytes above 0x7F are not sign-extended,
    // and a name hashes the same whether char is signed or not. The multiply wraps modulo 2^32
    // because the arithmetic is unsigned.
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Must be a power of two, because slots are picked with & (kSlots - 1) rather than a modulo. With
// 1024 slots the mask is 1023, which keeps the low ten bits of the hash.
constexpr size_t kSlots = 1024;
// A load under one third keeps probe runs short. It also guarantees that empty slots remain, which
// lookupKeyword needs in order to stop on a name that is not in the table.
static_assert(std::size(kWords) * 3 < kSlots, "keyword table too full");

constexpr auto buildTable() {
    std::array<int16_t, kSlots> slots{};
    // -1 marks an empty slot. Filled slots hold a kWords index, which is never negative.
    for (auto& s : slots) s = -1;
    for (size_t i = 0; i < std::size(kWords); ++i) {
        // Linear probing: start at the hash's low bits and step to the next slot while this one is
        // taken, wrapping from 1023 back to 0.
        size_t slot = hashName(kWords[i].first) & (kSlots - 1);
        while (slots[slot] >= 0) slot = (slot + 1) & (kSlots - 1);
        slots[slot] = static_cast<int16_t>(i);
    }
    return slots;
}

// Being constexpr, the whole table is built by the compiler, and lookups do no start-up work.
constexpr auto kTable = buildTable();

}  // namespace

Kw lookupKeyword(std::string_view name) {
    // Walks the same sequence buildTable used for insertion. Reaching an empty slot proves the
    // name was never inserted, because insertion would have filled that slot or one earlier on the
    // chain. A filled slot holding a different name is a collision, and the probe moves on.
    for (size_t slot = hashName(name) & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
        const int16_t i = kTable[slot];
        if (i < 0) return Kw::Unknown;
        // The stored index only narrows the search. This full comparison is what rejects names
        // whose hash merely collides with a known word.
        if (kWords[i].first == name) return kWords[i].second;
    }
}

}  // namespace tavlo::rtf
