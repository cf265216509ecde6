#pragma once
// Which commands a document allows: the menus its author hid (by MenuCode),
// the commands a read-only document loses, and the menus browse mode hides.

#include <array>

#include "document/extension_block.h"
#include "store/document.h"

namespace tavlo {

// Commands that change the document or write it out, which a read-only
// document does not offer; they carry no menu code of their own.
enum class WriteCommand : int {
    DocumentOptions,  // "文书设置"
    BatchImport,      // "批量导入文档"
};

class Permissions {
public:
    Permissions() { m_visible.fill(true); }
    // readOnly: opening mode 2 or 3, or a modify password not given.
    static Permissions of(const Document& document, bool readOnly);

    // False when the document hides the command or its menu.
    bool visible(MenuCode code) const { return m_visible[static_cast<size_t>(code) - 1]; }
    // "文书设置" stays offered in a document that is read-only only for want
    // of its modify password: choosing it asks for the password first.
    bool visible(WriteCommand command) const {
        return m_editable || (command == WriteCommand::DocumentOptions && m_optionsBehindPassword);
    }
    // The catalogue and the pages may change.
    bool editable() const { return m_editable; }

    bool operator==(const Permissions&) const = default;

private:
    std::array<bool, kMenuCodeCount> m_visible{};
    bool m_editable = true;
    bool m_optionsBehindPassword = false;
};

}  // namespace tavlo
