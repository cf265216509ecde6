// Expanding arbitrary bytes as a stored item must fail cleanly or succeed,
// never crash or allocate beyond what the input can produce.
#include <cstddef>
#include <cstdint>

#include "blocks/compressed_block.h"
#include "common/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tavlo::ByteView item(data, size);
    try {
        const tavlo::Bytes out = tavlo::expandItem(item);
        if (out.size() > tavlo::maxExpandedSize(size)) __builtin_trap();
    } catch (const tavlo::FormatError&) {
    }
    return 0;
}
