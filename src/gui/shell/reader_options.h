#pragma once
// The options an author sets for readers that the window honours when a
// document opens: the custom caption and status line, the catalogue hidden
// on open and its width, the side tabs of a browse-mode document, the icon
// bar, the print, previous-page and next-page buttons, the settings entries,
// the web font size of read-only documents, music on by default and the
// start cover.

#include <QString>
#include <optional>

namespace tavlo {

class TForm1;
class Document;

void applyReaderOptions(TForm1& window, const Document& document);
// The window caption the document's options give, if they give one.
std::optional<QString> customCaption(const Document& document);
// The pages form one web site (X+373): the files of pages shown stay in the
// run directory, so the site's pages keep reaching each other.
bool pagesFormOneSite(const Document& document);
// The start-up skin the document asks for (H+219, 0 = none), for the skins.
int startupSkin(const Document& document);

}  // namespace tavlo
