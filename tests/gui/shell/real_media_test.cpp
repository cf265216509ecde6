// Entry music and video through the real multimedia backend, with media
// files written here: the strip beside every other page kind, video frames
// on the strip, and music that cannot be played.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "media_samples.h"
#include "music_player.h"
#include "sample_pages.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::jpegPicture;
using test::pdfFile;
using test::toBytes;
using test::waitUntil;

// Each value is the index of the entry that mediaSpec adds in the same position, so select(Video)
// picks the second entry.
enum Fixture : int { Wave, Video, Broken, Web, Picture, Pdf, Blank, Text, Count };

// Three text pages carry music: a wave file, a red video and bytes that are not a media file. They
// are followed by one page of each other kind that the strip must stay beside.
test::DocumentSpec mediaSpec() {
    test::DocumentSpec spec;
    // Returns a reference to the element just stored, so callers can set more fields on it. Each
    // caller uses it at once, before the next push_back could move it.
    auto entry = [&](const char* name, uint8_t kind, Bytes page) -> test::EntrySpec& {
        test::EntrySpec e;
        e.name = name;
        e.pageKind = kind;
        e.page = std::move(page);
        spec.entries.push_back(std::move(e));
        return spec.entries.back();
    };
    const Bytes text = toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("正文"))));
    // Every entry with music gets storage 3 along with its bytes and kind.
    auto withMusic = [](test::EntrySpec& e, const QByteArray& music, uint8_t kind) {
        e.music = toBytes(music);
        e.musicKind = kind;
        e.storage = 3;
    };
    withMusic(entry("声音", 0, text), test::waveFile(3000), 11);
    // Its frames are red, which is the colour VideoFramesShowOnTheStrip counts on the strip.
    withMusic(entry("视频", 0, text), test::mjpegAvi(30, Qt::red), 3);
    QByteArray noise(4000, '\0');
    // A fixed formula fills the bytes with values 0 to 250. For example, i = 0 gives 13 and i = 1
    // gives 7932 % 251 = 151. The Broken entry therefore gets the same unplayable bytes on every
    // run.
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    withMusic(entry("坏声音", 0, text), noise, 11);
    // The web page is packed as one record named index.htm, not stored as a bare page.
    test::PackRecord page{false, "index.htm", toBytes("<html><body><p>folder page</p></body></html>")};
    entry("网页", 10, test::packRecords({page}));
    entry("图片", 11, toBytes(jpegPicture()));
    entry("PDF文档", 4, toBytes(pdfFile(QStringLiteral("PDF")))).nameBlock = "123456789012345";
    // The blank page has no page bytes at all.
    entry("空白页", 0, {});
    entry("文本", 0, text);
    return spec;
}

class RealMediaTest : public ::testing::Test {
protected:
    // The document and the window's home both live under the temporary directory. Only the media
    // service is real; prompts, shell and office are fakes. If opening fails, the collected
    // notices are printed.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_docPath = m_root.filePath(QStringLiteral("媒体.tdk"));
        writeFile(pathFromUtf8(m_docPath.toStdString()), test::buildDocument(mediaSpec()));
        m_services = DesktopServices::real(&m_owner);
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            TForm1::Services{&m_prompts, &m_shell, &m_office, m_services.media.get()});
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath)) << m_prompts.notices.join('|').toStdString();
    }
    // If SetUp stopped before the window was made, there is nothing to close.
    void TearDown() override {
        if (!m_window) return;
        m_window->close();
        m_window.reset();
    }
    void select(int entry) {
        m_window->selectEntry(entry);
        // The wait's result is ignored. The extra 100 ms lets the newly selected page settle
        // before the test looks at it.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(100);
    }
    MusicPlayer& music() { return *m_window->music(); }
    MediaService& media() { return *m_services.media; }
    QAction* musicAction() { return m_window->actions().action(act::Music); }

    QTemporaryDir m_root;
    QString m_docPath;
    // m_window is declared after m_services and holds m_services.media as a raw pointer. Reverse
    // destruction order therefore ends the window before the media service and its owner.
    QObject m_owner;
    test::FakePrompts m_prompts;
    test::FakeShell m_shell;
    test::FakeOffice m_office;
    DesktopServices m_services;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(RealMediaTest, TheStripStaysBesideEveryOtherPageKind) {
    for (int withMusic : {Wave, Video}) {
        SCOPED_TRACE(withMusic);
        select(withMusic);
        // The action toggles the music, so it is triggered only when the music is off.
        if (!music().isOn()) musicAction()->trigger();
        ASSERT_TRUE(music().isOn());
        // A length above zero shows that the real backend has loaded the entry's media.
        ASSERT_TRUE(waitUntil([&] { return media().length() > 0; }, 10000));
        EXPECT_EQ(music().stripHeight(), 217);
        // The strip embeds no window of its own: a window container there
        // was torn when the page beside it moved.
        for (QWidget* w : music().strip()->findChildren<QWidget*>()) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_STRNE(w->metaObject()->className(), "QWindowContainer");
            EXPECT_FALSE(w->testAttribute(Qt::WA_NativeWindow));
        }
        // Web comes first and last, so going back to a page kind already shown is checked too.
        for (int page : {Web, Picture, Pdf, Blank, Text, Web}) {
            SCOPED_TRACE(page);
            select(page);
            EXPECT_EQ(m_window->currentEntry(), page);
            EXPECT_TRUE(music().strip()->isVisible());
        }
    }
}

TEST_F(RealMediaTest, VideoFramesShowOnTheStrip) {
    select(Video);
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    QWidget* strip = music().strip();
    // Every fourth pixel in each direction is sampled. A sample counts when it is strongly red:
    // red above 200, green and blue below 60.
    const auto redPixels = [&] {
        const QImage shot = strip->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            }
        return red;
    };
    EXPECT_TRUE(waitUntil([&] { return redPixels() > 20; }, 10000));
}

TEST_F(RealMediaTest, MusicThatCannotBePlayedSaysSo) {
    select(Broken);
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    // The noise bytes are expected to make playback fail rather than play silently.
    ASSERT_TRUE(waitUntil([&] { return music().playbackFailed(); }, 10000));
    EXPECT_TRUE(music().strip()->isVisible());
    EXPECT_TRUE(music().captionText().startsWith(QStringLiteral("该视频或音乐文件不能播放")))
        << music().captionText().toStdString();
    // Nothing there to pause or move: it is not shown as playing.
    EXPECT_FALSE(music().playPauseButton()->isEnabled());
    EXPECT_FALSE(music().positionSlider()->isEnabled());
    // The next entry's music plays again.
    select(Video);
    EXPECT_FALSE(music().playbackFailed());
    EXPECT_FALSE(music().captionText().contains(QStringLiteral("不能播放")));
    EXPECT_TRUE(waitUntil([&] { return media().length() > 0; }, 10000));
}

TEST_F(RealMediaTest, TheStripsControlsDriveThePlayer) {
    m_window->resize(1000, 700);
    select(Video);  // three seconds of video
    musicAction()->trigger();
    ASSERT_TRUE(music().isOn());
    // A position past 200 ms shows that playback has really begun before the controls are tested.
    ASSERT_TRUE(waitUntil([&] { return media().length() > 0 && media().position() > 200; }, 10000));
    music().updateProgress();
    EXPECT_EQ(music().positionSlider()->maximum(), media().length());
    EXPECT_FALSE(music().timeLabel()->text().isEmpty());

    // Paused, the position holds; played again, it goes on.
    music().playPauseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return media().paused(); }, 3000));
    const qint64 held = media().position();
    QTest::qWait(400);
    // The position may drift by up to 100 ms while paused.
    EXPECT_LT(std::abs(media().position() - held), 100);
    music().playPauseButton()->click();
    EXPECT_TRUE(waitUntil([&] { return media().position() > held + 150; }, 5000));

    // The handle dropped near the end moves the music there.
    QSlider* position = music().positionSlider();
    // Pressing and releasing the handle around setValue mimics a drag. The music is expected to
    // move when the handle is released, 600 ms before the end, with 100 ms of slack in the check.
    position->setSliderDown(true);
    position->setValue(static_cast<int>(media().length() - 600));
    position->setSliderDown(false);
    EXPECT_TRUE(waitUntil([&] { return media().position() >= media().length() - 700; }, 5000))
        << media().position() << " of " << media().length();

    music().volumeSlider()->setValue(30);
    // The backend may report the volume off by one, so 30 is checked only approximately.
    EXPECT_NEAR(media().volume(), 30, 1);
    music().volumeSlider()->setValue(100);
    EXPECT_EQ(media().volume(), 100);
}

}  // namespace
}  // namespace tavlo
