/*
 * Builds the private Document a ReaderPageSource reads through: path, origin, bases, version and
 * records are copied, and every other field keeps its default. m_view is built before m_reader,
 * which reads over that copy.
 */
#include "search/page_source.h"

namespace tavlo::search {
namespace {

Document readerView(const Document& document, const std::vector<CatalogueEntry>& entries) {
    Document view;
    view.path = document.path;
    view.origin = document.origin;
    view.bases = document.bases;
    view.version = document.version;
    view.entries = entries;
    return view;
}

}  // namespace

ReaderPageSource::ReaderPageSource(const Document& document, DataSources sources)
    : m_view(readerView(document, document.entries)), m_reader(m_view, std::move(sources)) {}

ReaderPageSource::ReaderPageSource(const ItemReader& reader, DataSources sources)
    : m_view(readerView(reader.document(), reader.entries())), m_reader(m_view, std::move(sources)) {}

}  // namespace tavlo::search
