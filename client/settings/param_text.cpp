/*
 * Turns typed text into checked integers and zero-padded UTF-8 buffers; MakeLoginBuffers puts
 * host, user and password through FillField and hands out all three or none.
 */
#include "client/settings/param_text.h"

#include <climits>
#include <cstring>

#include "platform/text_convert.h"

bool ParseDigits(std::string_view text, int* value) {
    if (text.empty()) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checked after each digit, so v stops growing just past INT_MAX and cannot overflow long
        // long, however many digits are typed.
        if (v > INT_MAX) return false;
    }
    *value = static_cast<int>(v);
    return true;
}

bool FillField(char* field, size_t size, std::string_view text) {
    std::memset(field, 0, size);
    // The + 1 is the terminator: 31 bytes fit a 32-byte field, 32 do not.
    if (text.size() + 1 > size || text.find('\0') != std::string_view::npos) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool MakeLoginBuffers(std::wstring_view host, std::wstring_view user, std::wstring_view password,
                      int port, LoginBuffers* out) {
    *out = LoginBuffers{};
    const bool ok = FillField(out->host, sizeof out->host, WideToUtf8(host)) &&
                    FillField(out->user, sizeof out->user, WideToUtf8(user)) &&
                    FillField(out->password, sizeof out->password, WideToUtf8(password));
    if (!ok) {
        *out = LoginBuffers{};
        return false;
    }
    out->port = static_cast<uint16_t>(port);
    return true;
}
