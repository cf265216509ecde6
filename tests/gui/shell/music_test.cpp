// Entry music in the real window: extraction into the run directory, the
// music command, changing entries while it plays, and the start-up music of
// the empty editor.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "app_shell.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "music_player.h"
#include "qt_text.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

// Copies the string one char per element, so GBK or UTF-8 bytes built from a std::string reach
// Bytes as they stand.
Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Returns empty Bytes when the file cannot be opened, so a file that has been removed reads back
// as empty instead of stopping the test.
Bytes readBack(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// Positions of the entries that musicSpec adds, in the same order as its entry calls; Count is the
// number of them, five.
enum Fixture : int { Midi, Silent, Video, Wave, Archive, Count };

// Each entry's page is a rich-edit RTF of its own name in GBK, so every page differs; the music
// bytes, kind and storage values pass straight into EntrySpec.
test::DocumentSpec musicSpec() {
    test::DocumentSpec spec;
    auto entry = [&](const char* name, Bytes music, uint8_t kind, uint8_t storage) {
        test::EntrySpec e;
        e.name = name;
        e.page = bytesOf(test::richEditRtf(utf8ToGbk(name)));
        e.music = std::move(music);
        e.musicKind = kind;
        e.storage = storage;
        spec.entries.push_back(std::move(e));
    };
    // Compressed music, stored video, and a long run that compresses well.
    entry("乐曲", bytesOf("MThd" + std::string(3000, 'm')), 1, 4);
    // The one entry with no music bytes at all; the tests use it both for the notice and for
    // keeping music going across a silent page.
    entry("无音乐", {}, 0, 1);
    entry("视频", bytesOf("RIFF....AVI LIST video bytes"), 3, 3);
    entry("声音", bytesOf("RIFF....WAVEfmt "), 11, 3);
    // Non-empty bytes, yet the notice test expects no playback for this entry, so having stored
    // bytes alone does not make an entry playable.
    entry("压缩包", bytesOf("Rar!"), 50, 3);
    return spec;
}

class MusicTest : public ::testing::Test {
protected:
    // The document is written before the window is built, and the window's platform paths sit
    // under the temporary root, so nothing outside m_root is touched.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_docPath = m_root.filePath(QStringLiteral("音乐.tdk"));
        writeFile(fspath(m_docPath), test::buildDocument(musicSpec()));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
    }
    // A test may have reset m_window itself, hence the null check; close runs while m_desktop's
    // fakes still exist, before the window is destroyed.
    void TearDown() override {
        if (!m_window) return;
        m_window->close();
        m_window.reset();
    }
    // An ASSERT in a helper only returns from the helper; the collected notices go into the
    // failure message to show why opening failed.
    void open() {
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath))
            << m_desktop.prompts.notices.join('|').toStdString();
    }
    // Dereferences without a check, so it needs the window from SetUp to still exist.
    MusicPlayer& music() { return *m_window->music(); }
    QAction* musicAction() { return m_window->actions().action(act::Music); }
    QString runDir() { return qpath(m_window->document()->run().dir); }
    // Reads through the core session, which yields the decompressed bytes; comparing them with the
    // extracted file checks what extraction wrote.
    Bytes storedMusic(int index) {
        return m_window->document()->session().readMusic(static_cast<size_t>(index));
    }

    // Declared first, so it is destroyed last, after the window and fakes that may still refer to
    // files inside it.
    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(MusicTest, TogglingOnExtractsTheEntrysMusicAndPlaysIt) {
    open();
    ASSERT_TRUE(musicAction()->isEnabled());
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    ASSERT_EQ(m_desktop.media.played.size(), 1);
    const QString file = m_desktop.media.played.last();
    const QFileInfo info(file);
    // Both sides are made canonical because a temporary path and the path the window uses may name
    // the same folder differently, for example through a symbolic link.
    EXPECT_EQ(QFileInfo(info.absolutePath()).canonicalFilePath(), QFileInfo(runDir()).canonicalFilePath());
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("bgmtmp"))) << file.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral("0.mid"))) << file.toStdString();
    // The decompressed bytes, as the core reads them.
    EXPECT_EQ(readBack(file), storedMusic(Midi));
    // 4 bytes of "MThd" plus 3000 'm' give 3004, the length before compression.
    EXPECT_EQ(readBack(file).size(), 3004u);
    EXPECT_TRUE(musicAction()->isChecked());
    EXPECT_EQ(musicAction()->text(), QStringLiteral("视频、音乐关(&B)"));
    // A ".mid" without the document's visible player plays unseen.
    EXPECT_EQ(music().stripHeight(), 0);

    musicAction()->trigger();
    EXPECT_FALSE(music().isOn());
    EXPECT_FALSE(musicAction()->isChecked());
    EXPECT_EQ(musicAction()->text(), QStringLiteral("视频、音乐开(&B)"));
    // At least one stop, since turning off may stop the player more than once.
    EXPECT_GE(m_desktop.media.stops, 1);
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty());
}

TEST_F(MusicTest, EntriesWithoutPlayableMusicGiveTheNotice) {
    open();
    for (int entry : {Silent, Archive}) {
        SCOPED_TRACE(entry);
        // Cleared on each pass, so the comparison sees only the notice from this trigger.
        m_desktop.prompts.notices.clear();
        m_window->selectEntry(entry);
        musicAction()->trigger();
        EXPECT_FALSE(music().isOn());
        EXPECT_FALSE(musicAction()->isChecked());
        EXPECT_EQ(m_desktop.prompts.notices, QStringList{QStringLiteral("该目录没有视频或音乐文件!")});
    }
    EXPECT_TRUE(m_desktop.media.played.isEmpty());
}

TEST_F(MusicTest, ChangingEntriesWhileOnPlaysTheNextEntrysMusic) {
    open();
    musicAction()->trigger();
    const QString first = m_desktop.media.played.last();

    // An entry without music keeps the music going.
    m_window->selectEntry(Silent);
    // Still one play: the silent entry started nothing new.
    EXPECT_EQ(m_desktop.media.played.size(), 1);
    EXPECT_TRUE(music().isOn());

    m_window->selectEntry(Video);
    ASSERT_EQ(m_desktop.media.played.size(), 2);
    const QString second = m_desktop.media.played.last();
    // Both extracted names end in the entry's index before the extension: 0.mid for entry 0, 2.avi
    // for entry 2.
    EXPECT_TRUE(second.endsWith(QStringLiteral("2.avi"))) << second.toStdString();
    EXPECT_EQ(readBack(second), storedMusic(Video));
    // The previous extracted file is gone; video opens the strip.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(music().stripHeight(), 217);
    EXPECT_TRUE(musicAction()->isChecked());

    // An entry whose music lies at the same place does not restart it.
    const Catalogue& cat = m_window->document()->session().catalogue();
    // Wave's record takes Video's offset, length, kind, flags and source, so both entries point at
    // the same stored music; editEntry applies the change through the controller.
    const CatalogueEntry video = cat.entry(Video);
    CatalogueEntry wave = cat.entry(Wave);
    wave.musicOffset = video.musicOffset;
    wave.musicLength = video.musicLength;
    wave.musicKind = video.musicKind;
    wave.displayFlags = video.displayFlags;
    wave.source = video.source;
    m_window->controller().editEntry("音乐", Wave,
                                     [&](DocumentSession& s) { s.catalogue().setRecord(Wave, wave); });
    m_window->selectEntry(Wave);
    EXPECT_EQ(m_desktop.media.played.size(), 2);
}

// The author gave two entries the same file: it was stored twice, and going
// from one to the other keeps it playing.
TEST_F(MusicTest, TheSameMusicStoredTwiceIsNotRestarted) {
    // Two entries carry identical bytes stored at different offsets (checked below), so the
    // player's sameness check cannot rest on the offset alone.
    test::DocumentSpec spec;
    const Bytes tune = bytesOf("MThd" + std::string(500, 't'));
    for (const auto& [name, music] :
         {std::pair{"甲", tune}, std::pair{"乙", tune}, std::pair{"丙", bytesOf("MThd other")}}) {
        test::EntrySpec e;
        e.name = name;
        e.page = bytesOf(test::richEditRtf(utf8ToGbk(name)));
        e.music = music;
        e.musicKind = 1;
        e.storage = 4;
        spec.entries.push_back(e);
    }
    writeFile(fspath(m_docPath), test::buildDocument(spec));
    open();
    const Catalogue& cat = m_window->document()->session().catalogue();
    ASSERT_NE(cat.entry(0).musicOffset, cat.entry(1).musicOffset);
    musicAction()->trigger();
    ASSERT_EQ(m_desktop.media.played.size(), 1);
    m_window->selectEntry(1);
    EXPECT_EQ(m_desktop.media.played.size(), 1);
    m_window->selectEntry(0);
    EXPECT_EQ(m_desktop.media.played.size(), 1);
    // The third entry has other bytes, so the play count rises.
    m_window->selectEntry(2);
    EXPECT_EQ(m_desktop.media.played.size(), 2);
}

TEST_F(MusicTest, TheDocumentsVisiblePlayerShowsTheStripForMusic) {
    // A shown window with a real size, so the strip and page get actual geometry to compare.
    m_window->resize(1000, 700);
    m_window->show();
    open();
    m_window->controller().changeDocumentOptions([](Document& d) { d.extension.setMusicProgressBar(true); });
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    EXPECT_EQ(music().stripHeight(), 70);
    // Shown above the page at that height.
    test::settle(50);
    // The settle above lets the layout run before heights and positions are read.
    QWidget* strip = music().strip();
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->height(), 70);
    QWidget* page = m_window->currentPageWidget();
    // Both origins are mapped into window coordinates, so a smaller y means the strip sits above
    // the page.
    EXPECT_LT(strip->mapTo(m_window.get(), QPoint(0, 0)).y(), page->mapTo(m_window.get(), QPoint(0, 0)).y());
    musicAction()->trigger();
    EXPECT_EQ(music().stripHeight(), 0);
}

TEST_F(MusicTest, TheStripsControlsPauseMoveAndSetTheVolume) {
    m_window->resize(1000, 700);
    m_window->show();
    open();
    m_window->controller().changeDocumentOptions([](Document& d) { d.extension.setMusicProgressBar(true); });
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    QToolButton* button = music().playPauseButton();
    QSlider* position = music().positionSlider();
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(position->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("暂停"));

    // The fake's length and position are in milliseconds: 75000 shows as 1:15 and 12000 as 0:12
    // once updateProgress pulls them.
    m_desktop.media.len = 75000;
    m_desktop.media.pos = 12000;
    music().updateProgress();
    EXPECT_EQ(position->maximum(), 75000);
    EXPECT_EQ(position->value(), 12000);
    EXPECT_EQ(music().timeLabel()->text(), QStringLiteral("0:12 / 1:15"));

    button->click();
    EXPECT_TRUE(m_desktop.media.isPaused);
    EXPECT_EQ(button->text(), QStringLiteral("播放"));
    button->click();
    EXPECT_FALSE(m_desktop.media.isPaused);
    EXPECT_EQ(button->text(), QStringLiteral("暂停"));

    // Dropping the handle moves the music there.
    position->setSliderDown(true);
    // While the handle is held down, updateProgress leaves the value alone; releasing it sends
    // exactly one seek, to 30000.
    position->setValue(30000);
    m_desktop.media.pos = 12500;
    music().updateProgress();
    EXPECT_EQ(position->value(), 30000);  // a dragged handle is not pulled back
    position->setSliderDown(false);
    EXPECT_EQ(m_desktop.media.seeks, QList<qint64>{30000});

    music().volumeSlider()->setValue(40);
    EXPECT_EQ(m_desktop.media.vol, 40);
}

TEST_F(MusicTest, AFileThePlayerRefusesIsNotShownAsPlaying) {
    open();
    musicAction()->trigger();  // a ".mid" that plays unseen
    ASSERT_TRUE(music().isOn());
    ASSERT_EQ(music().stripHeight(), 0);
    // The fake reports a failure after playback had started with no visible strip.
    m_desktop.media.fail();
    EXPECT_TRUE(music().playbackFailed());
    // The strip comes out to say so, with nothing to pause or move.
    EXPECT_GT(music().stripHeight(), 0);
    EXPECT_FALSE(music().strip()->isHidden());
    EXPECT_EQ(music().captionText(), QStringLiteral("该视频或音乐文件不能播放: ") +
                                         QFileInfo(m_desktop.media.played.last()).fileName());
    EXPECT_FALSE(music().playPauseButton()->isEnabled());
    EXPECT_FALSE(music().positionSlider()->isEnabled());
    EXPECT_TRUE(music().timeLabel()->text().isEmpty());
    // A disabled button ignores click, so the pause flag must stay false.
    music().playPauseButton()->click();
    EXPECT_FALSE(m_desktop.media.isPaused);

    // The next entry's music gets the controls back.
    m_window->selectEntry(Video);
    EXPECT_FALSE(music().playbackFailed());
    EXPECT_TRUE(music().playPauseButton()->isEnabled());
}

// "默认音乐或视频开": the music command starts checked; each page with music
// plays it. Once the reader turns it off, it stays off.
TEST_F(MusicTest, MusicOnByDefaultPlaysPagesWithMusicUntilTheReaderTurnsItOff) {
    test::DocumentSpec spec = musicSpec();
    spec.musicOnByDefault = true;
    writeFile(fspath(m_docPath), test::buildDocument(spec));
    open();
    EXPECT_TRUE(musicAction()->isChecked());
    ASSERT_EQ(m_desktop.media.played.size(), 1);  // the first page's music
    EXPECT_TRUE(m_desktop.media.played.last().endsWith(QStringLiteral("0.mid")));

    // The same document with a silent first page: checked, nothing plays,
    // no notice.
    std::swap(spec.entries[Midi], spec.entries[Silent]);
    const QString silentFirst = m_root.filePath(QStringLiteral("静音开头.tdk"));
    writeFile(fspath(silentFirst), test::buildDocument(spec));
    ASSERT_TRUE(test::openAndWait(*m_window, silentFirst));
    EXPECT_TRUE(musicAction()->isChecked());
    EXPECT_EQ(m_desktop.media.played.size(), 1);
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
    m_window->selectEntry(1);  // the music entry now
    ASSERT_EQ(m_desktop.media.played.size(), 2);
    EXPECT_TRUE(music().isOn());

    // Once the reader turns it off, neither the video nor the wave entry starts anything, so the
    // count stays at 2.
    musicAction()->trigger();
    EXPECT_FALSE(musicAction()->isChecked());
    m_window->selectEntry(Video);
    m_window->selectEntry(Wave);
    EXPECT_EQ(m_desktop.media.played.size(), 2);
    EXPECT_FALSE(music().isOn());
}

TEST_F(MusicTest, OpeningAnotherDocumentStopsTheMusic) {
    open();
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    // Opening the same path again counts as opening another document.
    open();
    EXPECT_FALSE(music().isOn());
    EXPECT_FALSE(musicAction()->isChecked());
}

TEST_F(MusicTest, StartUpMusicLoopsAndStopsWithTheCommand) {
    const QString program = m_root.filePath(QStringLiteral("bin/tavlo"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    // The start-up tune lies beside the program path, in the same bin folder.
    const QString tune = m_root.filePath(QStringLiteral("bin/bgmusic.mid"));
    writeFile(fspath(tune), bytesOf("MThd tune"));
    FloatingWindow floating;
    auto* shell = new AppShell(*m_window, floating, program);
    shell->start(ShellStart::Editor);

    ASSERT_EQ(m_desktop.media.played, QStringList{tune});
    EXPECT_TRUE(musicAction()->isChecked());
    EXPECT_TRUE(musicAction()->isVisible());
    ASSERT_TRUE(music().loopActive());
    // Loop checks run every 2000 ms.
    EXPECT_EQ(music().loopInterval(), 2000);

    // Mid-track nothing happens; at the end the track starts again.
    m_desktop.media.len = 5000;
    m_desktop.media.pos = 1200;
    // Position 1200 of 5000 is mid-track, so the tick does nothing; at 5000, the position equals
    // the length and the track is played again.
    music().onLoopTick();
    EXPECT_EQ(m_desktop.media.played.size(), 1);
    m_desktop.media.pos = 5000;
    music().onLoopTick();
    EXPECT_EQ(m_desktop.media.played.size(), 2);

    // Off: the loop ends and the program's own file stays.
    musicAction()->trigger();
    EXPECT_FALSE(music().loopActive());
    EXPECT_FALSE(musicAction()->isChecked());
    m_desktop.media.pos = 5000;
    // A tick after turning off no longer restarts the track.
    music().onLoopTick();
    EXPECT_EQ(m_desktop.media.played.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(tune));

    // Turned on again without a document: no music, the notice, and the
    // start-up file is still not touched.
    musicAction()->trigger();
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("该目录没有视频或音乐文件!"));
    EXPECT_TRUE(QFileInfo::exists(tune));
    // The shell leans on the floating window: the window goes first.
    m_window->close();
    m_window.reset();
}

TEST_F(MusicTest, APlayerErrorStopsTheStartUpLoop) {
    const QString tune = m_root.filePath(QStringLiteral("bgmusic.mid"));
    writeFile(fspath(tune), bytesOf("MThd"));
    // Starting succeeds for a file that exists; after an error the loop ends, and a file that does
    // not exist is refused.
    ASSERT_TRUE(music().startBackgroundMusic(tune));
    m_desktop.media.error = true;
    music().onLoopTick();
    EXPECT_FALSE(music().loopActive());
    EXPECT_FALSE(music().startBackgroundMusic(m_root.filePath(QStringLiteral("none.mid"))));
}

}  // namespace
}  // namespace tavlo
