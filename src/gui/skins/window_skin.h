#pragma once
// Window skins: "皮肤设置(&P)" offers the five skins the program carries in
// its skin pack and "无皮肤". A skin replaces the system frame: the window
// goes frameless and eleven pictures draw its frame, with caption buttons
// and the caption text placed by the skin's position list. The user's choice
// is kept for the next start; a browse-mode document may bring its own
// start-up skin, which is not kept.

#include <QLabel>
#include <QMargins>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <array>
#include <filesystem>
#include <optional>

#include "package/skin_layout.h"
#include "pending_messages.h"

namespace tavlo {

class WindowParts;

class WindowSkin : public QObject {
    Q_OBJECT
public:
    static constexpr int kSkinCount = 5;
    // Line of the workspace's "tdkinipz" list that keeps the chosen skin
    // number ("0" or empty: none).
    static constexpr int kChoiceLine = 12;

    // The menu is hung on act::SettingsSkin. The choice is kept in the
    // standing workspace's list, taken now (a browse-mode document later
    // moves the workspace).
    WindowSkin(WindowParts& window, MessageSink& notices);
    ~WindowSkin() override;

    // The program whose skin pack is read; the running program by default.
    void setProgramFile(const QString& path) { m_program = path; }

    // getimage: applies skin number (1 to 5; 0 removes the skin). A skin that
    // cannot be read leaves the window without a skin and says so; false then.
    // remember: the choice is kept for the next start.
    bool apply(int number, bool remember = true);
    // The kept choice (start-up).
    void applyStored();
    // A browse-mode document's start-up skin (0 = none): applied, not kept.
    // Leaving such a document gives the user's own choice back.
    void applyDocumentSkin(int number);
    void restoreUserSkin();

    int current() const { return m_current; }
    int storedChoice() const;
    QMenu* menu() const { return m_menu; }
    // The frame's widgets (null without a skin).
    QLabel* piece(SkinPiece which) const { return m_pieces[which]; }
    QLabel* captionLabel() const { return m_caption; }

    // Skin names as the menu shows them, by number (0 = "无皮肤").
    static QString skinName(int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pictures {
        std::array<QPixmap, SkinPieceCount> pieces;
        SkinLayoutNumbers numbers;
    };
    // Unpacks the skin into a scratch folder, reads it and deletes the folder.
    std::optional<Pictures> load(int number);
    void install(const Pictures& pictures);
    void uninstall();
    void relayout();
    void setFrameless(bool on);
    void checkMenuItem(int number);
    void pressed(QLabel* which, QMouseEvent* event);
    void released(QLabel* which, QMouseEvent* event);

    WindowParts& m_window;
    MessageSink& m_notices;
    QString m_program;
    std::filesystem::path m_choiceList;
    QMenu* m_menu = nullptr;
    std::array<QAction*, kSkinCount + 1> m_items{};
    std::array<QPointer<QLabel>, SkinPieceCount> m_pieces{};
    QPointer<QLabel> m_caption;
    std::array<SkinSize, SkinPieceCount> m_sizes{};
    SkinLayoutNumbers m_numbers;
    QMargins m_plainMargins;
    int m_current = 0;
    bool m_documentSkin = false;
};

}  // namespace tavlo
