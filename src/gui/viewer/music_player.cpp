/*
 * Plays an entry's music or video through MediaService. toggle copies the current entry's music
 * bytes into a temporary file in the run folder and open plays it, showing a strip (video,
 * play/pause, position, volume) for kinds above 2 or when the document asks for a visible player.
 * pageShown keeps playing when the new page has the same place or identical bytes, and otherwise
 * restarts by toggling off and on. Two checkable actions mirror m_on through setChecked.
 * startBackgroundMusic plays a given file and repeats it with m_loop. A failure reported by the
 * media service turns the strip into an error notice.
 */
#include "music_player.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>
#include <QVideoSink>
#include <algorithm>
#include <climits>

#include "action_registry.h"
#include "catalogue_model.h"
#include "common/file_io.h"
#include "document/catalogue_entry.h"
#include "open_document.h"
#include "qt_text.h"
#include "window_parts.h"

namespace tavlo {

namespace {

constexpr ActionId kMusicAction = act::Music;
// The copy in the catalogue's context menu.
constexpr ActionId kMusicCopyAction = act::EntryMusic;
// How often the start-up music's position is checked; a restart can come up to this long after the
// end.
constexpr int kLoopMs = 2000;
// Strip heights: with the video, and with only the control row.
constexpr int kVideoHeight = 217;
constexpr int kPlayerHeight = 70;

// Kinds from 30 on are archives, never played.
bool isPlayableKind(uint8_t kind) {
    // Kind 0 and kinds from 30 on are never played.
    return kind >= 1 && kind < 30;
}

}  // namespace

// The strip has no parent until wrapPage puts it in the splitter; until then showStrip fixes its
// height instead.
MusicPlayer::MusicPlayer(WindowParts& window, MediaService& media, UserPrompts& prompts)
    : QObject(&window.mainWindow()), m_window(window), m_media(media), m_prompts(prompts) {
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("musicStrip"));
    auto* layout = new QVBoxLayout(m_strip);
    layout->setContentsMargins(0, 0, 0, 3);
    layout->setSpacing(2);
    m_video = new VideoFrameView(m_strip);
    layout->addWidget(m_video, 1);
    m_media.setVideoOutput(m_video->sink());
    // Both registrations point at this object and are cleared in the destructor.
    m_media.setFailureHandler([this] { onPlaybackFailed(); });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    m_playPause = new QToolButton(m_strip);
    m_playPause->setObjectName(QStringLiteral("musicPlayPause"));
    connect(m_playPause, &QToolButton::clicked, this, &MusicPlayer::playOrPause);
    m_caption = new QLabel(m_strip);
    m_caption->setObjectName(QStringLiteral("musicCaption"));
    m_caption->setMinimumWidth(60);
    m_position = new QSlider(Qt::Horizontal, m_strip);
    m_position->setObjectName(QStringLiteral("musicPosition"));
    m_position->setToolTip(QStringLiteral("播放位置"));
    // Dropping the handle or clicking into the groove moves the music.
    connect(m_position, &QSlider::sliderReleased, this, [this] { m_media.seek(m_position->value()); });
    // actionTriggered comes before the slider's value changes, so the seek is deferred to read the
    // value after the step or page move.
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] { m_media.seek(m_position->value()); });
    });
    m_time = new QLabel(m_strip);
    m_time->setObjectName(QStringLiteral("musicTime"));
    auto* volumeCaption = new QLabel(QStringLiteral("音量"), m_strip);
    m_volume = new QSlider(Qt::Horizontal, m_strip);
    m_volume->setObjectName(QStringLiteral("musicVolume"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(80);
    m_volume->setValue(m_media.volume());
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) { m_media.setVolume(v); });
    row->addWidget(m_playPause);
    row->addWidget(m_caption);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addSpacing(8);
    row->addWidget(volumeCaption);
    row->addWidget(m_volume);
    layout->addLayout(row);
    enableControls(false);
    m_strip->hide();

    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, this, &MusicPlayer::updateProgress);
    m_loop.setInterval(kLoopMs);
    connect(&m_loop, &QTimer::timeout, this, &MusicPlayer::onLoopTick);

    ActionRegistry& actions = window.actions();
    actions.addAction(kMusicCopyAction, QStringLiteral("视频、音乐开(&Y)"))->setCheckable(true);
    for (ActionId id : {kMusicAction, kMusicCopyAction}) {
        QAction* a = actions.action(id);
        a->setCheckable(true);
        // Each trigger flips the action's check; toggle and setChecked then set both actions to
        // the real state.
        connect(a, &QAction::triggered, this, [this] { toggle(); });
    }
    connect(&window.events(), &WindowEvents::pageShown, this, &MusicPlayer::pageShown);
}

MusicPlayer::~MusicPlayer() {
    // The media service outlives the window.
    m_media.setFailureHandler({});
    m_media.setVideoOutput(nullptr);
}

// Strip on top, page below taking all extra height; neither can be collapsed to nothing.
QWidget* MusicPlayer::wrapPage(QWidget* page) {
    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("musicSplitter"));
    m_splitter->setHandleWidth(3);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_strip);
    m_splitter->addWidget(page);
    m_splitter->setStretchFactor(1, 1);
    return m_splitter;
}

// caption false keeps the texts, as when start-up music starts or toggle finds no file; otherwise
// "关" replaces "开", with &Y on the copy and &B on the main action.
void MusicPlayer::setChecked(bool on, bool caption) {
    for (ActionId id : {kMusicAction, kMusicCopyAction}) {
        QAction* a = m_window.actions().action(id);
        a->setChecked(on);
        if (!caption) continue;
        const bool copy = id.name == kMusicCopyAction.name;
        a->setText(on ? (copy ? QStringLiteral("视频、音乐关(&Y)") : QStringLiteral("视频、音乐关(&B)"))
                      : (copy ? QStringLiteral("视频、音乐开(&Y)") : QStringLiteral("视频、音乐开(&B)")));
    }
}

// Entries with equal places point at the same stored music; inDocument is true only for display
// flags 0 and 10.
std::optional<MusicPlayer::MusicPlace> MusicPlayer::placeOf(int index) const {
    OpenDocument* doc = m_window.document();
    if (!doc || index < 0 || index >= doc->entryCount()) return std::nullopt;
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    if (e.musicLength <= 0) return std::nullopt;
    const bool inDocument = e.displayFlags == 0 || e.displayFlags == 10;
    return MusicPlace{e.source, inDocument, e.musicOffset, e.musicLength, e.musicKind};
}

void MusicPlayer::removeCurrentFileInRun() {
    OpenDocument* doc = m_window.document();
    if (m_currentFile.isEmpty() || !doc || doc->run().dir.empty()) return;
    // Only what this run extracted goes; the start-up music or a file
    // elsewhere is never touched.
    const QString run = QFileInfo(qpath(doc->run().dir)).canonicalFilePath();
    const QFileInfo current(m_currentFile);
    if (!run.isEmpty() && current.exists() && current.canonicalPath() == run) QFile::remove(m_currentFile);
}

QString MusicPlayer::extract(int index) {
    OpenDocument* doc = m_window.document();
    const std::optional<MusicPlace> place = placeOf(index);
    // placeOf is empty when there is no document, so doc is used below only when it exists.
    if (!place || doc->run().dir.empty()) return {};
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    // Playback stops before the old file is removed so it is no longer in use.
    m_media.stop();
    removeCurrentFileInRun();
    // "zzz" is the milliseconds; at .078 with index 5 the name starts "bgmtmp0785", then the
    // kind's extension.
    const QString name = QStringLiteral("bgmtmp") + QTime::currentTime().toString(QStringLiteral("zzz")) +
                         QString::number(index) + QString::fromLatin1(musicKindExtension(e.musicKind));
    m_currentFile = QDir(qpath(doc->run().dir)).filePath(name);
    m_currentPlace = place;
    // On failure m_currentFile still names a file that was not written; toggle's exists check then
    // shows the notice.
    try {
        writeFileAtomic(fspath(m_currentFile), doc->session().readMusic(static_cast<size_t>(index)));
    } catch (const std::exception&) {
        // No file: the caller says the entry has no music.
    }
    return m_currentFile;
}

void MusicPlayer::toggle() {
    if (m_on) {
        turnOff();
        return;
    }
    const int index = m_window.currentEntry();
    OpenDocument* doc = m_window.document();
    QString file;
    int kind = 0;
    if (doc && index >= 0 && index < doc->entryCount()) {
        const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
        kind = e.musicKind;
        // Extraction needs kind below 30 and a positive length; anything else leaves file empty.
        if (kind < 30 && e.musicLength > 0) file = extract(index);
    }
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        open(kind);
        setChecked(true, true);
        return;
    }
    // The trigger checked the actions; without music they are unchecked again, captions untouched.
    setChecked(false, false);
    m_prompts.showNotice(QStringLiteral("提示"), QStringLiteral("该目录没有视频或音乐文件!"));
}

void MusicPlayer::open(int kind) {
    m_on = true;
    m_playbackFailed = false;
    enableControls(true);
    m_video->clear();
    OpenDocument* doc = m_window.document();
    const bool visiblePlayer = doc && doc->document().extension.musicProgressBar();
    // Kind 1 with the visible player gets a 70-pixel strip without video; kind 5 gets 217 unless
    // the user left the strip at 100 or more.
    if (kind > 2 || visiblePlayer) {
        // A strip the user made tall enough stays as it is.
        if (m_strip->isVisible()) m_stripHeight = m_strip->height();
        if (kind > 2) {
            if (m_stripHeight < 100) m_stripHeight = kVideoHeight;
        } else {
            m_stripHeight = kPlayerHeight;
        }
        m_video->setVisible(kind > 2);
        m_caption->setText(QFileInfo(m_currentFile).fileName());
        showStrip();
        m_progressTimer.start();
    } else {
        // Music without the document's visible player plays unseen.
        m_stripHeight = 0;
        m_strip->hide();
    }
    m_media.play(m_currentFile);
}

void MusicPlayer::turnOff() {
    m_media.stop();
    m_playbackFailed = false;
    enableControls(false);
    m_video->clear();
    m_loop.stop();
    m_progressTimer.stop();
    m_on = false;
    // With no place remembered, the next page with music always restarts.
    m_currentPlace.reset();
    m_stripHeight = 0;
    m_strip->hide();
    setChecked(false, true);
}

void MusicPlayer::pageShown(int index) {
    if (!m_on) return;
    OpenDocument* doc = m_window.document();
    if (!doc || index < 0 || index >= doc->entryCount()) return;
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    if (!isPlayableKind(e.musicKind) || e.musicLength <= 0) return;
    // The same music goes on without a restart.
    if (m_currentPlace && placeOf(index) == m_currentPlace) return;
    // Identical bytes at another place keep playing; adopting the new place makes the next
    // comparison cheap.
    if (sameMusicAsPlaying(index)) {
        m_currentPlace = placeOf(index);
        return;
    }
    // Off then on: turnOff stops, and toggle extracts the new entry's music, removing the old
    // temporary file; if the new entry yields no file, the notice shows and music stays off.
    toggle();
    toggle();
}

bool MusicPlayer::sameMusicAsPlaying(int index) const {
    // An author who gave two entries the same file stored it twice.
    OpenDocument* doc = m_window.document();
    // Failed playback never counts as the same, so each new page tries again.
    if (!m_currentPlace || m_playbackFailed || m_currentFile.isEmpty()) return false;
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    // Element 4 of the place is the kind; kind, then size, then bytes are compared, cheapest
    // first.
    if (e.musicKind != std::get<4>(*m_currentPlace)) return false;
    QFile current(m_currentFile);
    if (!current.open(QIODevice::ReadOnly)) return false;
    try {
        const Bytes next = doc->session().readMusic(static_cast<size_t>(index));
        if (static_cast<qint64>(next.size()) != current.size()) return false;
        const QByteArray playing = current.readAll();
        return std::equal(next.begin(), next.end(), reinterpret_cast<const uint8_t*>(playing.constData()));
    } catch (const std::exception&) {
        return false;
    }
}

bool MusicPlayer::startBackgroundMusic(const QString& file) {
    if (!QFileInfo(file).isFile()) return false;
    // The main action becomes visible and checked with its caption unchanged; with no place, the
    // first page with playable music replaces this music through pageShown's restart.
    QAction* a = m_window.actions().action(kMusicAction);
    a->setVisible(true);
    setChecked(true, false);
    m_on = true;
    m_currentFile = file;
    m_currentPlace.reset();
    m_media.play(file);
    // The length may still be 0 right after play; onLoopTick fills it in later.
    m_loopLength = m_media.length();
    m_loop.start();
    return true;
}

void MusicPlayer::onLoopTick() {
    if (m_media.failed()) {
        m_loop.stop();
        return;
    }
    // The player learns the length after opening.
    if (m_loopLength <= 0) m_loopLength = m_media.length();
    // With length 180000 ms, the first tick at position 180000 or later plays the file from the
    // start.
    if (!m_on || m_loopLength <= 0 || m_media.position() < m_loopLength) return;
    m_media.play(m_currentFile);
}

void MusicPlayer::onPlaybackFailed() {
    // The start-up music's loop notices the failure on its next tick.
    if (!m_on || m_loop.isActive()) return;
    m_playbackFailed = true;
    m_progressTimer.stop();
    // Music that plays unseen shows the strip too, so the failure is seen.
    m_video->hide();
    enableControls(false);
    m_caption->setText(QStringLiteral("该视频或音乐文件不能播放: ") + QFileInfo(m_currentFile).fileName());
    if (m_strip->isHidden()) {
        m_stripHeight = kPlayerHeight;
        showStrip();
    }
}

void MusicPlayer::showStrip() {
    m_strip->show();
    if (m_splitter) {
        // Splitter 500 high, strip 217, handle 3: sizes become 217 and 280.
        const int total = std::max(m_splitter->height(), m_stripHeight + 1);
        m_splitter->setSizes({m_stripHeight, total - m_stripHeight - m_splitter->handleWidth()});
    } else {
        m_strip->setFixedHeight(m_stripHeight);
    }
}

void MusicPlayer::followDocumentDefault() {
    OpenDocument* doc = m_window.document();
    if (!doc || !doc->document().extension.musicOnByDefault()) return;
    // Checked without a file: the first page with music starts it.
    m_on = true;
    m_currentPlace.reset();
    setChecked(true, true);
}

void MusicPlayer::enableControls(bool on) {
    m_playPause->setEnabled(on);
    // The button always goes back to the pause caption, since a new file starts playing.
    m_playPause->setText(QStringLiteral("暂停"));
    m_position->setEnabled(on);
    if (!on) {
        // An empty range clears the slider when nothing plays.
        m_position->setRange(0, 0);
        m_time->clear();
    }
}

void MusicPlayer::playOrPause() {
    if (!m_on || m_playbackFailed || m_currentFile.isEmpty()) return;
    if (m_media.paused()) {
        m_media.resume();
        m_playPause->setText(QStringLiteral("暂停"));
    } else {
        m_media.pause();
        m_playPause->setText(QStringLiteral("播放"));
    }
}

namespace {
QString clockText(qint64 ms) {
    // 75500 ms gives 75 s, shown "1:15"; negative times show "0:00".
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

void MusicPlayer::updateProgress() {
    if (m_playbackFailed) return;
    const qint64 length = m_media.length();
    // The position is kept between 0 and the length, 0 when the length is unknown.
    const qint64 position = std::clamp<qint64>(m_media.position(), 0, std::max<qint64>(length, 0));
    // The slider counts milliseconds; a dragged handle is left alone.
    if (!m_position->isSliderDown()) {
        // The slider holds an int, so times past INT_MAX milliseconds are capped.
        m_position->setRange(0, static_cast<int>(std::min<qint64>(length, INT_MAX)));
        m_position->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    }
    // No text until the media service reports a length.
    m_time->setText(length > 0 ? clockText(position) + QStringLiteral(" / ") + clockText(length) : QString());
}

}  // namespace tavlo
