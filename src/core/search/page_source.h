#pragma once
// Where a search reads pages from. A search may run on a worker thread, so it
// reads through a source of its own rather than the session's reader, which
// follows the records as they change.

#include <cstddef>

#include "common/bytes.h"
#include "store/document.h"
#include "store/item_reader.h"

namespace tavlo::search {

class PageSource {
public:
    virtual ~PageSource() = default;
    // The page as the viewer uses it (ItemReader::readPage).
    virtual Bytes readPage(size_t entry) const = 0;
    // The expanded search part; empty when there is none.
    virtual Bytes readSearchText(size_t entry) const = 0;
};

// Reads through an ItemReader over its own copy of the records, section bases
// and path (not the document's pictures and texts), so the document it was
// copied from may change meanwhile. Reads are safe from several threads at
// once (each read opens its own view of the file); items already written
// never move, so pages stored after the copy was made do not disturb it.
class ReaderPageSource final : public PageSource {
public:
    ReaderPageSource(const Document& document, DataSources sources = {});
    // A copy of what the reader reads by (its document's places and records).
    ReaderPageSource(const ItemReader& reader, DataSources sources);
    ReaderPageSource(const ReaderPageSource&) = delete;
    ReaderPageSource& operator=(const ReaderPageSource&) = delete;

    Bytes readPage(size_t entry) const override { return m_reader.readPage(entry); }
    Bytes readSearchText(size_t entry) const override { return m_reader.readSearchText(entry); }

private:
    Document m_view;
    ItemReader m_reader;
};

}  // namespace tavlo::search
