#pragma once
// Before the open document is written for an e-book or an upgrade file, the
// page being edited goes into it. Runs on the GUI thread, so the writer that
// follows off it never touches the editor.

namespace tavlo {

class TForm1;

void storeEditedPage(TForm1& window);

}  // namespace tavlo
