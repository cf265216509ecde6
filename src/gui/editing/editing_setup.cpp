/*
 * Puts page, catalogue, link, page-button and password editing into the main window and returns
 * them together as one Editing bundle. installEditing first sets the rich-text loader, then
 * creates the PageEditor and the CatalogueEditor and ties them together with lambdas. Through
 * these, the catalogue asks the page editor for the editor's text, for its page and whether to
 * leave a changed page, and the window asks it before switching pages. LinkEditor and PageButtons
 * come last because they take widgets the page editor built, and PageButtons also needs the
 * catalogue editor.
 */
#include "editing_setup.h"

#include <QTextEdit>

#include "catalogue_editor.h"
#include "common/gbk.h"
#include "link_editor.h"
#include "page_links.h"
#include "office_tool.h"
#include "page_buttons.h"
#include "page_editor.h"
#include "password_dialog.h"
#include "rich_text_bridge.h"
#include "text_document_conversion.h"
#include "window_parts.h"

namespace tavlo {

Editing installEditing(WindowParts& window, UserPrompts& prompts, ShellService& shell) {
    // Text pages keep their formatting in RichEdit1.
    setRichTextLoader([](QTextEdit* edit, const QByteArray& rtf) {
        loadRtf(edit->document(), std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
    });
    Editing editing;
    // Parented to the main window, so Qt deletes it with the window; Editing only holds plain
    // pointers.
    editing.page = new PageEditor(window, prompts, shell, &window.mainWindow());
    editing.catalogue = new CatalogueEditor(window, prompts, &window.mainWindow());
    PageEditor* page = editing.page;
    CatalogueEditor::PageHooks hooks;
    // These lambdas capture the window by reference, so WindowParts must outlive the catalogue
    // editor that keeps them.
    hooks.editorText = [&window] { return window.richEdit()->toPlainText(); };
    // True only when a widget other than RichEdit1 is shown and the open document has at least one
    // entry; with no document or no entries it is false.
    hooks.webSurface = [&window] {
        return window.currentPageWidget() != window.richEdit() && window.document() &&
               window.document()->entryCount() > 0;
    };
    hooks.editorPage = [page] { return std::optional<RichTextPage>(page->editorPage()); };
    hooks.blankEditor = [page] { page->blankEditor(); };
    hooks.leaveChangedPage = [page] { return page->leaveChangedPage(); };
    hooks.wordWrapOff = [&window] { return window.richEdit()->lineWrapMode() == QTextEdit::NoWrap; };
    editing.catalogue->setPageHooks(hooks);
    WindowParts::EditingHooks windowHooks;
    windowHooks.leavePage = [page](int from, int to) { return page->leavePage(from, to); };
    window.setEditingHooks(windowHooks);
    // Saves and writers store the edited page first.
    window.controller().setPageFlusher([page] { return page->commitPage(); });

    editing.links = new LinkEditor(window, prompts, page->linkButton(), page->textMenu(), &window.mainWindow());
    PageLinks* links = window.pageLinks();
    page->pageLinks = [links] { return links->linkList(); };
    // Built after the catalogue editor because it takes that editor by reference, along with an
    // office tool rooted at the workspace directory.
    editing.buttons =
        new PageButtons(window, prompts, shell, *editing.catalogue, makeLibreOfficeTool(window.paths().workspaceRoot()),
                        page->pageButtonBar(),
                        page->confirmButton(), &window.mainWindow());
    PageButtons* buttons = editing.buttons;
    // These callbacks let the page editor reach PageButtons, which is created after it and so
    // cannot be handed to its constructor.
    page->savePageAs = [buttons] { buttons->savePageAs(); };
    page->editOfficePage = [buttons] { return buttons->editOfficePage(); };
    editing.passwords = new PasswordCommands(window, prompts, &window.mainWindow());
    return editing;
}

}  // namespace tavlo
