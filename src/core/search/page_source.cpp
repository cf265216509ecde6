#include "search/page_source.h"

namespace tavlo::search {
namespace {

Document readerView(const Document& document) {
    Document view;
    view.path = document.path;
    view.origin = document.origin;
    view.bases = document.bases;
    view.version = document.version;
    view.entries = document.entries;
    return view;
}

}  // namespace

ReaderPageSource::ReaderPageSource(const Document& document, DataSources sources)
    : m_view(readerView(document)), m_reader(m_view, std::move(sources)) {}

}  // namespace tavlo::search
