#pragma once
// Sending edited network settings to a device, shared by the wizard and the advanced form, and the
// addresses both offer from the PC's own adapter.
#include <optional>
#include <string>

#include "finder/dev_info.h"

class CDiscoverySet;

// The field of a set that a check refused (None: all fine).
enum class TSetField { None, Name, Port, IP, Mask, Gateway, Dns, Dns2, User, Password };

// Checks the values a set would send before anyone is asked for an account: addresses, port
// 1..65535, texts that cannot break a command (G2: no comma either).
TSetField ValidateSetValues(const TDevInfo& newRec);
// Checks the account the prompt gave (G2 carries it in a comma list).
TSetField ValidateAccount(int devType, const std::string& user, const std::string& password);

enum class TApplyResult {
    Sent,         // the set left; the device shows its new state in later answers
    AwaitAnswer,  // G2 and J7: the device's answer comes as a signal of the family's object
    Failed,       // the set operation refused or could not send (nothing, or not all, left)
    Unsupported   // a family code without a set operation
};

// Sends newRec to the device found as oldRec through the family's object of `set`, which is
// opened for it. The user name is used by G, G2 and J3; J7 takes only the password.
TApplyResult ApplyDeviceSettings(CDiscoverySet& set, const TDevInfo& oldRec, const TDevInfo& newRec,
                                 const std::string& user, const std::string& password);

// An address in the PC's subnet for a device: the PC's network part (by its mask) with the
// device's host part. Refused when that is the PC's own address or the subnet's network or
// broadcast address. A device gateway outside the new subnet is replaced, with the mask, by the PC's.
struct TSuggestion {
    bool ok = false;
    std::string ip, mask, gateway;
};
TSuggestion SuggestAddress(const std::string& devIP, const std::string& devMask,
                           const std::string& devGateway, const std::string& pcIP, const std::string& pcMask,
                           const std::string& pcGateway);

// Auto Config's address: the PC's first three parts and the device's last; none when either text
// has fewer than three dots.
std::optional<std::string> AutoConfigAddress(const std::string& pcIP, const std::string& devIP);
