// The document file opened at load stays open: unchanged items are copied
// from it, never reopened by name, and a save that would write a damaged
// document or over someone else's file is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "store_fixtures.h"
#include "support/test_support.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Each tag gets its own run folder under dir, so the checking session opened by contentOfFile
// never shares scratch files with the session under test.
ScratchFiles scratchIn(const TempDir& dir, const std::string& tag) {
    const fs::path run = dir / ("run" + tag);
    fs::create_directories(run);
    return {run / (tag + ".tmp"), run / ("lk" + tag + ".tmp"), run / ("mu" + tag + ".tmp"),
            run / ("fj" + tag + ".tmp")};
}

// Collects, entry by entry, the page, links, music and then every attachment, so two results
// compare equal only when the entry count, the order and every item match byte for byte.
std::vector<Bytes> contentOf(const DocumentSession& s) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < s.entryCount(); ++i) {
        out.push_back(s.readPage(i));
        out.push_back(s.readLinks(i));
        out.push_back(s.readMusic(i));
        for (size_t n = 0; n < s.attachments(i).size(); ++n) out.push_back(s.readAttachment(i, n));
    }
    return out;
}

std::vector<Bytes> contentOfFile(const TempDir& dir, const fs::path& path) {
    // A fresh session on the file shows what was written to disk, not what the live session still
    // holds in memory or in its scratch files.
    DocumentSession s = DocumentSession::open(path, scratchIn(dir, "check"));
    return contentOf(s);
}

// Moves the file's modification time on, as a later write would.
void touchLater(const fs::path& path) {
    // The access time is kept as stat gave it; only the modification time moves, by two seconds,
    // so the file differs from the opened one in time as well as in content.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 2;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Prepare, run and commit happen in order on the calling thread; only commitSave's result reaches
// the caller.
SaveResult attempt(DocumentSession& s, SaveRequest request) {
    auto job = s.prepareSave(std::move(request));
    job->run();
    return s.commitSave(*job);
}

// A SaveRefused gives its reason and a plain return gives None; any other exception escapes and
// fails the test.
SaveRefusal refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SaveRefused& e) {
        return e.reason();
    }
    return SaveRefusal::None;
}

}  // namespace

TEST(HeldDocument, ChangesOnDiskAfterOpeningDecideWhatMaySave) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, const fs::path&)> disturb;
        bool saveRefused;    // "保存" onto the document's path
        bool saveAsRefused;  // "另存为" to another file
    };
    // The cases split on what the session still holds: a rename over the path, a delete or a move
    // leave the opened file whole, so only "保存" is refused, while appending, truncating or
    // rewriting change that same file, so "另存为" is refused too.
    const Case cases[] = {
        {"unchanged", [](const TempDir&, const fs::path&) {}, false, false},
        {"replaced by a file renamed over it",
         [](const TempDir& dir, const fs::path& path) {
             // A different, two-entry document is renamed over the path, so the name now points at
             // a new file while the session keeps the old one open.
             DocumentSpec other = richSpec();
             other.entries.resize(2);
             writeFile(dir / "beside.tdk", buildDocument(other));
             fs::rename(dir / "beside.tdk", path);
         },
         true, false},
        {"appended to in place",
         [](const TempDir&, const fs::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         },
         true, true},
        {"truncated in place", [](const TempDir&, const fs::path& path) { fs::resize_file(path, 600); }, true,
         true},
        {"rewritten in place at the same size",
         [](const TempDir&, const fs::path& path) {
             // Bytes 1000 to 1099 are flipped with 0x5a and the whole file is written back from
             // offset 0, so the size stays the same and only the content and, after touchLater,
             // the modification time differ.
             Bytes bytes = readFile(path);
             for (size_t i = 1000; i < 1100; ++i) bytes[i] ^= 0x5a;
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
             touchLater(path);
         },
         true, true},
        {"deleted", [](const TempDir&, const fs::path& path) { fs::remove(path); }, true, false},
        {"moved away",
         [](const TempDir& dir, const fs::path& path) { fs::rename(path, dir / "elsewhere.tdk"); }, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir / "doc.tdk";
        writeFile(path, buildDocument(richSpec()));
        DocumentSession s = DocumentSession::open(path, scratchIn(dir, "a"));
        RichTextPage page;
        page.rtf = toBytes(richEditRtf(gbk("改过")));
        // Editing page 0 and bookmarking entry 1 give the session unsaved changes; expected is
        // taken from the live session before any disturbance.
        s.savedata(0, page);
        s.catalogue().setBookmarked(1, true);
        const std::vector<Bytes> expected = contentOf(s);

        c.disturb(dir, path);
        std::error_code ec;
        // The error_code overload keeps exists from throwing; after a delete or a move atPath
        // stays empty and the in-place checks below are skipped.
        const bool fileAtPath = fs::exists(path, ec);
        const Bytes atPath = fileAtPath ? readFile(path) : Bytes{};

        // The in-place rewrites refuse a changed file just as "保存" does.
        const SaveRefusal expectedInPlace = c.saveRefused ? SaveRefusal::SourceChanged : SaveRefusal::None;
        if (fileAtPath) {
            EXPECT_EQ(refusalOf([&] { s.Savefile3(); }), expectedInPlace);
            EXPECT_EQ(refusalOf([&] { s.rewriteHeaderInPlace(); }), expectedInPlace);
        }
        if (c.saveRefused && fileAtPath) {
            // A refused in-place rewrite must leave the disturbed file byte for byte as it was.
            EXPECT_EQ(readFile(path), atPath);
        }

        const SaveResult save = attempt(s, SaveRequest{});
        EXPECT_EQ(save.status, c.saveRefused ? SaveStatus::Refused : SaveStatus::Saved);
        EXPECT_EQ(save.reason, expectedInPlace);
        // A refused save keeps the edits pending as NamedChanged and sets no data error, so the
        // session can still go on to the Save As below.
        if (c.saveRefused) {
            EXPECT_EQ(fs::exists(path, ec), fileAtPath);
            if (fileAtPath) {
                EXPECT_EQ(readFile(path), atPath);
            }
            EXPECT_EQ(s.changeState(), ChangeState::NamedChanged);
            EXPECT_FALSE(s.dataError());
        } else {
            // Only the unchanged case saves here, and reopening the file must show the edits.
            EXPECT_EQ(contentOfFile(dir, path), expected);
        }

        SaveRequest saveAs;
        saveAs.mode = SaveMode::SaveAs;
        saveAs.target = dir / "copy.tdk";
        const SaveResult copy = attempt(s, saveAs);
        EXPECT_EQ(copy.status, c.saveAsRefused ? SaveStatus::Refused : SaveStatus::Saved) << copy.detail;
        if (c.saveAsRefused) {
            EXPECT_EQ(copy.reason, SaveRefusal::SourceChanged);
            EXPECT_FALSE(fs::exists(dir / "copy.tdk"));
        } else {
            // Where Save As is allowed it writes from the held file, so the copy has the session's
            // edits even when the path now holds another document or nothing at all.
            EXPECT_EQ(checkDocument(dir / "copy.tdk"), HeaderCheck::Ok);
            EXPECT_EQ(contentOfFile(dir, dir / "copy.tdk"), expected);
            EXPECT_EQ(contentOf(s), expected);
            // The session now holds the copy: saving it again in place works.
            s.markChanged();
            EXPECT_EQ(attempt(s, SaveRequest{}).status, SaveStatus::Saved);
        }
    }
}

TEST(HeldDocument, AnInPlaceJobRunsWhileTheCallerReadsTheOldFile) {
    TempDir dir;
    const fs::path path = dir / "doc.tdk";
    writeFile(path, buildDocument(richSpec()));
    DocumentSession s = DocumentSession::open(path, scratchIn(dir, "a"));
    s.catalogue().rename(2, gbk("新名字"));
    s.markChanged();
    const std::vector<Bytes> expected = contentOf(s);
    const std::vector<CatalogueEntry> records = s.catalogue().entries();

    auto job = s.prepareSave(SaveRequest{});
    std::atomic<bool> done{false};
    // The worker touches only the job; done is atomic so the reading loop sees the end of the run.
    std::thread worker([&] {
        job->run();
        done = true;
    });
    // The loop reads at least three times and keeps going until the job has finished, so the reads
    // overlap the run.
    int rounds = 0;
    // The file is moved over the path meanwhile; the held one still answers.
    while (!done || rounds < 3) {
        EXPECT_EQ(contentOf(s), expected);
        ++rounds;
    }
    worker.join();
    // Until the commit the catalogue records stay exactly as they were before the job.
    EXPECT_EQ(s.catalogue().entries(), records);
    EXPECT_EQ(contentOf(s), expected);
    EXPECT_EQ(s.commitSave(*job).status, SaveStatus::Saved);
    EXPECT_EQ(contentOf(s), expected);
    EXPECT_EQ(contentOfFile(dir, path), expected);
    // The rename of entry 2 reaches the file: its stored GBK name reads back as the new name.
    EXPECT_EQ(gbkToUtf8(openDocument(path).entryName(2)), "新名字");
}

TEST(HeldDocument, PasswordChangeRefusedOnAChangedFileKeepsTheOldPassword) {
    TempDir dir;
    const fs::path path = dir / "doc.tdk";
    writeFile(path, buildDocument(richSpec()));
    DocumentSession s = DocumentSession::open(path, scratchIn(dir, "a"));
    // Growing the file by ten bytes after opening makes it differ from the held one;
    // changePassword then refuses with SourceChanged and leaves both the empty password and the
    // NamedUnchanged state.
    fs::resize_file(path, fileSize(path) + 10);
    EXPECT_EQ(refusalOf([&] { s.changePassword(1, "", "abc"); }), SaveRefusal::SourceChanged);
    EXPECT_EQ(s.document().passwords.open, "");
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
}
