#include "richtext/picture_decode.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tavlo {
namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}
void jpegNoMessage(j_common_ptr) {}

// Every use of libjpeg in the core goes through here: errors jump back
// instead of exiting, and nothing is printed. The header gives the size;
// with `image` the pixels are decoded too.
bool readJpeg(ByteView jpeg, int& width, int& height, RgbImage* image) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegSilent;
    err.mgr.output_message = jpegNoMessage;
    // Only what setjmp may not clobber lives across the jump: the image
    // buffer is a member of the caller's object.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (image) *image = RgbImage{};
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    width = static_cast<int>(info.image_width);
    height = static_cast<int>(info.image_height);
    if (!image) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.out_color_space = JCS_RGB;
    const int64_t pixels = int64_t{info.image_width} * info.image_height;
    if (pixels <= 0 || pixels > kMaxDecodedPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image->width = static_cast<int>(info.output_width);
    image->height = static_cast<int>(info.output_height);
    const size_t stride = size_t{info.output_width} * 3;
    image->rgb.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->rgb.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool decodeJpeg(ByteView jpeg, RgbImage& image) {
    image = RgbImage{};
    int width = 0, height = 0;
    return readJpeg(jpeg, width, height, &image);
}

bool readJpegSize(ByteView jpeg, int& width, int& height) {
    return readJpeg(jpeg, width, height, nullptr);
}

}  // namespace tavlo
