#pragma once
// Collects one \pict group: its format, sizes and data (hex text or \bin).

#include <string_view>

#include "richtext/rich_document.h"
#include "richtext/rtf_keywords.h"

namespace tavlo::rtf {

class PictureReader {
public:
    // A picture's data never grows beyond the size of the input it is in.
    explicit PictureReader(size_t inputSize) : m_inputSize(inputSize) {}

    void start();
    // Takes a picture property; false for any other word.
    bool word(Kw kw, int param);
    void hex(std::string_view text);
    void binary(std::string_view data);
    bool empty() const { return m_picture.data.empty(); }
    // The picture read, with its size from its own header.
    Picture take();

private:
    size_t m_inputSize;
    Picture m_picture;
    int m_hexHigh = -1;
};

}  // namespace tavlo::rtf
