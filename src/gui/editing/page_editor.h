#pragma once
// Editing the page of the current entry: the formatting bar Panel20, the page
// button bar Panel6, the text's context menu PopupMenu2, the paragraph dialog
// ParagraphDialog, pictures in rich text, word wrap, storing the page ("确认修改文档"),
// the questions when a changed page is left, and the HTML page: its source
// memo htmlbj, design mode and an outside editor.

#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QFontComboBox>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>

#include "platform_services.h"
#include "store/document_session.h"
#include "richtext/page_format.h"

namespace tavlo {

class WindowParts;
class ParagraphDialog;

// The page as plain text (GBK, CR LF) for "文本格式存成纯文本"; nothing when
// the page holds pictures, tables or characters GBK cannot hold, which only
// its rich form keeps.
std::optional<RichTextPage> plainTextPageOf(const QTextDocument& document);

class PageEditor : public QObject {
    Q_OBJECT
public:
    PageEditor(WindowParts& window, UserPrompts& prompts, ShellService& shell, QObject* parent = nullptr);

    // The font and colour dialogs; replaceable so tests need no modal loop.
    std::function<std::optional<QFont>(const QFont& initial)> chooseFont;
    std::function<std::optional<QColor>(const QColor& initial)> chooseColour;
    // The link list (GBK) stored with a text page; none when unset.
    std::function<std::string()> pageLinks;
    // "另存为" and, for Word and Excel pages, "调用外部编辑器"; set by the
    // Office part of the button bar.
    std::function<void()> savePageAs;
    std::function<bool()> editOfficePage;
    // Starts the outside HTML editor set in the settings list.
    std::function<bool(const QString& program, const QStringList& arguments)> startEditor;

    // --- rich text ---
    // The page-dirty flag: RichEdit1 shown, editable and changed.
    bool isPageDirty() const;
    // savedata: stores RichEdit1 as the page of entry index.
    // The editor's content as a page: its RTF and the link list it holds.
    RichTextPage editorPage() const;
    bool savePage(int index);
    // "确认修改文档(&W)"; false when the edited page could not be stored
    // (the edit stays in the editor).
    bool commitPage();
    // Leaving the current page for another entry; false = stay (Cancel).
    bool leavePage(int from, int to);
    // Asked before the catalogue changes under a changed page.
    bool leaveChangedPage() { return leavePage(currentIndex(), -1); }
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void setAlignment(Qt::Alignment alignment);
    void fontDialog();
    void colourDialog();
    void setFontFamily(const QString& family);
    void setFontSize(double points);
    // "导入图片(&T)": asks for the file; insertPictureFile does the work.
    void insertPicture();
    bool insertPictureFile(const QString& path);
    void setWordWrap(bool on);
    ParagraphDialog* paragraphDialog();  // shows ParagraphDialog for the paragraph at the caret
    void applyParagraphValues(const ParagraphValues& values);
    void exportPage();
    void tidyPage();
    // "新建目录为空白": stores a changed page, then empties the editor.
    void blankEditor();

    // --- HTML pages ---
    void htmlSource();        // "网页源码"
    void toggleDesignMode();  // "编辑网页" / "浏览网页"
    void confirmChanges();    // "确认修改"
    void outsideEditor();     // "调用外部编辑器"
    // The window became active again: an outside editor's saved change is taken back.
    void checkOutsideEdit();
    bool designMode() const { return m_designMode; }
    QPlainTextEdit* sourceMemo() const { return m_source; }
    QPushButton* designButton() const { return m_designButton; }
    QPushButton* confirmButton() const { return m_confirmButton; }
    // The link button of the formatting bar and the text's context menu.
    QToolButton* linkButton() const { return m_linkButton; }
    QMenu* textMenu() const { return m_menu; }
    // The HTML the browser holds now (design mode edits included).
    QString currentHtml() const;

    QWidget* formattingBar() const { return m_formattingBar; }
    QWidget* pageButtonBar() const { return m_pageButtonBar; }
    QMenu* contextMenu() const { return m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The settings' default open and save folder.
    QString defaultFolder() const;
    void buildFormattingBar();
    void buildButtonBar();
    void buildContextMenu();
    void onPageShown(int index);
    void updateFormattingState();
    bool richEditable() const;
    int currentIndex() const;
    // The page of a browser-shown entry may be edited as HTML.
    bool htmlEditable(bool designModeKinds, const QString& refusal);
    QString writableFile();
    bool writeHtml(const QString& file, const QString& html);
    bool storeHtmlFile(const QString& file);
    void closeSource(bool store);
    bool designChanged() const;
    void leaveHtmlEditing();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    QWidget* m_formattingBar = nullptr;
    QWidget* m_pageButtonBar = nullptr;
    QMenu* m_menu = nullptr;
    QToolButton* m_linkButton = nullptr;
    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_sizeBox = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_designButton = nullptr;
    QPlainTextEdit* m_source = nullptr;
    ParagraphDialog* m_paragraphDialog = nullptr;
    bool m_sourceModified = false;
    bool m_designMode = false;
    bool m_updating = false;
    // The outside editor's file and its time when handed over.
    QString m_outsideFile;
    QDateTime m_outsideTime;
    int m_outsideEntry = -1;
};

}  // namespace tavlo
