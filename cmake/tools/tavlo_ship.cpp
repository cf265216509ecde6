// tavlo_ship: the build step that turns a freshly linked program into the
// shipped one. It draws the five window skins and appends them with the help
// document (built by tdk, see TavloHelp.cmake) and the blank Word and Excel
// documents behind the program image, filling the slot table.
//
//   tavlo_ship PROGRAM --word blank.doc --excel blank.xls --help help.tdk
//              [--help-out FILE.tdk]

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"
#include "package/shipped_data.h"
#include "webfolder/packed_folder.h"

namespace fs = std::filesystem;
using tavlo::Bytes;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
            static_cast<int>(a.b + (b.b - a.b) * t)};
}

// A 24-bit bitmap file; pixel(x, y) with y from the top.
template <typename F>
Bytes bitmap(int w, int h, F pixel) {
    const int row = (w * 3 + 3) / 4 * 4;
    Bytes b(54 + static_cast<size_t>(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y) {
        uint8_t* line = &b[54 + static_cast<size_t>(h - 1 - y) * row];
        for (int x = 0; x < w; ++x) {
            const Rgb c = pixel(x, y);
            line[x * 3] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
            line[x * 3 + 1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
            line[x * 3 + 2] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
        }
    }
    return b;
}

struct SkinDesign {
    Rgb top, bottom;  // caption bar gradient
    Rgb frame;        // window frame
    Rgb button;       // caption buttons
    Rgb text;         // caption text colour
    int grain;        // 0 smooth, else stripe period (wood, metal)
};

constexpr int kCaption = 30, kBorder = 6, kPanel = 78, kButton = 20;

// The eleven frame pictures and the layout numbers of one skin, written into
// the folder named by the skin number.
void drawSkin(int number, const SkinDesign& d, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string n = std::to_string(number);
    auto caption = [&](int x, int y) {
        Rgb c = mix(d.top, d.bottom, static_cast<double>(y) / (kCaption - 1));
        if (d.grain > 0) {
            const double s = std::sin((x + 3 * y) * 6.2831 / d.grain) * 10;
            c = {c.r + static_cast<int>(s), c.g + static_cast<int>(s), c.b + static_cast<int>(s)};
        }
        if (y == 0) c = mix(c, {255, 255, 255}, 0.5);
        return c;
    };
    auto edge = [&](int, int) { return d.frame; };
    auto write = [&](const std::string& suffix, const Bytes& bmp) {
        tavlo::writeFile(folder / (n + suffix), bmp);
    };

    write("1.bmp", bitmap(120, kCaption, caption));     // top-left corner with the caption start
    write("2.bmp", bitmap(8, kCaption, caption));       // top edge, stretched
    write("3.bmp", bitmap(kBorder, 8, edge));           // left edge
    write("4.bmp", bitmap(kBorder, 8, edge));           // right edge
    write("5.bmp", bitmap(8, kBorder, edge));           // bottom edge
    write("6.bmp", bitmap(kPanel, kCaption, caption));  // caption-button panel
    const char* glyphs = "_oX";                         // minimise, maximise, close
    for (int i = 0; i < 3; ++i) {
        const char g = glyphs[i];
        write(std::string(1, static_cast<char>('7' + i)) + ".bmp", bitmap(kButton, 18, [&](int x, int y) {
                  const bool border = x == 0 || y == 0 || x == kButton - 1 || y == 17;
                  bool mark = false;
                  if (g == '_') mark = y >= 12 && y <= 13 && x >= 5 && x <= 14;
                  if (g == 'o')
                      mark = (x >= 5 && x <= 14 && (y == 4 || y == 13)) ||
                             ((x == 5 || x == 14) && y >= 4 && y <= 13);
                  if (g == 'X')
                      mark = x >= 5 && x <= 14 &&
                             (std::abs((x - 5) - (y - 4)) <= 0 || std::abs((x - 5) - (13 - y)) <= 0);
                  if (border) return mix(d.button, {0, 0, 0}, 0.4);
                  return mark ? d.text : d.button;
              }));
    }
    write("a.bmp", bitmap(kBorder, kBorder, edge));  // bottom-left corner
    write("b.bmp", bitmap(kBorder, kBorder, edge));  // bottom-right corner

    // Button tops, button lefts, caption text top, caption text colour, on
    // one line with a separator after every number: the skin preview of the
    // document settings reads the first line only and drops a number that
    // ends the line.
    std::ostringstream layout;
    layout << "6 6 6 " << 4 << ' ' << 4 + kButton + 4 << ' ' << 4 + 2 * (kButton + 4) << " 8 " << d.text.r << ' '
           << d.text.g << ' ' << d.text.b << " \r\n";
    const std::string s = layout.str();
    tavlo::writeFile(folder / (n + ".txt"),
                     tavlo::ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

Bytes buildSkins(const fs::path& scratch) {
    // 木质, 苹果, 金属, 淡蓝, MM
    const SkinDesign designs[] = {
        {{176, 122, 72}, {120, 74, 38}, {96, 60, 30}, {150, 100, 60}, {255, 240, 210}, 14},
        {{236, 236, 240}, {190, 192, 200}, {170, 172, 180}, {220, 222, 228}, {40, 40, 48}, 0},
        {{200, 204, 208}, {120, 126, 132}, {90, 94, 100}, {160, 166, 172}, {20, 24, 28}, 4},
        {{200, 226, 250}, {140, 190, 236}, {120, 170, 220}, {180, 210, 240}, {10, 40, 90}, 0},
        {{255, 200, 220}, {236, 140, 180}, {210, 110, 150}, {250, 180, 205}, {255, 255, 255}, 0},
    };
    std::vector<Bytes> packed;
    for (int i = 0; i < 5; ++i) {
        const fs::path folder = scratch / std::to_string(i + 1);
        drawSkin(i + 1, designs[i], folder);
        packed.push_back(tavlo::packFolder(folder));
    }
    return tavlo::buildSkinPack(packed);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        std::string program, word, excel, help, helpOut;
        for (size_t i = 0; i < args.size(); ++i) {
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
                return args[++i];
            };
            if (args[i] == "--word")
                word = value();
            else if (args[i] == "--excel")
                excel = value();
            else if (args[i] == "--help")
                help = value();
            else if (args[i] == "--help-out")
                helpOut = value();
            else
                program = args[i];
        }
        if (program.empty() || word.empty() || excel.empty() || help.empty())
            throw std::runtime_error(
                "usage: tavlo_ship PROGRAM --word DOC --excel XLS --help TDK [--help-out TDK]");

        const fs::path scratch =
            fs::path(program).parent_path() / (fs::path(program).filename().string() + ".skins");
        fs::remove_all(scratch);
        tavlo::ShippedTail tail;
        tail.wordDocument = tavlo::readFile(word);
        tail.excelDocument = tavlo::readFile(excel);
        tail.skinPack = buildSkins(scratch);
        tail.helpDocument = tavlo::readFile(help);
        fs::remove_all(scratch);
        if (!helpOut.empty()) tavlo::writeFileAtomic(tavlo::pathFromUtf8(helpOut), tail.helpDocument);
        tavlo::appendShippedTail(program, tail);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tavlo_ship: " << e.what() << '\n';
        return 1;
    }
}
