/*
 * Tests saving a DocumentSession as three separate steps: prepareSave builds a job from the live
 * session and a SaveRequest, run does the writing, possibly on another thread, without changing
 * the session, and commitSave applies the job's result to the session. The helpers collect session
 * content and a LiveState snapshot, so tests can show that only the commit changes the session and
 * that refusals and faults leave both the file and the session as they were. The cases cover
 * refusal reasons and their texts, reading during a run, an edit between run and commit, a fault
 * at each step, and the backup file.
 */
#include "store/save_job.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// Each tag gets its own run folder, so the checking session never shares scratch files with the
// session under test.
ScratchFiles scratchIn(const TempDir& dir, const std::string& tag) {
    fs::create_directories(dir / ("run" + tag));
    const fs::path run = dir / ("run" + tag);
    return {run / (tag + ".tmp"), run / ("lk" + tag + ".tmp"), run / ("mu" + tag + ".tmp"),
            run / ("fj" + tag + ".tmp")};
}

// Writes the rich sample document under name in dir and returns its path.
fs::path writeRich(const TempDir& dir, const std::string& name = "doc.tdk") {
    writeFile(dir / name, buildDocument(richSpec()));
    return dir / name;
}

// Every page, link list and music of the session, as its reader gives them.
std::vector<Bytes> contentOf(const DocumentSession& s) {
    // Attachments are not read here.
    std::vector<Bytes> out;
    for (size_t i = 0; i < s.entryCount(); ++i) {
        out.push_back(s.readPage(i));
        out.push_back(s.readLinks(i));
        out.push_back(s.readMusic(i));
    }
    return out;
}

std::vector<Bytes> contentOfFile(const TempDir& dir, const fs::path& path) {
    // A fresh session reads what is on disk, not what the live session holds.
    DocumentSession s = DocumentSession::open(path, scratchIn(dir, "check"));
    return contentOf(s);
}

// What commitSave may change, to show that nothing else did.
struct LiveState {
    std::vector<CatalogueEntry> records;
    fs::path path;
    ChangeState state;
    bool dataError;
    DocumentHeader header;
    bool operator==(const LiveState& o) const {
        // Headers compare by their image() bytes.
        return records == o.records && path == o.path && state == o.state && dataError == o.dataError &&
               header.image() == o.header.image();
    }
};
LiveState liveState(const DocumentSession& s) {
    return {s.catalogue().entries(), s.document().path, s.changeState(), s.dataError(), s.document().header};
}

// savedata alone is enough for a later save to count as changed: the backup cases edit this way
// without markChanged and expect Saved.
void editPage(DocumentSession& s, size_t index, const std::string& text) {
    RichTextPage page;
    page.rtf = toBytes(richEditRtf(gbk(text)));
    s.savedata(index, page);
}

SaveRequest saveAs(const fs::path& target) {
    SaveRequest r;
    r.mode = SaveMode::SaveAs;
    r.target = target;
    return r;
}

}  // namespace

TEST(SaveJob, RefusalsWriteNothingAndSayWhy) {
    struct Case {
        const char* name;
        // Prepares the situation and attempts the save; returns the reason.
        std::function<SaveRefusal(const TempDir&)> attempt;
        SaveRefusal expected;
    };
    // Prepares, runs and commits; the job must do nothing at all.
    auto viaJob = [](DocumentSession& s, SaveRequest request) {
        auto job = s.prepareSave(std::move(request));
        EXPECT_EQ(job->result().status, SaveStatus::Refused);
        job->run();
        EXPECT_FALSE(job->hasRun());
        const SaveResult result = s.commitSave(*job);
        EXPECT_EQ(result.status, SaveStatus::Refused);
        EXPECT_EQ(result.detail, saveRefusalText(result.reason));
        return result.reason;
    };
    auto withEntry = [](const TempDir& dir, const std::string& tag) {
        // An untitled session with one entry, marked changed, so the refusals below come from the
        // missing name and not from an empty catalogue.
        DocumentSession s = DocumentSession::createNew(scratchIn(dir, tag));
        s.catalogue().myaddml(std::nullopt, AddMode::Sibling, gbk("甲"), newEntryRecord({}));
        s.markChanged();
        return s;
    };
    const Case cases[] = {
        {"empty catalogue",
         [&](const TempDir& dir) {
             // Even with a target, a catalogue with no entries has nothing to save.
             DocumentSession s = DocumentSession::createNew(scratchIn(dir, "a"));
             return viaJob(s, saveAs(dir / "out.tdk"));
         },
         SaveRefusal::NothingToSave},
        {"no name anywhere",
         [&](const TempDir& dir) {
             DocumentSession s = withEntry(dir, "b");
             // This is a Save As without a target, on a session that has no path of its own.
             SaveRequest r;
             r.mode = SaveMode::SaveAs;
             return viaJob(s, r);
         },
         SaveRefusal::NoFileName},
        {"save of an untitled document",
         [&](const TempDir& dir) {
             DocumentSession s = withEntry(dir, "c");
             return viaJob(s, SaveRequest{});
         },
         SaveRefusal::Untitled},
        {"read-only document",
         [&](const TempDir& dir) {
             DocumentSpec spec = richSpec();
             // The spec's openingMode 2 is what this case expects to be refused as a read-only
             // document, even for a Save As to a new file.
             spec.openingMode = 2;
             writeFile(dir / "ro.tdk", buildDocument(spec));
             DocumentSession s = DocumentSession::open(dir / "ro.tdk", scratchIn(dir, "d"));
             return viaJob(s, saveAs(dir / "out.tdk"));
         },
         SaveRefusal::ReadOnlyDocument},
        {"read-only target",
         [&](const TempDir& dir) {
             const fs::path path = writeRich(dir);
             DocumentSession s = DocumentSession::open(path, scratchIn(dir, "e"));
             s.markChanged();
             // Mode 0444 is set after the session has opened the file and put back to 0644 after
             // the attempt; the bytes must be as they were before.
             const Bytes before = readFile(path);
             ::chmod(path.c_str(), 0444);
             const SaveRefusal reason = viaJob(s, SaveRequest{});
             ::chmod(path.c_str(), 0644);
             EXPECT_EQ(readFile(path), before);
             return reason;
         },
         SaveRefusal::ReadOnlyTarget},
        {"save after a data error",
         [&](const TempDir& dir) {
             DocumentSession s = DocumentSession::open(writeRich(dir), scratchIn(dir, "f"));
             s.markChanged();
             // A data error blocks the in-place save although the session has changes.
             s.setDataError(true);
             return viaJob(s, SaveRequest{});
         },
         SaveRefusal::DataError},
        {"record rewrite of an untitled document",
         [&](const TempDir& dir) {
             DocumentSession s = withEntry(dir, "g");
             try {
                 // Savefile3 reports a refusal by throwing rather than through a job; an untitled
                 // session has no document file to rewrite.
                 s.Savefile3();
             } catch (const SaveRefused& e) {
                 return e.reason();
             }
             return SaveRefusal::None;
         },
         SaveRefusal::NotADocumentFile},
        {"record rewrite after the catalogue grew",
         [&](const TempDir& dir) {
             DocumentSession s = DocumentSession::open(writeRich(dir), scratchIn(dir, "h"));
             // Adding a child under entry 0 changes the catalogue's shape, which the record
             // rewrite refuses.
             s.catalogue().myaddml(0, AddMode::Child, "n", newEntryRecord({}));
             try {
                 s.Savefile3();
             } catch (const SaveRefused& e) {
                 return e.reason();
             }
             return SaveRefusal::None;
         },
         SaveRefusal::CatalogueChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const SaveRefusal reason = c.attempt(dir);
        EXPECT_EQ(reason, c.expected);
        EXPECT_FALSE(saveRefusalText(reason).empty());
        // No case may create out.tdk, including those that never named it.
        EXPECT_FALSE(fs::exists(dir / "out.tdk"));
    }
    // The system's own texts.
    EXPECT_EQ(saveRefusalText(SaveRefusal::ReadOnlyTarget), "该文件的属性是只读或不可写！请另存一文件!");
    EXPECT_EQ(saveRefusalText(SaveRefusal::NothingToSave), "没数据可保存，请先导入数据!");
    EXPECT_EQ(saveRefusalText(SaveRefusal::DataError), "数据出错不能进保存，请用另存为一文件!");
}

TEST(SaveJob, TheThrowingWrappersCarryTheReason) {
    TempDir dir;
    DocumentSession s = DocumentSession::createNew(scratchIn(dir, "a"));
    try {
        // saveInPlace reports a refusal by throwing SaveRefused, carrying both the reason and, as
        // what(), its text.
        s.saveInPlace();
        FAIL() << "an empty document must be refused";
    } catch (const SaveRefused& e) {
        EXPECT_EQ(e.reason(), SaveRefusal::NothingToSave);
        EXPECT_EQ(std::string(e.what()), "没数据可保存，请先导入数据!");
    }
}

TEST(SaveJob, RunsBesideACallerReadingTheLiveSession) {
    TempDir dir;
    DocumentSession s = DocumentSession::open(writeRich(dir), scratchIn(dir, "a"));
    editPage(s, 2, "改过的一页");
    const std::vector<Bytes> expected = contentOf(s);
    const LiveState before = liveState(s);

    auto job = s.prepareSave(saveAs(dir / "copy.tdk"));
    // A job that has not run yet reports Failed.
    ASSERT_EQ(job->result().status, SaveStatus::Failed);  // not run yet
    std::atomic<bool> done{false};
    // The worker runs the job while this thread keeps reading the session; done is atomic.
    std::thread worker([&] {
        job->run();
        done = true;
    });
    int rounds = 0;
    // At least three rounds are made, and more until the job ends; each round finds the content
    // and the live state unchanged.
    while (!done || rounds < 3) {
        EXPECT_EQ(contentOf(s), expected);
        EXPECT_TRUE(liveState(s) == before);
        ++rounds;
    }
    worker.join();
    EXPECT_TRUE(liveState(s) == before);  // nothing changes before the commit

    const SaveResult result = s.commitSave(*job);
    EXPECT_EQ(result.status, SaveStatus::Saved);
    EXPECT_EQ(result.path, dir / "copy.tdk");
    // After the commit the session names the copy, counts as unchanged and carries the version
    // string checked next.
    EXPECT_EQ(s.document().path, dir / "copy.tdk");
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
    EXPECT_EQ(s.document().version, "5.5.1");
    // No entry is left with source 0 after the commit.
    for (const CatalogueEntry& e : s.catalogue().entries()) EXPECT_NE(e.source, 0);
    EXPECT_EQ(contentOf(s), expected);
    EXPECT_EQ(contentOfFile(dir, dir / "copy.tdk"), expected);
    // A second commit changes nothing more; another session's job is refused.
    EXPECT_EQ(s.commitSave(*job).status, SaveStatus::Saved);
    DocumentSession other = DocumentSession::open(dir / "copy.tdk", scratchIn(dir, "b"));
    EXPECT_THROW(other.commitSave(*job), std::invalid_argument);
}

TEST(SaveJob, AnEditWhileTheJobRanIsNotOverwrittenByTheCommit) {
    TempDir dir;
    DocumentSession s = DocumentSession::open(writeRich(dir), scratchIn(dir, "a"));
    s.markChanged();
    // The job runs to the end before the edit, so its result no longer matches the live session.
    auto job = s.prepareSave(saveAs(dir / "copy.tdk"));
    job->run();
    editPage(s, 1, "后来的编辑");
    const LiveState edited = liveState(s);
    // The commit throws logic_error and leaves the later edit in place.
    EXPECT_THROW(s.commitSave(*job), std::logic_error);
    EXPECT_TRUE(liveState(s) == edited);
}

TEST(SaveJob, AFaultAtEveryStepLeavesTheFileAndTheSessionAsTheyWere) {
    TempDir dir;
    const fs::path path = writeRich(dir);
    DocumentSession s = DocumentSession::open(path, scratchIn(dir, "a"));
    editPage(s, 0, "新的内容");
    const Bytes original = readFile(path);
    const std::vector<Bytes> expected = contentOf(s);
    // Steps 20 to 38 are each failed once, 19 runs in all; even steps also ask for a backup and
    // odd ones do not.
    for (int failAt = 20; failAt <= 38; ++failAt) {
        SCOPED_TRACE(failAt);
        // The previous round's commit set the data error, which would make this prepareSave
        // refuse, as the data-error case shows, so it is cleared first.
        s.setDataError(false);
        const LiveState before = liveState(s);
        SaveRequest request;
        request.backup = failAt % 2 == 0;
        // The hook is called with each step number and throws only at the chosen one.
        request.faultHook = [failAt](int step) {
            if (step == failAt) throw IoError("disk full (simulated)");
        };
        auto job = s.prepareSave(std::move(request));
        job->run();
        // run changes neither the session nor the file, and the failure records its step and its
        // message.
        EXPECT_TRUE(liveState(s) == before);
        EXPECT_EQ(job->result().status, SaveStatus::Failed);
        EXPECT_EQ(job->result().step, failAt);
        EXPECT_NE(job->result().detail.find("disk full"), std::string::npos);
        EXPECT_EQ(readFile(path), original);

        const SaveResult result = s.commitSave(*job);
        EXPECT_EQ(result.status, SaveStatus::Failed);
        // Committing a failure marks a data error but keeps the records, the pending change and
        // the edited content.
        EXPECT_TRUE(s.dataError());
        EXPECT_EQ(s.catalogue().entries(), before.records);
        EXPECT_EQ(s.changeState(), ChangeState::NamedChanged);
        EXPECT_EQ(contentOf(s), expected);
        // No file with .saving in its name may be left in the folder.
        for (const auto& f : fs::directory_iterator(dir.path()))
            EXPECT_EQ(f.path().filename().string().find(".saving"), std::string::npos) << f.path();
    }
}

TEST(SaveJob, BackupKeepsThePreviousFileOfAnInPlaceSave) {
    struct Case {
        const char* name;
        SaveMode mode;
        bool backup;
        bool changed;
        bool expectBackup;
    };
    // A backup appears only for an in-place save that writes something and asks for one; Save As
    // never makes one, even when asked.
    const Case cases[] = {
        {"in place with backup", SaveMode::InPlace, true, true, true},
        {"in place without backup", SaveMode::InPlace, false, true, false},
        {"unchanged: nothing written", SaveMode::InPlace, true, false, false},
        {"save as: never", SaveMode::SaveAs, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = writeRich(dir);
        const Bytes original = readFile(path);
        DocumentSession s = DocumentSession::open(path, scratchIn(dir, "a"));
        if (c.changed) editPage(s, 0, "改");
        SaveRequest request;
        request.mode = c.mode;
        request.backup = c.backup;
        if (c.mode == SaveMode::SaveAs) request.target = dir / "other.tdk";
        auto job = s.prepareSave(std::move(request));
        job->run();
        const SaveResult result = s.commitSave(*job);
        EXPECT_EQ(result.status, c.changed ? SaveStatus::Saved : SaveStatus::Unchanged);
        // The backup sits beside the document as doc#.bak for doc.tdk and holds the original
        // bytes, while the rewritten document must pass the checksum check.
        EXPECT_EQ(fs::exists(dir / "doc#.bak"), c.expectBackup);
        if (c.expectBackup) {
            EXPECT_EQ(readFile(dir / "doc#.bak"), original);
            EXPECT_NE(readFile(path), original);
            EXPECT_EQ(verifyDocumentChecksum(path, 0), ChecksumResult::Valid);
        }
        // With nothing changed, the commit reports Unchanged and the file is left untouched.
        if (!c.changed) {
            EXPECT_EQ(readFile(path), original);
        }
    }
}
