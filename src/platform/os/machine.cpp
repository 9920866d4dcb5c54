/*
 * Builds the texts that identify the machine and the program: host name, adapter address and
 * version. The sm_ routines read through hostName and adapters, which return an override when one
 * is set and ask the system otherwise, so both sources pass through the same cutting and
 * formatting. Nothing is cached between calls.
 */
#include "platform/os/machine.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qnl {

namespace {
// Both overrides are borrowed pointers: the string and the list must outlive the time they are
// set.
const std::string* gHostOverride = nullptr;
const std::vector<os::Adapter>* gAdaptersOverride = nullptr;

std::string hostName() {
    if (gHostOverride) return *gHostOverride;
    char buf[256] = {0};
    // The last byte of the zeroed buffer is never offered, so a name that is cut short still ends
    // in a zero.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

// Interfaces in the order the system lists them, each once.
std::vector<os::Adapter> adapters() {
    if (gAdaptersOverride) return *gAdaptersOverride;
    std::vector<os::Adapter> out;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    // The system gives one entry per address, so one interface can come up several times; entries
    // are merged by name at the place of the first.
    for (auto* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        os::Adapter* found = nullptr;
        for (auto& e : out)
            if (e.name == a->ifa_name) found = &e;
        if (!found) {
            out.push_back({a->ifa_name, "", (a->ifa_flags & IFF_LOOPBACK) != 0});
            // This pointer is used only within this round, as the next push_back may move the
            // elements.
            found = &out.back();
        }
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET) {
            auto* ll = reinterpret_cast<struct sockaddr_ll*>(a->ifa_addr);
            if (ll->sll_halen > 0)
                found->hardwareAddress.assign(reinterpret_cast<const char*>(ll->sll_addr), ll->sll_halen);
        }
    }
    freeifaddrs(list);
    return out;
}
} // namespace

namespace os {
void setHostNameOverride(const std::string* name) { gHostOverride = name; }
void setAdaptersOverride(const std::vector<Adapter>* a) { gAdaptersOverride = a; }

std::string formatVersion(int major, int minor, int release) {
    char buf[64];
    // For example 3, 7, 5 gives "3.07.05".
    std::snprintf(buf, sizeof buf, "%d.%02d.%02d", major, minor, release);
    return buf;
}

std::string formatHardwareAddress(const std::string& bytes) {
    if (bytes.size() != 6) return "Mac NOT Found";
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte from 0x80 up could be sign-extended and print as more than two
        // digits.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(bytes[i]));
        if (i) out += '-';
        out += buf;
    }
    return out;
}
} // namespace os

std::string sm_GetPCName() {
    const std::string n = hostName();
    // 20 characters, not bytes: a name set outside the usual rules may be UTF-8.
    size_t chars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls just before the 21st
    // character: 21 times "é" is 42 bytes and gives the first 40.
    for (size_t i = 0; i < n.size(); ++i)
        if ((static_cast<unsigned char>(n[i]) & 0xC0) != 0x80 && ++chars > 20) return n.substr(0, i);
    return n;
}

std::string sm_GetAdapterInfo(const std::string& adapterName) {
    for (const auto& a : adapters())
        if (a.name == adapterName) return os::formatHardwareAddress(a.hardwareAddress);
    return "Mac NOT Found";
}

std::string sm_GetMACAddress() {
    for (const auto& a : adapters()) {
        // The first adapter that is not loopback decides, even when its address cannot be
        // formatted; later ones are not tried.
        if (a.loopback) continue;
        return os::formatHardwareAddress(a.hardwareAddress);
    }
    return "MACAddress Not Found";
}

std::string sm_Version() {
#if defined(QNL_VERSION_MAJOR) && defined(QNL_VERSION_MINOR) && defined(QNL_VERSION_PATCH)
    return os::formatVersion(QNL_VERSION_MAJOR, QNL_VERSION_MINOR, QNL_VERSION_PATCH);
#else
    return "0.0.0";
#endif
}

} // namespace qnl
