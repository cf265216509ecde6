/*
 * Builds the upgrade page of the document settings. Its first field shows the document's own
 * upgrade password, filled from the stored GBK value. A group below writes an upgrade file for a
 * published e-book. chooseMain and selectMain read the chosen e-book into m_target and show its
 * path. saveUpgrade checks the typed password against m_target, then writes the open document
 * through the saver's exclusive access and shows where the file went. Failures are either posted
 * as message codes or written into the result label.
 */
#include "upgrade_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "common/gbk.h"
#include "window_parts.h"
#include "upgrade/upgrade_save.h"

namespace tavlo {

namespace {


// Stored texts are GBK bytes; this turns them into a QString for display.
QString fromGbk(const std::string& s) {
    return QString::fromStdString(gbkToUtf8(s));
}

}  // namespace

UpgradePage::UpgradePage(WindowParts& window, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("upgradePage"));
    auto* layout = new QVBoxLayout(this);

    auto* own = new QGridLayout;
    own->addWidget(new QLabel(QStringLiteral("升级密码设置："), this), 0, 0);
    m_ownPassword = new QLineEdit(this);
    m_ownPassword->setObjectName(QStringLiteral("Edit8"));
    // Both password fields accept at most 15 characters.
    m_ownPassword->setMaxLength(15);
    own->addWidget(m_ownPassword, 0, 1);
    own->addWidget(new QLabel(QStringLiteral("升级密码为空表示不支持文书升级"), this), 1, 1);
    if (const OpenDocument* doc = m_window.document())
        if (const auto& stored = doc->document().passwords.upgrade) m_ownPassword->setText(fromGbk(*stored));
    layout->addLayout(own);

    auto* group = new QGroupBox(QStringLiteral("保存升级文件"), this);
    auto* grid = new QGridLayout(group);
    auto* browse = new QPushButton(QStringLiteral("浏览"), group);
    browse->setObjectName(QStringLiteral("ColorButton5"));
    browse->setToolTip(QStringLiteral("选择支持文书升级的主文件"));
    grid->addWidget(new QLabel(QStringLiteral("选择支持文书升级的主文件"), group), 0, 0);
    grid->addWidget(browse, 0, 1);
    m_mainFile = new QLabel(group);
    m_mainFile->setObjectName(QStringLiteral("Label29"));
    m_mainFile->setWordWrap(true);
    grid->addWidget(m_mainFile, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("升级密码："), group), 2, 0);
    m_password = new QLineEdit(group);
    m_password->setObjectName(QStringLiteral("Edit9"));
    m_password->setMaxLength(15);
    grid->addWidget(m_password, 2, 1);
    auto* save = new QPushButton(QStringLiteral("保存生级文件"), group);
    save->setObjectName(QStringLiteral("ColorButton4"));
    grid->addWidget(save, 3, 1);
    m_result = new QLabel(group);
    m_result->setObjectName(QStringLiteral("Label31"));
    m_result->setWordWrap(true);
    grid->addWidget(m_result, 4, 0, 1, 2);
    layout->addWidget(group);

    layout->addWidget(new QLabel(QStringLiteral("只读或浏览打开方式、升级密码不为空才支持文书升级"), this));
    layout->addWidget(new QLabel(QStringLiteral("更多文书升级操作请看 帮助"), this));
    layout->addStretch();

    connect(browse, &QPushButton::clicked, this, &UpgradePage::chooseMain);
    connect(save, &QPushButton::clicked, this, [this] { saveUpgrade(); });
}

void UpgradePage::chooseMain() {
    const QString path = m_prompts.openFileName(
        QStringLiteral("选择升级的主文件"), QStringLiteral("Tavlo格式升级主文件(*.exe)|*.EXE"), QString());
    if (!path.isEmpty()) selectMain(path);
}

void UpgradePage::selectMain(const QString& path) {
    try {
        // An empty result means the file holds no document. m_target and the label then keep the
        // previous choice, and no message is posted.
        auto target = chooseUpgradeMain(pathFromUtf8(path.toStdString()));
        if (!target) return;  // no document inside: nothing to say
        m_target = std::move(target);
        m_mainFile->setText(path);
    } catch (const TavloError& e) {
        // A TavloError without its own code is posted as BadFormat, the same as any other
        // exception.
        if (e.code() != MessageCode::None)
            m_window.messages().post(e.code());
        else
            m_window.messages().post(MessageCode::BadFormat);
    } catch (const std::exception&) {
        m_window.messages().post(MessageCode::BadFormat);
    }
}

bool UpgradePage::saveUpgrade() {
    // The typed text is converted to GBK, the encoding in which the stored password is read at
    // construction.
    const std::string typed = utf8ToGbk(m_password->text().toStdString());
    try {
        // The password check runs before the document check, so a wrong password is reported even
        // when there is nothing to save.
        checkUpgradePassword(m_target, typed);
    } catch (const TavloError& e) {
        m_window.messages().post(e.code());
        return false;
    }
    OpenDocument* doc = m_window.document();
    if (!doc || doc->entryCount() == 0) {
        m_result->setText(QStringLiteral("没有数据可保存!"));
        return false;
    }
    try {
        // The upgrade file is written inside the saver's exclusive section, and the path it
        // returns is shown to the author.
        const fs::path written = m_window.saver().writeExclusively<fs::path>(
            QStringLiteral("正在保存升级文件..."),
            [&](DocumentSession& session) { return saveUpgradeFile(session, m_target, typed); });
        m_result->setText(QStringLiteral("保存在：") + QString::fromStdString(pathToUtf8(written)));
        return true;
    } catch (const std::exception&) {
        m_result->setText(QStringLiteral("没有数据可保存!"));
        return false;
    }
}

QString UpgradePage::mainFileText() const {
    return m_mainFile->text();
}
QString UpgradePage::resultText() const {
    return m_result->text();
}

}  // namespace tavlo
