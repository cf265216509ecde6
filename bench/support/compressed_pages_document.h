#pragma once
// A document of already compressed pages, one entry each ("第N页"): the
// blocks go in verbatim as stored pages, then the records are switched to
// "compressed" and the checksum is stamped again.

#include <string>
#include <vector>

#include "common/bytes.h"
#include "document/catalogue_entry.h"
#include "support/document_builder.h"

namespace tavlo::bench {

inline Bytes compressedPagesDocument(const std::vector<Bytes>& blocks) {
    test::DocumentSpec spec;
    spec.title = "长文书";
    for (size_t i = 0; i < blocks.size(); ++i) {
        test::EntrySpec e;
        e.name = "第" + std::to_string(i + 1) + "页";
        e.page = blocks[i];
        e.storage = 0;
        spec.entries.push_back(std::move(e));
    }
    Bytes file = test::buildDocument(spec);
    const size_t records = 256 + static_cast<size_t>(readI32(&file[208]));
    for (size_t i = 0; i < blocks.size(); ++i) file[records + i * CatalogueEntry::kImageSize + 40] = 1;
    test::stampChecksum(file);
    return file;
}

}  // namespace tavlo::bench
