#pragma once
// Small stateless helpers shared by the discovery families and the finder's forms.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// RFC 4648 Base64. With breakLines the output is cut into lines of 76 characters joined by CR LF
// (none after the last line); an HTTP header value must be one line, so callers there pass false.
std::string EncodeBase64(std::string_view text, bool breakLines = true);
// The value of an "Authorization:" header for HTTP Basic credentials, always on one line.
std::string BasicAuthValue(std::string_view user, std::string_view password);

std::string IPBytesToStr(const uint8_t bytes[4]);
// Dotted IPv4 text to bytes, first part first. False unless the text is exactly four decimal
// parts of 0..255 ("1.2.3.300" is refused rather than wrapped to .44).
bool StrToIPBytes(std::string_view text, std::array<uint8_t, 4>* bytes);
bool IsValidIPv4(std::string_view text);

std::string NormalizeMac(std::string_view text);
std::string MacToHex(const uint8_t bytes[6]);
std::string SerialToHex(const uint8_t bytes[7]);
// Reads `count` bytes from 2*count hex digits (either case). False when the text does not fit.
bool HexToBytes(std::string_view hex, uint8_t* bytes, size_t count);

void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>* list);

// Orders dotted IPv4 texts numerically. Texts that are not both four-part addresses order after
// addresses and among themselves by case-insensitive text, so the order is total (fit for sorting).
int CompareIP(std::string_view a, std::string_view b);

std::string GetThirdOctet(std::string_view ip);
std::string ReplaceThirdOctet(std::string_view ip, std::string_view third);
std::string DevTypeToSeries(int code);

std::string WideFieldToStr(const uint8_t* field, size_t size);
std::string DropZeroBytes(const uint8_t* bytes, size_t size);

// A value that goes into a text command must not end its line or its item: refuses CR, LF and NUL,
// and with forbidComma also ",".
bool IsSafeCommandText(std::string_view text, bool forbidComma = false);

// Decimal integer of a whole text, `fallback` when it is not one.
int ParseDecimal(std::string_view text, int fallback = 0);
// A decimal port number, 0 when the text is not one of 0..65535.
uint16_t ParsePort(std::string_view text);
