#include "finder/wire_text.h"

#include <cstring>
#include <vector>

void CWireText::PutField(uint8_t* field, size_t size, std::string_view utf8) const {
    // The platform's field writer keeps room for a terminator; ask it for one byte more.
    std::vector<char> tmp(size + 1);
    size_t n = m_cp.FromUtf8(utf8, tmp.data(), tmp.size());
    memset(field, 0, size);
    memcpy(field, tmp.data(), n);
}

std::string CWireText::GetField(const uint8_t* field, size_t size) const {
    return Decode(FieldText(reinterpret_cast<const char*>(field), size));
}

std::string ToAscii7(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            out += '?';  // lead byte of a multi-byte character (or a stray byte)
        }
    }
    return out;
}
