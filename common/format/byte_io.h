// Little-endian reading and writing of outside bytes. The reader never
// passes the end of its buffer: once a read would, it stays failed and
// every later read yields zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The reader borrows the buffer, which must outlive it. Two rules hold throughout: offset_ stays
// at or below size_, and ok_ goes from true to false but not back.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }
    size_t remaining() const { return ok_ ? size_ - offset_ : 0; }

    // Seeking exactly to the end is allowed and leaves nothing to read. A seek after a failure
    // does not make the reader usable again.
    void seek(size_t offset) {
        if (offset > size_)
            ok_ = false;
        else
            offset_ = offset;
    }
    bool bytes(void* out, size_t n) {
        // Comparing n with the bytes left, not offset_ + n with size_, keeps a huge n from
        // wrapping round. With 10 bytes and offset 8, a read of 3 fails as a whole: all three
        // output bytes become zero and the offset stays at 8.
        if (!ok_ || n > size_ - offset_) {
            ok_ = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, data_ + offset_, n);
        offset_ += n;
        return true;
    }
    uint8_t u8() {
        uint8_t b[1];
        bytes(b, 1);
        return b[0];
    }
    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return loadU32(b);
    }

    static uint32_t loadU32(const uint8_t* p) {
        // Each byte is widened before its shift, because a byte of 0x80 or more promoted to int
        // and shifted by 24 would reach the sign bit.
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

inline void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t loadU32(const uint8_t* p) { return ByteReader::loadU32(p); }
inline uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Appends little-endian values to a growing buffer.
inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    storeU32(b, v);
    out.insert(out.end(), b, b + 4);
}
inline void appendBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    out.insert(out.end(), bytes, bytes + n);
}
inline void appendZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }
