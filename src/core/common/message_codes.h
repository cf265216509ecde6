#pragma once
// Pending message codes: a short notice the program shows after an operation.

#include <cstdint>
#include <string>

namespace tavlo {

enum class MessageCode : uint8_t {
    None = 0,
    WrongOpenPassword = 3,      // "输入密码错误!!!" (closes the main window)
    ModifyAllowed = 4,          // "现在可以修改文书了!"
    EffectiveAfterSave = 10,    // "保存后生效！"
    OpenOldDocumentFirst = 11,  // "先打开4.5.6以前版制作的文书再进行转换！"
    UpgradeDone = 12,           // "升级成功！"
    PasswordChanged = 14,       // "密码修改成功!"
    WrongOldPassword = 15,      // "输入打开文档密码错误!"
    Tampered = 16,              // "文件已被非法改法！"
    BadFormat = 17,             // "文件格式错误！"
    UpgradePasswordMismatch = 18,
    UpgradePasswordEmpty = 19,
    TooManyUpgradeFiles = 20,
    ChooseMainFileFirst = 21,
    DataFileDeleted = 22,       // "数据文件已被删除！"
    MainFileModeWrong = 23,
    SaveDataError = 25,         // "保存数据出错，可能是数据文件被删除！"
    SaveError = 28,             // "保存数据出错！"
    LineFileError = 29,         // "异常101！"
    AttachmentLimit = 30,
};

// The notice text (UTF-8) of a code; any code outside the table gives "wvty".
// When the open document is the running program itself, code 14 gets its
// second line about saving again.
std::string messageText(uint8_t code, bool documentIsRunningProgram = false);
inline std::string messageText(MessageCode code, bool documentIsRunningProgram = false) {
    return messageText(static_cast<uint8_t>(code), documentIsRunningProgram);
}

// Text of the error report for unexpected failures in long file operations.
std::string errorReportText(int step, const std::string& extra,
                            const std::string& supportAddress);

}  // namespace tavlo
