#pragma once
// The RTF control words this engine acts on. Everything else is ignored, and
// an unknown word after \* skips its whole group.

#include <cstdint>
#include <string_view>

namespace tavlo::rtf {

enum class Kw : uint8_t {
    Unknown,
    // destinations whose content is never text
    SkipDestination,
    Fonttbl,
    Colortbl,
    Pict,
    Shppict,     // Word's wrapper around the real picture
    Nonshppict,  // its fallback copy, skipped
    // document
    Ansi,
    Ansicpg,
    Deff,
    Fcharset,
    Cpg,
    Red,
    Green,
    Blue,
    Uc,
    U,
    // characters and breaks
    Par,
    Line,
    Tab,
    Page,
    Sect,
    Cell,
    Row,
    NestCell,
    NestRow,
    Emdash,
    Endash,
    Emspace,
    Enspace,
    Qmspace,
    Bullet,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    // character format
    Plain,
    F,
    Fs,
    Cf,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Hidden,
    // paragraph format
    Pard,
    Ql,
    Qr,
    Qc,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Sl,
    Slmult,
    Intbl,
    Trowd,
    Trgaph,
    Trleft,
    Cellx,
    // pictures
    Pngblip,
    Jpegblip,
    Emfblip,
    Wmetafile,
    Dibitmap,
    Wbitmap,
    OtherPictureFormat,
    Picw,
    Pich,
    Picwgoal,
    Pichgoal,
    Picscalex,
    Picscaley,
    WbmBitsPixel,
    WbmPlanes,
    WbmWidthBytes,
};

Kw lookupKeyword(std::string_view name);

}  // namespace tavlo::rtf
