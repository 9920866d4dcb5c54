#pragma once
// Machine identity and program version.
#include <string>
#include <vector>

namespace qnl {

// Host name cut to its first 20 characters.
std::string sm_GetPCName();
// Address of the first non-loopback network interface as "AA-BB-CC-DD-EE-FF";
// "MACAddress Not Found" with no interface, "Mac NOT Found" when its address
// cannot be read.
std::string sm_GetMACAddress();
// The address of one interface (by name) in the same text form, or "Mac NOT Found".
std::string sm_GetAdapterInfo(const std::string& adapterName);
// Program version "major.MM.DD" from the version compiled in.
std::string sm_Version();

namespace os {
// Test hooks: the raw host name and interface list that the routines above read.
struct Adapter {
    std::string name;
    std::string hardwareAddress; // raw bytes, 6 for an Ethernet address; empty when unreadable
    bool loopback = false;
};
void setHostNameOverride(const std::string* name);              // nullptr restores
void setAdaptersOverride(const std::vector<Adapter>* adapters);  // nullptr restores
std::string formatVersion(int major, int minor, int release);
std::string formatHardwareAddress(const std::string& bytes);
} // namespace os

} // namespace qnl
