#include "controller/permissions.h"

namespace tavlo {

Permissions Permissions::of(const Document& document, bool readOnly) {
    Permissions p;
    for (int code = 1; code <= kMenuCodeCount; ++code) p.m_visible[code - 1] = !document.isMenuHidden(code);
    auto hide = [&](MenuCode code) { p.m_visible[static_cast<size_t>(code) - 1] = false; };
    if (readOnly) {
        for (MenuCode code : {MenuCode::MakeExecutable, MenuCode::ChangePassword, MenuCode::Save, MenuCode::SaveAs,
                              MenuCode::MergeImport, MenuCode::ExportText})
            hide(code);
        p.m_editable = false;
        p.m_optionsBehindPassword =
            document.openingMode == OpeningMode::Normal && !document.passwords.modify.empty();
    }
    // A published e-book shows neither the file, the help nor the assistant
    // menu, and does not print.
    if (document.openingMode == OpeningMode::Browse)
        for (MenuCode code : {MenuCode::File, MenuCode::Help, MenuCode::Assistant, MenuCode::Print})
            hide(code);
    return p;
}

}  // namespace tavlo
