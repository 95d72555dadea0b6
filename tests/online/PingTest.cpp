// The ping: its echo request, the replies it takes as its own (with or without an IP header),
// and a real round trip on the loopback of a network namespace the test makes.
#include "online/OVQorvexPing.h"
#include "online/QXApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<uint8_t> Reply(uint16_t id, uint8_t type, uint32_t sent, bool ipHeader)
{
    std::vector<uint8_t> packet;
    if (ipHeader) {
        packet.assign(20, 0);
        packet[0] = 0x45;
        packet[8] = 64;  // time to live
    }
    uint8_t icmp[OVQorvexPing::EchoBytes] = {};
    icmp[0] = type;
    icmp[4] = uint8_t(id);
    icmp[5] = uint8_t(id >> 8);
    std::memcpy(icmp + 12, &sent, 4);  // the host is little-endian, like the request's fields
    packet.insert(packet.end(), icmp, icmp + sizeof(icmp));
    return packet;
}

TEST(Ping, TakesOnlyEchoRepliesWithItsIdentifier)
{
    struct SCase { const char* name; std::vector<uint8_t> packet; int32_t result; };
    const SCase cases[] = {
        {"ours, without IP header", Reply(123, 0, 1000, false), 25},
        {"ours, after an IP header", Reply(123, 0, 1000, true), 25},
        {"the socket's identifier", Reply(0x9210, 0, 1000, false), 25},  // 4242 in network order
        {"same millisecond", Reply(123, 0, 1025, false), 0},
        {"another program's", Reply(999, 0, 1000, false), -2},
        {"an echo request", Reply(123, 8, 1000, false), -2},
        {"too short", std::vector<uint8_t>(10, 0), -2},
        {"header longer than the packet", std::vector<uint8_t>{0x4F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -2},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.result, OVQorvexPing::ParseEchoReply(c.packet.data(), int(c.packet.size()), 123, 4242, 1025))
            << c.name;
}

TEST(Ping, EchoRequestsCarryAChecksumAndASequenceAcrossObjects)
{
    uint8_t first[OVQorvexPing::EchoBytes];
    uint8_t second[OVQorvexPing::EchoBytes];
    const uint16_t a = OVQorvexPing::BuildEchoRequest(first, 123, 77);
    const uint16_t b = OVQorvexPing::BuildEchoRequest(second, 55, 78);
    EXPECT_EQ(uint16_t(a + 1), b);
    EXPECT_EQ(0, OVQorvexPing::Checksum(first, OVQorvexPing::EchoBytes));  // a valid checksum sums to 0
    EXPECT_EQ(8, first[0]);
    EXPECT_EQ(first[4], second[4]);  // the first sender's identifier is kept
    EXPECT_EQ(32, first[16]);
    EXPECT_EQ(63, first[47]);
    EXPECT_EQ(77, first[12]);
}

TEST(Ping, RefusesToStartWithoutAHost)
{
    OVQorvexPing ping(nullptr, 0);
    EXPECT_EQ(-1, ping.Start());
    EXPECT_EQ(-1, ping.GetResult());
}

// In a child process: a network namespace of its own with loopback up and unprivileged ICMP
// sockets allowed; a ping of 127.0.0.1 must measure a time. Exit 77 when no namespace can be had.
int PingInNamespace()
{
    if (unshare(CLONE_NEWNET) != 0)
        return 77;
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        return 77;
    request.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        return 77;
    ::close(fd);
    QX_DEBUG_SetSinkForTests([](const char*) {});
    OVQorvexPing ping("127.0.0.1", 0);
    if (ping.Start() != 0)
        return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ping.GetResult() < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int32_t result = ping.GetResult();
    ping.Stop();
    return result >= 0 && ping.GetState() == OVQorvexPing::STATE_IDLE ? 0 : 3;
}

TEST(Ping, MeasuresARoundTripInANamespace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(PingInNamespace());
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no ICMP socket, 3: no reply";
}

} // namespace
