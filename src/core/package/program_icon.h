#pragma once
// The icon of a program file and its replacement (`converticon`).
//
// Only 32x32 16-colour icons are handled: as an icon file they are 766 bytes,
// and the 640 bytes from offset 126 (colour bitmap and transparency mask) are
// what replacement swaps. Our own program carries its icon as an ELF note; a
// Windows program carries it as its first icon resource.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

inline constexpr uint32_t kIconImageSize = 766;
inline constexpr uint32_t kIconPixelOffset = 126;
inline constexpr uint32_t kIconPixelSize = 640;
// Only candidate positions below this are tried when looking for the bitmaps.
inline constexpr uint64_t kIconSearchLimit = 2000000;
// Type of the ELF note (owner "Tavlo") that holds the program icon.
inline constexpr uint32_t kIconNoteType = 0x4E4F4349;  // "ICON"

// The icon built into this program, as an icon file image of 766 bytes.
ByteView embeddedProgramIcon();

// The first icon of a program file.
struct ProgramIcon {
    Bytes image;  // rendered as an icon file image
    // File offset of the image's byte 126 when the bitmaps lie in the file
    // verbatim (always so for the two formats we read).
    std::optional<uint64_t> pixelOffset;
};

// The first icon of an ELF program (our note) or a Windows PE program (first
// icon group, its 32x32 image when there is one, else its first image).
// Nothing when the file has no icon or is neither format; damaged headers
// count as no icon.
std::optional<ProgramIcon> firstProgramIcon(const fs::path& program);
std::optional<ProgramIcon> firstProgramIcon(ByteView program);

// The search of the replacement: the first position p (below the limit and the
// data size) where data bytes p+10k .. p+10k+9 equal image bytes 126+10k ..
// 135+10k for k = 1..63, each 10-byte chunk compared as a text that ends at
// its first zero byte. `image` must hold at least 766 bytes.
std::optional<uint64_t> findIconBitmaps(ByteView data, ByteView image,
                                        uint64_t limit = kIconSearchLimit);

enum class ConvertIconStatus {
    Written,        // result written (to the output path or "Resultfile.exe")
    NoIcon,         // "目的程序没有图标!"
    WrongIconSize,  // "目标程序图标大小出错!可能图标不是32*32 16色图标!"
    NotFound,       // the bitmaps were not found where they may lie
    IconRefused,    // the new icon is not a 32x32 16-colour icon file (kIconRefusedText); nothing written
    Error,          // anything else, no notice
};

struct ConvertIconResult {
    ConvertIconStatus status = ConvertIconStatus::Error;
    fs::path written;     // the file actually written when Written
    std::string message;  // notice text (UTF-8, title "提示"), empty when none
    // The result text of the original routine: the path, "" or "error".
    std::string resultText() const;
};

// The notice for a new icon that is not a 32x32 16-colour icon file.
inline constexpr const char* kIconRefusedText = "图标文件必须是32*32 16色的图标(.ico文件，766字节)!";
// True when `file` is exactly such an icon file: 766 bytes, one image at
// offset 22 whose bitmap is 32x32 pixels of 4 bits with its mask.
bool isSixteenColourIcon(ByteView file);

// Replaces the first icon's bitmaps of `executable` with bytes 126..765 of the
// icon file and writes the result to `output` (or, when that cannot be
// written, to "Resultfile.exe" beside the executable). The executable itself
// is never changed; the output gets the executable's permissions.
ConvertIconResult converticon(const fs::path& iconFile, const fs::path& executable,
                              const fs::path& output);

// The current icon of a program file as an icon file image (for a window
// icon), or nothing.
std::optional<Bytes> readProgramIcon(const fs::path& program);

}  // namespace tavlo
