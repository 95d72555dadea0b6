// A local network of the LAN match tests' own: inside the test's network namespace, a virtual
// Ethernet pair whose first end carries 10.77.0.1/24, so that the game programs see what a
// device on a Wi-Fi network sees (an interface up besides loopback, with an address whose /24
// their discovery probes) without any setting made for tests. The programs started after it,
// which inherit the namespace, find their host at 10.77.0.1; nothing leaves the namespace.
#pragma once

// <net/if.h> before the kernel's headers: they then leave its interface flags alone.
#include <net/if.h>

#include <arpa/inet.h>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

// The address the LAN tests' network gives this side of its link.
constexpr const char* LanNetworkAddress = "10.77.0.1";

namespace lannet {

// A netlink request under construction: the message and its attributes, nested ones included.
struct SRequest
{
    alignas(NLMSG_ALIGNTO) unsigned char buffer[1024] = {};
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(buffer); }
    rtattr* Add(unsigned short type, const void* data, std::size_t size)
    {
        rtattr* a = reinterpret_cast<rtattr*>(buffer + NLMSG_ALIGN(header()->nlmsg_len));
        a->rta_type = type;
        a->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        if (size > 0)
            std::memcpy(RTA_DATA(a), data, size);
        header()->nlmsg_len = NLMSG_ALIGN(header()->nlmsg_len) + RTA_ALIGN(a->rta_len);
        return a;
    }
    rtattr* Begin(unsigned short type) { return Add(type, nullptr, 0); }
    void End(rtattr* nest)
    {
        nest->rta_len = static_cast<unsigned short>(buffer + header()->nlmsg_len - reinterpret_cast<unsigned char*>(nest));
    }
};

// Sends the request and reads the kernel's answer: true when it acknowledged without an error.
inline bool Send(SRequest& request)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    request.header()->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = ::sendto(fd, request.buffer, request.header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                       sizeof(kernel)) >= 0;
    alignas(NLMSG_ALIGNTO) unsigned char answer[4096];
    const ssize_t got = ok ? ::recv(fd, answer, sizeof(answer), 0) : -1;
    ok = got >= ssize_t(NLMSG_LENGTH(sizeof(nlmsgerr)));
    if (ok) {
        const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
        ok = reply->nlmsg_type == NLMSG_ERROR && static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error == 0;
    }
    ::close(fd);
    return ok;
}

// Sets the link up; `noArp`: its datagrams leave at once, to no neighbour that must answer
// first (the discovery's probes of the network's empty addresses would otherwise wait for
// neighbours that never answer, each held against the sending socket's buffer until it fills).
inline bool SetUp(const char* name, bool noArp)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP | (noArp ? IFF_NOARP : 0), ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    return up;
}

// The interface's index, or 0.
inline int IndexOf(const char* name)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool found = fd >= 0 && ::ioctl(fd, SIOCGIFINDEX, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    return found ? request.ifr_ifindex : 0;
}

} // namespace lannet

// Makes the link ("ovlan0" and its peer "ovlan1", both up) and gives its first end the
// address; false when the namespace allows no such link.
inline bool MakeLanNetwork()
{
    using lannet::SRequest;
    SRequest link;
    link.header()->nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    link.header()->nlmsg_type = RTM_NEWLINK;
    link.header()->nlmsg_flags = NLM_F_CREATE | NLM_F_EXCL;
    reinterpret_cast<ifinfomsg*>(NLMSG_DATA(link.header()))->ifi_family = AF_UNSPEC;
    link.Add(IFLA_IFNAME, "ovlan0", 7);
    rtattr* info = link.Begin(IFLA_LINKINFO);
    link.Add(IFLA_INFO_KIND, "veth", 5);
    rtattr* data = link.Begin(IFLA_INFO_DATA);
    rtattr* peer = link.Begin(VETH_INFO_PEER);
    // The peer's own link message, then its name.
    ifinfomsg peerInfo{};
    peerInfo.ifi_family = AF_UNSPEC;
    std::memcpy(link.buffer + link.header()->nlmsg_len, &peerInfo, sizeof(peerInfo));
    link.header()->nlmsg_len += NLMSG_ALIGN(sizeof(peerInfo));
    link.Add(IFLA_IFNAME, "ovlan1", 7);
    link.End(peer);
    link.End(data);
    link.End(info);
    if (!lannet::Send(link))
        return false;
    if (!lannet::SetUp("ovlan0", true) || !lannet::SetUp("ovlan1", false))
        return false;
    SRequest address;
    address.header()->nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    address.header()->nlmsg_type = RTM_NEWADDR;
    address.header()->nlmsg_flags = NLM_F_CREATE | NLM_F_EXCL;
    auto* a = reinterpret_cast<ifaddrmsg*>(NLMSG_DATA(address.header()));
    a->ifa_family = AF_INET;
    a->ifa_prefixlen = 24;
    a->ifa_index = static_cast<unsigned>(lannet::IndexOf("ovlan0"));
    in_addr ip{};
    ::inet_pton(AF_INET, LanNetworkAddress, &ip);
    address.Add(IFA_LOCAL, &ip, sizeof(ip));
    address.Add(IFA_ADDRESS, &ip, sizeof(ip));
    return a->ifa_index != 0 && lannet::Send(address);
}

} // namespace e2e
