/*
 * Adapts the block and scrambling functions to legacy call forms with integer results and
 * in-memory or file destinations. Negative positions and lengths become IoError before any read.
 * With a key, compression reads the unscrambled range back from the workspace scratch file that
 * jmdatafile writes. Expansion tests the item's first 8 bytes to choose the chunk-sequence path or
 * DeCompressionfile1's single-block path.
 */
#include "blocks/block_routines.h"

#include <algorithm>

#include "blocks/compressed_block.h"
#include "blocks/item_scrambling.h"
#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

// A directory or an unreadable status counts as missing; the error code keeps is_regular_file from
// throwing.
bool sourceExists(const fs::path& source) {
    std::error_code ec;
    return !source.empty() && fs::is_regular_file(source, ec);
}

// A negative value would wrap to a huge unsigned offset, so it becomes an IoError instead.
uint64_t checkedPosition(int64_t value) {
    if (value < 0) throw IoError("negative file position");
    return static_cast<uint64_t>(value);
}

bool keepsInMemory(const std::string& destination, int mode) {
    return destination.empty() || destination == kNoFileDestination || mode == 6;
}

// The raw copy is taken before the move into stream, since the move leaves data empty; a null out
// discards the result.
void keepResult(Bytes data, const std::string& destination, ExpansionOutput* out) {
    if (!out) return;
    if (destination == kNoFileDestination) out->raw = data;
    out->stream = std::move(data);
}

}  // namespace

int64_t Compressionfile(const fs::path& source, int32_t key, int64_t length, int64_t start,
                        const fs::path& workspace, Bytes& out) {
    out.clear();
    if (!sourceExists(source)) return 0;
    // Length 0 means the whole file, so start is reset as well: start 100 with length 0 compresses
    // from byte 0.
    if (length == 0) {
        start = 0;
        length = static_cast<int64_t>(fileSize(source));
    }
    Bytes data;
    if (key >= 1) {
        if (jmdatafile(source, start, key, length, workspace) != 1)
            throw IoError("cannot read " + pathToUtf8(source));
        data = readFile(workspace / kScrambleScratchName);
    } else {
        data = readFileRange(source, checkedPosition(start), checkedPosition(length));
    }
    out = compressBlock(data);
    return static_cast<int64_t>(out.size());
}

int64_t Compressionfile1(const fs::path& source, const fs::path& destination, int64_t start,
                         MessageCode* pending) {
    if (!sourceExists(source)) return 0;
    std::error_code ec;
    try {
        // A directory or missing destination fails here; IoErrors from the append, such as a start
        // beyond the source's end, are reported the same way. Other error types propagate.
        if (!fs::is_regular_file(destination, ec)) throw IoError("cannot open " + pathToUtf8(destination));
        return static_cast<int64_t>(
            appendCompressedFile(source, checkedPosition(start), UINT64_MAX, destination));
    } catch (const IoError&) {
        if (pending) *pending = MessageCode::SaveDataError;
        return 0;
    }
}

int64_t DeCompressionfile(const fs::path& source, const std::string& destination, int mode,
                          int64_t length, int64_t position, const fs::path& workspace,
                          ExpansionOutput* out) {
    if (!sourceExists(source)) return 0;
    // Space is checked only for items over 5 MiB; if the space query itself fails the expansion
    // goes ahead.
    if (length > kFreeSpaceCheckLength) {
        std::error_code ec;
        const auto info = fs::space(workspace.empty() ? fs::current_path() : workspace, ec);
        if (!ec && info.available < static_cast<uintmax_t>(length)) return -1;
    }
    Bytes first;
    try {
        // At most 8 bytes are read to test for the signature; a negative length or position throws
        // IoError here and gives 0.
        const uint64_t firstCount = std::min<uint64_t>(checkedPosition(length), kChunkSignature.size());
        first = readFileRange(source, checkedPosition(position), firstCount);
    } catch (const IoError&) {
        return 0;
    }
    if (!isChunkSequence(first))
        return DeCompressionfile1(source, destination, mode, length, position, out);

    // A chunk sequence written to a file is created or replaced whatever the mode (apart from 6),
    // and the result is 24 whatever its size.
    const uint64_t pos = checkedPosition(position), len = checkedPosition(length);
    if (keepsInMemory(destination, mode)) {
        keepResult(expandItem(readFileRange(source, pos, len)), destination, out);
    } else {
        expandItemToFile(source, pos, len, pathFromUtf8(destination));
    }
    return kChunkSequenceResult;
}

int64_t DeCompressionfile1(const fs::path& source, const std::string& destination, int mode,
                           int64_t length, int64_t position, ExpansionOutput* out) {
    if (!sourceExists(source)) return 0;
    const uint64_t pos = checkedPosition(position), len = checkedPosition(length);
    if (keepsInMemory(destination, mode)) {
        Bytes data = expandBlock(readFileRange(source, pos, len));
        const auto size = static_cast<int64_t>(data.size());
        keepResult(std::move(data), destination, out);
        return size;
    }
    // Mode 1 replaces the file through a .part copy; every other mode appends, creating the file
    // when missing.
    return static_cast<int64_t>(expandBlockToFile(source, pos, len, pathFromUtf8(destination), mode != 1));
}

Bytes getdatatobuf(const fs::path& source, int64_t position, int mode, const fs::path& destination,
                   int32_t key, int64_t count) {
    Bytes data = readFileRange(source, checkedPosition(position), checkedPosition(count));
    if (key > 0) {
        if (mode == 0)
            unscrambleBytes(data, key);
        else
            unscrambleWindows(data, key, WindowEnd::KeepLastByte);
    }
    if (destination.empty()) return data;
    writeFile(destination, data);
    return {};
}

int jmdatafile(const fs::path& source, int64_t start, int32_t key, int64_t count, const fs::path& workspace) {
    try {
        Bytes data = readFileRange(source, checkedPosition(start), checkedPosition(count));
        unscrambleWindows(data, key, WindowEnd::WholeItem);
        writeFile(workspace / kScrambleScratchName, data);
        return 1;
    } catch (const TavloError&) {
        return 0;
    }
}

}  // namespace tavlo
