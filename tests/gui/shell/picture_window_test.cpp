// Picture entries shown apart, in the picture window "浏览图片" of the real
// main window: the main page stays, the zoom buttons work, the author sends
// the picture back for good, and the window goes when another one is active.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "picture_window.h"
#include "sample_pages.h"
#include "support/document_builder.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::toBytes;
using test::waitUntil;

// The indexes of the three entries, in the order open adds them.
enum Entry : int { Cover, Apart, InPlace };

// A 200 x 150 JPEG: a sky, a sun and hills.
QByteArray landscape() {
    // A fixed 200 x 150 size; the zoom test derives its expected sizes from it.
    QImage image(200, 150, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(70, 130, 220));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 200, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(150, 40), 18, 18);
    p.setBrush(QColor(60, 150, 70));
    // The hill centres lie below the 150-pixel bottom edge, so only the tops of the hills show.
    p.drawEllipse(QPoint(50, 160), 90, 50);
    p.setBrush(QColor(40, 120, 60));
    p.drawEllipse(QPoint(170, 170), 80, 55);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

class PictureWindowTest : public ::testing::Test {
protected:
    // Builds a three-entry document in the given opening mode, writes it to a file named after the
    // mode and opens it in a new main window; each test calls it once.
    void open(int openingMode) {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        spec.openingMode = openingMode;
        // Both picture entries share one page kind; only the apart flag sends Apart to a window of
        // its own.
        auto add = [&](const char* name, uint8_t kind, Bytes page, bool apart) {
            test::EntrySpec e;
            e.name = name;
            e.pageKind = kind;
            e.page = std::move(page);
            e.plainText = apart;  // linkOffset -1
            spec.entries.push_back(std::move(e));
        };
        add("封面", 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("封面文字")))), false);
        add("单独的图片", 11, toBytes(landscape()), true);
        add("图片", 11, toBytes(test::jpegPicture()), false);
        m_path = m_root.filePath(QStringLiteral("图片%1.tdk").arg(openingMode));
        writeFile(pathFromUtf8(m_path.toStdString()), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_path));
        settle();
    }
    void TearDown() override {
        if (!m_window) return;
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    void settle() {
        // Pictures load in the browser, so the wait needs both clicks unblocked and loading
        // finished, then 50 ms more for queued events.
        waitUntil([&] { return !m_window->clicksBlocked() && !m_window->browser()->isLoading(); }, 10000);
        test::settle(50);
    }
    // Opens the picture window through the catalogue and waits for its picture.
    PictureWindow* openApart() {
        // Selecting Apart leaves the main page as it is and creates a PictureWindow child. If no
        // window appears, nullptr is returned.
        m_window->selectEntry(Apart);
        auto* window = m_window->findChild<PictureWindow*>();
        if (!window) return nullptr;
        // Visible picture buttons mark a loaded picture. On a timeout the window is still
        // returned, and the test's own checks fail.
        waitUntil([&] { return window->browser()->pictureButtonsVisible(); }, 10000);
        return window;
    }
    QString imageSize(PictureWindow* window) {
        // Reads the first image's width and height attributes through page script, as width x
        // height, for example 240x180.
        return test::runScript(window->browser()->view()->page(),
                               QStringLiteral("document.images[0].getAttribute('width')+'x'+"
                                              "document.images[0].getAttribute('height')"));
    }

    QTemporaryDir m_root;
    QString m_path;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(PictureWindowTest, APictureShownApartZoomsAndGoesBackToTheMainWindow) {
    open(1);
    // QPointer becomes null when the window deletes itself, which the later waits rely on.
    QPointer<PictureWindow> window = openApart();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("浏览图片"));
    ASSERT_TRUE(window->browser()->pictureButtonsVisible());
    // The main window stays on its page and its catalogue selection.
    EXPECT_EQ(m_window->currentEntry(), Cover);
    EXPECT_EQ(m_window->currentPageWidget(), m_window->richEdit());
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("封面文字"));
    EXPECT_EQ(CatalogueModel::entryOf(m_window->tree()->currentIndex()), Cover);
    const QString shown = window->browser()->currentFile();
    EXPECT_TRUE(QFileInfo::exists(shown));

    // The zoom buttons: 20 percent up, 20 percent down; fitting never enlarges.
    struct Step {
        const char* button;
        const char* size;
    };
    // Enlarging 200x150 gives 240x180. Reducing takes 20 percent off that, giving 192x144 rather
    // than 200x150. Fit then leaves 192x144, since the picture already fits.
    const Step steps[] = {
        {"enlargeButton", "240x180"}, {"reduceButton", "192x144"}, {"fitButton", "192x144"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(s.button));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_TRUE(waitUntil([&] { return imageSize(window) == QString::fromLatin1(s.size); }, 5000))
            << imageSize(window).toStdString();
    }

    if (const QString out = qEnvironmentVariable("TAVLO_LINK_PICTURES"); !out.isEmpty()) {
        window->resize(460, 330);
        test::settle(500);
        EXPECT_TRUE(
            test::savePicture(window->grab(), QDir(out).filePath(QStringLiteral("picture-window.png"))));
    }

    // "在原窗口中打开图片": shown in the main window from now on.
    ASSERT_TRUE(window->backButton()->isVisible());
    // The back button deletes the window, removes its picture folder and shows Apart in the main
    // window's browser.
    window->backButton()->click();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(shown).absolutePath()));
    settle();
    EXPECT_EQ(m_window->currentEntry(), Apart);
    EXPECT_EQ(m_window->currentPageWidget(), m_window->browser());
    // The catalogue's linkOffset drops to 0, and the document counts as changed.
    EXPECT_EQ(m_window->document()->session().catalogue().entry(Apart).linkOffset, 0);
    EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedChanged);
    EXPECT_EQ(m_window->findChild<PictureWindow*>(), nullptr);
}

TEST_F(PictureWindowTest, TheReaderGetsNoBackButtonAndTheWindowGoesWhenLeft) {
    open(2);
    QPointer<PictureWindow> window = openApart();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->backButton()->isVisible());
    EXPECT_EQ(m_window->currentEntry(), Cover);
    // Recorded now, because the window and its browser are gone when the folder is checked.
    const QString folder = QFileInfo(window->browser()->currentFile()).absolutePath();

    // The reader clicks into the main window.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 3000));
    m_window->activateWindow();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // An ordinary picture entry is shown in the main window.
    m_window->selectEntry(InPlace);
    settle();
    EXPECT_EQ(m_window->currentEntry(), InPlace);
    EXPECT_EQ(m_window->findChild<PictureWindow*>(), nullptr);
    // Choosing the picture again opens a new window.
    window = openApart();
    ASSERT_TRUE(window);
    EXPECT_EQ(m_window->currentEntry(), InPlace);
}

}  // namespace
}  // namespace tavlo
