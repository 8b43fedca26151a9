#pragma once
// A fixed-length record under construction. Every setter names the byte
// offset of its field; a field that would reach past the record's end is a
// fault of the generator itself and throws at once, so a wrong offset or
// width cannot silently spill into the next record.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::mkcompany {

// A text field: its offset and its width including the terminating NUL.
struct TextField {
    size_t offset;
    size_t width;
};

class Record {
public:
    explicit Record(size_t length) : bytes_(length, 0) {}

    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }

    // Every byte becomes fill (0 for a fresh record, 0xFF for a deleted slot).
    void Clear(uint8_t fill = 0) { std::memset(bytes_.data(), fill, bytes_.size()); }

    // A text field of width bytes: the text (at most width - 1 characters),
    // then NULs up to the field's end.
    void Text(size_t off, size_t width, std::string_view text) {
        Check(off, width);
        size_t n = Fit(text, width);
        std::memcpy(&bytes_[off], text.data(), n);
        std::memset(&bytes_[off + n], 0, width - n);
    }

    void Text(TextField f, std::string_view text) { Text(f.offset, f.width, text); }
    void PaddedText(TextField f, std::string_view text) { PaddedText(f.offset, f.width, text); }

    // A text field padded with spaces to width - 1 characters and ended by a
    // NUL in its last byte: the form the application gives reference codes.
    void PaddedText(size_t off, size_t width, std::string_view text) {
        Check(off, width);
        size_t n = Fit(text, width);
        std::memcpy(&bytes_[off], text.data(), n);
        std::memset(&bytes_[off + n], ' ', width - 1 - n);
        bytes_[off + width - 1] = 0;
    }

    void U8(size_t off, uint8_t v) { Put(off, &v, 1); }
    void I16(size_t off, int16_t v) { Put(off, &v, 2); }
    void U16(size_t off, uint16_t v) { Put(off, &v, 2); }
    void I32(size_t off, int32_t v) { Put(off, &v, 4); }
    void U32(size_t off, uint32_t v) { Put(off, &v, 4); }
    void F64(size_t off, double v) { Put(off, &v, 8); }
    // A 16-bit day number (1 = 1 January 1970, 0 = no date).
    void Date(size_t off, uint16_t day) { Put(off, &day, 2); }
    void Bytes(size_t off, const void* p, size_t n) { Put(off, p, n); }
    void Fill(size_t off, size_t n, uint8_t value) {
        Check(off, n);
        std::memset(&bytes_[off], value, n);
    }

private:
    void Check(size_t off, size_t n) const {
        if (off + n > bytes_.size() || n == 0)
            throw std::logic_error("field at offset " + std::to_string(off) + " width " +
                                   std::to_string(n) + " outside record of " +
                                   std::to_string(bytes_.size()) + " bytes");
    }
    static size_t Fit(std::string_view text, size_t width) {
        if (text.size() > width - 1)
            throw std::logic_error("text \"" + std::string(text) + "\" longer than its field");
        return text.size();
    }
    // Values are stored little-endian, the byte order of this machine.
    void Put(size_t off, const void* p, size_t n) {
        Check(off, n);
        std::memcpy(&bytes_[off], p, n);
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace vantor::mkcompany
