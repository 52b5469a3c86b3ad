#pragma once
// G family datagrams: binary "MO_I" packets (header of 23 bytes, then the body).
#include <string>
#include <string_view>

#include "finder/dev_info.h"
#include "finder/wire_text.h"

std::string BuildGSearch();
// The 84-byte set datagram; false (nothing built) when an address of newRec is not valid IPv4.
bool BuildGSet(const std::string& user, const std::string& password, const TDevInfo& newRec,
               const CWireText& wire, std::string* datagram);
// Parses a search answer (operation 1, body of 64 or 195 bytes, all of it present).
bool GetGInfo(std::string_view datagram, const CWireText& wire, TDevInfo* rec);
