/*
 * Maps numeric notice codes to fixed UTF-8 texts and builds the error-report text for unexpected
 * failures. The switch covers codes 3, 4, 10-12, 14-23, 25, 28, 29 and 30, and every other value
 * gets the default text.
 */
#include "common/message_codes.h"

namespace tavlo {

std::string messageText(uint8_t code, bool documentIsRunningProgram) {
    switch (code) {
    case 3: return "输入密码错误!!!";
    case 4: return "现在可以修改文书了!";
    case 10: return "保存后生效！";
    case 11: return "先打开4.5.6以前版制作的文书再进行转换！";
    case 12: return "升级成功！";
    case 14:
        // Only code 14 depends on documentIsRunningProgram; its two lines are joined by CR LF.
        return documentIsRunningProgram ? "密码修改成功!\r\n要重新保存或重新生成可执行文件后生效!"
                                        : "密码修改成功!";
    case 15: return "输入打开文档密码错误!";
    case 16: return "文件已被非法改法！";
    case 17: return "文件格式错误！";
    case 18: return "升级文件密码与主文件密码不一致！";
    case 19: return "主文件的升级密码不能为空！";
    case 20: return "升级文件最多不能超过20个！";
    case 21: return "先选择升级的主文件！";
    case 22: return "数据文件已被删除！";
    case 23: return "主文件要是只读或浏览打开模式！";
    case 25: return "保存数据出错，可能是数据文件被删除！";
    case 28: return "保存数据出错！";
    case 29: return "异常101！";
    case 30: return "一个目录最多只能有30个附件，附件总大小不能超过7M！";
    default: return "wvty";
    }
}

std::string errorReportText(int step, const std::string& extra, const std::string& supportAddress) {
    std::string text;
    // A step of zero or less drops the numbered prefix; a non-empty extra goes after CR LF on its
    // own line below the contact line.
    if (step > 0) text = "异常A" + std::to_string(step) + "，";
    text += "请与软件作者联系!E-mail:" + supportAddress + "!";
    if (!extra.empty()) text += "\r\n" + extra;
    return text;
}

}  // namespace tavlo
