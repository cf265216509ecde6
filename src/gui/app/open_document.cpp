/*
 * Wraps a loaded document and its run directory for the window. Path and title come back as UTF-8,
 * pages are read on demand through an item reader over the run directory's four scratch files, and
 * a saver object writes through the session-saving helper. markChanged only moves an unchanged
 * state to its changed counterpart and leaves changed states as they are.
 */
#include "open_document.h"

#include "common/file_io.h"
#include "common/gbk.h"
#include "session_saver.h"
#include "store/item_reader.h"

namespace tavlo {

OpenDocument::OpenDocument(Document document, RunDirectory run)
    : m_document(std::move(document)), m_run(std::move(run)) {}

QString OpenDocument::path() const { return QString::fromStdString(pathToUtf8(m_document.path)); }

QString OpenDocument::title() const { return QString::fromStdString(gbkToUtf8(m_document.title())); }

void OpenDocument::markChanged() {
    if (m_state == ChangeState::NamedUnchanged) m_state = ChangeState::NamedChanged;
    if (m_state == ChangeState::UntitledUnchanged) m_state = ChangeState::UntitledChanged;
}

PageData OpenDocument::fetchPage(int index) const {
    // A fresh reader is built on each call, so nothing is kept between pages.
    const ItemReader reader(m_document, DataSources{ScratchFiles{m_run.data, m_run.link, m_run.music, m_run.attachment}, {}});
    const auto i = static_cast<size_t>(index);
    // at() throws std::out_of_range for an index past the entry table, before any file is read.
    const CatalogueEntry& entry = m_document.entries.at(i);
    PageData page;
    page.index = index;
    page.kind = entry.pageKind;
    const Bytes bytes = reader.readPage(i);
    page.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // Only page kinds with a name block get a file name; for the others fileName stays empty.
    if (hasNameBlock(entry.pageKind)) page.fileName = QString::fromStdString(gbkToUtf8(reader.pageFileName(i)));
    page.plainText = entry.hasPlainTextPage();
    page.wordWrapOff = entry.wordWrapOff();
    page.noCopy = entry.noCopy != 0;
    return page;
}

namespace {
class CoreSaver : public DocumentSaver {
public:
    bool available() const override { return true; }
    SaveResult save(OpenDocument& document, const QString& path, int mode) override {
        const RunDirectory& run = document.run();
        const SessionSaveResult r =
            saveThroughSession(document.document(), document.webFolderSection(),
                               ScratchFiles{run.data, run.link, run.music, run.attachment},
                               pathFromUtf8(path.toStdString()), mode);
        return {r.ok, r.refused, r.step, QString::fromStdString(r.error)};
    }
};
}  // namespace

std::unique_ptr<DocumentSaver> makeCoreDocumentSaver() { return std::make_unique<CoreSaver>(); }

}  // namespace tavlo
