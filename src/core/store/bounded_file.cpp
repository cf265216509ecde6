#include "store/bounded_file.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

BoundedFile::BoundedFile(const fs::path& path, uint64_t begin, uint64_t end) : m_path(path) {
    m_in.open(path, std::ios::binary);
    if (!m_in) throw IoError("cannot open " + pathToUtf8(path));
    m_in.seekg(0, std::ios::end);
    const auto size = m_in.tellg();
    if (size < 0) throw IoError("cannot read " + pathToUtf8(path));
    m_fileSize = static_cast<uint64_t>(size);
    m_begin = begin;
    m_end = end == 0 ? m_fileSize : end;
    if (m_begin > m_end || m_end > m_fileSize) throw FormatError("the document lies outside the file");
}

void BoundedFile::require(uint64_t position, uint64_t count, const std::string& what) const {
    if (position < m_begin || position > m_end || count > m_end - position)
        throw FormatError(what + " runs past the end of the document");
}

void BoundedFile::readInto(uint64_t position, uint8_t* out, uint64_t count, const std::string& what) {
    require(position, count, what);
    if (count == 0) return;
    if (preloaded(position, count)) {
        std::memcpy(out, m_prefix.get() + (position - m_begin), static_cast<size_t>(count));
        return;
    }
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(position));
    m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    if (static_cast<uint64_t>(m_in.gcount()) != count) throw IoError("cannot read " + what);
}

Bytes BoundedFile::read(uint64_t position, uint64_t count, const std::string& what) {
    require(position, count, what);
    Bytes bytes(count);
    readInto(position, bytes.data(), count, what);
    return bytes;
}

bool BoundedFile::preload(uint64_t count) {
    count = std::min(count, m_end - m_begin);
    if (count <= m_prefixSize) return true;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(m_begin));
    m_in.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(count));
    if (static_cast<uint64_t>(m_in.gcount()) != count) return false;
    m_prefix = std::move(buffer);
    m_prefixSize = count;
    return true;
}

ByteView BoundedFile::view(uint64_t position, uint64_t count, const std::string& what, Bytes& scratch) {
    require(position, count, what);
    if (count == 0) return {};
    if (preloaded(position, count))
        return ByteView(m_prefix.get() + (position - m_begin), static_cast<size_t>(count));
    scratch = read(position, count, what);
    return ByteView(scratch);
}

}  // namespace tavlo
