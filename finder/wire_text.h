#pragma once
// Texts between the program (UTF-8) and the wire (the configured code page), with byte-counted
// fixed fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_convert.h"

class CWireText {
  public:
    explicit CWireText(const std::string& codePage) : m_cp(codePage) {}
    std::string Encode(std::string_view utf8) const { return m_cp.FromUtf8(utf8); }
    std::string Decode(std::string_view bytes) const { return m_cp.ToUtf8(bytes); }
    // Writes the encoded text into a field of `size` bytes, zero-padded; a text that fills the field
    // gets no terminator, a longer one is cut at a character boundary.
    void PutField(uint8_t* field, size_t size, std::string_view utf8) const;
    // The text of a fixed field up to its first zero byte, decoded.
    std::string GetField(const uint8_t* field, size_t size) const;

  private:
    CCodePage m_cp;
};

// Characters outside 7-bit ASCII become "?" (one per character).
std::string ToAscii7(std::string_view utf8);
