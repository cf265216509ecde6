#pragma once
// What the window hands the writer when the document is saved: its
// placement, its colours, the catalogue font and the catalogue's width, so
// that the document opens again looking as it was left. Taken on the GUI
// thread before the save starts; the writer runs off it.

#include <QColor>

#include "qt_colour.h"
#include "store/save_context.h"

namespace tavlo {

class TForm1;


class WindowSaveContext : public SaveContext {
public:
    // Values the window does not show (the further interface colours, the
    // attachment panel) are kept as the document holds them.
    static WindowSaveContext capture(const TForm1& window);

    std::optional<WindowGeometry> windowGeometry() const override { return m_geometry; }
    std::optional<InterfaceColours> colours() const override { return m_colours; }
    std::optional<TreeFontSetting> treeFont() const override { return m_treeFont; }
    std::optional<PanelSettings> panels() const override { return m_panels; }

private:
    std::optional<WindowGeometry> m_geometry;
    std::optional<InterfaceColours> m_colours;
    std::optional<TreeFontSetting> m_treeFont;
    std::optional<PanelSettings> m_panels;
};

}  // namespace tavlo
