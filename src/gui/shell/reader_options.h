#pragma once
// The options an author sets for readers that the window honours when a
// document opens: the custom caption and status line, the catalogue hidden
// on open and its width, the side tabs of a browse-mode document, the icon
// bar and the print command.

#include <QString>
#include <optional>

namespace tavlo {

class TForm1;
class Document;

void applyReaderOptions(TForm1& window, const Document& document);
// The window caption the document's options give, if they give one.
std::optional<QString> customCaption(const Document& document);

}  // namespace tavlo
