// The connection no longer clears its whole frame buffer before every send
// and receive; it writes the terminator instead. What GetMsg gives must stay
// as it was: after a longer text, a shorter one shows no leftover tail, and a
// receive that fails shows what was read of the body (nothing before it).
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "cout_capture.h"
#include "connection.h"
#include "testpeer.h"

namespace {

std::string Header(uint32_t len)
{
    std::string h;
    for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((len >> shift) & 0xff);
    return h;
}

// The capture is declared first, so it outlives the connection's closing line.
class PerfConnectionBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Listening());
        conn.SetHostPort(peer.Port());
        conn.iWaitMs = 3000;
        ASSERT_TRUE(conn.Connect());
        ASSERT_TRUE(peer.Accept(5000));
    }
    // A long text first, so any tail it left would show.
    void ReceiveLong()
    {
        const std::string text(3000, 'L');
        std::thread writer([&] { peer.SendFrame(text); });
        std::string s;
        EXPECT_TRUE(conn.ReceiveMsg(s));
        writer.join();
        EXPECT_EQ(s, text);
    }

    CoutCapture capture;
    TestPeer peer;
    Connection conn;
};

} // namespace

TEST_F(PerfConnectionBuffer, ShorterTextAfterLongerShowsNoTail)
{
    ReceiveLong();
    ASSERT_TRUE(peer.SendFrame("(time (now 1.00))"));
    std::string s;
    EXPECT_TRUE(conn.ReceiveMsg(s));
    EXPECT_EQ(s, "(time (now 1.00))");
    EXPECT_STREQ(conn.GetMsg(), "(time (now 1.00))");
    ASSERT_TRUE(peer.SendFrame(""));
    EXPECT_TRUE(conn.ReceiveMsg(s));
    EXPECT_EQ(s, "");
    EXPECT_STREQ(conn.GetMsg(), "");
}

TEST_F(PerfConnectionBuffer, SentTextIsWhatGetMsgShowsAfterASend)
{
    ReceiveLong();
    EXPECT_TRUE(conn.SendMsg("(he1 0.5)"));
    EXPECT_STREQ(conn.GetMsg(), "(he1 0.5)");
    EXPECT_TRUE(conn.SendMsg(""));
    EXPECT_STREQ(conn.GetMsg(), "");
    std::string frame;
    EXPECT_TRUE(peer.ReadFrame(frame, 3000));
    EXPECT_EQ(frame, "(he1 0.5)");
}

TEST_F(PerfConnectionBuffer, FailedReceivesShowWhatWasReadOfTheBody)
{
    struct Case {
        std::string bytes; // sent before the peer closes
        const char* shown; // GetMsg afterwards
    };
    const Case cases[] = {
        {"", ""},                            // nothing at all
        {Header(20).substr(0, 2), ""},       // half a header
        {Header(20), ""},                    // header only
        {Header(20) + "(time (no", "(time (no"}, // part of the body
    };
    for (const Case& c : cases) {
        TestPeer one;
        Connection k;
        k.SetHostPort(one.Port());
        k.iWaitMs = 3000;
        ASSERT_TRUE(k.Connect());
        ASSERT_TRUE(one.Accept(5000));
        {
            const std::string text(3000, 'L');
            std::thread writer([&] { one.SendFrame(text); });
            std::string s;
            EXPECT_TRUE(k.ReceiveMsg(s));
            writer.join();
        }
        if (!c.bytes.empty()) {
            ASSERT_TRUE(one.SendRaw(c.bytes));
        }
        one.CloseClient();
        std::string s = "kept";
        EXPECT_FALSE(k.ReceiveMsg(s));
        EXPECT_EQ(s, "kept");
        EXPECT_STREQ(k.GetMsg(), c.shown) << c.bytes.size() << " bytes sent";
        k.CloseConnection();
    }
}
