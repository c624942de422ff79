// The platform's sockets over loopback and its run-time library loading.
#include "platform/dynamic_library.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orx::platform {
namespace {

TEST(Sockets, LoopbackCarriesEveryByteBothWays) {
    ASSERT_TRUE(StartSockets());
    uint16_t port = 0;
    // Port 0 asks the platform for any free port, which ListenTcp reports through &port; the
    // listener may queue up to 4 pending connections.
    const Socket listener = ListenTcp(0, 4, &port);
    ASSERT_NE(kNoSocket, listener);
    ASSERT_NE(0, port) << "a free port was chosen";

    std::vector<uint8_t> sent(300000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7);
    // The echo serves exactly one connection and sends each chunk back unchanged until ReceiveSome
    // returns 0 or less, when the client closes or an error occurs.
    std::thread echo([&] {
        const Socket peer = AcceptTcp(listener);
        std::vector<uint8_t> buffer(4096);
        for (int64_t n; (n = ReceiveSome(peer, buffer.data(), buffer.size())) > 0;)
            if (!SendAll(peer, buffer.data(), static_cast<size_t>(n)))
                break;
        CloseSocket(peer);
    });
    const Socket client = ConnectTcp("127.0.0.1", port);
    ASSERT_NE(kNoSocket, client);
    EXPECT_TRUE(SetInteractive(client));
    EXPECT_TRUE(SetReceiveTimeout(client, 10));
    // Sending on its own thread lets the main thread drain the echoed bytes while the rest is
    // still going out, so neither side waits forever on full socket buffers.
    std::thread writer([&] { EXPECT_TRUE(SendAll(client, sent.data(), sent.size())); });
    std::vector<uint8_t> received;
    std::vector<uint8_t> buffer(1000);
    while (received.size() < sent.size()) {
        const int64_t n = ReceiveSome(client, buffer.data(), buffer.size());
        // A timeout or an early close stops the test here instead of looping forever.
        ASSERT_GT(n, 0);
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    writer.join();
    EXPECT_TRUE(received == sent);
    // Closing the client makes the echo's ReceiveSome return 0, which ends its loop so the join
    // below can return.
    CloseSocket(client);
    echo.join();
    CloseSocket(listener);
}

TEST(Sockets, ASilentPeerTimesOutAndRefusedConnectsFail) {
    ASSERT_TRUE(StartSockets());
    uint16_t port = 0;
    const Socket listener = ListenTcp(0, 4, &port);
    ASSERT_NE(kNoSocket, listener);
    const Socket client = ConnectTcp("localhost", port);
    ASSERT_NE(kNoSocket, client);
    const Socket peer = AcceptTcp(listener);
    ASSERT_TRUE(SetReceiveTimeout(client, 1));
    char byte;
    // Both results come from the same call: -1 when the timeout passes with nothing received, 0
    // once the peer has closed.
    EXPECT_EQ(-1, ReceiveSome(client, &byte, 1)) << "nothing arrives within the timeout";
    CloseSocket(peer);
    EXPECT_EQ(0, ReceiveSome(client, &byte, 1)) << "the peer closed";
    CloseSocket(client);
    CloseSocket(listener);

    // The listener is closed, so its port now refuses the connection.
    EXPECT_EQ(kNoSocket, ConnectTcp("127.0.0.1", port)) << "nobody listens there any more";
    EXPECT_EQ(kNoSocket, ConnectTcp("127.0.0.1", 0));
    EXPECT_EQ(kNoSocket, ConnectTcp("no-such-host.invalid", 80));
}

TEST(DynamicLibrary, FindsExportsOfALoadedLibrary) {
    Library *library = LoadLibraryFile(ORXIO_SHARED_LIBRARY);
    ASSERT_NE(nullptr, library) << ORXIO_SHARED_LIBRARY;
    EXPECT_NE(nullptr, FindLibrarySymbol(library, "ORK_AllocEnv"));
    EXPECT_EQ(nullptr, FindLibrarySymbol(library, "NoSuchExport"));
    FreeLibraryFile(library);
    EXPECT_EQ(nullptr, LoadLibraryFile("no-such-library-here"));
    EXPECT_EQ(nullptr, FindLibrarySymbol(nullptr, "ORK_AllocEnv"));
}

} // namespace
} // namespace orx::platform
