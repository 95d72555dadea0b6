// Every web-service reply parser over arbitrary bodies, chosen by the first two bytes (the
// client and the fid); the remainder is the reply after its status token. The third byte picks
// success or failure handling.
#include "fuzz/FuzzTarget.h"
#include "fuzz/OnlineFuzz.h"

#include "online/OVQorvexLogin.h"
#include "online/OVQorvexMessage.h"
#include "online/QorvexLeaderBoard.h"
#include "online/OVQorvexSereverConfig.h"
#include "online/OVQorvexUser.h"
#include "online/OVQorvexUserFriend.h"

namespace {

class Ignore : public OVQorvexObserver
{
public:
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int, const char* body, int length)
    override
    {
        for (int i = 0; i < length; ++i)
            (void)body[i];
    }
    void OnRequestFailure(int, int) override {}
};

const int LoginFids[] = {11, 15, 16, 17, 83, 95, 107, 108};
const int UserFids[] = {14, 50, 51, 52, 53, 54, 57, 58, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 81, 82, 97, 101, 102, 103,
                        84, 85, 86, 87, 88, 89, 90, 98, 99, 204, 205};
const int FriendFids[] = {59, 60, 61, 62, 73};
const int MailFids[] = {74, 75, 76, 77, 78, 91, 92, 93, 94};
const int BoardFids[] = {601, 612, 613};

template <size_t N> int Pick(const int (&fids)[N], uint8_t b) { return fids[b % N]; }

} // namespace

OV_FUZZ_TARGET(fuzz_online_replies)
{
    static onlinefuzz::ScratchGame game;
    game.StartInput();
    static Ignore observer;
    static OVQorvexLogin login;
    static OVQorvexUser user;
    static OVQorvexUserFriend friends;
    static OVQorvexMessage mail;
    static QorvexLeaderBoard board;
    if (size < 3)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    OVQorvexWebComponent* client = nullptr;
    int fid = 0;
    std::unique_ptr<OVQorvexSereverConfig> config;
    switch (data[0] % 6) {
    case 0: client = &login; fid = Pick(LoginFids, data[1]); break;
    case 1: client = &user; fid = Pick(UserFids, data[1]); break;
    case 2: client = &friends; fid = Pick(FriendFids, data[1]); break;
    case 4: client = &mail; fid = Pick(MailFids, data[1]); break;
    case 5: client = &board; fid = Pick(BoardFids, data[1]); break;
    default:
        OVQorvexSereverConfig::ResetForTests();
        config.reset(new OVQorvexSereverConfig("1.0.2"));
        client = config.get();
        fid = 1;
        break;
    }
    // Feeds append across replies by design; a fresh start per input keeps the run's memory flat.
    user.m_advFeed.channels.clear();
    user.m_promoFeed.channels.clear();
    client->RegisterObserver(&observer);
    client->StartResponseParser(body.c_str(), int(body.size()));
    if (data[2] & 1)
        client->OnUpdateFailure(fid);
    else
        client->OnUpdateSuccess(fid);
    return 0;
}
