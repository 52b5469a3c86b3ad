#pragma once
// Field and buffer checks shared by the parameter pages and the dialog's login.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The words of a log row's about text in the user's language (the program passes its text table; the
// page models stay without Qt).
using TranslateFn = std::function<std::string(const char* english)>;

// A field that takes digits only: false for an empty text, any other character, or a value beyond
// int's range.
bool ParseDigits(std::string_view text, int* value);

// Copies UTF-8 text with its terminator into a zero-filled field of `size` bytes; false (the field
// left zero) when the text needs more than size - 1 bytes. Never cuts: a cut host may reach another
// camera, a cut name is not what the user typed.
bool FillField(char* field, size_t size, std::string_view text);

// The login of the parameter dialog: HOST, USER and PASS as the camera SDK takes them.
struct LoginBuffers {
    char host[32] = {};
    char user[32] = {};
    char password[32] = {};
    uint16_t port = 0;
};
// False when any of the three texts exceeds 31 bytes as UTF-8 (the login is then refused).
bool MakeLoginBuffers(std::wstring_view host, std::wstring_view user, std::wstring_view password,
                      int port, LoginBuffers* out);
