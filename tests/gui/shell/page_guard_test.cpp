// A hostile document page in the real browser pane: its scripts run, but it
// reads nothing outside its folder and nothing reaches the network.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "browser_pane.h"
#include "gui_fakes.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// The ASSERT returns from this helper only; a failed open does not stop the calling test.
void writeText(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Samples every third pixel each way and counts strong red; an 800 by 600 grab gives 267 by 200,
// or 53,400 samples.
int redPixels(const QImage& shot) {
    int red = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
        }
    return red;
}

class PageGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // A local server that counts and closes every connection, so any network attempt from the
        // page shows up in m_connections.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++m_connections;
                s->close();
            }
        });
        QDir(m_root.path()).mkpath(QStringLiteral("run/page.files"));
        QDir(m_root.path()).mkpath(QStringLiteral("outside"));
        m_run = m_root.filePath(QStringLiteral("run"));
        // A file beside the run folder, red when shown.
        writeText(m_root.filePath(QStringLiteral("outside/secret.htm")),
                  QStringLiteral("<html><body style='background:#ff0000'>SECRET</body></html>"));
        // The page's own picture, in its companion folder.
        QImage own(20, 20, QImage::Format_RGB32);
        own.fill(Qt::blue);
        ASSERT_TRUE(own.save(m_run + QStringLiteral("/page.files/own.png")));
        // Shown at a fixed size, so grab renders real frame contents.
        m_pane.resize(800, 600);
        m_pane.show();
    }
    // Reads an element's text by running a script in the loaded page.
    QString result(const QString& id) {
        return test::runScript(m_pane.view()->page(),
                               QStringLiteral("document.getElementById('%1').textContent").arg(id));
    }

    QTemporaryDir m_root;
    QString m_run;
    QTcpServer m_server;
    int m_connections = 0;
    BrowserPane m_pane;
};

TEST_F(PageGuardTest, AHostilePageReadsNothingOutsideAndSendsNothing) {
    // Every %1 in the page becomes this local address, so beacons, fetch, socket and navigation
    // would all reach m_server.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
    const QString page = m_run + QStringLiteral("/page.htm");
    writeText(page, QStringLiteral(R"(<html><body>
<p id="xhr">pending</p><p id="fetch">pending</p><p id="near">pending</p><p id="own">pending</p>
<img src="http://%1/beacon.gif"><img src="https://%1/beacon2.gif">
<iframe width="300" height="200" src="../outside/secret.htm"></iframe>
<iframe width="300" height="200" src="file:///"></iframe>
<img id="pic" src="page.files/own.png" onload="document.getElementById('own').textContent='loaded'">
<script>
function note(id, text) { document.getElementById(id).textContent = text; }
try {
  var x = new XMLHttpRequest(); x.open('GET', 'file:///etc/passwd', false); x.send();
  note('xhr', 'read ' + x.responseText.length);
} catch (e) { note('xhr', 'refused'); }
fetch('file:///etc/passwd').then(function(r){return r.text();})
  .then(function(t){note('fetch', 'read ' + t.length);}, function(){note('fetch', 'refused');});
try {
  var y = new XMLHttpRequest(); y.open('GET', '../outside/secret.htm', false); y.send();
  note('near', 'read ' + y.responseText.length);
} catch (e) { note('near', 'refused'); }
fetch('http://%1/fetch', {mode: 'no-cors'}).catch(function(){});
navigator.sendBeacon && navigator.sendBeacon('http://%1/beacon');
try { new WebSocket('ws://%1/socket'); } catch (e) {}
setTimeout(function(){ location.href = 'http://%1/away'; }, 200);
</script></body></html>)")
                        .arg(server));

    QList<QUrl> openedLinks;
    m_pane.setLinkOpener([&](const QUrl& url) { openedLinks << url; });
    m_pane.loadFile(page);
    // The fetch result arrives through promises, after the synchronous XHR notes are set, so
    // waiting for it means the script has run through.
    ASSERT_TRUE(waitUntil([&] { return result(QStringLiteral("fetch")) != QLatin1String("pending"); }, 10000));
    // The picture from its own folder loading shows that local files next to the page still work.
    ASSERT_TRUE(waitUntil([&] { return result(QStringLiteral("own")) == QLatin1String("loaded"); }, 5000))
        << "the page's own picture";
    // Gives the 200 ms navigation timer and the background requests time to happen before
    // counting.
    test::settle(1500);

    EXPECT_EQ(m_connections, 0);
    // The script's navigation to the server must not be handed to the link opener either.
    EXPECT_TRUE(openedLinks.isEmpty());
    // Still the document page: the script's navigation went nowhere.
    EXPECT_EQ(m_pane.view()->url(), QUrl::fromLocalFile(page));
    for (const char* id : {"xhr", "fetch", "near"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(result(QString::fromLatin1(id)).startsWith(QLatin1String("read"))) << result(QString::fromLatin1(id)).toStdString();
    }
    // The frame of the file outside shows nothing of it.
    EXPECT_EQ(redPixels(m_pane.view()->grab().toImage()), 0);
}

TEST_F(PageGuardTest, APageInItsOwnFolderStillShowsItsFiles) {
    const QString page = m_run + QStringLiteral("/own.htm");
    writeText(m_run + QStringLiteral("/page.files/frame.htm"),
              QStringLiteral("<html><body style='background:#ff0000'>own frame</body></html>"));
    writeText(page, QStringLiteral("<html><body><iframe width='300' height='200' src='page.files/frame.htm'></iframe>"
                                   "<img src='page.files/own.png'></body></html>"));
    m_pane.loadFile(page);
    // The red frame lies inside the page's own folder, so more than 100 red samples must appear.
    EXPECT_TRUE(waitUntil([&] { return redPixels(m_pane.view()->grab().toImage()) > 100; }, 10000));
    // 20 is the width of the 20 by 20 picture saved in SetUp, so the image really loaded.
    EXPECT_EQ(test::runScript(m_pane.view()->page(), QStringLiteral("String(document.images[0].naturalWidth)")),
              QStringLiteral("20"));
}

}  // namespace
}  // namespace tavlo
