#pragma once
// Pages reached from the search and index tabs are read, not edited: the
// editor is made read-only and the two editing bars are hidden.

namespace tavlo {

class WindowParts;

void enterReadingView(WindowParts& window);

}  // namespace tavlo
