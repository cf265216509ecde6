#pragma once
// A rich-edit page of Chinese text as documents hold it: every GBK byte escaped
// as \'xx, CR LF line ends, paragraphs, colour runs and a few numbers. Shared by
// the benchmarks that compress, decode or open such pages.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "common/gbk.h"

namespace tavlo::bench {

inline std::string richEditPage(std::mt19937& rng, size_t textChars) {
    static const std::string words = utf8ToGbk(
        "中华文书目录页面内容编辑阅读搜索书签注释附件音乐图片网页压缩数据保存打开文件设置"
        "我们在这里写下一段说明文字用于测试程序的速度和正确性并且包含常见的汉字与标点，。！？");
    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red2\\green3\\blue253;}\r\n"
        "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs21 ";
    char esc[8];
    for (size_t i = 0; i < textChars; ++i) {
        const size_t w = (rng() % (words.size() / 2)) * 2;
        for (int k = 0; k < 2; ++k) {
            std::snprintf(esc, sizeof esc, "\\'%02x", static_cast<uint8_t>(words[w + k]));
            out += esc;
        }
        const auto r = rng() % 100;
        if (r < 2)
            out += "\\par\r\n";
        else if (r < 3)
            out += "\\cf1 ";
        else if (r < 4)
            out += "\\cf0 ";
        else if (r < 6)
            out += std::to_string(rng() % 10000);
    }
    return out + "\\par\r\n}\r\n";
}

}  // namespace tavlo::bench
