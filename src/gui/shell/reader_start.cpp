#include "reader_start.h"

#include <QAction>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <string>

#include "action_registry.h"
#include "common/file_io.h"
#include "document/version.h"
#include "package/program_start.h"
#include "package/slot_table.h"
#include "tform1.h"

namespace tavlo {

namespace {

// /proc/self/exe: the file this process runs from, before Qt knows it.
fs::path ownProgramFile() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

void printSlot(const char* name, const DocumentSlot& s) {
    std::printf("%s marker=%d start=%d length=%d\n", name, s.marker, s.start, s.length);
}

// Commands that change the document; the reader build does not offer them.
void hideEditing(TForm1& window) {
    for (ActionId id : {act::New, act::Save, act::SaveAs, act::EnterModifyPassword})
        if (QAction* a = window.actions().action(id)) a->setVisible(false);
}

}  // namespace

std::optional<int> runStartProbe(int argc, char** argv, bool readerBuild) {
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", readerBuild ? "tdkexe" : "tavlo", std::string(kProgramVersion).c_str());
        return 0;
    }
    if (std::strcmp(argv[1], "--start-probe") == 0) {
        const fs::path self = ownProgramFile();
        const ProgramStart start = chooseProgramStart(StartKind::Editor, self);
        std::printf("%s\n", start == ProgramStart::Reader ? "reader" : "editor");
        const SlotTable t = readSlotTable(self);
        printSlot("main", t.main);
        printSlot("help", t.help);
        std::printf("word offset=%d length=%d\nexcel offset=%d length=%d\nskins offset=%d length=%d\n",
                    t.word.offset, t.word.length, t.excel.offset, t.excel.length, t.skinPack.offset,
                    t.skinPack.length);
        return 0;
    }
    return std::nullopt;
}

bool startFromOwnFile(TForm1& window, const CommandLine& command, const QString& programPath, bool readerBuild) {
    if (readerBuild) {
        hideEditing(window);
        // Opening a document shows the commands it allows; not these.
        QObject::connect(&window, &TForm1::documentOpened, &window, [&window] { hideEditing(window); });
        QObject::connect(&window.documentSignals(), &DocumentSignals::documentStateChanged, &window,
                         [&window] { hideEditing(window); });
    }
    const fs::path program = pathFromUtf8(programPath.toStdString());
    switch (chooseProgramStart(command.kind, program)) {
        case ProgramStart::Reader:
            // An e-book is not offered as the default program for documents ("N55").
            if (QAction* a = window.actions().action(act::DefaultProgram)) a->setVisible(false);
            // A damaged tail has been reported by then: the program ends.
            return window.openProgramDocument(programPath, false);
        case ProgramStart::Help:
            return window.openProgramDocument(programPath, true);
        case ProgramStart::HelpMissing:
            QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("帮助文件已损坏!"));
            return false;
        case ProgramStart::Editor:
            break;
    }
    return true;
}

}  // namespace tavlo
