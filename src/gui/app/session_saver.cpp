#include "session_saver.h"

#include <array>

#include "common/file_io.h"
#include "store/document_session.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

std::array<const fs::path*, 4> members(const ScratchFiles& s) { return {&s.page, &s.link, &s.music, &s.attachment}; }

// Moves each existing file of from onto the same member of to.
void moveScratch(const ScratchFiles& from, const ScratchFiles& to) {
    const auto src = members(from);
    const auto dst = members(to);
    for (size_t i = 0; i < src.size(); ++i)
        if (fs::exists(*src[i])) fs::rename(*src[i], *dst[i]);
}

}  // namespace

SessionSaveResult saveThroughSession(Document& document, Bytes& webFolderSection, const ScratchFiles& scratch,
                                     const fs::path& target, int mode) {
    SessionSaveResult result;
    const fs::path folder = scratch.page.parent_path() / "saving";
    std::error_code ec;
    fs::remove_all(folder, ec);
    ScratchFiles staged{folder / scratch.page.filename(), folder / scratch.link.filename(),
                        folder / scratch.music.filename(), folder / scratch.attachment.filename()};
    bool moved = false;
    try {
        fs::create_directories(folder);
        if (webFolderSection.empty() && document.webFolder.present() && fs::exists(document.path) &&
            document.webFolder.position >= 4)
            webFolderSection =
                readFileRange(document.path, document.webFolder.position - 4, document.webFolder.length + 4);

        DocumentSession session = DocumentSession::createNew(staged);
        // The session made its scratch files empty; ours take their place
        // (a rename, so a large document costs nothing here).
        moveScratch(scratch, staged);
        moved = true;
        Document fields = document;
        Catalogue catalogue(std::move(fields.catalogue), std::move(fields.entries));
        fields.catalogue = CatalogueTree();
        fields.entries.clear();
        session.document() = std::move(fields);
        session.catalogue() = std::move(catalogue);
        if (webFolderSection.size() > 4) {
            const fs::path web = folder / "web";
            unpackFolder(ByteView(webFolderSection.data() + 4, webFolderSection.size() - 4), web);
            session.setWebFolder(web);
        }
        session.setChangeState(ChangeState::NamedChanged);
        SaveOptions options;
        options.mode = mode == 1 ? SaveMode::SaveAs : SaveMode::InPlace;
        session.save(target, options);

        Document saved = std::move(session.document());
        saved.catalogue = session.catalogue().tree();
        saved.entries = session.catalogue().entries();
        moveScratch(staged, scratch);
        moved = false;
        document = std::move(saved);
        result.ok = true;
    } catch (const SaveRefused& e) {
        result.refused = true;
        result.error = e.what();
    } catch (const SaveFailed& e) {
        result.step = e.step();
        result.error = e.what();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (moved) {
        // The writer only appends to the scratch files, so the records kept
        // in document still find every item in them.
        try {
            moveScratch(staged, scratch);
        } catch (const std::exception& e) {
            result.ok = false;
            result.error += std::string("; scratch files left in ") + pathToUtf8(folder) + ": " + e.what();
            return result;
        }
    }
    fs::remove_all(folder, ec);
    return result;
}

}  // namespace tavlo
