/*
 * Builds an EPUB zip archive through libzip at the target path plus ".tvpart", and moves it onto
 * the target only in commit(). The bytes given to add() are parked in m_contents, because libzip
 * reads them only when zip_close writes the archive. Every add() must come before commit(). An
 * object destroyed without a successful commit() discards the archive and deletes the temporary
 * file.
 */
#include "export/epub_container.h"

#include <zip.h>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

std::string failure(const fs::path& target, const std::string& detail) {
    return "无法写入电子书文件“" + pathToUtf8(target) + "”：" + detail;
}

}  // namespace

EpubContainer::EpubContainer(const fs::path& target) : m_target(target), m_temporary(target) {
    m_temporary += ".tvpart";
    int code = 0;
    // ZIP_TRUNCATE empties a temporary file left over from an earlier run instead of adding to it.
    m_zip = zip_open(m_temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string detail = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw IoError(failure(target, detail));
    }
}

EpubContainer::~EpubContainer() {
    if (!m_committed) discard();
}

void EpubContainer::discard() {
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    std::error_code ec;
    fs::remove(m_temporary, ec);
}

void EpubContainer::add(const std::string& name, std::string bytes, bool compress) {
    if (!m_zip) throw IoError(failure(m_target, "the book is already closed"));
    // A deque keeps earlier strings at fixed addresses as it grows, so the buffers handed to
    // libzip stay valid until zip_close.
    m_contents.push_back(std::move(bytes));
    const std::string& data = m_contents.back();
    zip_source_t* source = zip_source_buffer(m_zip, data.data(), data.size(), 0);
    if (!source) throw IoError(failure(m_target, zip_strerror(m_zip)));
    const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add did not take the source, so it is still owned here and must be freed.
        zip_source_free(source);
        throw IoError(failure(m_target, zip_strerror(m_zip)));
    }
    const zip_int32_t method = compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    if (zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), method, 0) != 0)
        throw IoError(failure(m_target, zip_strerror(m_zip)));
}

void EpubContainer::commit() {
    if (!m_zip) throw IoError(failure(m_target, "the book is already closed"));
    if (zip_close(m_zip) != 0) {
        const std::string detail = zip_strerror(m_zip);
        discard();
        throw IoError(failure(m_target, detail));
    }
    m_zip = nullptr;
    m_contents.clear();
    try {
        commitFile(m_temporary, m_target);
    } catch (const IoError& e) {
        throw IoError(failure(m_target, e.what()));
    }
    m_committed = true;
}

}  // namespace tavlo
